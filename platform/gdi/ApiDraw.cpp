// Entry points that draw: lines, rectangles, pixels, pattern fills and the blits.
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "GdiState.h"
#include "Raster.h"

using namespace zp::gdi;

namespace {

// The ternary operation that a binary pen mix (R2_*) makes with the pen as pattern.
std::uint8_t Rop2ToRop3(int rop2) {
    // R2 codes run from 1 to 16, so code minus one is a four-entry truth table. R2_COPYPEN is 13,
    // which gives binary 1100: the result is 1 exactly where P is 1.
    unsigned table = unsigned(rop2 - 1) & 0xF;  // bit (P << 1 | D)
    std::uint8_t r = 0;
    // The ternary index is P << 2 | S << 1 | D. The S bit is ignored, so both source values get
    // the same entry and the result never needs a source. R2_COPYPEN sets entries 4 to 7, which is
    // 0xF0; R2_XORPEN gives 0x5A.
    for (int i = 0; i < 8; ++i) {
        int p = (i >> 2) & 1, d = i & 1;
        if (table & (1u << ((p << 1) | d))) r = std::uint8_t(r | (1 << i));
    }
    return r;
}

// Stamps a square of the pen's width around the point. Even widths lean right and down: width 4
// gives half = 1 and covers x - 1 to x + 2.
void Plot(Canvas& c, int x, int y, int width, std::uint32_t colour, std::uint8_t rop) {
    int half = (width - 1) / 2;
    FillDevice(c, RECT{x - half, y - half, x - half + width, y - half + width}, colour, rop);
}

// Draws from a to b, leaving out the end point as the system does.
void DrawLine(Canvas& c, POINT a, POINT b, int width, std::uint32_t colour, std::uint8_t rop) {
    if (a.x == b.x && a.y == b.y) return;
    if (width == 1 && (a.y == b.y || a.x == b.x)) {
        RECT rc;
        // Rectangles leave out their right edge, so a leftward line needs shifting by one to keep
        // its start and drop its end. From x = 10 to x = 5 the rectangle is 6 to 11, which fills
        // pixels 6 to 10.
        if (a.y == b.y) rc = a.x < b.x ? RECT{a.x, a.y, b.x, a.y + 1} : RECT{b.x + 1, a.y, a.x + 1, a.y + 1};
        else rc = a.y < b.y ? RECT{a.x, a.y, a.x + 1, b.y} : RECT{a.x, b.y + 1, a.x + 1, a.y + 1};
        FillDevice(c, rc, colour, rop);
        return;
    }
    // Bresenham's algorithm for all directions, with dx positive and dy negative. From (0,0) to
    // (4,2), err starts at 2 and the plotted points are (0,0), (1,1), (2,1) and (3,2).
    long dx = std::labs(long(b.x) - a.x), dy = -std::labs(long(b.y) - a.y);
    int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    long err = dx + dy;
    int x = a.x, y = a.y;
    // Bound the work for absurd coordinates: only the part near the canvas can be visible.
    long steps = 0, limit = 1 << 16;
    while (!(x == b.x && y == b.y) && steps++ < limit) {
        Plot(c, x, y, width, colour, rop);
        long e2 = 2 * err;
        // Both tests use the e2 saved before either step changes err, so one pass can move on both
        // axes and make a diagonal step.
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

struct BlitSides {
    std::shared_ptr<DeviceContext> dst, src;
};

// True when both DCs draw on the same pixels: the same DC, two window or paint DCs on one surface,
// or two memory DCs holding one bitmap. DoBlit then has to copy the source first.
bool SameStorage(const DeviceContext& a, const DeviceContext& b) {
    if (&a == &b) return true;
    bool aw = a.kind == DcKind::Window || a.kind == DcKind::Paint;
    bool bw = b.kind == DcKind::Window || b.kind == DcKind::Paint;
    if (aw && bw) return a.target.surface && a.target.surface == b.target.surface;
    if (a.kind == DcKind::Memory && b.kind == DcKind::Memory) return a.state.bitmap == b.state.bitmap;
    return false;
}

// Narrower than SameStorage: only window and paint DCs can match, so two memory DCs sharing a
// bitmap give false.
bool SameSurface(const DeviceContext& a, const DeviceContext& b) {
    bool aw = a.kind == DcKind::Window || a.kind == DcKind::Paint;
    bool bw = b.kind == DcKind::Window || b.kind == DcKind::Paint;
    return aw && bw && a.target.surface && a.target.surface == b.target.surface;
}

// Runs a blit between two DCs in logical coordinates.
BOOL DoBlit(HDC hdcDest, int xd, int yd, int wd, int hd, HDC hdcSrc, int xs, int ys, int ws, int hs, DWORD rop,
            bool keyed, UINT key, const BLENDFUNCTION* blend) {
    // The refresh comes before the lock is taken, an order that the other entry points calling
    // both also keep.
    RefreshWindowDC(hdcDest);
    if (hdcSrc && hdcSrc != hdcDest) RefreshWindowDC(hdcSrc);
    GdiLock lock(GdiMutex());
    auto dst = FindDC(hdcDest);
    if (!dst) return FALSE;
    std::uint8_t r = RopIndex(rop);
    // A colour key or a blend reads the source whatever the raster operation says. Otherwise the
    // operation decides, so a BitBlt with PATCOPY succeeds with a null source DC.
    bool needSource = keyed || blend || RopUsesSource(r);
    std::shared_ptr<DeviceContext> src;
    if (needSource) {
        src = FindDC(hdcSrc);
        if (!src) return FALSE;
    }
    BlitParams p;
    BlitDestination(*dst, xd, yd, wd, hd, p);
    // A negative logical size asks for mirroring, so its sign is put back on the device extent,
    // whatever sign BlitDestination left there.
    if (wd < 0) p.dw = -std::abs(p.dw);
    if (hd < 0) p.dh = -std::abs(p.dh);
    p.rop = r;
    p.keyed = keyed;
    p.key = key;
    if (blend) {
        p.blend = true;
        p.blendFn = *blend;
    }
    if (!needSource) {
        Canvas dc(*dst);
        Blit(dc, nullptr, p);
        return TRUE;
    }
    // The size is the difference of two mapped corners, not a scaled width, so source areas that
    // touch in logical units also touch in device units.
    POINT s0 = src->ToDevice(POINT{xs, ys}), s1 = src->ToDevice(POINT{xs + ws, ys + hs});
    p.sx = s0.x;
    p.sy = s0.y;
    p.sw = s1.x - s0.x;
    p.sh = s1.y - s0.y;
    if (ws < 0) p.sw = -std::abs(p.sw);
    if (hs < 0) p.sh = -std::abs(p.sh);
    p.srcBk = src->state.bkColor;
    Canvas dc(*dst);
    if (SameStorage(*dst, *src)) {
        // Source and destination overlap: read the source through a snapshot.
        Canvas sc(*src, SameSurface(*dst, *src) || dst == src);
        RECT b = sc.Bounds();
        // A mirrored source runs leftward or upward from its start, so the lowest covered pixel
        // has to be worked out. With sx = 9 and sw = -10, left is 0 and the area is pixels 0 to 9.
        int left = p.sw < 0 ? p.sx + p.sw + 1 : p.sx, top = p.sh < 0 ? p.sy + p.sh + 1 : p.sy;
        RECT in{std::max(b.left, left), std::max(b.top, top), std::min(b.right, left + std::abs(p.sw)),
                std::min(b.bottom, top + std::abs(p.sh))};
        // A source wholly outside its canvas counts as success, with nothing drawn.
        if (in.right <= in.left || in.bottom <= in.top) return TRUE;
        // Only the part of the source inside the canvas is copied, so pixel (0,0) of the snapshot
        // is (in.left, in.top) of the source.
        auto snap = Bitmap::Create(in.right - in.left, in.bottom - in.top, PixelFormat(32, {}), true, false);
        if (!snap) return FALSE;
        std::vector<std::uint32_t> row(std::size_t(in.right - in.left));
        for (int y = in.top; y < in.bottom; ++y) {
            sc.Read(y, in.left, int(row.size()), row.data());
            snap->WriteRow(y - in.top, 0, int(row.size()), row.data());
        }
        Canvas snapCanvas(snap);
        // Only the origin moves into snapshot coordinates; sw and sh stay whole so that the
        // stretch ratio is unchanged. With sx = 25 and in.left = 20 the blit starts at column 5.
        p.sx -= in.left;
        p.sy -= in.top;
        Blit(dc, &snapCanvas, p);
        return TRUE;
    }
    Canvas sc(*src, SameSurface(*dst, *src));
    Blit(dc, &sc, p);
    return TRUE;
}

}  // namespace

extern "C" {

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return FALSE;
    // The position is kept in logical units and mapped only when LineTo draws, so a change of
    // mapping in between also moves the start of the line.
    if (lppt) *lppt = dc->state.position;
    dc->state.position = POINT{x, y};
    return TRUE;
}

BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT lppt) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    // Unlike in MoveToEx, a null pointer is an error here, since the position is the only result.
    if (!dc || !lppt) return FALSE;
    *lppt = dc->state.position;
    return TRUE;
}

