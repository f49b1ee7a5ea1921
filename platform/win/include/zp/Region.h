// A clipping region: a set of non-overlapping rectangles (right and bottom edges outside).
// Shared by the window manager (visible and invalid areas) and GDI (clip regions).
#pragma once

#include <vector>
#include "windef.h"

namespace zp {

class Region {
public:
    Region() = default;
    explicit Region(const RECT& rc);

    bool IsEmpty() const { return m_rects.empty(); }
    const std::vector<RECT>& Rects() const { return m_rects; }
    RECT Bounds() const;  // {0,0,0,0} when empty
    bool Contains(LONG x, LONG y) const;

    void Clear() { m_rects.clear(); }
    void Union(const RECT& rc);
    void Union(const Region& other);
    void Intersect(const RECT& rc);
    void Intersect(const Region& other);
    void Subtract(const RECT& rc);
    void Subtract(const Region& other);
    void Offset(LONG dx, LONG dy);

private:
    std::vector<RECT> m_rects;
};

// True when a rectangle holds no pixel (right <= left or bottom <= top).
bool IsEmptyRect(const RECT& r);
// The overlap of two rectangles; an empty rectangle when they do not meet.
RECT Intersection(const RECT& a, const RECT& b);

}  // namespace zp
