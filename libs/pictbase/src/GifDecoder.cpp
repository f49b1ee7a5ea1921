// The first frame of a GIF as a still picture, drawn on its logical screen over black.
#include <algorithm>

#include "Decoders.h"
#include "zp/GifReader.h"

namespace zp::pict {

DecodeStatus DecodeGif(const std::uint8_t* data, std::size_t size, Picture& out, int& frameCount) {
    out.Clear();
    frameCount = 0;
    GifFile gif;
    // A file that breaks off anywhere is refused, as for every other format.
    if (!ReadGif(data, size, GifReadMode::FirstFrameAndCount, gif) || gif.damaged) return DecodeStatus::Damaged;
    if (!SizeAllowed(gif.width, gif.height)) return DecodeStatus::TooLarge;
    const GifFrame& f = gif.frames.front();
    out.width = gif.width;
    out.height = gif.height;
    out.pixels.assign(static_cast<std::size_t>(out.width) * out.height, 0xFF000000u);
    const int x0 = std::max(0, f.left), x1 = std::min(out.width, f.left + f.width);
    const int y0 = std::max(0, f.top), y1 = std::min(out.height, f.top + f.height);
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* src = f.indices.data() + static_cast<std::size_t>(y - f.top) * f.width;
        std::uint32_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * out.width;
        for (int x = x0; x < x1; ++x) {
            const int index = src[x - f.left];
            if (index == f.transparent) continue;
            if (index < static_cast<int>(f.palette.size())) {
                const GifColor& c = f.palette[index];
                dst[x] = PackBgra(c.r, c.g, c.b);
            }
        }
    }
    frameCount = gif.frameCount;
    return DecodeStatus::Ok;
}

}  // namespace zp::pict
