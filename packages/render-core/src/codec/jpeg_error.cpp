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

void on_message(j_common_ptr cinfo, int level) {
    // A truncated file is a failure, not a half-grey picture. Other warnings
    // (stray bytes between segments and the like) are tolerated silently.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) on_error(cinfo);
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
