// Entry points for GDI objects: stock objects, brushes, pens, fonts, palettes, regions, selection,
// deletion and description.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#include "GdiState.h"

using namespace zp::gdi;

namespace {

HGDIOBJ ToHandle(const std::shared_ptr<GdiObject>& o) {
    return o ? reinterpret_cast<HGDIOBJ>(o->handle) : nullptr;
}

// Puts an object into a DC slot and returns the handle of the one it replaces. The cast is
// unchecked, so callers must have tested the object's type.
template <class T>
HGDIOBJ Swap(std::shared_ptr<T>& slot, const std::shared_ptr<GdiObject>& obj) {
    auto prev = slot;
    slot = std::static_pointer_cast<T>(obj);
    // The new object is retained before the old one is released. When both are the same object,
    // its count then never falls to zero in between, which could complete a pending deletion.
    Retain(slot.get());
    HGDIOBJ result = ToHandle(prev);
    Release(prev.get());
    return result;
}

// A rectangle that stands for "no clip region yet" when combining with one.
const RECT kEverything{-(1 << 27), -(1 << 27), 1 << 27, 1 << 27};

// Describes the region that ClipForQuery yields, not state.clip alone, so clip calls can report a
// kind that differs from the region passed in.
int ClipResult(const DeviceContext& dc) { return RegionKind(dc.ClipForQuery()); }

}  // namespace

extern "C" {

HGDIOBJ WINAPI GetStockObject(int i) {
    return ToHandle(Stock(i));
}

HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* plbrush) {
    if (!plbrush) return nullptr;
    GdiLock lock(GdiMutex());
    auto b = std::make_shared<BrushObject>();
    b->brush = *plbrush;
    // A hollow brush has no colour, so whatever the caller left there is cleared and GetObjectW
    // reports 0.
    if (b->brush.lbStyle == BS_HOLLOW) b->brush.lbColor = 0;
    return reinterpret_cast<HBRUSH>(HandleTable::Instance().Add(b));
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    // Drops the top byte, where COLORREF keeps flags such as that of PALETTERGB, leaving a plain
    // RGB value.
    LOGBRUSH lb{BS_SOLID, color & 0x00FFFFFF, 0};
    return CreateBrushIndirect(&lb);
}

HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color) {
    if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS) return nullptr;
    // Hatches are filled with their colour: the product draws no hatched areas.
    LOGBRUSH lb{BS_HATCHED, color & 0x00FFFFFF, ULONG_PTR(iHatch)};
    return CreateBrushIndirect(&lb);
}

HPEN WINAPI CreatePenIndirect(const LOGPEN* plpen) {
    if (!plpen) return nullptr;
    // Only the style bits are checked; the other bits of lopnStyle are stored as given. Styles
    // above PS_INSIDEFRAME, such as PS_USERSTYLE, are refused.
    UINT style = plpen->lopnStyle & PS_STYLE_MASK;
    if (style > PS_INSIDEFRAME) return nullptr;
    GdiLock lock(GdiMutex());
    auto p = std::make_shared<PenObject>();
    p->pen = *plpen;
    // The stored width is always 1 to 4096, so 0 becomes 1, -3 becomes 3 and 9000 becomes 4096.
    // GetObjectW reports this adjusted width, not the caller's.
    p->pen.lopnWidth.x = std::clamp<LONG>(std::abs(plpen->lopnWidth.x), 1, 4096);
    p->pen.lopnWidth.y = 0;
    return reinterpret_cast<HPEN>(HandleTable::Instance().Add(p));
}

HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
    LOGPEN lp{UINT(iStyle), POINT{cWidth, 0}, color & 0x00FFFFFF};
    return CreatePenIndirect(&lp);
}

COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF prev = dc->state.dcBrushColor;
    // The colour is kept in the DC whichever brush is selected. Clearing the top byte also means a
    // colour stored here can't equal CLR_INVALID when a later call returns it.
    dc->state.dcBrushColor = color & 0x00FFFFFF;
    return prev;
}

COLORREF WINAPI GetDCBrushColor(HDC hdc) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    return dc ? dc->state.dcBrushColor : CLR_INVALID;
}

COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF color) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF prev = dc->state.dcPenColor;
    dc->state.dcPenColor = color & 0x00FFFFFF;
    return prev;
}

COLORREF WINAPI GetDCPenColor(HDC hdc) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    return dc ? dc->state.dcPenColor : CLR_INVALID;
}

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf) {
    if (!lplf) return nullptr;
    GdiLock lock(GdiMutex());
    auto f = std::make_shared<FontObject>();
    f->font = *lplf;
    // The caller's name may fill the array without a terminator, so the last character is forced
    // to zero.
    f->font.lfFaceName[LF_FACESIZE - 1] = 0;
    return reinterpret_cast<HFONT>(HandleTable::Instance().Add(f));
}

HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                         DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                         DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName) {
    LOGFONTW lf{};
    lf.lfHeight = cHeight;
    lf.lfWidth = cWidth;
    lf.lfEscapement = cEscapement;
    lf.lfOrientation = cOrientation;
    lf.lfWeight = cWeight;
    // Comparing with zero keeps any nonzero flag true. A bare cast to BYTE would turn 256 into 0.
    lf.lfItalic = BYTE(bItalic != 0);
    lf.lfUnderline = BYTE(bUnderline != 0);
    lf.lfStrikeOut = BYTE(bStrikeOut != 0);
    lf.lfCharSet = BYTE(iCharSet);
    lf.lfOutPrecision = BYTE(iOutPrecision);
    lf.lfClipPrecision = BYTE(iClipPrecision);
    lf.lfQuality = BYTE(iQuality);
    lf.lfPitchAndFamily = BYTE(iPitchAndFamily);
    // At most LF_FACESIZE - 1 characters are copied, and the zeroed structure supplies the
    // terminator. A null name leaves the face name empty.
    if (pszFaceName)
        for (int i = 0; i < LF_FACESIZE - 1 && pszFaceName[i]; ++i) lf.lfFaceName[i] = pszFaceName[i];
    return CreateFontIndirectW(&lf);
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    auto obj = HandleTable::Instance().Find(reinterpret_cast<std::uintptr_t>(h));
    if (!obj) return nullptr;
    // A region's failure is HGDI_ERROR, every other object's is null, as on the system.
    if (!dc) return obj->Type() == OBJ_REGION ? HGDI_ERROR : nullptr;
    DcState& s = dc->state;
    switch (obj->Type()) {
    case OBJ_PEN: return Swap(s.pen, obj);
    case OBJ_BRUSH: return Swap(s.brush, obj);
    case OBJ_FONT: return Swap(s.font, obj);
    case OBJ_BITMAP: {
        // Only memory DCs accept a bitmap; for other kinds the call fails and changes nothing.
        if (dc->kind != DcKind::Memory) return nullptr;
        auto bmp = std::static_pointer_cast<Bitmap>(obj);
        // Selecting the current bitmap again returns it as the previous one. This has to come
        // before the next test, which would refuse a bitmap already marked as selected in this
        // very DC.
        if (bmp == s.bitmap) return h;
        // A bitmap is drawn through one DC at a time; the shared 1x1 default is the exception.
        if (bmp->selectedIn != 0 && !bmp->stock) return nullptr;
        // The old bitmap becomes free for other DCs, but only if this DC is the one marked on it.
        // Stock bitmaps never get a mark.
        if (s.bitmap && s.bitmap->selectedIn == dc->handle) s.bitmap->selectedIn = 0;
        // While this mark is set, other DCs can't select the bitmap and DeleteObject refuses it.
        if (!bmp->stock) bmp->selectedIn = dc->handle;
        return Swap(s.bitmap, obj);
    }
    case OBJ_REGION: {
        // The region is assigned into the DC and the object is not retained, so its handle can be
        // deleted at once without affecting the clip.
        s.hasClip = true;
        s.clip = std::static_pointer_cast<RegionObject>(obj)->region;
        // For regions the return value is the kind of the resulting clip, cast to a handle, and
        // not a previous object.
        return reinterpret_cast<HGDIOBJ>(std::intptr_t(ClipResult(*dc)));
    }
    default: return nullptr;
    }
}

