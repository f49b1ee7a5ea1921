// PNG through libpng: every colour type becomes 8-bit BGRA, then transparency is composed over
// black. Errors (a truncated file, a bad checksum) end the decode through libpng's longjmp.
#include <png.h>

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

// Runs the decode; kept apart so that nothing with a destructor lives between setjmp and libpng.
bool Decode(Reader& r, MemoryInput& input, Picture& out, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_read_fn(r.png, &input, ReadFromMemory);
    png_set_user_limits(r.png, 16384, 16384);
    png_read_info(r.png, r.info);
    const png_uint_32 width = png_get_image_width(r.png, r.info);
    const png_uint_32 height = png_get_image_height(r.png, r.info);
    if (!SizeAllowed(width, height)) return false;
    const int colorType = png_get_color_type(r.png, r.info);
    png_set_expand(r.png);  // palette to RGB, low-depth grey to 8 bits, tRNS to alpha
    png_set_strip_16(r.png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r.png);
    png_set_bgr(r.png);
    png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);  // only where the file has no alpha
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    if (png_get_rowbytes(r.png, r.info) != static_cast<png_size_t>(width) * 4) return false;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(out.pixels.data() + static_cast<std::size_t>(y) * width);
    png_read_image(r.png, rows.data());
    png_read_end(r.png, nullptr);
    return true;
}

}  // namespace

bool DecodePng(const std::uint8_t* data, std::size_t size, Picture& out) {
    out.Clear();
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
    Reader r;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!r.png) return false;
    r.info = png_create_info_struct(r.png);
    if (!r.info) return false;
    MemoryInput input{data, size, 0};
    std::vector<png_bytep> rows;
    if (!Decode(r, input, out, rows)) {
        out.Clear();
        return false;
    }
    // Compose over black: each channel is weighted by its alpha.
    for (std::uint32_t& p : out.pixels) {
        const std::uint32_t a = p >> 24;
        if (a == 255) continue;
        auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
        p = 0xFF000000u | (mul((p >> 16) & 0xFF) << 16) | (mul((p >> 8) & 0xFF) << 8) | mul(p & 0xFF);
    }
    return true;
}

}  // namespace zp::pict
