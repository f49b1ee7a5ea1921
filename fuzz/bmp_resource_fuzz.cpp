// The platform's BMP reader: bitmap resources (from the info header) and .bmp files.
#include "FuzzSupport.h"

#include "zp/BmpReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zp::gdi::BmpImage image;
    if (zp::gdi::ReadBmp(data, size, image) != zp::gdi::BmpResult::Ok) return 0;
    if (image.width <= 0 || image.height <= 0 || image.width > zp::gdi::kBmpMaxSide || image.height > zp::gdi::kBmpMaxSide)
        zp::fuzz::Fail("a decoded size outside the limits");
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        zp::fuzz::Fail("pixels that do not match the size");
    return 0;
}
