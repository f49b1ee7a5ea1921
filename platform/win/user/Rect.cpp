// Rectangle arithmetic (right and bottom edges lie outside the rectangle).
#include <algorithm>

#include "winuser.h"

extern "C" {

// Implements the Win32 rectangle helpers as plain arithmetic on the caller's structures, with no
// shared state or locking. Null pointers make the calls fail instead of crashing. IsRectEmpty sets
// the rule the combining functions build on: a rectangle without positive width and height is
// empty, and empty results are stored as all zeros.
BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
    if (!lprc) return FALSE;
    *lprc = {xLeft, yTop, xRight, yBottom};
    return TRUE;
}

BOOL WINAPI SetRectEmpty(LPRECT lprc) {
    if (!lprc) return FALSE;
    *lprc = {0, 0, 0, 0};
    return TRUE;
}

BOOL WINAPI CopyRect(LPRECT lprcDst, const RECT* lprcSrc) {
    if (!lprcDst || !lprcSrc) return FALSE;
    *lprcDst = *lprcSrc;
    return TRUE;
}

// Inverted rectangles count as empty too, and so does null.
BOOL WINAPI IsRectEmpty(const RECT* lprc) {
    if (!lprc) return TRUE;
    return lprc->right <= lprc->left || lprc->bottom <= lprc->top;
}

// For {0, 0, 10, 10} the point (9, 9) is inside and (10, 9) is not.
BOOL WINAPI PtInRect(const RECT* lprc, POINT pt) {
    if (!lprc) return FALSE;
    return pt.x >= lprc->left && pt.x < lprc->right && pt.y >= lprc->top && pt.y < lprc->bottom;
}

// Negative amounts shrink, and the edges may cross: 0 to 10 with dx = -6 becomes 6 to 4, which
// IsRectEmpty reports as empty.
BOOL WINAPI InflateRect(LPRECT lprc, int dx, int dy) {
    if (!lprc) return FALSE;
    lprc->left -= dx;
    lprc->right += dx;
    lprc->top -= dy;
    lprc->bottom += dy;
    return TRUE;
}

BOOL WINAPI OffsetRect(LPRECT lprc, int dx, int dy) {
    if (!lprc) return FALSE;
    lprc->left += dx;
    lprc->right += dx;
    lprc->top += dy;
    lprc->bottom += dy;
    return TRUE;
}

BOOL WINAPI IntersectRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2) {
    if (!lprcDst || !lprcSrc1 || !lprcSrc2) return FALSE;
    // Built in a local first, so the destination may be one of the sources.
    RECT r{std::max(lprcSrc1->left, lprcSrc2->left), std::max(lprcSrc1->top, lprcSrc2->top),
           std::min(lprcSrc1->right, lprcSrc2->right), std::min(lprcSrc1->bottom, lprcSrc2->bottom)};
    if (IsRectEmpty(lprcSrc1) || IsRectEmpty(lprcSrc2) || IsRectEmpty(&r)) {
        *lprcDst = {0, 0, 0, 0};
        return FALSE;
    }
    *lprcDst = r;
    return TRUE;
}

BOOL WINAPI UnionRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2) {
    if (!lprcDst || !lprcSrc1 || !lprcSrc2) return FALSE;
    // An empty source is ignored rather than merged; otherwise {0, 0, 0, 0} would stretch the
    // result to the origin.
    bool e1 = IsRectEmpty(lprcSrc1), e2 = IsRectEmpty(lprcSrc2);
    if (e1 && e2) {
        *lprcDst = {0, 0, 0, 0};
        return FALSE;
    }
    if (e1) {
        *lprcDst = *lprcSrc2;
        return TRUE;
    }
    if (e2) {
        *lprcDst = *lprcSrc1;
        return TRUE;
    }
    *lprcDst = {std::min(lprcSrc1->left, lprcSrc2->left), std::min(lprcSrc1->top, lprcSrc2->top),
                std::max(lprcSrc1->right, lprcSrc2->right), std::max(lprcSrc1->bottom, lprcSrc2->bottom)};
    return TRUE;
}

// The result is src1 less src2 only when src2 covers src1 completely across one side; otherwise src1.
BOOL WINAPI SubtractRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2) {
    if (!lprcDst || !lprcSrc1 || !lprcSrc2) return FALSE;
    if (IsRectEmpty(lprcSrc1)) {
        *lprcDst = {0, 0, 0, 0};
        return FALSE;
    }
    RECT r = *lprcSrc1;
    RECT i;
    if (IntersectRect(&i, lprcSrc1, lprcSrc2)) {
        // The overlap must span the full width or full height and touch an edge. {0, 0, 100, 100}
        // less {60, 0, 200, 100} overlaps in {60, 0, 100, 100} and leaves {0, 0, 60, 100}. A band
        // through the middle would leave two pieces, so nothing is cut. Full cover moves top to
        // bottom and ends up empty.
        if (i.left == r.left && i.right == r.right) {
            if (i.top == r.top) r.top = i.bottom;
            else if (i.bottom == r.bottom) r.bottom = i.top;
        } else if (i.top == r.top && i.bottom == r.bottom) {
            if (i.left == r.left) r.left = i.right;
            else if (i.right == r.right) r.right = i.left;
        }
    }
    *lprcDst = r;
    if (IsRectEmpty(&r)) {
        *lprcDst = {0, 0, 0, 0};
        return FALSE;
    }
    return TRUE;
}

// Compares edges exactly, so two empty rectangles with different coordinates are not equal.
BOOL WINAPI EqualRect(const RECT* lprc1, const RECT* lprc2) {
    if (!lprc1 || !lprc2) return FALSE;
    return lprc1->left == lprc2->left && lprc1->top == lprc2->top && lprc1->right == lprc2->right &&
           lprc1->bottom == lprc2->bottom;
}

}  // extern "C"