BOOL WINAPI DeleteObject(HGDIOBJ ho) {
    GdiLock lock(GdiMutex());
    auto obj = HandleTable::Instance().Find(reinterpret_cast<std::uintptr_t>(ho));
    // DCs share the handle table but are not deleted through this call.
    if (!obj || obj->Type() == OBJ_DC || obj->Type() == OBJ_MEMDC) return FALSE;
    // Stock objects report success and stay alive.
    if (obj->stock) return TRUE;
    // A selected bitmap is refused outright. The test has to precede the deferred deletion below,
    // which would otherwise accept it.
    if (obj->Type() == OBJ_BITMAP && std::static_pointer_cast<Bitmap>(obj)->selectedIn != 0) return FALSE;
    if (obj->selectCount > 0) {
        obj->deletePending = true;  // goes when the last DC lets go of it
        return TRUE;
    }
    HandleTable::Instance().Remove(obj->handle);
    return TRUE;
}

DWORD WINAPI GetObjectType(HGDIOBJ h) {
    // Stock objects are created first so that the lookup can find their handles.
    EnsureStockObjects();
    auto obj = HandleTable::Instance().Find(reinterpret_cast<std::uintptr_t>(h));
    return obj ? obj->Type() : 0;
}

int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv) {
    GdiLock lock(GdiMutex());
    EnsureStockObjects();
    auto obj = HandleTable::Instance().Find(reinterpret_cast<std::uintptr_t>(h));
    if (!obj || c < 0) return 0;
    // A null buffer asks for the full size. Otherwise at most c bytes are copied and that number
    // is returned, so any type that must not be cut short checks c before calling this.
    auto copyOut = [&](const void* src, int size) -> int {
        if (!pv) return size;
        int n = std::min(c, size);
        std::memcpy(pv, src, std::size_t(n));
        return n;
    };
    switch (obj->Type()) {
    case OBJ_BITMAP: {
        auto bmp = std::static_pointer_cast<Bitmap>(obj);
        // One zeroed structure serves both answers, since a BITMAP is the first member of a
        // DIBSECTION. For bitmaps that are not DIB sections, bmBits therefore stays null.
        DIBSECTION ds{};
        ds.dsBm.bmType = 0;
        ds.dsBm.bmWidth = bmp->Width();
        ds.dsBm.bmHeight = bmp->Height();
        int bpp = bmp->Format().BitsPerPixel();
        ds.dsBm.bmPlanes = 1;
        ds.dsBm.bmBitsPixel = WORD(bpp);
        if (bmp->IsDibSection()) {
            ds.dsBm.bmWidthBytes = LONG(bmp->Stride());
            ds.dsBm.bmBits = bmp->Bits();
            ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
            ds.dsBmih.biWidth = bmp->Width();
            // The sign carries the row order: negative for top-down, positive for bottom-up.
            ds.dsBmih.biHeight = bmp->TopDown() ? -bmp->Height() : bmp->Height();
            ds.dsBmih.biPlanes = 1;
            ds.dsBmih.biBitCount = WORD(bpp);
            ds.dsBmih.biCompression = bmp->Format().HasMasks() ? BI_BITFIELDS : BI_RGB;
            ds.dsBmih.biSizeImage = DWORD(bmp->ByteSize());
            // Indexed formats report a full colour table, so 8 bits gives 256 and 1 bit gives 2.
            ds.dsBmih.biClrUsed = bpp <= 8 ? DWORD(1u << bpp) : 0;
            if (bpp == 16 || bpp == 32) {
                ds.dsBitfields[0] = bmp->Format().RedMask();
                ds.dsBitfields[1] = bmp->Format().GreenMask();
                ds.dsBitfields[2] = bmp->Format().BlueMask();
            }
            if (!pv) return int(sizeof(DIBSECTION));
            // A smaller buffer is no error: control falls through and the caller gets only the
            // BITMAP part.
            if (c >= int(sizeof(DIBSECTION))) return copyOut(&ds, int(sizeof(DIBSECTION)));
        } else {
            // Device-dependent rows are padded to a 16-bit boundary.
            ds.dsBm.bmWidthBytes = LONG(((std::int64_t(bmp->Width()) * bpp + 15) / 16) * 2);
        }
        if (!pv) return int(sizeof(BITMAP));
        // Callers written for 32-bit pointers ask for 24 bytes: they get everything before bmBits.
        if (c < int(offsetof(BITMAP, bmBits))) return 0;
        return copyOut(&ds.dsBm, int(sizeof(BITMAP)));
    }
    case OBJ_BRUSH: {
        LOGBRUSH lb = std::static_pointer_cast<BrushObject>(obj)->brush;
        // Brushes and pens are copied whole or not at all.
        if (pv && c < int(sizeof(LOGBRUSH))) return 0;
        return copyOut(&lb, int(sizeof(LOGBRUSH)));
    }
    case OBJ_PEN: {
        LOGPEN lp = std::static_pointer_cast<PenObject>(obj)->pen;
        if (pv && c < int(sizeof(LOGPEN))) return 0;
        return copyOut(&lp, int(sizeof(LOGPEN)));
    }
    case OBJ_FONT: {
        LOGFONTW lf = std::static_pointer_cast<FontObject>(obj)->font;
        // Fonts may be cut short: a smaller buffer gets the leading bytes, and the face name in it
        // may then lack its terminator.
        return copyOut(&lf, int(sizeof(LOGFONTW)));
    }
    case OBJ_PAL: {
        // For a palette the answer is only its number of entries; GetPaletteEntries gives the
        // colours.
        WORD count = WORD(std::static_pointer_cast<PaletteObject>(obj)->entries.size());
        if (pv && c < int(sizeof(WORD))) return 0;
        return copyOut(&count, int(sizeof(WORD)));
    }
    default: return 0;
    }
}

HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return nullptr;
    switch (type) {
    case OBJ_PEN: return ToHandle(dc->state.pen);
    case OBJ_BRUSH: return ToHandle(dc->state.brush);
    case OBJ_FONT: return ToHandle(dc->state.font);
    case OBJ_PAL: return ToHandle(dc->state.palette);
    case OBJ_BITMAP: return ToHandle(dc->state.bitmap);
    // Regions end up here too: a DC keeps the clip as a value and has no object to return.
    default: return nullptr;
    }
}

// Regions.

HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2) {
    GdiLock lock(GdiMutex());
    auto r = std::make_shared<RegionObject>();
    // The corners may come in any order. A rectangle without area still yields a valid handle, to
    // an empty region.
    RECT rc{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    if (rc.right > rc.left && rc.bottom > rc.top) r->region = zp::Region(rc);
    return reinterpret_cast<HRGN>(HandleTable::Instance().Add(r));
}

HRGN WINAPI CreateRectRgnIndirect(const RECT* lprect) {
    if (!lprect) return nullptr;
    return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

BOOL WINAPI SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom) {
    GdiLock lock(GdiMutex());
    auto r = FindObject<RegionObject>(hrgn, OBJ_REGION);
    if (!r) return FALSE;
    RECT rc{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    // The object is changed in place, so its handle stays the same. A rectangle without area
    // empties the region.
    r->region = (rc.right > rc.left && rc.bottom > rc.top) ? zp::Region(rc) : zp::Region();
    return TRUE;
}

int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode) {
    GdiLock lock(GdiMutex());
    auto dst = FindObject<RegionObject>(hrgnDst, OBJ_REGION);
    auto a = FindObject<RegionObject>(hrgnSrc1, OBJ_REGION);
    if (!dst || !a || iMode < RGN_AND || iMode > RGN_COPY) return ERROR;
    // A copy ignores the second source, so hrgnSrc2 may be null in this mode only.
    if (iMode == RGN_COPY) {
        dst->region = a->region;
        return RegionKind(dst->region);
    }
    auto b = FindObject<RegionObject>(hrgnSrc2, OBJ_REGION);
    if (!b) return ERROR;
    // The result is built in a separate region because the destination may also be one of the
    // sources, which must stay unchanged while they are read.
    zp::Region r = a->region;
    switch (iMode) {
    case RGN_AND: r.Intersect(b->region); break;
    case RGN_OR: r.Union(b->region); break;
    case RGN_DIFF: r.Subtract(b->region); break;
    // Exclusive or is the union minus the overlap. For spans 0 to 10 and 5 to 15, the overlap 5 to
    // 10 is removed from 0 to 15, leaving 0 to 5 and 10 to 15.
    case RGN_XOR: {
        zp::Region both = a->region;
        both.Intersect(b->region);
        r.Union(b->region);
        r.Subtract(both);
        break;
    }
    }
    dst->region = r;
    return RegionKind(dst->region);
}

int WINAPI OffsetRgn(HRGN hrgn, int x, int y) {
    GdiLock lock(GdiMutex());
    auto r = FindObject<RegionObject>(hrgn, OBJ_REGION);
    if (!r) return ERROR;
    r->region.Offset(x, y);
    return RegionKind(r->region);
}

int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc) {
    GdiLock lock(GdiMutex());
    auto r = FindObject<RegionObject>(hrgn, OBJ_REGION);
    if (!r || !lprc) return ERROR;
    *lprc = r->region.Bounds();
    return RegionKind(r->region);
}

