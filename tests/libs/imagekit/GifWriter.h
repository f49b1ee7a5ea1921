// Writes GIF test files through giflib: a logical screen with a global palette, an optional loop
// extension, and frames with their own position, local palette, transparency, disposal and delay.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zptest {

struct GifRgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

struct GifFramePlan {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> indices;  // width * height
    std::vector<GifRgb> localPalette;   // empty: the global palette
    int transparent = -1;
    int disposal = 0;  // 0 unspecified, 1 leave, 2 background, 3 previous
    int delayCs = 10;
    bool interlaced = false;
    bool userInput = false;  // the frame waits for user input (or its delay)
};

struct GifPlan {
    int width = 0, height = 0;
    std::vector<GifRgb> globalPalette;  // a power of two entries, 2 to 256
    int backgroundIndex = 0;
    int loopCount = -1;  // -1 writes no loop extension
    std::vector<GifFramePlan> frames;
};

// False when giflib refuses the data.
bool WriteGif(const std::string& path, const GifPlan& plan);

// A frame filled with one index.
GifFramePlan SolidFrame(int left, int top, int width, int height, std::uint8_t index);

}  // namespace zptest
