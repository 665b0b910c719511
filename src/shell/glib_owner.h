// Owners for GLib memory: a unique pointer that gives its object back with
// the matching release call (g_object_unref, g_free, g_bytes_unref, ...), and
// one for GError out-parameters. Outside this header the shell releases no
// GLib object by hand.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>

namespace vel::shell {

// Calls `Release` on a non-null pointer (unique_ptr never passes null).
template <auto Release>
struct Releaser {
    template <class T>
    void operator()(T* p) const noexcept {
        Release(p);
    }
};

// One reference (or allocation) released with `Release`.
template <class T, auto Release>
using Owned = std::unique_ptr<T, Releaser<Release>>;

// A GObject (or subclass) reference: Ref<GFile> f(g_file_new_for_path(...)).
template <class T>
using Ref = Owned<T, &g_object_unref>;

// Memory from g_malloc: strings GLib hands over, buffers it fills.
template <class T = char>
using GMem = Owned<T, &g_free>;
using GText = GMem<char>;

using BytesRef = Owned<GBytes, &g_bytes_unref>;
using UriRef = Owned<GUri, &g_uri_unref>;
using VariantRef = Owned<GVariant, &g_variant_unref>;
using StrvRef = Owned<gchar*, &g_strfreev>;
// A list without its elements (they have owners of their own).
using ListRef = Owned<GList, &g_list_free>;
using SListRef = Owned<GSList, &g_slist_free>;

// Takes the text of a string GLib hands over; `fallback` when there is none.
inline std::string take_text(gchar* s, const char* fallback = "") {
    GText owned(s);
    return owned ? std::string(owned.get()) : std::string(fallback);
}

// The error slot of a GLib call: pass `out()`, read `message()`; the error
// is freed with the owner or when the slot is reused.
class GErrorOwner {
public:
    GErrorOwner() = default;
    explicit GErrorOwner(GError* e) : error_(e) {}
    GErrorOwner(const GErrorOwner&) = delete;
    GErrorOwner& operator=(const GErrorOwner&) = delete;
    ~GErrorOwner() { reset(); }

    // The slot for the next call, emptied first.
    GError** out() {
        reset();
        return &error_;
    }
    GError* get() const { return error_; }
    explicit operator bool() const { return error_ != nullptr; }
    std::string message(const char* fallback) const { return error_ ? error_->message : fallback; }

    void reset() {
        if (error_) g_error_free(error_);
        error_ = nullptr;
    }

private:
    GError* error_ = nullptr;
};

}  // namespace vel::shell
