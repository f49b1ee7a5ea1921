// Writes still picture test files: JPEG through libjpeg-turbo, PNG through libpng and BMP by hand,
// from RGBA pixels given row by row from the top.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zptest {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct RgbaImage {
    int width = 0, height = 0;
    std::vector<Rgba> pixels;
    Rgba& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Four quadrants: red top left, green top right, blue bottom left, white bottom right.
RgbaImage QuadrantImage(int width, int height);

// With exifOrientation 1 to 8 the file carries an EXIF block (in either byte order) naming it.
bool WriteJpeg(const std::string& path, const RgbaImage& image, int quality = 95, int exifOrientation = 0,
               bool bigEndianExif = false);
// A JPEG of any size written row by row: row(y, rgb) fills the row's width * 3 bytes, so that no
// whole picture is held.
bool WriteJpegRows(const std::string& path, int width, int height, int quality,
                   const std::function<void(int, std::uint8_t*)>& row);
// With fileGamma > 0 the file carries a gAMA chunk naming that gamma.
bool WritePng(const std::string& path, const RgbaImage& image, bool withAlpha, double fileGamma = 0);
bool WriteBmp24(const std::string& path, const RgbaImage& image);
// Raw bytes of a file, and writing them back.
std::vector<std::uint8_t> ReadBytes(const std::string& path);
bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace zptest
