// A JPEG read row by row, for callers that consume a picture in one pass
// (a downscale) and need not hold all of it. The header is read first; rows
// follow top to bottom. Rows, failures and error texts are those of the whole
// decode (decode_memory), which is built on this reader.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "codec/image.h"
#include "common/result.h"

namespace vel::codec {

class JpegRows {
public:
    // Reads the header and prepares the decoder. The size limit is checked
    // here, before any pixel memory is taken; a progressive file's
    // coefficients are read in now too. `bytes` must outlive the reader.
    static Result<JpegRows> open(std::span<const uint8_t> bytes, uint64_t max_alloc = kMemoryLimit);

    JpegRows(JpegRows&&) noexcept;
    JpegRows& operator=(JpegRows&&) noexcept;
    ~JpegRows();

    uint32_t width() const;
    uint32_t height() const;
    // 1 for grey, 3 for colour (CMYK and YCCK come out as RGB).
    uint32_t components() const;
    ColorType color() const { return components() == 1 ? ColorType::L8 : ColorType::Rgb8; }

    // The next row (width × components bytes, valid until the next call), or
    // nullptr once decoding failed (see error()) or every row was given.
    const uint8_t* next_row();
    // Rows given so far.
    uint32_t rows_read() const;

    // Reads the rows not asked for and the end of the file, so a damaged tail
    // fails here just as it fails a whole decode.
    Result<void> finish();

    // The rows not read yet, into a whole image; then finish().
    Result<DecodedImage> read_all();

    // Why decoding stopped: "Format error decoding Jpeg: ..." ("" while fine).
    const std::string& error() const;

    struct State;  // the decoder's state, private to the reader's source file

private:
    explicit JpegRows(std::unique_ptr<State> s);
    std::unique_ptr<State> s_;
};

}  // namespace vel::codec