BOOL WINAPI PtInRegion(HRGN hrgn, int x, int y) {
    GdiLock lock(GdiMutex());
    auto r = FindObject<RegionObject>(hrgn, OBJ_REGION);
    return r && r->region.Contains(x, y) ? TRUE : FALSE;
}

BOOL WINAPI EqualRgn(HRGN hrgn1, HRGN hrgn2) {
    GdiLock lock(GdiMutex());
    auto a = FindObject<RegionObject>(hrgn1, OBJ_REGION);
    auto b = FindObject<RegionObject>(hrgn2, OBJ_REGION);
    if (!a || !b) return ERROR;
    // Two regions are equal when neither has anything left after the other is subtracted. One
    // direction alone would also accept a region that merely lies inside the other.
    zp::Region x = a->region, y = b->region;
    x.Subtract(b->region);
    y.Subtract(a->region);
    return x.IsEmpty() && y.IsEmpty() ? TRUE : FALSE;
}

DWORD WINAPI GetRegionData(HRGN hrgn, DWORD nCount, LPRGNDATA lpRgnData) {
    GdiLock lock(GdiMutex());
    auto r = FindObject<RegionObject>(hrgn, OBJ_REGION);
    if (!r) return 0;
    const auto& rects = r->region.Rects();
    DWORD need = DWORD(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    // A null buffer asks for the size. A buffer that is too small gets 0 and is not written to.
    if (!lpRgnData) return need;
    if (nCount < need) return 0;
    lpRgnData->rdh.dwSize = sizeof(RGNDATAHEADER);
    lpRgnData->rdh.iType = RDH_RECTANGLES;
    lpRgnData->rdh.nCount = DWORD(rects.size());
    lpRgnData->rdh.nRgnSize = DWORD(rects.size() * sizeof(RECT));
    lpRgnData->rdh.rcBound = r->region.Bounds();
    std::memcpy(lpRgnData->Buffer, rects.data(), rects.size() * sizeof(RECT));
    return need;
}

int WINAPI ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc || mode < RGN_AND || mode > RGN_COPY) return ERROR;
    DcState& s = dc->state;
    // A null region removes the clip and is valid only with RGN_COPY. No clip (hasClip false)
    // differs from an empty clip, which lets nothing through.
    if (!hrgn) {
        if (mode != RGN_COPY) return ERROR;
        s.hasClip = false;
        s.clip.Clear();
        return ClipResult(*dc);
    }
    auto r = FindObject<RegionObject>(hrgn, OBJ_REGION);
    if (!r) return ERROR;
    // Without a clip the combination starts from a huge rectangle, so RGN_AND yields the given
    // region and RGN_DIFF everything except it. The region is taken in device units and is not
    // mapped.
    zp::Region cur = s.hasClip ? s.clip : zp::Region(kEverything);
    switch (mode) {
    case RGN_COPY: cur = r->region; break;
    case RGN_AND: cur.Intersect(r->region); break;
    case RGN_OR: cur.Union(r->region); break;
    case RGN_DIFF: cur.Subtract(r->region); break;
    case RGN_XOR: {
        // The overlap has to be taken before the union changes cur.
        zp::Region both = cur;
        both.Intersect(r->region);
        cur.Union(r->region);
        cur.Subtract(both);
        break;
    }
    }
    s.hasClip = true;
    s.clip = cur;
    return ClipResult(*dc);
}

