// libjpeg error manager that turns fatal errors (and the warnings that mean
// missing or corrupt pixel data, which libjpeg would otherwise paper over with
// grey) into a longjmp back to the caller with the library's message.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace vel::codec::detail {

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void install_jpeg_error_manager(j_common_ptr cinfo, JpegErrorManager* mgr);

}  // namespace vel::codec::detail
