// The failure of one RAW conversion path.
#pragma once

#include <string>
#include <variant>

#include "common/result.h"

namespace vel::imaging {

struct DngDecodeError {
    enum Kind { FileOpen, Decode, Develop, Convert, JpegEncode };
    Kind kind;
    std::string message;

    // "Decode: sips timeout (60s)"
    std::string display() const;
};

template <class T>
using RawResult = std::variant<T, DngDecodeError>;

}  // namespace vel::imaging
