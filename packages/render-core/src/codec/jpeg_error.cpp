#include "codec/jpeg_error.h"

#include <cstring>

#include <jerror.h>

namespace vel::codec::detail {

namespace {

[[noreturn]] void on_error(j_common_ptr cinfo) {
    auto* mgr = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, mgr->message);
    std::longjmp(mgr->jump, 1);
}

// Warnings after which libjpeg goes on with pixels it made up (grey or
// smeared blocks where the data was missing or damaged).
bool loses_pixels(int code) {
    switch (code) {
        case JWRN_JPEG_EOF:        // the file ends inside the image
        case JWRN_HIT_MARKER:      // a marker (EOI, say) inside the scan data
        case JWRN_HUFF_BAD_CODE:   // undecodable scan data
        case JWRN_ARITH_BAD_CODE:  // the same, arithmetic-coded
        case JWRN_MUST_RESYNC:     // a restart interval lost
            return true;
        default:
            return false;
    }
}

void on_message(j_common_ptr cinfo, int level) {
    // Missing or damaged pixel data is a failure, not a half-grey picture.
    // Warnings that lose no pixels (stray bytes between segments, an unknown
    // JFIF revision, a bad ICC marker) are tolerated silently.
    if (level < 0 && loses_pixels(cinfo->err->msg_code)) on_error(cinfo);
}

void no_output(j_common_ptr) {}

}  // namespace

void install_jpeg_error_manager(j_common_ptr cinfo, JpegErrorManager* mgr) {
    cinfo->err = jpeg_std_error(&mgr->pub);
    mgr->pub.error_exit = on_error;
    mgr->pub.emit_message = on_message;
    mgr->pub.output_message = no_output;
    mgr->message[0] = '\0';
}

}  // namespace vel::codec::detail
