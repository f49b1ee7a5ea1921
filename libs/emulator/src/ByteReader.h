// Bounds-checked reading from a byte range; every read past the end fails instead of reading.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zp::emu {

// Walks forward through a borrowed byte range, which must outlive the reader. Each read checks
// Remaining() before it advances, so m_pos never passes m_size and the subtraction cannot wrap. A
// failed fixed-size read or Skip leaves the position and the output value unchanged.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::size_t Remaining() const { return m_size - m_pos; }
    std::size_t Position() const { return m_pos; }
    const std::uint8_t* Here() const { return m_data + m_pos; }
    bool AtEnd() const { return m_pos >= m_size; }

    bool U8(std::uint8_t& v) {
        if (Remaining() < 1) return false;
        v = m_data[m_pos++];
        return true;
    }
    bool BE16(std::uint32_t& v) { return Big(2, v); }
    bool BE32(std::uint32_t& v) { return Big(4, v); }
    bool Skip(std::size_t n) {
        if (Remaining() < n) return false;
        m_pos += n;
        return true;
    }
    // Variable-length quantity of at most four bytes, seven bits each.
    bool Vlq(std::uint32_t& v) {
        // The bytes 0x81 0x48 give (1 << 7) | 0x48 = 200. On failure, bytes already read stay
        // consumed and v holds a partial value.
        v = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint8_t b;
            if (!U8(b)) return false;
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    }

private:
    bool Big(int n, std::uint32_t& v) {
        if (Remaining() < static_cast<std::size_t>(n)) return false;
        v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | m_data[m_pos++];
        return true;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

}  // namespace zp::emu
