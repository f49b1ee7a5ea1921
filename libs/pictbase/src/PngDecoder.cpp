// PNG through libpng: every colour type becomes 8-bit BGRA, premultiplied by its alpha (the
// colours composed over black, the alpha kept). Errors (a truncated file, a bad checksum) end the decode through libpng's longjmp. A file
// gamma (gAMA) other than sRGB's is undone and the colours encoded as sRGB, as a display shows
// them; a file that names sRGB or an ICC profile is taken as it is.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstring>

#include "Decoders.h"

namespace zp::pict {
namespace {

struct MemoryInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t len) {
    auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
    if (len > in->size - in->pos) png_error(png, "unexpected end of file");
    std::memcpy(out, in->data + in->pos, len);
    in->pos += len;
}

void OnWarning(png_structp, png_const_charp) {}

// Errors end the decode quietly: the caller reports the failure, nothing is printed.
[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// The sRGB encoding of a linear light value in [0, 1].
double SrgbEncode(double linear) {
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// The gamma a gAMA chunk names, when it is far enough from sRGB's (1/2.2) to change what is shown;
// 0 otherwise. libpng's own threshold: five per cent.
double SignificantFileGamma(png_structp png, png_infop info) {
    if (png_get_valid(png, info, PNG_INFO_sRGB) || png_get_valid(png, info, PNG_INFO_iCCP)) return 0;
    double gamma = 0;
    if (!png_get_gAMA(png, info, &gamma) || !(gamma > 0) || !std::isfinite(gamma)) return 0;
    return std::fabs(gamma * 2.2 - 1) < 0.05 ? 0 : gamma;
}

// Colours stored with the file gamma to sRGB: linear = stored ^ (1 / gamma), then encoded.
void ApplyFileGamma(Picture& pic, double gamma) {
    std::array<std::uint32_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        const double linear = std::pow(v / 255.0, 1 / gamma);
        table[v] = static_cast<std::uint32_t>(std::lround(std::clamp(SrgbEncode(linear), 0.0, 1.0) * 255));
    }
    for (std::uint32_t& p : pic.pixels)
        p = (p & 0xFF000000u) | (table[(p >> 16) & 0xFF] << 16) | (table[(p >> 8) & 0xFF] << 8) | table[p & 0xFF];
}

// Runs the decode; kept apart so that nothing with a destructor lives between setjmp and libpng.
DecodeStatus Decode(Reader& r, MemoryInput& input, Picture& out, std::vector<png_bytep>& rows, double& gamma) {
    if (setjmp(png_jmpbuf(r.png))) return DecodeStatus::Damaged;
    png_set_read_fn(r.png, &input, ReadFromMemory);
    // libpng's own default limit; the picture limits are checked just after, so that a picture too
    // large is told from a damaged one.
    png_set_user_limits(r.png, 1000000, 1000000);
    png_read_info(r.png, r.info);
    const png_uint_32 width = png_get_image_width(r.png, r.info);
    const png_uint_32 height = png_get_image_height(r.png, r.info);
    if (!SizeAllowed(width, height)) return DecodeStatus::TooLarge;
    gamma = SignificantFileGamma(r.png, r.info);
    const int colorType = png_get_color_type(r.png, r.info);
    png_set_expand(r.png);  // palette to RGB, low-depth grey to 8 bits, tRNS to alpha
    png_set_strip_16(r.png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r.png);
    png_set_bgr(r.png);
    png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);  // only where the file has no alpha
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    if (png_get_rowbytes(r.png, r.info) != static_cast<png_size_t>(width) * 4) return DecodeStatus::Unsupported;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(out.pixels.data() + static_cast<std::size_t>(y) * width);
    png_read_image(r.png, rows.data());
    png_read_end(r.png, nullptr);
    return DecodeStatus::Ok;
}

}  // namespace

DecodeStatus DecodePng(const std::uint8_t* data, std::size_t size, Picture& out) {
    out.Clear();
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return DecodeStatus::Damaged;
    // The size from the first chunk, before libpng reads on: a picture too large is told from a
    // damaged one even when nothing follows its header.
    if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0) {
        auto be32 = [](const std::uint8_t* p) {
            return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
        };
        if (!SizeAllowed(be32(data + 16), be32(data + 20))) return DecodeStatus::TooLarge;
    }
    Reader r;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!r.png) return DecodeStatus::Damaged;
    r.info = png_create_info_struct(r.png);
    if (!r.info) return DecodeStatus::Damaged;
    MemoryInput input{data, size, 0};
    std::vector<png_bytep> rows;
    double gamma = 0;
    const DecodeStatus status = Decode(r, input, out, rows, gamma);
    if (status != DecodeStatus::Ok) {
        out.Clear();
        return status;
    }
    if (gamma > 0) ApplyFileGamma(out, gamma);
    for (std::uint32_t& p : out.pixels) p = Premultiply(p);
    return DecodeStatus::Ok;
}

}  // namespace zp::pict
