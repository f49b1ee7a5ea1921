// CPoint, CSize and CRect: value types over POINT, SIZE and RECT with the class library's operators.
// Pure inline: they need no window or drawing service. Rectangles exclude their right and bottom edges.
#pragma once

#include <algorithm>
#include "windef.h"

// Gives the plain coordinate structures constructors and arithmetic, with all work done on their
// inherited members and no data added. Points and sizes move a rectangle, while a rectangle
// pointer is read as four edge margins that grow or shrink it. The set operations go through
// IntersectRect and UnionRect, which treat a rectangle without area as nothing. Edges may be left
// inverted by construction or deflation until NormalizeRect is called. The classes name one
// another in their operators, hence these declarations ahead of the definitions.
class CSize;
class CPoint;
class CRect;

class CSize : public tagSIZE {
public:
    CSize() noexcept { cx = 0; cy = 0; }
    CSize(int initCX, int initCY) noexcept { cx = initCX; cy = initCY; }
    CSize(SIZE initSize) noexcept { cx = initSize.cx; cy = initSize.cy; }
    CSize(POINT initPt) noexcept { cx = initPt.x; cy = initPt.y; }
    // The low word is the width and the high word the height, each read as signed: 0xFFFF0010
    // gives cx 16 and cy -1.
    explicit CSize(DWORD dwSize) noexcept { cx = (short)LOWORD(dwSize); cy = (short)HIWORD(dwSize); }

    BOOL operator==(SIZE size) const noexcept { return cx == size.cx && cy == size.cy; }
    BOOL operator!=(SIZE size) const noexcept { return !(*this == size); }
    void operator+=(SIZE size) noexcept { cx += size.cx; cy += size.cy; }
    void operator-=(SIZE size) noexcept { cx -= size.cx; cy -= size.cy; }
    void SetSize(int CX, int CY) noexcept { cx = CX; cy = CY; }

    CSize operator+(SIZE size) const noexcept { return CSize(cx + size.cx, cy + size.cy); }
    CSize operator-(SIZE size) const noexcept { return CSize(cx - size.cx, cy - size.cy); }
    CSize operator-() const noexcept { return CSize(-cx, -cy); }
    // The operators returning CPoint or CRect are defined at the end, once those classes are
    // complete.
    inline CPoint operator+(POINT point) const noexcept;
    inline CPoint operator-(POINT point) const noexcept;
    inline CRect operator+(const RECT* lpRect) const noexcept;
    inline CRect operator-(const RECT* lpRect) const noexcept;
};

class CPoint : public tagPOINT {
public:
    CPoint() noexcept { x = 0; y = 0; }
    CPoint(int initX, int initY) noexcept { x = initX; y = initY; }
    CPoint(POINT initPt) noexcept { x = initPt.x; y = initPt.y; }
    CPoint(SIZE initSize) noexcept { x = initSize.cx; y = initSize.cy; }
    // Unpacks the signed 16-bit coordinates of a mouse message's lParam.
    explicit CPoint(LPARAM dwPoint) noexcept
    {
        // The cast to short keeps the sign: a low word of 0xFFF6 becomes -10, not 65526, as
        // happens for positions left of the origin.
        x = (short)LOWORD(dwPoint);
        y = (short)HIWORD(dwPoint);
    }

    void Offset(int xOffset, int yOffset) noexcept { x += xOffset; y += yOffset; }
    void Offset(POINT point) noexcept { Offset(point.x, point.y); }
    void Offset(SIZE size) noexcept { Offset(size.cx, size.cy); }
    void SetPoint(int X, int Y) noexcept { x = X; y = Y; }

    BOOL operator==(POINT point) const noexcept { return x == point.x && y == point.y; }
    BOOL operator!=(POINT point) const noexcept { return !(*this == point); }
    void operator+=(SIZE size) noexcept { x += size.cx; y += size.cy; }
    void operator-=(SIZE size) noexcept { x -= size.cx; y -= size.cy; }
    void operator+=(POINT point) noexcept { x += point.x; y += point.y; }
    void operator-=(POINT point) noexcept { x -= point.x; y -= point.y; }

    CPoint operator+(SIZE size) const noexcept { return CPoint(x + size.cx, y + size.cy); }
    CPoint operator-(SIZE size) const noexcept { return CPoint(x - size.cx, y - size.cy); }
    CPoint operator-() const noexcept { return CPoint(-x, -y); }
    CPoint operator+(POINT point) const noexcept { return CPoint(x + point.x, y + point.y); }
    // The difference of two points is a size, as in the class library.
    CSize operator-(POINT point) const noexcept { return CSize(x - point.x, y - point.y); }
    inline CRect operator+(const RECT* lpRect) const noexcept;
    inline CRect operator-(const RECT* lpRect) const noexcept;
};

