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

bool HasTransparency(const Picture& pic) {
    for (std::uint32_t p : pic.pixels)
        if (p < 0xFF000000u) return true;
    return false;
}

FileFormat SniffFormat(const std::uint8_t* data, std::size_t size) {
    static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!data) return FileFormat::Unknown;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return FileFormat::Jpeg;
    if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return FileFormat::Png;
    if (IsGifSignature(data, size)) return FileFormat::Gif;
    if (size >= 18 && data[0] == 'B' && data[1] == 'M') return FileFormat::Bmp;
    if (size >= 16 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0) return FileFormat::WebP;
    // Classic TIFF (42) and BigTIFF (43), in either byte order.
    if (size >= 8 && ((data[0] == 'I' && data[1] == 'I' && (data[2] == 42 || data[2] == 43) && data[3] == 0) ||
                      (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43))))
        return FileFormat::Tiff;
    // An icon (1) or cursor (2) directory: a reserved zero, the type, at least one entry whose own
    // reserved byte is zero and whose image starts past the directory (within the file or not: one
    // that points outside is a damaged icon, not another kind of file).
    if (size >= 22 && data[0] == 0 && data[1] == 0 && (data[2] == 1 || data[2] == 2) && data[3] == 0 &&
        (data[4] | data[5]) != 0 && data[9] == 0) {
        const std::size_t count = data[4] | (data[5] << 8);
        const std::size_t offset =
            data[18] | (data[19] << 8) | (std::size_t(data[20]) << 16) | (std::size_t(data[21]) << 24);
        if (offset >= 6 + count * 16) return FileFormat::Ico;
    }
    return FileFormat::Unknown;
}

}  // namespace zp::pict
