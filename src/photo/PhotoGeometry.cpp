/*
 * Computes where a scaled picture lies in a window and which part of it shows. Recalc starts from
 * the client area and either fits the whole picture or zooms each direction separately; Drag moves
 * the destination and derives the source from it. The destination and source passed in carry the
 * last position, which is how a zoomed picture keeps its dragged place across a recalculation.
 */
#include "PhotoGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// The edges of one direction of the four rectangles, so both directions share one code path.
struct Axis {
    LONG RECT::*pLow;
    LONG RECT::*pHigh;
};

const Axis kHorizontal = {&RECT::left, &RECT::right};
const Axis kVertical = {&RECT::top, &RECT::bottom};

void Offset(RECT* prc, LONG dx, LONG dy)
{
    prc->left += dx;
    prc->right += dx;
    prc->top += dy;
    prc->bottom += dy;
}

// Zoom along one direction. Returns TRUE when the picture exceeds the window there.
BOOL ZoomAxis(const Axis& a, CPhotoGeometry::VIEWSTATE& st, LONG nClient, LONG nScaled, double s,
              const RECT& rcDestBefore)
{
    RECT& view = st.rcView;
    RECT& src = st.rcSrc;
    RECT& dest = st.rcDest;
    const RECT& image = st.rcImage;
    if (nClient < nScaled) {
        // The view covers the whole scaled picture here, so it reaches past the window's far edge.
        view.*a.pHigh = view.*a.pLow + nScaled;
        src.*a.pHigh = CPhotoGeometry::Trunc(src.*a.pLow + nClient / s);
        // A source running past the picture's end slides back with its length kept. With a window
        // of 800, factor 2 and a picture of 450, a source starting at 100 would end at 500, so it
        // becomes 50 to 450.
        if (src.*a.pHigh > image.*a.pHigh) {
            const LONG nExcess = src.*a.pHigh - image.*a.pHigh;
            src.*a.pLow -= nExcess;
            src.*a.pHigh -= nExcess;
        }
        // The picture keeps the position it was dragged to. A carried position that lies outside
        // the range the window allows, or that does not show the carried source, comes from another
        // layout (a fit, a centred zoom or another factor): the destination is then placed where
        // the source says, so the picture is never distorted or pushed out of sight.
        LONG nLow = rcDestBefore.*a.pLow + view.*a.pLow;
        // At the lower bound the picture's far edge meets the window's far edge, at 0 its near
        // edge does; in between no gap opens.
        nLow = std::clamp<LONG>(nLow, nClient - nScaled, 0);
        const LONG nShown = nLow < 0 ? CPhotoGeometry::Trunc(-nLow / s) : 0;
        // Compared in whole picture pixels: at factor 2, positions -100 and -101 both show source
        // 50, so an odd drag offset is kept, not rounded away.
        if (nShown != src.*a.pLow)
            nLow = std::clamp<LONG>(-CPhotoGeometry::Trunc(src.*a.pLow * s), nClient - nScaled, 0);
        dest.*a.pLow = nLow;
        dest.*a.pHigh = nLow + nScaled;
        return TRUE;
    }
    // The picture fits in this direction, so it is centred and shown whole: 500 in a window of 800
    // lies from 150 to 650.
    view.*a.pLow += CPhotoGeometry::Half(nClient - nScaled);
    view.*a.pHigh = view.*a.pLow + nScaled;
    src.*a.pLow = image.*a.pLow;
    src.*a.pHigh = image.*a.pHigh;
    dest.*a.pLow = view.*a.pLow;
    dest.*a.pHigh = view.*a.pHigh;
    return FALSE;
}

}  // namespace

LONG CPhotoGeometry::Trunc(double x)
{
    // Converting a double outside the range of LONG is undefined, so NaN and infinities give 0 and
    // larger magnitudes stop at the limits.
    if (!std::isfinite(x))
        return 0;
    x = std::trunc(x);
    if (x > 2147483647.0)
        return 2147483647;
    if (x < -2147483648.0)
        return -2147483647 - 1;
    return static_cast<LONG>(x);
}

