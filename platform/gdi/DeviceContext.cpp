/*
 * Converts between logical and device coordinates and works out where a device context may draw.
 * Clipping starts from the pixel area of the DC's kind and is narrowed in turn by the visible
 * area, the update region and the clip region, all in device coordinates. Both mapping directions
 * share Map with the window and viewport values swapped, and the MM_TEXT mode bypasses it with
 * plain offsets.
 */
#include "DeviceContext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zp::gdi {

RECT DeviceContext::PixelBounds() const {
    switch (kind) {
    case DcKind::Window:
    case DcKind::Paint: {
        if (!target.surface) return RECT{0, 0, 0, 0};
        // The visible area already lies inside the surface; the surface's size may change at any
        // moment, so it is only read under its lock (Canvas bounds drawing by it).
        return RECT{-(1 << 27), -(1 << 27), 1 << 27, 1 << 27};
    }
    case DcKind::Memory:
        if (!state.bitmap) return RECT{0, 0, 0, 0};
        return RECT{0, 0, state.bitmap->Width(), state.bitmap->Height()};
    case DcKind::Printer:
        if (!page) return RECT{0, 0, 0, 0};
        return RECT{0, 0, page->Width(), page->Height()};
    case DcKind::Screen:
        return RECT{0, 0, kScreenWidth, kScreenHeight};
    }
    return RECT{0, 0, 0, 0};
}

Region DeviceContext::ClipForQuery() const {
    RECT bounds = PixelBounds();
    Region r;
    if (bounds.right > bounds.left && bounds.bottom > bounds.top) r = Region(bounds);
    if (kind == DcKind::Window || kind == DcKind::Paint) {
        // The visible area is stored in surface coordinates, so a copy is shifted: with the origin
        // at (10, 20), surface point (15, 25) becomes device point (5, 5).
        Region vis = target.visible;
        vis.Offset(-target.origin.x, -target.origin.y);
        r.Intersect(vis);
    }
    if (hasSysClip) r.Intersect(sysClip);
    if (state.hasClip) r.Intersect(state.clip);
    return r;
}

Region DeviceContext::EffectiveClip() const {
    // A screen DC answers queries with its full size but has no pixels, so drawing gets an empty
    // region.
    if (kind == DcKind::Screen) return Region();
    return ClipForQuery();
}

// Scales the distance from one origin and adds the other: v 50, org 10, ext 100, vext 200 and vorg
// 5 give 40 * 200 / 100 + 5 = 85. The product is formed in double so that it can't overflow a
// LONG, and halves round away from zero. A zero extent maps everything to vorg instead of dividing
// by it.
static LONG Map(LONG v, LONG org, LONG ext, LONG vext, LONG vorg) {
    if (ext == 0) return vorg;
    double d = double(v - org) * double(vext) / double(ext);
    return LONG(std::lround(d)) + vorg;
}

POINT DeviceContext::ToDevice(POINT p) const {
    const DcState& s = state;
    if (s.mapMode == MM_TEXT)
        return POINT{p.x - s.windowOrg.x + s.viewportOrg.x, p.y - s.windowOrg.y + s.viewportOrg.y};
    return POINT{Map(p.x, s.windowOrg.x, s.windowExt.cx, s.viewportExt.cx, s.viewportOrg.x),
                 Map(p.y, s.windowOrg.y, s.windowExt.cy, s.viewportExt.cy, s.viewportOrg.y)};
}

// Rounding means this doesn't always undo ToDevice: at half scale, logical 3 becomes device 2,
// which comes back as 4.
POINT DeviceContext::ToLogical(POINT p) const {
    const DcState& s = state;
    if (s.mapMode == MM_TEXT)
        return POINT{p.x - s.viewportOrg.x + s.windowOrg.x, p.y - s.viewportOrg.y + s.windowOrg.y};
    return POINT{Map(p.x, s.viewportOrg.x, s.viewportExt.cx, s.windowExt.cx, s.windowOrg.x),
                 Map(p.y, s.viewportOrg.y, s.viewportExt.cy, s.windowExt.cy, s.windowOrg.y)};
}

RECT DeviceContext::ToDevice(const RECT& rc) const {
    POINT a = ToDevice(POINT{rc.left, rc.top});
    POINT b = ToDevice(POINT{rc.right, rc.bottom});
    // Extents of opposite sign flip an axis and swap the mapped corners, so they are put in order
    // again. Each edge is rounded by itself, so equal logical widths may differ by a pixel.
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

RECT DeviceContext::ToLogical(const RECT& rc) const {
    POINT a = ToLogical(POINT{rc.left, rc.top});
    POINT b = ToLogical(POINT{rc.right, rc.bottom});
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

double DeviceContext::ScaleX() const {
    if (state.mapMode == MM_TEXT || state.windowExt.cx == 0) return 1.0;
    // The sign only gives the direction of the axis; sizes such as font heights need the
    // magnitude.
    return std::fabs(double(state.viewportExt.cx) / double(state.windowExt.cx));
}

double DeviceContext::ScaleY() const {
    if (state.mapMode == MM_TEXT || state.windowExt.cy == 0) return 1.0;
    return std::fabs(double(state.viewportExt.cy) / double(state.windowExt.cy));
}

// Has an effect only in MM_ISOTROPIC with non-zero window extents, and must run again after either
// pair of extents changes. A window of 100 by 100 with a viewport of 400 by 200 has scales 4 and
// 2, so the viewport width shrinks to 200.
void DeviceContext::FixIsotropic() {
    DcState& s = state;
    if (s.mapMode != MM_ISOTROPIC || s.windowExt.cx == 0 || s.windowExt.cy == 0) return;
    double sx = std::fabs(double(s.viewportExt.cx) / double(s.windowExt.cx));
    double sy = std::fabs(double(s.viewportExt.cy) / double(s.windowExt.cy));
    if (sx == sy) return;
    // Shrink the larger viewport extent so one logical unit is equally long on both axes.
    if (sx > sy) {
        LONG mag = LONG(std::lround(sy * std::labs(s.windowExt.cx)));
        // The sign is kept so the axis doesn't turn round, and the minimum of 1 stops a tiny scale
        // from leaving a zero extent, which ToLogical couldn't map back.
        s.viewportExt.cx = (s.viewportExt.cx < 0 ? -1 : 1) * std::max<LONG>(mag, 1);
    } else {
        LONG mag = LONG(std::lround(sx * std::labs(s.windowExt.cy)));
        s.viewportExt.cy = (s.viewportExt.cy < 0 ? -1 : 1) * std::max<LONG>(mag, 1);
    }
}

}  // namespace zp::gdi
