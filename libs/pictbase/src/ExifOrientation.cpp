// The orientation a camera records in a JPEG's EXIF block: the APP1 segment "Exif\0\0" holds a
// TIFF header and its first directory, whose tag 0x0112 says how the stored rows must be turned
// and mirrored to stand the right way up. Every offset is checked against the segment.
#include <algorithm>

#include "Decoders.h"

namespace zp::pict {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;

struct TiffBytes {
    const std::uint8_t* data;
    std::size_t size;
    bool bigEndian;

    bool Has(std::size_t at, std::size_t n) const { return at <= size && n <= size - at; }
    std::uint32_t U16(std::size_t at) const {
        return bigEndian ? (std::uint32_t(data[at]) << 8) | data[at + 1] : data[at] | (std::uint32_t(data[at + 1]) << 8);
    }
    std::uint32_t U32(std::size_t at) const {
        return bigEndian ? (U16(at) << 16) | U16(at + 2) : U16(at) | (U16(at + 2) << 16);
    }
};

// The orientation in one EXIF block (the bytes after "Exif\0\0"), or 1.
int OrientationInTiff(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 1;
    TiffBytes t{data, size, false};
    if (data[0] == 'M' && data[1] == 'M')
        t.bigEndian = true;
    else if (data[0] != 'I' || data[1] != 'I')
        return 1;
    if (t.U16(2) != 42) return 1;
    const std::size_t ifd = t.U32(4);
    if (!t.Has(ifd, 2)) return 1;
    const std::size_t count = t.U16(ifd);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = ifd + 2 + i * 12;
        if (!t.Has(entry, 12)) return 1;
        if (t.U16(entry) != kOrientationTag) continue;
        if (t.U16(entry + 2) != kTypeShort || t.U32(entry + 4) != 1) return 1;
        const std::uint32_t value = t.U16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

}  // namespace

int JpegOrientation(const std::uint8_t* data, std::size_t size) {
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 1;
    std::size_t pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF) return 1;
        const std::uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) return 1;  // the picture data starts: no EXIF before it
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        const std::size_t length = (std::size_t(data[pos + 2]) << 8) | data[pos + 3];
        if (length < 2 || length > size - pos - 2) return 1;
        const std::uint8_t* segment = data + pos + 4;
        const std::size_t segmentSize = length - 2;
        static constexpr std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
        if (marker == 0xE1 && segmentSize > 6 && std::equal(kExif, kExif + 6, segment))
            return OrientationInTiff(segment + 6, segmentSize - 6);
        pos += 2 + length;
    }
    return 1;
}

}  // namespace zp::pict
