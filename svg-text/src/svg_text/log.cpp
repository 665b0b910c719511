/*
 * Keeps the process-wide warning callback behind a mutex held while it runs, so a sink must
 * neither log nor replace itself.
 */
#include "svg_text/log.h"

#include <mutex>

namespace vel::svg_text {
namespace {
std::mutex sink_mutex;
WarningSink& sink() {
    static WarningSink s;
    return s;
}
}  // namespace

WarningSink set_warning_sink(WarningSink s) {
    std::lock_guard lock(sink_mutex);
    std::swap(sink(), s);
    return s;
}

void log_warning(std::string_view message) {
    std::lock_guard lock(sink_mutex);
    if (sink()) sink()(message);
}

}  // namespace vel::svg_text
