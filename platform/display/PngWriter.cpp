// PNG output through libpng; errors come back as false (libpng's longjmp stays inside this file).
#include "PngWriter.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include <zp/OutputFile.h>

namespace zp::display {

namespace {

// The libpng part, kept free of C++ objects with destructors because of setjmp.
bool Encode(FILE* f, const std::vector<std::uint8_t>& rgb, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb.data() + static_cast<size_t>(y) * width * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePng(const std::string& path, const std::vector<std::uint32_t>& pixels, int width, int height) {
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * height) return false;
    std::vector<std::uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        std::uint32_t p = pixels[i];
        rgb[i * 3] = static_cast<std::uint8_t>(p >> 16);
        rgb[i * 3 + 1] = static_cast<std::uint8_t>(p >> 8);
        rgb[i * 3 + 2] = static_cast<std::uint8_t>(p);
    }
    // The picture reaches the name only whole; a failure leaves whatever the name held untouched.
    zp::OutputFile file;
    if (!file.Open(path)) return false;
    if (!Encode(file.Stream(), rgb, width, height)) {
        file.Discard();
        return false;
    }
    return file.Commit();
}

}  // namespace zp::display
