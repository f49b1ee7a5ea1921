/*
 * Pulls camera and exposure details out of a JPEG's EXIF block and joins them into a line of text.
 * ReadExifInfo walks the file's segments and hands each APP1 body to ParseExifBlock, which reads
 * the first IFD, then the EXIF IFD it points to. Both go through ReadIfd and a TiffReader, whose
 * Init must succeed before other reads because it sets the byte order.
 */
#include "ExifInfo.h"

#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// The TIFF structure inside the block, read with its own byte order; every read is bounds-checked.
class TiffReader {
public:
    TiffReader(const std::uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Init() {
        if (m_size < 8) return false;
        if (m_data[0] == 'I' && m_data[1] == 'I') m_little = true;
        else if (m_data[0] == 'M' && m_data[1] == 'M') m_little = false;
        else return false;
        // The 42 is read in the byte order just chosen, so a wrong order mark fails here too.
        return U16(2) == 42;
    }
    std::uint32_t FirstIfd() const { return U32(4); }
    // Comparing n with the space left avoids an offset + n that could wrap. In 20 bytes, offset 18
    // with n 4 fails, as only 2 remain.
    bool Has(size_t offset, size_t n) const { return offset <= m_size && n <= m_size - offset; }
    std::uint16_t U16(size_t at) const {
        // A read out of range yields 0, which ReadIfd takes as an IFD without entries.
        if (!Has(at, 2)) return 0;
        return m_little ? static_cast<std::uint16_t>(m_data[at] | m_data[at + 1] << 8)
                        : static_cast<std::uint16_t>(m_data[at] << 8 | m_data[at + 1]);
    }
    std::uint32_t U32(size_t at) const {
        if (!Has(at, 4)) return 0;
        const std::uint32_t a = U16(at), b = U16(at + 2);
        return m_little ? (a | b << 16) : (a << 16 | b);
    }
    const std::uint8_t* Bytes(size_t at, size_t n) const { return Has(at, n) ? m_data + at : nullptr; }

private:
    const std::uint8_t* m_data;
    size_t m_size;
    bool m_little = true;
};

struct Entry {
    std::uint16_t tag = 0, type = 0;
    std::uint32_t count = 0;
    size_t valueAt = 0;  // where the value is: inside the entry when it fits in 4 bytes
};

// The entries of one IFD (at most a few hundred, as real files hold).
std::vector<Entry> ReadIfd(const TiffReader& t, std::uint32_t offset) {
    std::vector<Entry> entries;
    const std::uint16_t n = t.U16(offset);
    // An IFD is a 2-byte count followed by 12-byte entries; the whole table must fit or none of it
    // is used.
    if (n == 0 || n > 512 || !t.Has(offset + 2, static_cast<size_t>(n) * 12)) return entries;
    for (std::uint16_t i = 0; i < n; ++i) {
        const size_t at = offset + 2 + static_cast<size_t>(i) * 12;
        Entry e;
        e.tag = t.U16(at);
        e.type = t.U16(at + 2);
        e.count = t.U32(at + 4);
        static const size_t kUnit[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
        const size_t unit = e.type < 13 ? kUnit[e.type] : 0;
        // Entries of unknown type or excessive count are skipped singly, and the rest of the IFD
        // is still read.
        if (unit == 0 || e.count > 65536) continue;
        // One 2-byte value sits in the entry itself at at + 8; one 8-byte rational does not fit,
        // so those four bytes hold its offset from the start of the TIFF data.
        e.valueAt = unit * e.count <= 4 ? at + 8 : t.U32(at + 8);
        entries.push_back(e);
    }
    return entries;
}

std::string Ascii(const TiffReader& t, const Entry& e) {
    if (e.type != 2) return {};
    const std::uint8_t* p = t.Bytes(e.valueAt, e.count);
    if (!p) return {};
    std::string s(reinterpret_cast<const char*>(p), e.count);
    // Without a NUL, find returns npos and substr keeps the whole text.
    s = s.substr(0, s.find('\0'));
    // Cameras pad with spaces; printable characters only reach the screen.
    while (!s.empty() && s.back() == ' ') s.pop_back();
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    return s;
}

bool Rational(const TiffReader& t, const Entry& e, std::uint32_t& num, std::uint32_t& den) {
    if ((e.type != 5 && e.type != 10) || e.count < 1 || !t.Has(e.valueAt, 8)) return false;
    num = t.U32(e.valueAt);
    den = t.U32(e.valueAt + 4);
    // A zero denominator is refused, so callers can divide by den.
    return den != 0;
}

}  // namespace

std::string ExifInfo::Line() const {
    std::string camera = make;
    // Many cameras repeat the maker in the model name.
    if (!model.empty()) camera = model.rfind(make, 0) == 0 ? model : (camera.empty() ? model : camera + " " + model);
    std::string line = camera;
    for (const std::string* part : {&exposure, &aperture, &iso})
        if (!part->empty()) line += (line.empty() ? "" : ", ") + *part;
    return line;
}

bool ParseExifBlock(const std::vector<std::uint8_t>& block, ExifInfo& info) {
    info = ExifInfo{};
    // 14 bytes are the 6-byte EXIF signature plus the 8-byte TIFF header. Offsets inside the TIFF
    // data count from after the signature, hence the reader's start at 6.
    if (block.size() < 14 || std::memcmp(block.data(), "Exif\0\0", 6) != 0) return false;
    TiffReader t(block.data() + 6, block.size() - 6);
    if (!t.Init()) return false;
    std::uint32_t exifIfd = 0;
    for (const Entry& e : ReadIfd(t, t.FirstIfd())) {
        if (e.tag == 0x010F) info.make = Ascii(t, e);
        if (e.tag == 0x0110) info.model = Ascii(t, e);
        if (e.tag == 0x8769 && e.type == 4) exifIfd = t.U32(e.valueAt);
    }
    // An EXIF pointer back to the first IFD is ignored, so that table is not read twice.
    if (exifIfd != 0 && exifIfd != t.FirstIfd()) {
        for (const Entry& e : ReadIfd(t, exifIfd)) {
            std::uint32_t num = 0, den = 0;
            char text[64];
            if (e.tag == 0x829A && Rational(t, e, num, den)) {
                // Times under a second become a rounded fraction: 10/1250 gives (1250 + 5) / 10 =
                // 125, shown as "1/125 s".
                if (num < den && num != 0)
                    std::snprintf(text, sizeof text, "1/%u s", static_cast<unsigned>((den + num / 2) / num));
                else
                    std::snprintf(text, sizeof text, "%g s", static_cast<double>(num) / den);
                info.exposure = text;
            }
            if (e.tag == 0x829D && Rational(t, e, num, den)) {
                std::snprintf(text, sizeof text, "f/%.1f", static_cast<double>(num) / den);
                info.aperture = text;
            }
            if (e.tag == 0x8827 && e.type == 3) info.iso = "ISO " + std::to_string(t.U16(e.valueAt));
            if (e.tag == 0x9003) info.taken = Ascii(t, e);
        }
    }
    // A date taken is enough for success, although Line does not include it.
    return !info.Empty() || !info.taken.empty();
}

bool ReadExifInfo(const std::string& path, ExifInfo& info) {
    info = ExifInfo{};
    std::ifstream in(path, std::ios::binary);
    std::uint8_t head[2] = {};
    if (!in.read(reinterpret_cast<char*>(head), 2) || head[0] != 0xFF || head[1] != 0xD8) return false;
    // The markers before the picture data; EXIF is an APP1 segment near the start.
    for (int segments = 0; segments < 64; ++segments) {
        std::uint8_t marker[4] = {};
        if (!in.read(reinterpret_cast<char*>(marker), 4) || marker[0] != 0xFF) return false;
        // The length is big-endian whatever the TIFF byte order, and counts its own two bytes: 00
        // 10 means 16, so 14 bytes of body follow.
        const size_t length = static_cast<size_t>(marker[2] << 8 | marker[3]);
        if (length < 2 || marker[1] == 0xDA) return false;  // start of scan: no EXIF came
        std::vector<std::uint8_t> body(length - 2);
        if (!in.read(reinterpret_cast<char*>(body.data()), static_cast<std::streamsize>(body.size()))) return false;
        // APP1 can carry other data than EXIF, so a body that does not parse moves the search on
        // to the next segment.
        if (marker[1] == 0xE1 && ParseExifBlock(body, info)) return true;
    }
    return false;
}
