/*
 * Turns a RIFF/WAVE image in memory into interleaved 16-bit samples of one or two channels.
 * ReadWave first walks the chunks, noting the format and where the samples lie, then checks both,
 * and only then converts, so a false return leaves `out` untouched.
 */
#include "WaveReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zp::emu {
namespace {

// Little-endian, whatever the host's order: bytes 34 12 give 0x1234. `n` is at most 4.
std::uint32_t LE(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

bool ReadWave(const std::uint8_t* data, std::size_t size, Content& out) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return false;
    int tag = 0, channels = 0, rate = 0, bits = 0, blockAlign = 0;
    const std::uint8_t* pcm = nullptr;
    std::size_t pcmLen = 0;
    std::size_t pos = 12;
    while (size - pos >= 8) {
        const std::uint8_t* chunk = data + pos;
        // A length that runs past the end is cut to the bytes present, so a truncated file still
        // yields its samples.
        std::size_t len = std::min<std::size_t>(LE(chunk + 4, 4), size - pos - 8);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && len >= 16) {
            tag = static_cast<int>(LE(chunk + 8, 2));
            channels = static_cast<int>(LE(chunk + 10, 2));
            rate = static_cast<int>(LE(chunk + 12, 4));
            blockAlign = static_cast<int>(LE(chunk + 20, 2));
            bits = static_cast<int>(LE(chunk + 22, 2));
            if (tag == 0xFFFE && len >= 26)  // extensible: the sub-format's first two bytes
                tag = static_cast<int>(LE(chunk + 32, 2));
        } else if (std::memcmp(chunk, "data", 4) == 0 && !pcm) {
            pcm = chunk + 8;
            pcmLen = len;
        }
        pos += 8 + len + (len & 1);
        // The pad byte of an odd last chunk may be absent, leaving pos one past size; size - pos
        // would then wrap around.
        if (pos > size) break;
    }
    const bool isFloat = tag == 3 && (bits == 32 || bits == 64);
    const bool isInt = tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!pcm || !(isFloat || isInt) || channels < 1 || channels > 8 || rate < 1000 || rate > 384000)
        return false;
    const int bytes = bits / 8;
    // A larger blockAlign is kept as the stride, which skips padding between frames.
    if (blockAlign < bytes * channels) blockAlign = bytes * channels;
    const std::size_t frames = pcmLen / blockAlign;
    if (frames == 0) return false;
    // Channels past the second are dropped, not mixed in.
    const int outCh = std::min(channels, 2);
    out.pcm.resize(frames * outCh);
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < outCh; ++c) {
            const std::uint8_t* p = pcm + f * blockAlign + c * bytes;
            double v;
            if (isFloat) {
                if (bits == 32) { float x; std::memcpy(&x, p, 4); v = x; }
                else { double x; std::memcpy(&x, p, 8); v = x; }
                v = std::isfinite(v) ? std::clamp(v, -1.0, 1.0) * 32767.0 : 0.0;
            } else if (bits == 8) {
                v = (int(p[0]) - 128) * 256.0;
            } else {
                // Moves the sample's sign bit to bit 31: 24-bit 0x800000 becomes 0x80000000, hence
                // -32768.
                std::uint32_t u = LE(p, bytes) << (32 - bits);
                v = static_cast<std::int32_t>(u) / 65536.0;
            }
            // Rounding can overshoot: 24-bit 0x7FFFFF gives 32767.996, which rounds to 32768 and
            // is clamped.
            out.pcm[f * outCh + c] = static_cast<std::int16_t>(std::clamp(std::lround(v), -32768l, 32767l));
        }
    }
    out.pcmRate = rate;
    out.pcmChannels = outCh;
    out.lengthUs = double(frames) * 1e6 / rate;
    return true;
}

}  // namespace zp::emu