class CRect : public tagRECT {
public:
    CRect() noexcept { left = top = right = bottom = 0; }
    CRect(int l, int t, int r, int b) noexcept { left = l; top = t; right = r; bottom = b; }
    CRect(const RECT& srcRect) noexcept { CopyRect(&srcRect); }
    // A null pointer gives the all-zero rectangle, whereas CopyRect leaves its target unchanged.
    // UnionRect and SubtractRect rely on this to accept null arguments.
    CRect(LPCRECT lpSrcRect) noexcept
    {
        if (lpSrcRect)
            CopyRect(lpSrcRect);
        else
            SetRectEmpty();
    }
    // The size is added to the corner, so x 10 with cx 100 gives right 110. A negative size yields
    // inverted edges.
    CRect(POINT point, SIZE size) noexcept
    {
        left = point.x;
        top = point.y;
        right = left + size.cx;
        bottom = top + size.cy;
    }
    CRect(POINT topLeft, POINT bottomRight) noexcept
    {
        left = topLeft.x;
        top = topLeft.y;
        right = bottomRight.x;
        bottom = bottomRight.y;
    }

    // Negative while the edges are inverted; NormalizeRect makes it positive or zero.
    int Width() const noexcept { return right - left; }
    int Height() const noexcept { return bottom - top; }
    CSize Size() const noexcept { return CSize(Width(), Height()); }
    // Views left and top as a CPoint, so writing through the reference changes the rectangle. This
    // depends on RECT keeping left next to top, and right next to bottom, and on CPoint adding no
    // members of its own.
    CPoint& TopLeft() noexcept { return *reinterpret_cast<CPoint*>(&left); }
    CPoint& BottomRight() noexcept { return *reinterpret_cast<CPoint*>(&right); }
    const CPoint& TopLeft() const noexcept { return *reinterpret_cast<const CPoint*>(&left); }
    const CPoint& BottomRight() const noexcept { return *reinterpret_cast<const CPoint*>(&right); }
    // Division truncates toward zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
    CPoint CenterPoint() const noexcept { return CPoint((left + right) / 2, (top + bottom) / 2); }
    void SwapLeftRight() noexcept { std::swap(left, right); }

    // Lets the object be passed where a RECT pointer is wanted. The pointer refers to this object,
    // so a callee can change it and must not keep it beyond the object's life.
    operator LPRECT() noexcept { return this; }
    operator LPCRECT() const noexcept { return this; }

    // Empty: no area (width or height not positive). Null: all four coordinates zero.
    BOOL IsRectEmpty() const noexcept { return right <= left || bottom <= top; }
    // Differs from empty: 10,10,10,10 is empty but not null.
    BOOL IsRectNull() const noexcept { return left == 0 && right == 0 && top == 0 && bottom == 0; }
    // The right and bottom edges are outside the rectangle.
    BOOL PtInRect(POINT point) const noexcept
    {
        // With inverted or equal edges no point can pass both tests of an axis, so the answer is
        // FALSE.
        return point.x >= left && point.x < right && point.y >= top && point.y < bottom;
    }

    void SetRect(int x1, int y1, int x2, int y2) noexcept { left = x1; top = y1; right = x2; bottom = y2; }
    void SetRect(POINT topLeft, POINT bottomRight) noexcept
    {
        SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    }
    void SetRectEmpty() noexcept { left = top = right = bottom = 0; }
    void CopyRect(LPCRECT lpSrcRect) noexcept
    {
        // Null leaves the current coordinates as they are.
        if (!lpSrcRect)
            return;
        left = lpSrcRect->left;
        top = lpSrcRect->top;
        right = lpSrcRect->right;
        bottom = lpSrcRect->bottom;
    }
    BOOL EqualRect(LPCRECT lpRect) const noexcept
    {
        // The null test comes first, so comparing with a null pointer gives FALSE.
        return lpRect && left == lpRect->left && top == lpRect->top && right == lpRect->right &&
               bottom == lpRect->bottom;
    }