BOOL CPhotoGeometry::Recalc(VIEWSTATE& st, const RECT& rcClient)
{
    st.rcView = rcClient;
    if (!st.bLoaded)
        return FALSE;
    const LONG cw = rcClient.right - rcClient.left;
    const LONG ch = rcClient.bottom - rcClient.top;
    const LONG iw = st.rcImage.right - st.rcImage.left;
    const LONG ih = st.rcImage.bottom - st.rcImage.top;
    if (iw <= 0 || ih <= 0)
        return FALSE;

    if (st.nViewMode == VIEW_FIT) {
        // The smaller ratio lets both sides fit. A 1600 x 900 picture in 800 x 600 gets 0.5,
        // becomes 800 x 450 and lies from 75 to 525 vertically.
        const double s = std::min(static_cast<double>(cw) / iw, static_cast<double>(ch) / ih);
        st.dScale = s;
        st.rcSrc = st.rcImage;
        const LONG dw = Trunc(iw * s);
        const LONG dh = Trunc(ih * s);
        if (cw > dw) {
            st.rcView.left += Half(cw - dw);
            st.rcView.right = st.rcView.left + dw;
        }
        if (ch > dh) {
            st.rcView.top += Half(ch - dh);
            st.rcView.bottom = st.rcView.top + dh;
        }
        st.rcDest = st.rcView;
        st.bScrollable = FALSE;
        return FALSE;
    }
    if (st.nViewMode == VIEW_ZOOM) {
        const double s = st.dZoomScale;
        // Leaves the scale, source and destination as they were, since the zoom divides by this
        // factor.
        if (!std::isfinite(s) || s <= 0)
            return FALSE;
        st.dScale = s;
        st.bScrollable = FALSE;
        const LONG dw = Trunc(iw * s);
        const LONG dh = Trunc(ih * s);
        const RECT rcDestBefore = st.rcDest;
        // Both directions must be computed even when the first already overflows, so the two calls
        // cannot be joined by a short-circuiting operator.
        if (ZoomAxis(kHorizontal, st, cw, dw, s, rcDestBefore))
            st.bScrollable = TRUE;
        if (ZoomAxis(kVertical, st, ch, dh, s, rcDestBefore))
            st.bScrollable = TRUE;
        return TRUE;
    }
    return FALSE;
}

void CPhotoGeometry::Drag(const POINT& pt, const POINT& ptLast, double dScale, const RECT& rcClient, RECT& rcDest,
                          RECT* prcSrc)
{
    const LONG cw = rcClient.right - rcClient.left;
    const LONG ch = rcClient.bottom - rcClient.top;
    // A direction that fits is never moved, which keeps it centred.
    const bool bWide = rcDest.right - rcDest.left > cw;
    const bool bTall = rcDest.bottom - rcDest.top > ch;
    if (bWide)
        Offset(&rcDest, pt.x - ptLast.x, 0);
    if (bTall)
        Offset(&rcDest, 0, pt.y - ptLast.y);
    if (bWide) {
        // A picture 1000 wide in a window of 800, dragged from -100 to 50, is pulled back to 0.
        // Being wider than the window, it cannot need both corrections.
        if (rcDest.left > 0)
            Offset(&rcDest, -rcDest.left, 0);
        if (rcDest.right < rcClient.right)
            Offset(&rcDest, rcClient.right - rcDest.right, 0);
    }
    if (bTall) {
        if (rcDest.top > 0)
            Offset(&rcDest, 0, -rcDest.top);
        if (rcDest.bottom < rcClient.bottom)
            Offset(&rcDest, 0, rcClient.bottom - rcDest.bottom);
    }
    if (!prcSrc || !std::isfinite(dScale) || dScale <= 0)
        return;
    // The old size must be read before the edges are overwritten, as it limits the new one.
    const LONG w0 = prcSrc->right - prcSrc->left;
    const LONG h0 = prcSrc->bottom - prcSrc->top;
    prcSrc->left = rcDest.left < 0 ? Trunc(-rcDest.left / dScale) : 0;
    prcSrc->right = prcSrc->left + std::min(w0, Trunc(cw * (1 / dScale)));
    prcSrc->top = rcDest.top < 0 ? Trunc(-rcDest.top * (1 / dScale)) : 0;
    prcSrc->bottom = prcSrc->top + std::min(h0, Trunc(ch * (1 / dScale)));
}
