// A small EXIF block written by the tests: a camera's make and model, its exposure time, f-number
// and ISO, in either byte order, laid out as cameras write it (IFD0, then the Exif IFD, then the
// values that do not fit in an entry; make and model are longer than four bytes, so they never fit).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zp::test {

inline std::vector<std::uint8_t> ExifBlock(bool bigEndian, const std::string& make, const std::string& model,
                                           std::uint32_t expNum, std::uint32_t expDen, std::uint32_t fNum,
                                           std::uint32_t fDen, std::uint16_t iso) {
    std::vector<std::uint8_t> t;
    auto put16 = [&](std::uint32_t v) {
        if (bigEndian) t.insert(t.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
        else t.insert(t.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    };
    auto put32 = [&](std::uint32_t v) {
        if (bigEndian) { put16(v >> 16); put16(v & 0xFFFF); }
        else { put16(v & 0xFFFF); put16(v >> 16); }
    };
    const std::uint32_t ifd0 = 8, ifd0Size = 2 + 3 * 12 + 4;
    const std::uint32_t exifIfd = ifd0 + ifd0Size, exifSize = 2 + 3 * 12 + 4;
    const std::uint32_t makeAt = exifIfd + exifSize, modelAt = makeAt + static_cast<std::uint32_t>(make.size() + 1);
    const std::uint32_t expAt = modelAt + static_cast<std::uint32_t>(model.size() + 1), fAt = expAt + 8;
    t.insert(t.end(), bigEndian ? std::initializer_list<std::uint8_t>{'M', 'M'} : std::initializer_list<std::uint8_t>{'I', 'I'});
    put16(42);
    put32(ifd0);
    put16(3);
    put16(0x010F); put16(2); put32(static_cast<std::uint32_t>(make.size() + 1)); put32(makeAt);
    put16(0x0110); put16(2); put32(static_cast<std::uint32_t>(model.size() + 1)); put32(modelAt);
    put16(0x8769); put16(4); put32(1); put32(exifIfd);
    put32(0);
    put16(3);
    put16(0x829A); put16(5); put32(1); put32(expAt);
    put16(0x829D); put16(5); put32(1); put32(fAt);
    put16(0x8827); put16(3); put32(1); put16(iso); put16(0);
    put32(0);
    t.insert(t.end(), make.begin(), make.end());
    t.push_back(0);
    t.insert(t.end(), model.begin(), model.end());
    t.push_back(0);
    put32(expNum); put32(expDen);
    put32(fNum); put32(fDen);
    static const std::uint8_t kHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    t.insert(t.begin(), kHeader, kHeader + 6);
    return t;
}

}  // namespace zp::test
