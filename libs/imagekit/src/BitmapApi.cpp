// The kit's bitmaps: 24-bit top-down DIB sections behind the caller's IKBITMAP structure.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "BitmapRegistry.h"
#include "KitBitmap.h"
#include "imagekit.h"
#include "zp/PixelScaler.h"

using zp::ik::BitmapRegistry;

namespace zp::ik {

// dwSize doubles as the mark of an initialised structure; with any other value the callers ignore
// the remaining fields.
bool IsBitmapStruct(const IKBITMAP* p) { return p && p->dwSize == sizeof(IKBITMAP); }

// The size is tested first, before any other field is relied on. The registry has the last word: a
// copy of a structure whose bitmap was freed through another copy still has its handle and
// pointer, but is refused once the registry no longer lists the handle.
bool HasPixels(const IKBITMAP* p) {
    return IsBitmapStruct(p) && p->hBitmap && p->pBits && p->nWidth > 0 && p->nHeight > 0 &&
           BitmapRegistry::Instance().Owns(p->hBitmap);
}

// Describes the pixels without owning them, at 3 bytes each; valid only for a structure that
// passes HasPixels and only until its bitmap is replaced or freed.
pict::PixelBlock BlockOf(const IKBITMAP* p) {
    return {p->pBits, static_cast<int>(p->nWidth), static_cast<int>(p->nHeight), p->nStride, 3};
}

// dwSize and the format fields stay, so the structure still counts as initialised and can be
// filled again.
void MarkEmpty(IKBITMAP* p) {
    p->nWidth = p->nHeight = 0;
    p->nStride = 0;
    p->hBitmap = nullptr;
    p->pBits = nullptr;
}

// Gives the structure a new black bitmap. The new one is made before the old one is deleted, so on
// any error p still holds what it had. The resolution fields are left to the caller.
int AllocatePixels(IKBITMAP* p, int width, int height) {
    if (width <= 0 || height <= 0) return IK_ERR_ARGUMENT;
    // The product is taken in 64 bits because two int sides could overflow before the comparison.
    if (width > kMaxSide || height > kMaxSide || static_cast<long long>(width) * height > kMaxPixels)
        return IK_ERR_TOO_LARGE;
    BYTE* bits = nullptr;
    LONG stride = 0;
    HBITMAP bitmap = BitmapRegistry::Instance().Create(width, height, &bits, &stride);
    if (!bitmap) return IK_ERR_MEMORY;
    if (HasPixels(p)) BitmapRegistry::Instance().Delete(p->hBitmap);
    p->dwSize = sizeof(IKBITMAP);
    p->nWidth = width;
    p->nHeight = height;
    p->nBitsPerPixel = 24;
    p->nStride = stride;
    p->nImageType = IK_IMAGE_DIB;
    p->nByteOrder = IK_ORDER_BGR;
    p->nRowOrder = IK_ROWS_TOP_DOWN;
    p->hBitmap = bitmap;
    p->pBits = bits;
    return IK_OK;
}

}  // namespace zp::ik

using namespace zp::ik;

namespace {

// Narrows a to the common part and returns false if that is empty; rectangles that only share an
// edge have none. a is overwritten in both cases.
bool Intersect(RECT& a, const RECT& b) {
    a = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    return a.right > a.left && a.bottom > a.top;
}

}  // namespace