    // Both sides move, so the width grows by twice x: 10 to 20 inflated by 3 becomes 7 to 23,
    // width 16.
    void InflateRect(int x, int y) noexcept { left -= x; top -= y; right += x; bottom += y; }
    void InflateRect(SIZE size) noexcept { InflateRect(size.cx, size.cy); }
    // The argument is not a place but four margins, one for each edge of the same name.
    void InflateRect(LPCRECT lpRect) noexcept
    {
        if (!lpRect)
            return;
        left -= lpRect->left;
        top -= lpRect->top;
        right += lpRect->right;
        bottom += lpRect->bottom;
    }
    void InflateRect(int l, int t, int r, int b) noexcept { left -= l; top -= t; right += r; bottom += b; }
    // Nothing stops the edges crossing: 10 to 20 deflated by 6 becomes 16 to 14, which counts as
    // empty.
    void DeflateRect(int x, int y) noexcept { InflateRect(-x, -y); }
    void DeflateRect(SIZE size) noexcept { InflateRect(-size.cx, -size.cy); }
    void DeflateRect(LPCRECT lpRect) noexcept
    {
        if (!lpRect)
            return;
        left += lpRect->left;
        top += lpRect->top;
        right -= lpRect->right;
        bottom -= lpRect->bottom;
    }
    void DeflateRect(int l, int t, int r, int b) noexcept { left += l; top += t; right -= r; bottom -= b; }

    void OffsetRect(int x, int y) noexcept { left += x; top += y; right += x; bottom += y; }
    void OffsetRect(SIZE size) noexcept { OffsetRect(size.cx, size.cy); }
    void OffsetRect(POINT point) noexcept { OffsetRect(point.x, point.y); }
    // right is set first because Width() still needs the old left: 10 to 30 moved to 50 gives
    // right 70, then left 50.
    void MoveToX(int x) noexcept { right = Width() + x; left = x; }
    void MoveToY(int y) noexcept { bottom = Height() + y; top = y; }
    void MoveToXY(int x, int y) noexcept { MoveToX(x); MoveToY(y); }
    void MoveToXY(POINT point) noexcept { MoveToXY(point.x, point.y); }

    // Needed for a rectangle dragged up or leftwards, which would otherwise count as empty in the
    // hit test and the set operations.
    void NormalizeRect() noexcept
    {
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
    }

