/*
 * Divides both sides by the larger picture-to-client ratio, so neither outgrows the client, then
 * halves the leftover space for the margins.
 */
#include "GifFitRect.h"

#include <algorithm>
#include <cmath>

RECT CGifFitRect::Compute(const RECT& rcClient, int nWidth, int nHeight)
{
    const LONG cw = rcClient.right - rcClient.left;
    const LONG ch = rcClient.bottom - rcClient.top;
    if (cw <= 0 || ch <= 0 || nWidth <= 0 || nHeight <= 0)
        return RECT{rcClient.left, rcClient.top, rcClient.left, rcClient.top};
    // A 50 x 50 picture in a 200 x 100 client gives q = 0.5, size 100 x 100, left offset 50.
    const double q = std::max(static_cast<double>(nWidth) / cw, static_cast<double>(nHeight) / ch);
    const LONG fw = static_cast<LONG>(std::trunc(nWidth * (1 / q)));
    const LONG fh = static_cast<LONG>(std::trunc(nHeight * (1 / q)));
    const LONG left = rcClient.left + static_cast<LONG>(std::trunc((cw - fw) * 0.5));
    const LONG top = rcClient.top + static_cast<LONG>(std::trunc((ch - fh) * 0.5));
    return RECT{left, top, left + fw, top + fh};
}
