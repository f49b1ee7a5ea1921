// The host window's picture: the part of its top-level window's surface that the host covers,
// written as an 8-bit RGB PNG.
#include "Screenshot.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <zp/Automation.h>

bool SaveWindowPicture(HWND hWnd, const std::string& path) {
    HWND hTop = GetAncestor(hWnd, GA_ROOT);
    if (!hTop) return false;
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    if (!zp::automation::ReadPixels(hTop, pixels, width, height)) return false;

    // The host's client area in surface coordinates, clipped to the surface.
    RECT rc;
    GetClientRect(hWnd, &rc);
    MapWindowPoints(hWnd, hTop, reinterpret_cast<POINT*>(&rc), 2);
    RECT rcTopClient;
    GetClientRect(hTop, &rcTopClient);
    POINT origin{0, 0};
    ClientToScreen(hTop, &origin);
    RECT rcTopWindow;
    GetWindowRect(hTop, &rcTopWindow);
    // A surface of the window's size starts at the window's corner, one of the client area's size
    // at the client origin.
    int dx = origin.x - rcTopWindow.left, dy = origin.y - rcTopWindow.top;
    if (width == rcTopClient.right - rcTopClient.left && height == rcTopClient.bottom - rcTopClient.top) dx = dy = 0;
    int left = rc.left + dx, top = rc.top + dy, right = rc.right + dx, bottom = rc.bottom + dy;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > width) right = width;
    if (bottom > height) bottom = height;
    if (right <= left || bottom <= top) return false;

    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::unique_ptr<FILE, int (*)(FILE*)> closer(file, std::fclose);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    const int w = right - left, h = bottom - top;
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(w) * 3);
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            std::uint32_t p = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            png_byte* out = &row[static_cast<size_t>(x - left) * 3];
            out[0] = static_cast<png_byte>((p >> 16) & 0xFF);
            out[1] = static_cast<png_byte>((p >> 8) & 0xFF);
            out[2] = static_cast<png_byte>(p & 0xFF);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}
