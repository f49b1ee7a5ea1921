// The part of a scaled picture to produce when only part of it shows: the picture zoomed far
// beyond its window costs what the window shows, not what the whole picture would.
#pragma once

namespace zp::dshow {

// One side of the crop: source pixels [srcBegin, srcEnd) of a source of srcLength pixels, scaled
// as the whole source is (srcLength to dstLength pixels), land on picture pixels [dstBegin, dstEnd).
struct CropSpan {
    int srcBegin = 0, srcEnd = 0;
    int dstBegin = 0, dstEnd = 0;
};

// The span of source pixels that every picture pixel of [visibleBegin, visibleEnd) draws on, one
// source pixel more on each side for the scaler's filter, its start a multiple of `align` (2 for
// subsampled chroma) and its end one too unless it is the source's end.
CropSpan CropForVisible(int srcLength, int dstLength, int visibleBegin, int visibleEnd, int align);

}  // namespace zp::dshow
