// Where a visible part of a scaled picture comes from in its source.
#include "renderers/VisiblePart.h"

#include <algorithm>
#include <cstdint>

namespace zp::dshow {

CropSpan CropForVisible(int srcLength, int dstLength, int visibleBegin, int visibleEnd, int align) {
    CropSpan span;
    if (srcLength <= 0 || dstLength <= 0) return span;
    align = std::max(1, align);
    visibleBegin = std::clamp(visibleBegin, 0, dstLength);
    visibleEnd = std::clamp(visibleEnd, visibleBegin, dstLength);
    const int64_t n = srcLength, m = dstLength;
    // Picture pixel d samples the source around (d + 0.5) * n / m - 0.5; the scaler's bilinear
    // filter reads the pixel before and after that point.
    int64_t first = int64_t(visibleBegin) * n / m - 1;
    int64_t last = (int64_t(visibleEnd) * n + m - 1) / m + 1;
    first = std::max<int64_t>(0, first) / align * align;
    last = std::min<int64_t>(n, (last + align - 1) / align * align);
    span.srcBegin = int(first);
    span.srcEnd = int(last);
    // The crop keeps the scale of the whole picture: its ends land where they would in it.
    span.dstBegin = int((first * m + n / 2) / n);
    span.dstEnd = last == n ? dstLength : int((last * m + n / 2) / n);
    return span;
}

}  // namespace zp::dshow
