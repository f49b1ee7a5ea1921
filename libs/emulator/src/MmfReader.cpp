/*
 * Walks the chunks of an MMF file and fills a Content with a timed score, decoded audio or both.
 * ReadMmf finds the tracks: a score track goes through ReadScoreTrack, which checks its header, to
 * ReadSequence, which turns durations and gate times into events. Audio is only noted during the
 * walk and decoded afterwards, because the contents info has to be known by then. One readable
 * track is enough for success, and the length is that of the longer one.
 */
#include "MmfReader.h"

#include "AudioTrackDecoder.h"
#include "ByteReader.h"

#include <algorithm>
#include <cstring>

namespace zp::emu {
namespace {

// Packs the characters with the first one highest, matching what BE32 reads: "MMMD" is 0x4D4D4D44.
constexpr std::uint32_t Tag(const char* s) {
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}

// Timebase codes of a track: milliseconds per tick.
int TimebaseMs(std::uint8_t code) {
    switch (code) {
    case 0x00: return 1;
    case 0x01: return 2;
    case 0x02: return 4;
    case 0x03: return 5;
    case 0x10: return 10;
    case 0x11: return 20;
    case 0x12: return 40;
    case 0x13: return 50;
    // Zero marks an unknown code; ReadScoreTrack then refuses the track.
    default: return 0;
    }
}

// Used for notes with status 0x80, which here also start a note but carry no velocity byte.
constexpr std::uint8_t kDefaultVelocity = 64;

// Reads an uncompressed sequence: duration, then a note with its gate time or a channel message.
bool ReadSequence(ByteReader r, int tickMs, int gateMs, Content& out) {
    double ms = 0;
    double endMs = 0;
    bool any = false;
    while (!r.AtEnd()) {
        std::uint32_t duration;
        std::uint8_t status;
        if (!r.Vlq(duration) || !r.U8(status)) break;
        // Only durations move the clock; a gate time does not, so notes can overlap. At 4 ms per
        // tick, a duration of 10 puts the message 40 ms after the previous one.
        ms += double(duration) * tickMs;
        endMs = std::max(endMs, ms);
        const std::uint8_t kind = status & 0xF0;
        const std::uint8_t ch = status & 0x0F;
        std::uint8_t a = 0, b = 0;
        if (kind == 0x80 || kind == 0x90) {
            std::uint8_t velocity = kDefaultVelocity;
            std::uint32_t gate;
            if (!r.U8(a) || (kind == 0x90 && !r.U8(velocity)) || !r.Vlq(gate)) break;
            double offMs = ms + double(gate) * gateMs;
            // The velocity is held to at least 1, since a note-on of velocity 0 would act as a
            // release. A note at 40 ms with a gate of 25 ticks of 4 ms is released at 140 ms,
            // stored as 140000 microseconds.
            out.score.push_back({ms * 1000, std::uint8_t(0x90 | ch), std::uint8_t(a & 0x7F), std::uint8_t(std::max<int>(1, velocity & 0x7F))});
            out.score.push_back({offMs * 1000, std::uint8_t(0x80 | ch), std::uint8_t(a & 0x7F), 0});
            endMs = std::max(endMs, offMs);
            any = true;
        } else if (kind == 0xB0 || kind == 0xE0 || kind == 0xA0) {
            if (!r.U8(a) || !r.U8(b)) break;
            out.score.push_back({ms * 1000, status, std::uint8_t(a & 0x7F), std::uint8_t(b & 0x7F)});
            any = true;
        } else if (kind == 0xC0 || kind == 0xD0) {
            if (!r.U8(a)) break;
            out.score.push_back({ms * 1000, status, std::uint8_t(a & 0x7F), 0});
            any = true;
        } else if (status == 0xF0) {
            // The length comes first, so the message can be stepped over without knowing its
            // content.
            std::uint32_t len;
            if (!r.Vlq(len) || !r.Skip(len)) break;
        } else if (status == 0xFF) {
            if (!r.U8(a)) break;
            if (a == 0x2F) {  // end of sequence
                r.U8(b);
                break;
            }
            // 0xFF 0x00 is a no-operation
        } else {
            break;  // unknown data ends the sequence
        }
    }
    // Releases were added together with their notes and so lie ahead of later messages. Stability
    // matters for a key repeated without a gap: its release was added before the new note and
    // stays before it.
    std::stable_sort(out.score.begin(), out.score.end(), [](const ScoreEvent& x, const ScoreEvent& y) { return x.timeUs < y.timeUs; });
    out.lengthUs = std::max(out.lengthUs, endMs * 1000);
    // A sequence of rests alone counts as read, because it has a length.
    return any || endMs > 0;
}

bool ReadScoreTrack(ByteReader r, Content& out) {
    std::uint8_t format, sequenceType, timebaseD, timebaseG;
    if (!r.U8(format) || !r.U8(sequenceType) || !r.U8(timebaseD) || !r.U8(timebaseG))
        return false;
    if (format != 2)
        return false;  // only the uncompressed mobile format is read
    int tickMs = TimebaseMs(timebaseD), gateMs = TimebaseMs(timebaseG);
    if (tickMs == 0 || gateMs == 0 || !r.Skip(16))  // sixteen channel status bytes
        return false;
    // Other chunks may come before the sequence; the first "Mtsq" decides the result, and any
    // after it are not looked at.
    while (r.Remaining() >= 8) {
        std::uint32_t id = 0, len = 0;
        r.BE32(id);
        r.BE32(len);
        std::size_t body = std::min<std::size_t>(len, r.Remaining());
        if (id == Tag("Mtsq"))
            return ReadSequence(ByteReader(r.Here(), body), tickMs, gateMs, out);
        r.Skip(body);
    }
    return false;
}

}  // namespace

bool ReadMmf(const std::uint8_t* data, std::size_t size, Content& out) {
    ByteReader r(data, size);
    std::uint32_t id, fileLen;
    if (!r.BE32(id) || id != Tag("MMMD") || !r.BE32(fileLen))
        return false;
    // The range ends at the declared length or at the end of the data, whichever is first, so
    // bytes appended to the file are not taken for chunks.
    const std::size_t end = std::min<std::size_t>(size, 8 + std::size_t(fileLen));
    ByteReader body(data + 8, end - 8);
    const std::uint8_t* cnti = nullptr;
    std::size_t cntiLen = 0;
    const std::uint8_t* audio = nullptr;
    std::size_t audioLen = 0;
    bool audioFirst = false;
    bool trackSeen = false;
    bool scoreRead = false;
    while (body.Remaining() >= 8) {
        const std::uint8_t* chunk = body.Here();
        std::uint32_t tag = 0, len = 0;
        body.BE32(tag);
        body.BE32(len);
        std::size_t bodyLen = std::min<std::size_t>(len, body.Remaining());
        if (tag == Tag("CNTI")) {
            cnti = chunk;
            cntiLen = 8 + bodyLen;
        } else if ((tag & 0xFFFFFF00u) == (Tag("MTR ") & 0xFFFFFF00u)) {
            // Only the first three letters are compared; the fourth byte of a track's tag may have
            // any value.
            trackSeen = true;
            // A track that failed has added nothing to the score, so the next one can be tried on
            // the same Content.
            if (!scoreRead) scoreRead = ReadScoreTrack(ByteReader(body.Here(), bodyLen), out);
        } else if ((tag & 0xFFFFFF00u) == (Tag("ATR ") & 0xFFFFFF00u) && !audio) {
            // True only if no score track came earlier, in which case the file can go to the
            // decoder as it is.
            audioFirst = !trackSeen;
            trackSeen = true;
            audio = chunk;
            audioLen = 8 + bodyLen;
        }
        body.Skip(bodyLen);
    }
    // The contents info is required even for a file with a score alone.
    if (!cnti)
        return false;
    bool audioRead = false;
    if (audio) {
        DecodedAudio decoded;
        if (audioFirst)
            audioRead = DecodeAudioImage(data, end, decoded);
        if (!audioRead) {
            // The decoder reads the first track after the contents info: hand it one with the
            // audio track alone.
            std::vector<std::uint8_t> image(8);
            std::memcpy(image.data(), "MMMD", 4);
            image.insert(image.end(), cnti, cnti + cntiLen);
            image.insert(image.end(), audio, audio + audioLen);
            image.insert(image.end(), {0, 0});
            // The length leaves out the 8-byte header but counts the two closing zero bytes. A
            // contents info of 20 bytes and an audio chunk of 1000 make an image of 1030 bytes and
            // a length of 1022, stored big-endian as 00 00 03 FE.
            std::uint32_t n = static_cast<std::uint32_t>(image.size() - 8);
            image[4] = n >> 24; image[5] = n >> 16; image[6] = n >> 8; image[7] = n;
            audioRead = DecodeAudioImage(image.data(), image.size(), decoded);
        }
        if (audioRead) {
            out.pcm = std::move(decoded.samples);
            out.pcmRate = decoded.rate;
            out.pcmChannels = decoded.channels;
            // Samples are interleaved, so they are divided by the channels first: 16000 stereo
            // samples at 8000 Hz are 8000 frames, or 1000000 microseconds.
            double pcmUs = double(out.pcm.size() / out.pcmChannels) * 1e6 / out.pcmRate;
            out.lengthUs = std::max(out.lengthUs, pcmUs);
        }
    }
    return scoreRead || audioRead;
}

}  // namespace zp::emu
