#include <cstring>

#include "codec/decoders.h"
#include "codec/jpeg_error.h"
#include "codec/jpeg_rows.h"

namespace vel::codec {

namespace {

// Adobe-style CMYK (stored inverted, as Photoshop writes it) or plain CMYK to RGB.
void cmyk_to_rgb(const uint8_t* in, uint8_t* out, size_t pixels, bool inverted) {
    for (size_t i = 0; i < pixels; ++i, in += 4, out += 3) {
        uint32_t c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[0] = uint8_t((c * k + 127) / 255);
        out[1] = uint8_t((m * k + 127) / 255);
        out[2] = uint8_t((y * k + 127) / 255);
    }
}

}  // namespace

// Everything libjpeg sees lives here, on the heap: a longjmp out of the
// library then finds it intact, and nothing it skips over sits in registers.
struct JpegRows::State {
    jpeg_decompress_struct cinfo;
    detail::JpegErrorManager err;
    bool created = false;
    bool cmyk = false;
    bool inverted = false;   // Adobe marker: CMYK stored inverted
    bool finished = false;
    uint32_t width = 0, height = 0, channels = 0;
    std::vector<uint8_t> cmyk_row;
    std::vector<uint8_t> row;  // the row handed out by next_row
    JSAMPROW target = nullptr;  // where libjpeg writes the next scanline
    std::string error;

    ~State() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
    void fail() { error = detail::decoding_error(ImageFormat::Jpeg, err.message).message; }
    bool failed() const { return !error.empty(); }
};

JpegRows::JpegRows(std::unique_ptr<State> s) : s_(std::move(s)) {}
JpegRows::JpegRows(JpegRows&&) noexcept = default;
JpegRows& JpegRows::operator=(JpegRows&&) noexcept = default;
JpegRows::~JpegRows() = default;

uint32_t JpegRows::width() const { return s_->width; }
uint32_t JpegRows::height() const { return s_->height; }
uint32_t JpegRows::components() const { return s_->channels; }
uint32_t JpegRows::rows_read() const { return s_->created ? s_->cinfo.output_scanline : 0; }
const std::string& JpegRows::error() const { return s_->error; }

namespace {

// Header up to the start of decompression. False after a library error
// (the message is in s.err) or when the picture is beyond the limit.
bool start(JpegRows::State& s, std::span<const uint8_t> bytes, uint64_t max_alloc, bool& too_large);

}  // namespace

Result<JpegRows> JpegRows::open(std::span<const uint8_t> bytes, uint64_t max_alloc) {
    if (bytes.empty()) return detail::decoding_error(ImageFormat::Jpeg, "empty input");
    auto s = std::make_unique<State>();
    bool too_large = false;
    if (!start(*s, bytes, max_alloc, too_large)) {
        if (too_large) return err(kMemoryLimitText);
        return detail::decoding_error(ImageFormat::Jpeg, s->err.message);
    }
    return JpegRows(std::move(s));
}

namespace {

bool start(JpegRows::State& s, std::span<const uint8_t> bytes, uint64_t max_alloc, bool& too_large) {
    detail::install_jpeg_error_manager(reinterpret_cast<j_common_ptr>(&s.cinfo), &s.err);
    if (setjmp(s.err.jump)) return false;

    jpeg_create_decompress(&s.cinfo);
    s.created = true;
    jpeg_mem_src(&s.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&s.cinfo, TRUE);

    s.cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
    if (s.cmyk) {
        s.cinfo.out_color_space = JCS_CMYK;
    } else if (s.cinfo.num_components == 1) {
        s.cinfo.out_color_space = JCS_GRAYSCALE;
    } else {
        s.cinfo.out_color_space = JCS_RGB;
    }
    jpeg_calc_output_dimensions(&s.cinfo);
    s.width = s.cinfo.output_width;
    s.height = s.cinfo.output_height;
    s.channels = s.cinfo.out_color_space == JCS_GRAYSCALE ? 1 : 3;
    if (!check_allocation(s.width, s.height, s.channels, max_alloc).ok()) {
        too_large = true;
        return false;
    }
    // libjpeg's own buffers (whole-image coefficients of progressive files)
    // share what the whole picture leaves of the limit, whether or not the
    // picture is ever held: both ways of reading fail on the same files.
    const uint64_t picture = uint64_t(s.width) * s.height * s.channels;
    s.cinfo.mem->max_memory_to_use = static_cast<long>(max_alloc - picture);
    jpeg_start_decompress(&s.cinfo);
    s.inverted = s.cinfo.saw_Adobe_marker;
    if (s.cmyk) s.cmyk_row.resize(size_t(s.width) * 4);
    return true;
}

// One scanline into s.target. False after a library error.
bool read_scanline(JpegRows::State& s) {
    if (setjmp(s.err.jump)) return false;
    if (jpeg_read_scanlines(&s.cinfo, &s.target, 1) == 1) return true;
    // The memory source never suspends; a stall would be a library fault.
    std::strcpy(s.err.message, "decoder made no progress");
    return false;
}

// Decodes the next row into `dest` (width × channels bytes).
bool read_row(JpegRows::State& s, uint8_t* dest) {
    s.target = s.cmyk ? s.cmyk_row.data() : dest;
    if (!read_scanline(s)) return false;
    if (s.cmyk) cmyk_to_rgb(s.cmyk_row.data(), dest, s.width, s.inverted);
    return true;
}

bool finish_decompress(JpegRows::State& s) {
    if (setjmp(s.err.jump)) return false;
    jpeg_finish_decompress(&s.cinfo);
    return true;
}

}  // namespace

const uint8_t* JpegRows::next_row() {
    State& s = *s_;
    if (s.failed() || s.finished || s.cinfo.output_scanline >= s.height) return nullptr;
    if (s.row.empty()) s.row.resize(size_t(s.width) * s.channels);
    if (!read_row(s, s.row.data())) {
        s.fail();
        return nullptr;
    }
    return s.row.data();
}

Result<void> JpegRows::finish() {
    State& s = *s_;
    while (!s.failed() && !s.finished && s.cinfo.output_scanline < s.height) next_row();
    if (s.failed()) return err(s.error);
    if (!s.finished) {
        if (!finish_decompress(s)) {
            s.fail();
            return err(s.error);
        }
        s.finished = true;
    }
    return {};
}

Result<DecodedImage> JpegRows::read_all() {
    State& s = *s_;
    if (s.failed()) return err(s.error);
    if (rows_read() != 0 || s.finished) return err("JPEG rows were already read");
    DecodedImage img;
    img.width = s.width;
    img.height = s.height;
    img.color = color();
    const size_t stride = size_t(s.width) * s.channels;
    allocate_pixels(img.data, stride * s.height);
    while (s.cinfo.output_scanline < s.height) {
        if (!read_row(s, img.data.data() + size_t(s.cinfo.output_scanline) * stride)) {
            s.fail();
            return err(s.error);
        }
    }
    VEL_CHECK(finish());
    return img;
}

namespace detail {

Result<DecodedImage> decode_jpeg(std::span<const uint8_t> bytes, uint64_t max_alloc) {
    VEL_TRY(JpegRows rows, JpegRows::open(bytes, max_alloc));
    return rows.read_all();
}

}  // namespace detail

}  // namespace vel::codec
