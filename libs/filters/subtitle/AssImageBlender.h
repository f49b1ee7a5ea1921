// Blends the glyph bitmaps that libass produces onto a video frame.
#pragma once

#include <ass/ass.h>

#include "subtitle/SubtitleFrame.h"

namespace zp::subtitle {

// Alpha-blends every image of the list onto the frame, clipped to it. Planar frames get the
// colour converted to BT.601 limited-range YUV; chroma takes the mean coverage of its 2x2 block.
void BlendAssImages(const ASS_Image* images, const SubtitleFrame& frame);

}  // namespace zp::subtitle