int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn) {
    return ExtSelectClipRgn(hdc, hrgn, RGN_COPY);
}

int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return ERROR;
    RECT rc = dc->ToDevice(RECT{left, top, right, bottom});
    DcState& s = dc->state;
    // Tested before hasClip is set: a DC without a clip must start from everything, or the
    // intersection would use whatever s.clip still holds.
    if (!s.hasClip) s.clip = zp::Region(kEverything);
    s.hasClip = true;
    s.clip.Intersect(rc);
    return ClipResult(*dc);
}

int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return ERROR;
    RECT rc = dc->ToDevice(RECT{left, top, right, bottom});
    DcState& s = dc->state;
    if (!s.hasClip) s.clip = zp::Region(kEverything);
    s.hasClip = true;
    // An empty or reversed rectangle removes nothing, but the DC still counts as having a clip
    // from here on.
    if (rc.right > rc.left && rc.bottom > rc.top) s.clip.Subtract(rc);
    return ClipResult(*dc);
}

int WINAPI OffsetClipRgn(HDC hdc, int x, int y) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return ERROR;
    // An offset is a distance, so only the scale applies and not the origin. A DC without a clip
    // stays without one.
    if (dc->state.hasClip)
        dc->state.clip.Offset(LONG(x * dc->ScaleX()), LONG(y * dc->ScaleY()));
    return ClipResult(*dc);
}

int WINAPI GetClipBox(HDC hdc, LPRECT lprect) {
    RefreshWindowDC(hdc);
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc || !lprect) return ERROR;
    zp::Region r = dc->ClipForQuery();
    // An empty clip is answered with a zero rectangle directly, so the mapping to logical units
    // can't turn it into something else.
    if (r.IsEmpty()) {
        *lprect = RECT{0, 0, 0, 0};
        return NULLREGION;
    }
    *lprect = dc->ToLogical(r.Bounds());
    return RegionKind(r);
}

int WINAPI GetClipRgn(HDC hdc, HRGN hrgn) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    auto r = FindObject<RegionObject>(hrgn, OBJ_REGION);
    // The result is -1 for a bad handle, 0 when no clip is set and 1 when hrgn received it. With 0
    // the caller's region is left as it was.
    if (!dc || !r) return -1;
    if (!dc->state.hasClip) return 0;
    r->region = dc->state.clip;
    return 1;
}

BOOL WINAPI PtVisible(HDC hdc, int x, int y) {
    RefreshWindowDC(hdc);
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    // A bad DC gives -1 here, while RectVisible gives FALSE, so callers should compare with TRUE
    // and not just test for nonzero.
    if (!dc) return -1;
    POINT p = dc->ToDevice(POINT{x, y});
    return dc->ClipForQuery().Contains(p.x, p.y) ? TRUE : FALSE;
}

BOOL WINAPI RectVisible(HDC hdc, const RECT* lprect) {
    RefreshWindowDC(hdc);
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc || !lprect) return FALSE;
    zp::Region r = dc->ClipForQuery();
    // The mapped rectangle is cut from a local copy, so the DC's clip is untouched. An overlap of
    // one pixel is enough for TRUE.
    r.Intersect(dc->ToDevice(*lprect));
    return r.IsEmpty() ? FALSE : TRUE;
}

// Palettes: surfaces are true colour, so palettes only keep their entries.

HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal) {
    if (!plpal || plpal->palNumEntries == 0 || plpal->palNumEntries > 1024) return nullptr;
    GdiLock lock(GdiMutex());
    auto p = std::make_shared<PaletteObject>();
    // palPalEntry is declared with one element but read for palNumEntries of them, so the caller
    // must have allocated the structure that large.
    p->entries.assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
    return reinterpret_cast<HPALETTE>(HandleTable::Instance().Add(p));
}