BOOL WINAPI LineTo(HDC hdc, int x, int y) {
    RefreshWindowDC(hdc);
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return FALSE;
    POINT a = dc->ToDevice(dc->state.position), b = dc->ToDevice(POINT{x, y});
    // Moved before the pen is checked, so the position advances even when there is no pen colour
    // to draw with. The old position has to be mapped first, on the line above.
    dc->state.position = POINT{x, y};
    std::uint32_t colour;
    int width;
    if (!PenColour(*dc, colour, width)) return TRUE;
    Canvas c(*dc);
    DrawLine(c, a, b, width, colour, Rop2ToRop3(dc->state.rop2));
    return TRUE;
}

BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt) {
    // Unlike LineTo, this neither reads nor moves the current position.
    if (!apt || cpt < 2) return FALSE;
    RefreshWindowDC(hdc);
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return FALSE;
    std::uint32_t colour;
    int width;
    if (!PenColour(*dc, colour, width)) return TRUE;
    Canvas c(*dc);
    // Each segment omits its end point and the next one draws it as its start. With a one-pixel
    // pen, a joint is therefore not mixed twice under operations such as R2_XORPEN.
    for (int i = 1; i < cpt; ++i)
        DrawLine(c, dc->ToDevice(apt[i - 1]), dc->ToDevice(apt[i]), width, colour, Rop2ToRop3(dc->state.rop2));
    return TRUE;
}

BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    RefreshWindowDC(hdc);
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return FALSE;
    RECT rc = dc->ToDevice(RECT{left, top, right, bottom});
    // An empty or reversed rectangle succeeds without drawing.
    if (rc.right - rc.left < 1 || rc.bottom - rc.top < 1) return TRUE;
    std::uint32_t pen = 0, brush = 0;
    int width = 1;
    bool hasPen = PenColour(*dc, pen, width);
    bool hasBrush = BrushColour(*dc, dc->state.brush.get(), brush);
    Canvas c(*dc);
    std::uint8_t rop = Rop2ToRop3(dc->state.rop2);
    if (!hasPen) {
        // Without an outline the filled area is one pixel narrower and shorter.
        if (hasBrush) FillDevice(c, RECT{rc.left, rc.top, rc.right - 1, rc.bottom - 1}, brush, rop);
        return TRUE;
    }
    // A thick pen is held to half the rectangle, rounded up: width 10 on a 5 by 5 rectangle
    // becomes 3.
    int w = std::min({width, int((rc.right - rc.left + 1) / 2), int((rc.bottom - rc.top + 1) / 2)});
    if (hasBrush) FillDevice(c, RECT{rc.left + w, rc.top + w, rc.right - w, rc.bottom - w}, brush, rop);
    // The top and bottom strips own the corners and the side strips run between them. A mix that
    // depends on the destination is thus not applied twice at a corner.
    FillDevice(c, RECT{rc.left, rc.top, rc.right, rc.top + w}, pen, rop);
    FillDevice(c, RECT{rc.left, rc.bottom - w, rc.right, rc.bottom}, pen, rop);
    FillDevice(c, RECT{rc.left, rc.top + w, rc.left + w, rc.bottom - w}, pen, rop);
    FillDevice(c, RECT{rc.right - w, rc.top + w, rc.right, rc.bottom - w}, pen, rop);
    return TRUE;
}

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
    RefreshWindowDC(hdc);
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return CLR_INVALID;
    POINT p = dc->ToDevice(POINT{x, y});
    Canvas c(*dc);
    // A point outside the clip fails like a bad DC, and SetPixelV turns this value into FALSE.
    if (!c.HasPixels() || !c.Clip().Contains(p.x, p.y)) return CLR_INVALID;
    std::uint32_t px = ArgbFromColorref(color);
    // The colour is written directly; the DC's pen mix in state.rop2 plays no part.
    c.Write(p.y, p.x, 1, &px);
    c.Touch(RECT{p.x, p.y, p.x + 1, p.y + 1});
    // Reading back returns the colour as stored, which can differ from the one asked for when the
    // bitmap has fewer colours.
    c.Read(p.y, p.x, 1, &px);
    return ColorrefFromArgb(px);
}

BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF color) {
    return SetPixel(hdc, x, y, color) != CLR_INVALID ? TRUE : FALSE;
}

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
    RefreshWindowDC(hdc);
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return CLR_INVALID;
    POINT p = dc->ToDevice(POINT{x, y});
    Canvas c(*dc);
    // The clip governs reading too: a pixel that exists but is clipped away gives CLR_INVALID.
    if (!c.HasPixels() || !c.Clip().Contains(p.x, p.y)) return CLR_INVALID;
    std::uint32_t px = 0;
    c.Read(p.y, p.x, 1, &px);
    return ColorrefFromArgb(px);
}

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    std::uint8_t r = RopIndex(rop);
    // There is no source DC to offer, so operations that read one are refused before any work.
    if (RopUsesSource(r)) return FALSE;
    return DoBlit(hdc, x, y, w, h, nullptr, 0, 0, 0, 0, rop, false, 0, nullptr);
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    // Both sides get the same logical size. If the two DCs scale differently, their device sizes
    // differ and the blit stretches.
    return DoBlit(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop, false, 0, nullptr);
}

BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                       int wSrc, int hSrc, DWORD rop) {
    return DoBlit(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop, false, 0, nullptr);
}

BOOL WINAPI TransparentBlt(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                           int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, UINT crTransparent) {
    // StretchBlt takes negative sizes as mirroring; here and in AlphaBlend they are errors.
    if (wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0) return FALSE;
    if (!hdcSrc) return FALSE;
    return DoBlit(hdcDest, xoriginDest, yoriginDest, wDest, hDest, hdcSrc, xoriginSrc, yoriginSrc, wSrc, hSrc,
                  SRCCOPY, true, crTransparent, nullptr);
}

BOOL WINAPI AlphaBlend(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                       int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, BLENDFUNCTION ftn) {
    if (wDest < 0 || hDest < 0 || wSrc < 0 || hSrc < 0 || ftn.BlendOp != AC_SRC_OVER) return FALSE;
    if (!hdcSrc) return FALSE;
    // The address of the by-value parameter is enough, because DoBlit copies the structure and
    // finishes before returning.
    return DoBlit(hdcDest, xoriginDest, yoriginDest, wDest, hDest, hdcSrc, xoriginSrc, yoriginSrc, wSrc, hSrc,
                  SRCCOPY, false, 0, &ftn);
}

BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr) {
    RefreshWindowDC(hdc);
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    auto rgn = FindObject<RegionObject>(hrgn, OBJ_REGION);
    auto brush = ResolveBrush(hbr);
    if (!dc || !rgn || !brush) return FALSE;
    std::uint32_t colour;
    // A brush without a colour paints nothing, yet the call succeeds.
    if (!BrushColour(*dc, brush.get(), colour)) return TRUE;
    Canvas c(*dc);
    // The region is in logical units here, so each rectangle is mapped on its own. Clip regions,
    // by contrast, are used as device coordinates.
    for (const RECT& r : rgn->region.Rects()) FillDevice(c, dc->ToDevice(r), colour);
    return TRUE;
}

BOOL WINAPI PaintRgn(HDC hdc, HRGN hrgn) {
    HBRUSH brush;
    {
        // The lock ends with this block because FillRgn refreshes the DC before it locks. Only the
        // brush handle is carried out, and FillRgn resolves it again.
        GdiLock lock(GdiMutex());
        auto dc = FindDC(hdc);
        if (!dc || !dc->state.brush) return FALSE;
        brush = reinterpret_cast<HBRUSH>(dc->state.brush->handle);
    }
    return FillRgn(hdc, hrgn, brush);
}

}  // extern "C"
