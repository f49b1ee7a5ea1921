// Writes 16-bit PCM as a canonical RIFF/WAVE file.
#include "zp/AudioDevice.h"

#include <cstdio>

#include <zp/OutputFile.h>

namespace zp::audio {
namespace {

void Put16(std::FILE* f, std::uint32_t v) {
    unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}
void Put32(std::FILE* f, std::uint32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

}  // namespace

bool WriteWav(const std::string& path, const Format& format, const std::vector<std::int16_t>& samples) {
    if (path.empty() || format.channels <= 0 || format.sampleRate <= 0)
        return false;
    const std::uint64_t dataBytes = samples.size() * 2;
    if (dataBytes > 0xFFFFFFFFull - 36)
        return false;
    // The sound reaches the name only as a whole, valid file: a short write (a full disk) removes the
    // partial temporary file and leaves the name as it was.
    zp::OutputFile out;
    if (!out.Open(path))
        return false;
    struct Stream {
        std::FILE* p;
        std::FILE* get() const { return p; }
    } f{out.Stream()};
    const auto ch = static_cast<std::uint32_t>(format.channels);
    const auto rate = static_cast<std::uint32_t>(format.sampleRate);
    std::fwrite("RIFF", 1, 4, f.get());
    Put32(f.get(), static_cast<std::uint32_t>(36 + dataBytes));
    std::fwrite("WAVEfmt ", 1, 8, f.get());
    Put32(f.get(), 16);
    Put16(f.get(), 1);  // PCM
    Put16(f.get(), ch);
    Put32(f.get(), rate);
    Put32(f.get(), rate * ch * 2);
    Put16(f.get(), ch * 2);
    Put16(f.get(), 16);
    std::fwrite("data", 1, 4, f.get());
    Put32(f.get(), static_cast<std::uint32_t>(dataBytes));
    for (std::int16_t s : samples)
        Put16(f.get(), static_cast<std::uint16_t>(s));
    return out.Commit();
}

}  // namespace zp::audio
