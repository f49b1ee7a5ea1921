// A parsed piece of content: a score of timed MIDI channel messages and/or decoded PCM audio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zp::emu {

struct ScoreEvent {
    double timeUs = 0;         // from the start of the content, at normal tempo
    std::uint8_t status = 0;   // channel message 0x80..0xEF
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

struct Content {
    std::vector<ScoreEvent> score;    // sorted by time
    std::vector<std::int16_t> pcm;    // interleaved, pcmChannels per frame
    int pcmRate = 0;
    int pcmChannels = 0;
    double lengthUs = 0;              // one pass, at normal tempo
    bool isText = false;              // Hvs text: loads, plays nothing

    bool HasScore() const { return !score.empty(); }
    bool HasPcm() const { return pcmRate > 0 && pcmChannels > 0 && !pcm.empty(); }
    std::int32_t LengthMs() const;
};

enum class ContentFamily { Melody, Phrase, Audio, Hvs };

// Parses an image: Standard MIDI File, ".mmf" container, PCM WAV (and, for Hvs, plain text).
// Returns null when the image is none of them, or holds no event and no sample, or lasts less than
// a millisecond. Reads nothing beyond `size` bytes.
std::shared_ptr<const Content> ParseContent(const std::uint8_t* image, std::size_t size, ContentFamily family);

}  // namespace zp::emu
