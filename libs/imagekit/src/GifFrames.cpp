// GIF frame lists: the declared frame sizes are checked against the animation bound by walking the
// file's blocks, before the picture library's reader decodes any frame.
#include <algorithm>
#include <cstring>

#include "FrameLoaders.h"
#include "imagekit.h"

namespace zp::ik {
namespace {

// Passes over a run of data sub-blocks; false when the data ends first.
bool SkipSubBlocks(const std::uint8_t* d, std::size_t n, std::size_t& pos) {
    while (pos < n) {
        const std::size_t len = d[pos++];
        if (len == 0) return true;
        pos += len;
    }
    return false;
}

// The bytes the frames found in the file take once decoded, as their descriptors declare them;
// the walk stops where the file ends or breaks, as the reader does.
long long DeclaredFrameBytes(const std::uint8_t* d, std::size_t n) {
    if (n < 13) return 0;
    std::size_t pos = 13;
    if (d[10] & 0x80) pos += 3u << ((d[10] & 7) + 1);
    long long total = 0;
    while (pos < n) {
        const std::uint8_t kind = d[pos++];
        if (kind == 0x21) {  // extension: its label, then sub-blocks
            if (++pos > n || !SkipSubBlocks(d, n, pos)) break;
        } else if (kind == 0x2C) {  // image: descriptor, local palette, code size, sub-blocks
            if (pos + 9 > n) break;
            const long long w = d[pos + 4] | (d[pos + 5] << 8), h = d[pos + 6] | (d[pos + 7] << 8);
            const std::uint8_t flags = d[pos + 8];
            pos += 9;
            if (flags & 0x80) pos += 3u << ((flags & 7) + 1);
            total += w * h + IK_FRAME_OVERHEAD;
            if (total > IK_MAX_FRAME_DATA) return total;
            if (++pos > n || !SkipSubBlocks(d, n, pos)) break;
        } else {
            break;  // the trailer, or damage
        }
    }
    return total;
}

COLORREF BackgroundOf(const pict::GifFile& gif) {
    if (gif.backgroundIndex >= 0 && gif.backgroundIndex < static_cast<int>(gif.globalPalette.size())) {
        const auto& c = gif.globalPalette[gif.backgroundIndex];
        return RGB(c.r, c.g, c.b);
    }
    return RGB(0, 0, 0);
}

}  // namespace

bool CanvasWithinBound(long long width, long long height) {
    return width > 0 && height > 0 && width <= IK_MAX_CANVAS_SIDE && height <= IK_MAX_CANVAS_SIDE &&
           width * height <= IK_MAX_CANVAS_PIXELS;
}

int LoadGifFrames(const std::vector<std::uint8_t>& bytes, FrameList& out) {
    const std::uint8_t* d = bytes.data();
    if (!pict::IsGifSignature(d, bytes.size()) || bytes.size() < 13) return IK_ERR_FORMAT;
    const int w = d[6] | (d[7] << 8), h = d[8] | (d[9] << 8);
    if (w > 0 && h > 0 && !CanvasWithinBound(w, h)) return IK_ERR_TOO_LARGE;
    if (DeclaredFrameBytes(d, bytes.size()) > IK_MAX_FRAME_DATA) return IK_ERR_TOO_LARGE;
    if (!pict::ReadGif(d, bytes.size(), pict::GifReadMode::AllFrames, out.gif)) return IK_ERR_FORMAT;
    if (!CanvasWithinBound(out.gif.width, out.gif.height)) return IK_ERR_TOO_LARGE;
    out.format = FrameFormat::Gif;
    out.width = out.gif.width;
    out.height = out.gif.height;
    out.loopCount = out.gif.loopCount;
    out.background = BackgroundOf(out.gif);
    out.damaged = out.gif.damaged;
    out.backgroundIndex = out.gif.backgroundIndex;
    int bits = 1;
    while ((1 << bits) < static_cast<int>(out.gif.globalPalette.size()) && bits < 8) ++bits;
    out.bitsPerPixel = bits;
    std::memcpy(out.signature, d, 6);
    out.timing.clear();
    for (const auto& f : out.gif.frames) out.timing.push_back({FrameDelayMs(f), f.userInput});
    return IK_OK;
}

}  // namespace zp::ik
