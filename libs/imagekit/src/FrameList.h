// A frame list: the frames of one animation file (GIF, animated PNG or animated WebP), read once
// and never changed, so playbacks on other threads may share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "windef.h"
#include "zp/GifReader.h"

namespace zp::ik {

enum class FrameFormat { Gif, Png, WebP };

// When a frame is shown and for how long.
struct FrameTiming {
    int delayMs = 100;       // the delay after the frame
    bool userInput = false;  // the frame asks for user input before its delay ends
};

// One frame of an animated PNG: its region, what happens to it and where its data lies.
struct ApngFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::uint8_t dispose = 0;  // 0 none, 1 to transparent black, 2 to the previous content
    std::uint8_t blend = 0;    // 0 replaces the region, 1 is composed over it
    // The zlib stream of the frame: byte ranges of the file (IDAT data, or fdAT data after its
    // sequence number), in order.
    std::vector<std::pair<std::size_t, std::size_t>> data;
};

// What an animated PNG's frames share: the header and the palette chunks.
struct ApngHeader {
    std::uint8_t bitDepth = 8, colourType = 6, interlace = 0;
    std::pair<std::size_t, std::size_t> plte{0, 0};  // chunk data ranges, empty when absent
    std::pair<std::size_t, std::size_t> trns{0, 0};
    std::vector<ApngFrame> frames;
};

struct FrameList {
    FrameFormat format = FrameFormat::Gif;
    int width = 0, height = 0;        // the canvas every frame is composed on
    int loopCount = -1;               // -1 plays once, 0 repeats forever, n repeats n times after the first pass
    COLORREF background = 0;          // what ikGetFrame composes over
    std::vector<FrameTiming> timing;  // one per frame
    std::int64_t fileSize = 0;
    bool damaged = false;
    int bitsPerPixel = 8;
    int backgroundIndex = 0;
    char signature[8] = {};

    pict::GifFile gif;                // GIF: the frames as palette indices
    std::vector<std::uint8_t> bytes;  // animated PNG and WebP: the file, which frames are decoded from
    ApngHeader apng;

    int Count() const { return static_cast<int>(timing.size()); }
};

// A GIF frame's delay in milliseconds; delays of 0 or 1 hundredths count as 10, as browsers do.
inline int FrameDelayMs(const pict::GifFrame& frame) { return (frame.delayCs <= 1 ? 10 : frame.delayCs) * 10; }
// The same rule for delays given in milliseconds: 10 ms or less shows for 100 ms.
inline int ClampedDelayMs(long long ms) {
    return ms <= 10 ? 100 : static_cast<int>(ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms);
}

}  // namespace zp::ik
