// Decodes a compressed audio image in memory with libavformat/libavcodec to 16-bit PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zp::emu {

struct DecodedAudio {
    std::vector<std::int16_t> samples;  // interleaved
    int rate = 0;
    int channels = 0;
};

// Probes the image, opens the decoder its first audio stream names and decodes everything.
bool DecodeAudioImage(const std::uint8_t* data, std::size_t size, DecodedAudio& out);

}  // namespace zp::emu
