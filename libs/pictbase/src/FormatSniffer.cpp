// Recognising a picture file by its signature, whatever its name says, and the size limits.
#include <cstring>

#include "Decoders.h"
#include "extImage.h"
#include "zp/GifReader.h"

namespace zp::pict {

bool SizeAllowed(long long width, long long height) {
    return width > 0 && height > 0 && width <= extImage::MAX_SIDE && height <= extImage::MAX_SIDE &&
           width * height <= extImage::MAX_PIXELS;
}

FileFormat SniffFormat(const std::uint8_t* data, std::size_t size) {
    static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!data) return FileFormat::Unknown;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return FileFormat::Jpeg;
    if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return FileFormat::Png;
    if (IsGifSignature(data, size)) return FileFormat::Gif;
    if (size >= 18 && data[0] == 'B' && data[1] == 'M') return FileFormat::Bmp;
    return FileFormat::Unknown;
}

}  // namespace zp::pict