HPALETTE WINAPI CreateHalftonePalette(HDC) {
    GdiLock lock(GdiMutex());
    auto p = std::make_shared<PaletteObject>();
    // The table's colours hold red in the high byte, the reverse of a COLORREF: 0x00FF8000 becomes
    // red 255, green 128, blue 0. The DC argument is ignored.
    for (std::uint32_t c : DefaultColourTable(8))
        p->entries.push_back(PALETTEENTRY{BYTE(c >> 16), BYTE(c >> 8), BYTE(c), 0});
    return reinterpret_cast<HPALETTE>(HandleTable::Instance().Add(p));
}

HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    auto pal = HandleTable::Instance().Find(reinterpret_cast<std::uintptr_t>(hPal));
    // The type has to be checked here because Swap casts without checking. SelectObject has no
    // case for palettes, so this is the way to select one.
    if (!dc || !pal || pal->Type() != OBJ_PAL) return nullptr;
    return reinterpret_cast<HPALETTE>(Swap(dc->state.palette, pal));
}

UINT WINAPI RealizePalette(HDC hdc) {
    GdiLock lock(GdiMutex());
    // No entries need mapping on a true colour device.
    return FindDC(hdc) ? 0 : UINT(GDI_ERROR);
}

UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries) {
    GdiLock lock(GdiMutex());
    auto p = FindObject<PaletteObject>(hpal, OBJ_PAL);
    if (!p) return 0;
    UINT size = UINT(p->entries.size());
    // A null buffer returns the total number of entries, whatever iStart and cEntries say.
    if (!pPalEntries) return size;
    if (iStart >= size) return 0;
    // With 256 entries, a start of 250 and a count of 10, n is 6. The check above keeps the
    // unsigned subtraction from wrapping.
    UINT n = std::min(cEntries, size - iStart);
    std::copy_n(p->entries.begin() + iStart, n, pPalEntries);
    return n;
}

UINT WINAPI SetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, const PALETTEENTRY* pPalEntries) {
    GdiLock lock(GdiMutex());
    auto p = FindObject<PaletteObject>(hpal, OBJ_PAL);
    // Stock palettes can't be changed. Other palettes are edited in place, so DCs that have the
    // palette selected share the new entries.
    if (!p || !pPalEntries || p->stock) return 0;
    UINT size = UINT(p->entries.size());
    if (iStart >= size) return 0;
    UINT n = std::min(cEntries, size - iStart);
    std::copy_n(pPalEntries, n, p->entries.begin() + iStart);
    return n;
}

UINT WINAPI GetNearestPaletteIndex(HPALETTE h, COLORREF color) {
    GdiLock lock(GdiMutex());
    auto p = FindObject<PaletteObject>(h, OBJ_PAL);
    // An empty palette has no index to give, so the result is CLR_INVALID.
    if (!p || p->entries.empty()) return CLR_INVALID;
    UINT best = 0;
    long bestDist = LONG_MAX;
    for (UINT i = 0; i < p->entries.size(); ++i) {
        const PALETTEENTRY& e = p->entries[i];
        long dr = long(e.peRed) - GetRValue(color), dg = long(e.peGreen) - GetGValue(color),
             db = long(e.peBlue) - GetBValue(color);
        // Squared distance in RGB is at most 3 * 255 * 255 = 195075, which fits a 32-bit long.
        long d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest index when several entries are equally near.
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

COLORREF WINAPI GetNearestColor(HDC hdc, COLORREF color) {
    GdiLock lock(GdiMutex());
    if (!FindDC(hdc)) return CLR_INVALID;
    // Any RGB colour can be shown as it is, so only the flag byte is removed.
    return color & 0x00FFFFFF;
}

UINT WINAPI GetSystemPaletteEntries(HDC hdc, UINT, UINT, LPPALETTEENTRY) {
    (void)hdc;
    return 0;  // not a palette device
}

}  // extern "C"
