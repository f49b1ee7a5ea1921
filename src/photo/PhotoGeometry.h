// Where the photo window draws its picture: the view, destination and source rectangles of the
// fitted or zoomed picture, and how a drag moves them. Pure arithmetic on the window's fields, so
// the photo window and its tests share one implementation.
#pragma once

#include <windows.h>

class CPhotoGeometry {
public:
    // View modes of the photo window.
    enum { VIEW_FIT = 0, VIEW_ZOOM = 2 };

    // The fields one geometry computation reads and writes.
    struct VIEWSTATE {
        int nViewMode;
        double dZoomScale;
        BOOL bLoaded;
        RECT rcImage;      // (0, 0, width, height) of the picture
        RECT rcView;       // the area the whole scaled picture occupies
        RECT rcDest;       // where the whole scaled picture lies (may reach beyond the window)
        RECT rcSrc;        // the visible part of the picture, in picture pixels
        BOOL bScrollable;  // zoomed past the window in at least one direction
        double dScale;     // the effective scale
    };

    // Recomputes the view for a client rectangle whose left and top are 0. Returns TRUE when the
    // whole window must be repainted (zoom mode). A zoom factor that is not a positive finite
    // number computes nothing beyond the view rectangle.
    static BOOL Recalc(VIEWSTATE& state, const RECT& rcClient);

    // One step of a drag with the mouse at pt, the last step having been at ptLast. Moves rcDest
    // along the directions in which the picture exceeds the window and clamps it to the window's
    // edges. The caller remembers pt itself as the next ptLast, so the part of a move that the
    // clamp swallowed is not owed back: reversing the mouse moves the picture at once. With prcSrc
    // (a still picture) the source rectangle is derived from the new destination, its previous
    // size bounding the new one.
    static void Drag(const POINT& pt, const POINT& ptLast, double dScale, const RECT& rcClient, RECT& rcDest,
                     RECT* prcSrc);

    // A rotation by this many degrees exchanges the picture's width and height.
    static BOOL SwapsSides(int nDegrees) { return nDegrees % 180 == 90 || nDegrees % 180 == -90; }

    // trunc(x): the fraction dropped toward zero; half(x): x / 2 toward zero.
    static LONG Trunc(double x);
    static LONG Half(LONG x) { return x / 2; }
};
