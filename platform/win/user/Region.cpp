// A region kept as disjoint rectangles: every operation splits rectangles so none overlap.
#include "zp/Region.h"

#include <algorithm>

namespace zp {

// Does set arithmetic on areas stored as a list of non-empty rectangles that do not overlap. Union
// and Subtract both cut the stored rectangles around the new one with SubtractInto, and Union then
// adds the new one whole; Coalesce afterwards joins pieces to keep the list short. Operations on a
// whole region apply the rectangle step repeatedly or pair by pair. There is no locking, so
// callers must guard a region shared between threads.
bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Rectangles that do not meet give an inverted result, so callers check it with IsEmptyRect.
RECT Intersection(const RECT& a, const RECT& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

namespace {

// Touching edges do not count as overlap.
bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Appends to out the parts of a that lie outside b.
void SubtractInto(const RECT& a, const RECT& b, std::vector<RECT>& out) {
    if (!Overlap(a, b)) {
        out.push_back(a);
        return;
    }
    // The bands above and below take the full width, and the side pieces only the rows between, so
    // no pieces overlap. Cutting {20, 20, 60, 60} out of {0, 0, 100, 100} gives {0, 0, 100, 20},
    // {0, 60, 100, 100}, {0, 20, 20, 60} and {60, 20, 100, 60}.
    if (a.top < b.top) out.push_back({a.left, a.top, a.right, b.top});
    if (b.bottom < a.bottom) out.push_back({a.left, b.bottom, a.right, a.bottom});
    LONG top = std::max(a.top, b.top), bottom = std::min(a.bottom, b.bottom);
    if (a.left < b.left) out.push_back({a.left, top, b.left, bottom});
    if (b.right < a.right) out.push_back({b.right, top, a.right, bottom});
}

// Joins neighbours that form one rectangle, so repeated unions do not fragment without limit.
void Coalesce(std::vector<RECT>& rects) {
    bool merged = true;
    while (merged) {
        merged = false;
        // The scan restarts after each join, since the grown rectangle may now fit one passed
        // earlier. Each join removes a rectangle, so the loop ends.
        for (size_t i = 0; i < rects.size() && !merged; ++i) {
            for (size_t j = i + 1; j < rects.size(); ++j) {
                RECT& a = rects[i];
                const RECT& b = rects[j];
                bool side = a.top == b.top && a.bottom == b.bottom && (a.right == b.left || b.right == a.left);
                bool stack = a.left == b.left && a.right == b.right && (a.bottom == b.top || b.bottom == a.top);
                if (side || stack) {
                    a = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                         std::max(a.bottom, b.bottom)};
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                    break;
                }
            }
        }
    }
}

}  // namespace

// An empty rectangle gives an empty region, which keeps empty entries out of the list.
Region::Region(const RECT& rc) {
    if (!IsEmptyRect(rc)) m_rects.push_back(rc);
}

RECT Region::Bounds() const {
    if (m_rects.empty()) return {0, 0, 0, 0};
    RECT b = m_rects.front();
    for (const RECT& r : m_rects) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

bool Region::Contains(LONG x, LONG y) const {
    for (const RECT& r : m_rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

// Cutting the new rectangle out of the old ones before adding it keeps the list free of overlaps.
void Region::Union(const RECT& rc) {
    if (IsEmptyRect(rc)) return;
    std::vector<RECT> out;
    out.reserve(m_rects.size() + 4);
    for (const RECT& r : m_rects) SubtractInto(r, rc, out);
    out.push_back(rc);
    m_rects.swap(out);
    Coalesce(m_rects);
}

void Region::Union(const Region& other) {
    // The loop would otherwise walk a list that the inner Union replaces.
    if (&other == this) return;
    for (const RECT& r : other.m_rects) Union(r);
}

// Clipping cannot make separate rectangles overlap or add to their number.
void Region::Intersect(const RECT& rc) {
    std::vector<RECT> out;
    for (const RECT& r : m_rects) {
        RECT i = Intersection(r, rc);
        if (!IsEmptyRect(i)) out.push_back(i);
    }
    m_rects.swap(out);
}

void Region::Intersect(const Region& other) {
    if (&other == this) return;
    std::vector<RECT> out;
    // Both lists are free of overlaps, so the pairwise intersections are too.
    for (const RECT& a : m_rects)
        for (const RECT& b : other.m_rects) {
            RECT i = Intersection(a, b);
            if (!IsEmptyRect(i)) out.push_back(i);
        }
    m_rects.swap(out);
    Coalesce(m_rects);
}

void Region::Subtract(const RECT& rc) {
    if (IsEmptyRect(rc)) return;
    std::vector<RECT> out;
    out.reserve(m_rects.size() + 4);
    for (const RECT& r : m_rects) SubtractInto(r, rc, out);
    m_rects.swap(out);
    Coalesce(m_rects);
}

void Region::Subtract(const Region& other) {
    // Subtracting a region from itself leaves nothing, and the loop below could not run while its
    // own list changes.
    if (&other == this) {
        m_rects.clear();
        return;
    }
    for (const RECT& r : other.m_rects) Subtract(r);
}

// Shifting all rectangles equally keeps them separate, so no rebuilding is needed.
void Region::Offset(LONG dx, LONG dy) {
    for (RECT& r : m_rects) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

}  // namespace zp
