// A frame list: the frames of one GIF file, read once and never changed, so playbacks on other
// threads may share it.
#pragma once

#include <cstdint>

#include "zp/GifReader.h"

namespace zp::ik {

struct FrameList {
    pict::GifFile gif;
    std::int64_t fileSize = 0;
};

// A frame's delay in milliseconds; delays of 0 or 1 hundredths count as 10, as browsers do.
inline int FrameDelayMs(const pict::GifFrame& frame) { return (frame.delayCs <= 1 ? 10 : frame.delayCs) * 10; }

}  // namespace zp::ik