    // Sets this to the overlap of the two rectangles; empty (all zero) and FALSE when they do not meet.
    BOOL IntersectRect(LPCRECT lpRect1, LPCRECT lpRect2) noexcept
    {
        if (!lpRect1 || !lpRect2) {
            SetRectEmpty();
            return FALSE;
        }
        // Copies give plain RECTs the IsRectEmpty test and keep the inputs intact when one of them
        // is this object.
        CRect a(*lpRect1), b(*lpRect2);
        // The comparisons include equality because right and bottom are excluded: 0 to 10 and 10
        // to 20 touch but share no pixel.
        if (a.IsRectEmpty() || b.IsRectEmpty() || a.left >= b.right || b.left >= a.right ||
            a.top >= b.bottom || b.top >= a.bottom) {
            SetRectEmpty();
            return FALSE;
        }
        // The inner edges win: 0 to 10 with 5 to 20 gives 5 to 10.
        SetRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom));
        return TRUE;
    }
    // Sets this to the smallest rectangle holding both; an empty rectangle does not count.
    BOOL UnionRect(LPCRECT lpRect1, LPCRECT lpRect2) noexcept
    {
        // A null argument becomes an empty rectangle here and so does not count.
        CRect a(lpRect1), b(lpRect2);
        // An empty rectangle must be left out, or its coordinates would stretch the result towards
        // a place that holds nothing.
        if (a.IsRectEmpty()) {
            if (b.IsRectEmpty()) {
                SetRectEmpty();
                return FALSE;
            }
            *this = b;
            return TRUE;
        }
        if (b.IsRectEmpty()) {
            *this = a;
            return TRUE;
        }
        // The outer edges win, gaps included: 0 to 10 with 30 to 40 gives 0 to 40.
        SetRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom));
        return TRUE;
    }
    // The system's SubtractRect: only a part that leaves a rectangle is taken away.
    BOOL SubtractRect(LPCRECT lpRectSrc1, LPCRECT lpRectSrc2) noexcept
    {
        // Both inputs are copied before this object is written, so either may be this object.
        CRect src(lpRectSrc1), cut(lpRectSrc2), inter;
        if (src.IsRectEmpty()) {
            SetRectEmpty();
            return FALSE;
        }
        *this = src;
        // Without overlap, or with a null or empty second rectangle, the whole source remains.
        if (!inter.IntersectRect(&src, &cut))
            return TRUE;
        // The cut spans the full width, so a strip at the top or bottom can go: 0,0,100,50 less
        // 0,0,100,20 leaves top at 20. A band in the middle would leave two pieces, so nothing
        // changes.
        if (inter.left == src.left && inter.right == src.right) {
            if (inter.top == src.top)
                top = inter.bottom;
            else if (inter.bottom == src.bottom)
                bottom = inter.top;
        } else if (inter.top == src.top && inter.bottom == src.bottom) {
            // The same for a cut of full height, taking a strip from the left or right. A cut that
            // only covers a corner or an inner part reaches neither branch and leaves the source
            // whole.
            if (inter.left == src.left)
                left = inter.right;
            else if (inter.right == src.right)
                right = inter.left;
        }
        // A cut covering the whole source moves top down to bottom, which leaves no area.
        if (IsRectEmpty()) {
            SetRectEmpty();
            return FALSE;
        }
        return TRUE;
    }

    CRect& operator=(const RECT& srcRect) noexcept
    {
        CopyRect(&srcRect);
        return *this;
    }
    BOOL operator==(const RECT& rect) const noexcept { return EqualRect(&rect); }
    BOOL operator!=(const RECT& rect) const noexcept { return !EqualRect(&rect); }
    void operator+=(POINT point) noexcept { OffsetRect(point); }
    void operator+=(SIZE size) noexcept { OffsetRect(size); }
    // A rectangle pointer grows the edges by margins, whereas a point or size moves the rectangle.
    void operator+=(LPCRECT lpRect) noexcept { InflateRect(lpRect); }
    void operator-=(POINT point) noexcept { OffsetRect(-point.x, -point.y); }
    void operator-=(SIZE size) noexcept { OffsetRect(-size.cx, -size.cy); }
    void operator-=(LPCRECT lpRect) noexcept { DeflateRect(lpRect); }
    // The BOOL result is dropped; when the two do not meet this becomes all zero, which
    // IsRectEmpty can tell.
    void operator&=(const RECT& rect) noexcept
    {
        CRect self(*this);
        IntersectRect(&self, &rect);
    }
    // An empty side is ignored, so a total can be gathered starting from a default CRect.
    void operator|=(const RECT& rect) noexcept
    {
        CRect self(*this);
        UnionRect(&self, &rect);
    }

    // The binary operators work on a copy and leave this rectangle unchanged.
    CRect operator+(POINT pt) const noexcept
    {
        CRect r(*this);
        r.OffsetRect(pt);
        return r;
    }
    CRect operator-(POINT pt) const noexcept
    {
        CRect r(*this);
        r.OffsetRect(-pt.x, -pt.y);
        return r;
    }
    CRect operator+(SIZE size) const noexcept
    {
        CRect r(*this);
        r.OffsetRect(size);
        return r;
    }
    CRect operator-(SIZE size) const noexcept
    {
        CRect r(*this);
        r.OffsetRect(-size.cx, -size.cy);
        return r;
    }
    // Inflates by margins instead of moving, like += with a rectangle pointer.
    CRect operator+(LPCRECT lpRect) const noexcept
    {
        CRect r(*this);
        r.InflateRect(lpRect);
        return r;
    }
    CRect operator-(LPCRECT lpRect) const noexcept
    {
        CRect r(*this);
        r.DeflateRect(lpRect);
        return r;
    }
    // Yields the all-zero rectangle when there is no overlap.
    CRect operator&(const RECT& rect2) const noexcept
    {
        CRect r;
        r.IntersectRect(this, &rect2);
        return r;
    }
    CRect operator|(const RECT& rect2) const noexcept
    {
        CRect r;
        r.UnionRect(this, &rect2);
        return r;
    }
};

inline CPoint CSize::operator+(POINT point) const noexcept { return CPoint(cx + point.x, cy + point.y); }
inline CPoint CSize::operator-(POINT point) const noexcept { return CPoint(cx - point.x, cy - point.y); }
// A null pointer counts as the zero rectangle, so the result is that rectangle moved by this size.
inline CRect CSize::operator+(const RECT* lpRect) const noexcept { return CRect(lpRect) + *this; }
// The rectangle is moved back by this size; despite the operand order, the size is not the value
// subtracted from.
inline CRect CSize::operator-(const RECT* lpRect) const noexcept { return CRect(lpRect) - *this; }
inline CRect CPoint::operator+(const RECT* lpRect) const noexcept { return CRect(lpRect) + *this; }
inline CRect CPoint::operator-(const RECT* lpRect) const noexcept { return CRect(lpRect) - *this; }
