// TIFF pages whose samples libtiff's RGBA reader does not take, or takes only roughly: 16-bit
// integer and 32- or 64-bit floating-point samples, grey or RGB with or without alpha, in
// contiguous or separate planes, strips or tiles. Each sample becomes 8 bits as ImageMagick shows
// it: an integer scaled to 0..255 and rounded, a float taken as 0..1 (clamped, NaN as 0).
#pragma once

#include <tiffio.h>

#include "Picture.h"

namespace zp::pict {

enum class TiffSampleLayout {
    RgbaReader,   // 8-bit and other layouts libtiff's RGBA reader handles
    Samples,      // read here, sample by sample
    Unsupported,  // neither reads it (16-bit floats, signed integers, more colour channels)
};

// Which reader takes the current page.
TiffSampleLayout ClassifyTiffSamples(TIFF* tif);

// Rows [first, first + count) of the page into out (already sized to the page), top row first,
// transparency composed over black. count rows start at a strip or tile row boundary. False on a
// read error.
bool ReadTiffSampleRows(TIFF* tif, Picture& out, int first, int count);

}  // namespace zp::pict