extern "C" {

int ikInitBitmap(IKBITMAP* pBitmap, int nStructSize, int nImageType, int nByteOrder, int nRowOrder) {
    if (!pBitmap || nStructSize != static_cast<int>(sizeof(IKBITMAP))) return IK_ERR_ARGUMENT;
    if (nImageType != IK_IMAGE_DIB || nByteOrder != IK_ORDER_BGR || nRowOrder != IK_ROWS_TOP_DOWN)
        return IK_ERR_UNSUPPORTED;
    // Clears without freeing, so a structure that still holds pixels goes through ikFreeBitmap
    // first.
    std::memset(pBitmap, 0, sizeof(IKBITMAP));
    pBitmap->dwSize = sizeof(IKBITMAP);
    pBitmap->nBitsPerPixel = 24;
    pBitmap->nImageType = nImageType;
    pBitmap->nByteOrder = nByteOrder;
    pBitmap->nRowOrder = nRowOrder;
    return IK_OK;
}

int ikCreateBitmap(IKBITMAP* pBitmap, int nStructSize, int nImageType, int nWidth, int nHeight, int nBitsPerPixel,
                   int nByteOrder, int nPaletteColors, int nRowOrder, int nXResolution, int nYResolution) {
    if (!pBitmap || nStructSize != static_cast<int>(sizeof(IKBITMAP)) || nXResolution < 0 || nYResolution < 0)
        return IK_ERR_ARGUMENT;
    if (nImageType != IK_IMAGE_DIB || nBitsPerPixel != 24 || nByteOrder != IK_ORDER_BGR || nPaletteColors != 0 ||
        nRowOrder != IK_ROWS_TOP_DOWN)
        return IK_ERR_UNSUPPORTED;
    if (!IsBitmapStruct(pBitmap)) {
        std::memset(pBitmap, 0, sizeof(IKBITMAP));  // never initialised: nothing to free
        pBitmap->dwSize = sizeof(IKBITMAP);
    }
    const int rc = AllocatePixels(pBitmap, nWidth, nHeight);
    if (rc != IK_OK) return rc;
    pBitmap->nXResolution = nXResolution;
    pBitmap->nYResolution = nYResolution;
    return IK_OK;
}

int ikFreeBitmap(IKBITMAP* pBitmap) {
    if (!IsBitmapStruct(pBitmap)) return IK_ERR_ARGUMENT;
    if (pBitmap->hBitmap) BitmapRegistry::Instance().Delete(pBitmap->hBitmap);  // a stale copy finds nothing
    // With the handle cleared, freeing the same structure again does nothing and returns IK_OK.
    MarkEmpty(pBitmap);
    return IK_OK;
}

int ikFillBitmap(IKBITMAP* pBitmap, COLORREF crColor) {
    if (!IsBitmapStruct(pBitmap)) return IK_ERR_ARGUMENT;
    if (!HasPixels(pBitmap)) return IK_ERR_EMPTY;
    // Pixels are stored blue first, while a COLORREF has red in its lowest byte: 0x000000FF
    // becomes 0, 0, 255.
    const BYTE px[3] = {GetBValue(crColor), GetGValue(crColor), GetRValue(crColor)};
    BYTE* row0 = pBitmap->pBits;
    for (LONG x = 0; x < pBitmap->nWidth; ++x) std::memcpy(row0 + 3 * x, px, 3);
    // The finished first row is copied to the others, leaving out the padding: a row 5 pixels wide
    // copies 15 bytes.
    for (LONG y = 1; y < pBitmap->nHeight; ++y)
        std::memcpy(row0 + y * pBitmap->nStride, row0, static_cast<std::size_t>(pBitmap->nWidth) * 3);
    return IK_OK;
}

int ikCopyBitmap(IKBITMAP* pDst, const IKBITMAP* pSrc, int nStructSize) {
    if (!pDst || nStructSize != static_cast<int>(sizeof(IKBITMAP)) || !IsBitmapStruct(pSrc)) return IK_ERR_ARGUMENT;
    if (!HasPixels(pSrc)) return IK_ERR_EMPTY;
    // Going on would make AllocatePixels delete the very pixels that are to be copied.
    if (pDst == pSrc) return IK_OK;
    if (!IsBitmapStruct(pDst)) {
        std::memset(pDst, 0, sizeof(IKBITMAP));
        pDst->dwSize = sizeof(IKBITMAP);
    }
    const int rc = AllocatePixels(pDst, pSrc->nWidth, pSrc->nHeight);
    if (rc != IK_OK) return rc;
    for (LONG y = 0; y < pSrc->nHeight; ++y)
        std::memcpy(pDst->pBits + y * pDst->nStride, pSrc->pBits + y * pSrc->nStride,
                    static_cast<std::size_t>(pSrc->nWidth) * 3);
    pDst->nXResolution = pSrc->nXResolution;
    pDst->nYResolution = pSrc->nYResolution;
    return IK_OK;
}

int ikResizeBitmap(IKBITMAP* pBitmap, int nWidth, int nHeight, int nFilter) {
    if (!IsBitmapStruct(pBitmap) || nFilter < IK_RESIZE_NEAREST || nFilter > IK_RESIZE_SMOOTH) return IK_ERR_ARGUMENT;
    if (!HasPixels(pBitmap)) return IK_ERR_EMPTY;
    if (nWidth == pBitmap->nWidth && nHeight == pBitmap->nHeight) return IK_OK;
    // Scaling needs source and target at once, so the result gets its own structure, and an error
    // up to here leaves the caller's bitmap as it was.
    IKBITMAP resized{};
    resized.dwSize = sizeof(IKBITMAP);
    const int rc = AllocatePixels(&resized, nWidth, nHeight);
    if (rc != IK_OK) return rc;
    // nFilter indexes this table directly, so its order has to follow the IK_RESIZE_ values.
    static constexpr zp::pict::ScaleFilter filters[] = {zp::pict::ScaleFilter::Nearest, zp::pict::ScaleFilter::Bilinear,
                                                        zp::pict::ScaleFilter::Smooth};
    const RECT all{0, 0, pBitmap->nWidth, pBitmap->nHeight};
    zp::pict::ScalePixels(BlockOf(pBitmap), all, BlockOf(&resized), filters[nFilter]);
    // A DC the caller holds for the bitmap now draws into the resized pixels.
    BitmapRegistry::Instance().Replace(pBitmap->hBitmap, resized.hBitmap);
    // Ownership of the new bitmap passes to the caller's structure; resized is dropped without
    // being freed. Format and resolution stay as they were.
    pBitmap->nWidth = resized.nWidth;
    pBitmap->nHeight = resized.nHeight;
    pBitmap->nStride = resized.nStride;
    pBitmap->hBitmap = resized.hBitmap;
    pBitmap->pBits = resized.pBits;
    return IK_OK;
}

HDC ikGetBitmapDC(IKBITMAP* pBitmap) {
    if (!HasPixels(pBitmap)) return nullptr;
    // Null while an earlier DC for this bitmap is still out, since the registry allows one at a
    // time.
    return BitmapRegistry::Instance().CreateDC(pBitmap->hBitmap);
}

int ikReleaseBitmapDC(HDC hdc) { return BitmapRegistry::Instance().ReleaseDC(hdc) ? IK_OK : IK_ERR_HANDLE; }

HPALETTE ikCreatePaintPalette(HDC hdc, const IKBITMAP* pBitmap) {
    if (!hdc || !HasPixels(pBitmap)) return nullptr;
    if (!(GetDeviceCaps(hdc, RASTERCAPS) & RC_PALETTE)) return nullptr;  // true colour needs no palette
    // The caller owns the palette and deletes it with DeleteObject.
    return CreateHalftonePalette(hdc);
}

int ikPaintBitmap(HDC hdc, const IKBITMAP* pBitmap, const RECT* prcSrc, const RECT* prcSrcClip, const RECT* prcDst,
                  const RECT* prcDstClip, DWORD dwRop) {
    if (!hdc || !prcDst || !IsBitmapStruct(pBitmap)) return IK_ERR_ARGUMENT;
    if (!HasPixels(pBitmap)) return IK_ERR_EMPTY;
    const RECT whole{0, 0, pBitmap->nWidth, pBitmap->nHeight};
    const RECT asked = prcSrc ? *prcSrc : whole;
    // Computed in 64 bits because the difference of two extreme LONG coordinates does not fit in
    // 32.
    const long long aw = static_cast<long long>(asked.right) - asked.left;
    const long long ah = static_cast<long long>(asked.bottom) - asked.top;
    const long long dw = static_cast<long long>(prcDst->right) - prcDst->left;
    const long long dh = static_cast<long long>(prcDst->bottom) - prcDst->top;
    if (aw <= 0 || ah <= 0 || dw <= 0 || dh <= 0) return IK_ERR_ARGUMENT;
    RECT src = asked;
    if (!Intersect(src, whole) || (prcSrcClip && !Intersect(src, *prcSrcClip))) return IK_OK;  // nothing to draw
    // The destination shrinks with the source so the scale stays that of prcSrc to prcDst.
    const double fx = static_cast<double>(dw) / aw, fy = static_cast<double>(dh) / ah;
    const int x0 = prcDst->left + static_cast<int>(std::lround((src.left - asked.left) * fx));
    const int x1 = prcDst->left + static_cast<int>(std::lround((src.right - asked.left) * fx));
    const int y0 = prcDst->top + static_cast<int>(std::lround((src.top - asked.top) * fy));
    const int y1 = prcDst->top + static_cast<int>(std::lround((src.bottom - asked.top) * fy));
    // A thin strip can round to nothing when shrunk, which is not an error.
    if (x1 <= x0 || y1 <= y0) return IK_OK;

    BitmapRegistry& registry = BitmapRegistry::Instance();
    // GDI lets a bitmap be selected into only one DC at a time, so a DC the caller already holds
    // is used as the source. Otherwise one is made for this call and released at the end.
    HDC source = registry.DCFor(pBitmap->hBitmap);
    const bool ownSource = !source;
    if (ownSource) source = registry.CreateDC(pBitmap->hBitmap);
    if (!source) return IK_ERR_DEVICE;
    // IntersectClipRect can only narrow the clip region, so the caller's own is brought back by
    // RestoreDC.
    const int saved = prcDstClip ? SaveDC(hdc) : 0;
    if (prcDstClip) IntersectClipRect(hdc, prcDstClip->left, prcDstClip->top, prcDstClip->right, prcDstClip->bottom);
    BOOL ok;
    const int sw = src.right - src.left, sh = src.bottom - src.top;
    // Equal sizes need no scaling and take the plain copy, which leaves the stretch mode alone.
    if (x1 - x0 == sw && y1 - y0 == sh) {
        ok = BitBlt(hdc, x0, y0, sw, sh, source, src.left, src.top, dwRop);
    } else {
        const int mode = SetStretchBltMode(hdc, COLORONCOLOR);
        ok = StretchBlt(hdc, x0, y0, x1 - x0, y1 - y0, source, src.left, src.top, sw, sh, dwRop);
        // Without a destination clip no DC state was saved, so the mode has to be put back by
        // hand.
        if (mode) SetStretchBltMode(hdc, mode);
    }
    if (saved) RestoreDC(hdc, saved);
    if (ownSource) registry.ReleaseDC(source);
    return ok ? IK_OK : IK_ERR_DEVICE;
}

}  // extern "C"
