// Reading GIF files through giflib into frames of palette indices with their positions, palettes,
// transparency, disposal and delays. Shared by the picture class and the imaging kit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "windef.h"

namespace zp::pict {

struct GifColor {
    std::uint8_t r = 0, g = 0, b = 0;
};

// What happens to a frame's area before the next frame is drawn.
enum class GifDisposal : std::uint8_t {
    Unspecified = 0,  // treated like Leave
    Leave = 1,        // the frame stays
    Background = 2,   // the area is cleared to the background
    Previous = 3,     // the area is restored to what was there before the frame
};

struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;  // as declared; may reach beyond the screen
    std::vector<std::uint8_t> indices;             // width * height, rows top to bottom
    std::vector<GifColor> palette;                 // the local palette, else the global one
    int transparent = -1;                          // palette index shown as transparent, or -1
    GifDisposal disposal = GifDisposal::Unspecified;
    int delayCs = 0;  // delay after this frame in hundredths of a second, as written in the file
    bool userInput = false;
};

struct GifFile {
    int width = 0, height = 0;  // the logical screen
    std::vector<GifColor> globalPalette;
    int backgroundIndex = 0;
    int loopCount = -1;                // -1 no loop extension (play once), 0 forever, n repetitions
    std::vector<GifFrame> frames;      // the frames decoded
    int frameCount = 0;                // complete frames found, decoded or only counted
    bool damaged = false;              // the data broke off or was corrupt before the trailer
};

enum class GifReadMode {
    AllFrames,           // decode every frame
    FirstFrameAndCount,  // decode the first frame, count the others without decoding them
};

// Largest screen side / area accepted, and the most index bytes decoded for one file.
inline constexpr int kGifMaxSide = 16384;
inline constexpr long long kGifMaxPixels = 100LL * 1000 * 1000;
inline constexpr std::size_t kGifMaxDecodedBytes = std::size_t(1) << 30;

// Reads a GIF from memory. Frames that are complete before any damage are kept. Returns false
// (out cleared) when the data is not a GIF, the screen is oversized, or no frame could be read.
ZP_EXPORT bool ReadGif(const std::uint8_t* data, std::size_t size, GifReadMode mode, GifFile& out);

// True when the bytes start with a GIF signature.
ZP_EXPORT bool IsGifSignature(const std::uint8_t* data, std::size_t size);

}  // namespace zp::pict
