// Entry points for bitmaps: device-dependent bitmaps, DIB sections, conversion to and from DIB
// rows, DIB drawing straight to a DC, and bitmaps loaded from a module's resources.
#include <algorithm>
#include <cstring>

#include "GdiState.h"
#include "Raster.h"
#include "zp/BmpReader.h"

using namespace zp::gdi;

namespace {

// Creates bitmaps and moves pixels between them, caller-supplied DIB memory and device contexts.
// ParseDib turns a BITMAPINFO into a DibLayout, and the DIB functions then work from that layout
// instead of the raw header. Row copies pass through a line of 32-bit pixels: one side decodes or
// reads into it, the other encodes or writes from it. Drawing calls wrap the caller's memory in a
// view and hand it to the blitter. Handle lookups and table changes happen under the GDI lock, and
// functions that finish by calling another entry point release it first.
constexpr DWORD kErrorInvalidData = 13;  // the resource is not a bitmap we can read

// A null bitmap becomes a null handle, so callers can pass the result of Bitmap::Create straight
// in.
HBITMAP Register(const std::shared_ptr<Bitmap>& bmp) {
    if (!bmp) return nullptr;
    return reinterpret_cast<HBITMAP>(HandleTable::Instance().Add(bmp));
}

// The layout a BITMAPINFO describes: size, orientation, pixel format and row size.
struct DibLayout {
    // Always above zero once ParseDib has succeeded.
    int width = 0;
    int height = 0;  // positive
    // True when the first row in memory is the top row of the picture, which the header expresses
    // as a negative height.
    bool topDown = false;
    PixelFormat format;
    // Bytes from one row to the next in the caller's memory.
    std::size_t stride = 0;
};

// Copies the bytes because the masks may lie at an address that is not aligned for a 32-bit read.
std::uint32_t ReadU32(const void* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Reads the header, masks and colour table; false for a header that describes no usable DIB.
bool ParseDib(const BITMAPINFO* bmi, UINT usage, const DeviceContext* dc, DibLayout& out) {
    if (!bmi) return false;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    DWORD size = h.biSize;
    int bpp;
    LONG width, height;
    DWORD compression = BI_RGB, clrUsed = 0;
    // The colour table or masks start here. The pointer is used further down only once the size
    // has been accepted.
    const std::uint8_t* after = reinterpret_cast<const std::uint8_t*>(bmi) + size;
    std::size_t entrySize = 4;
    // The core header has 16-bit unsigned sizes, so such a DIB is never top-down, and its colour
    // entries take three bytes instead of four.
    if (size == sizeof(BITMAPCOREHEADER)) {
        const auto* core = reinterpret_cast<const BITMAPCOREHEADER*>(bmi);
        width = core->bcWidth;
        height = core->bcHeight;
        bpp = core->bcBitCount;
        entrySize = 3;
    } else if (size >= sizeof(BITMAPINFOHEADER) && size <= 124) {
        // Larger headers begin with the same fields as the 40-byte one, so they can be read
        // through it. 124 bytes is the size of the V5 header.
        width = h.biWidth;
        height = h.biHeight;
        bpp = h.biBitCount;
        compression = h.biCompression;
        clrUsed = h.biClrUsed;
    } else {
        return false;
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    // The lowest LONG is refused because negating it below would overflow.
    if (width <= 0 || height == 0 || height == LONG(0x80000000)) return false;
    // Compressed rows are refused, and explicit masks are taken at 16 and 32 bits only.
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bpp == 16 || bpp == 32))) return false;
    out.width = width;
    // A height of -480 gives topDown and a height of 480; from here on the sign lives in topDown
    // alone.
    out.topDown = height < 0;
    out.height = height < 0 ? -height : height;
    if (out.width > kMaxBitmapSide || out.height > kMaxBitmapSide) return false;
    out.stride = PixelFormat::Stride(out.width, bpp);
    if (out.stride == 0) return false;

    std::vector<std::uint32_t> table;
    if (bpp <= 8) {
        // A smaller biClrUsed shortens the table, while zero or a value too large for the depth
        // means a full one. At 8 bits, 16 reads 16 entries, and both 0 and 300 read 256. The
        // caller's memory must hold that many.
        std::size_t count = clrUsed && clrUsed < (1u << bpp) ? clrUsed : (std::size_t(1) << bpp);
        if (usage == DIB_PAL_COLORS) {
            // WORD indexes into the DC's selected palette.
            const auto* idx = reinterpret_cast<const WORD*>(after);
            const PaletteObject* pal = dc ? dc->state.palette.get() : nullptr;
            for (std::size_t i = 0; i < count; ++i) {
                PALETTEENTRY e{0, 0, 0, 0};
                // Without a DC or palette, or with an index past the palette's end, the entry
                // stays black, so the table keeps its full length and pixel values still line up.
                if (pal && idx[i] < pal->entries.size()) e = pal->entries[idx[i]];
                table.push_back(0xFF000000u | (std::uint32_t(e.peRed) << 16) | (std::uint32_t(e.peGreen) << 8) |
                                e.peBlue);
            }
        } else {
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint8_t* e = after + i * entrySize;
                // Entries are stored blue, green, red. Bytes 10 20 30 in hex become 0xFF302010,
                // the opaque 32-bit form used for the table.
                table.push_back(0xFF000000u | (std::uint32_t(e[2]) << 16) | (std::uint32_t(e[1]) << 8) | e[0]);
            }
        }
    }
    out.format = PixelFormat(bpp, std::move(table));
    if (compression == BI_BITFIELDS) {
        // From 52 bytes on, the header itself contains the masks at offset 40; a 40-byte header
        // has them directly behind it.
        const std::uint8_t* masks = size >= 52 ? reinterpret_cast<const std::uint8_t*>(bmi) + 40 : after;
        std::uint32_t r = ReadU32(masks), g = ReadU32(masks + 4), b = ReadU32(masks + 8);
        // With all three masks zero no pixel could carry a colour, so the header is refused.
        if (!r && !g && !b) return false;
        out.format.SetMasks(r, g, b);
    }
    return true;
}

// Fills a header (and colour table or masks) that describes the bitmap, as GetDIBits reports it.
void DescribeDib(const Bitmap& bmp, BITMAPINFO* bmi, bool withColours) {
    BITMAPINFOHEADER& h = bmi->bmiHeader;
    int bpp = bmp.Format().BitsPerPixel();
    h.biWidth = bmp.Width();
    // A negative height is reported for top-down DIB sections only. Device-dependent bitmaps are
    // described as bottom-up even though they are created top row first here.
    h.biHeight = bmp.IsDibSection() && bmp.TopDown() ? -bmp.Height() : bmp.Height();
    h.biPlanes = 1;
    h.biBitCount = WORD(bpp);
    h.biCompression = bmp.Format().HasMasks() ? BI_BITFIELDS : BI_RGB;
    h.biSizeImage = DWORD(PixelFormat::Stride(bmp.Width(), bpp) * std::size_t(bmp.Height()));
    h.biClrUsed = 0;
    h.biClrImportant = 0;
    // The caller wanted the header fields alone and may have left no room behind them.
    if (!withColours) return;
    // biSize is the caller's value and is not changed here, so it must be valid on entry;
    // GetDIBits checks it before calling.
    auto* after = reinterpret_cast<std::uint8_t*>(bmi) + h.biSize;
    if (bpp <= 8) {
        const auto& table = bmp.Format().ColourTable();
        // Writes one four-byte entry for each colour in the bitmap's table, and the caller's
        // structure must have room for them. Table values are 0xAARRGGBB, so the lowest byte is
        // blue.
        for (std::size_t i = 0; i < table.size(); ++i) {
            RGBQUAD q{BYTE(table[i]), BYTE(table[i] >> 8), BYTE(table[i] >> 16), 0};
            std::memcpy(after + i * 4, &q, 4);
        }
    } else if (h.biCompression == BI_BITFIELDS && h.biSize == sizeof(BITMAPINFOHEADER)) {
        // Three DWORDs directly behind a 40-byte header, the place where ParseDib looks for them.
        std::uint32_t masks[3] = {bmp.Format().RedMask(), bmp.Format().GreenMask(), bmp.Format().BlueMask()};
        std::memcpy(after, masks, sizeof(masks));
    }
}

// The pixel format of a bitmap compatible with a DC: a memory DC's selected bitmap sets it
// (the default one is monochrome, as on the system); every other device is true colour.
PixelFormat CompatibleFormat(const DeviceContext& dc) {
    if (dc.kind == DcKind::Memory && dc.state.bitmap) {
        const PixelFormat& f = dc.state.bitmap->Format();
        // Applies to DIB sections too. The new bitmap gets an empty table argument, not the
        // selected bitmap's own colours.
        if (f.BitsPerPixel() == 1) return PixelFormat(1, {});
        // A device-dependent bitmap passes its format on. A DIB section deeper than one bit does
        // not, and falls through to 32 bits.
        if (f.BitsPerPixel() < 32 && !dc.state.bitmap->IsDibSection()) return f;
    }
    return PixelFormat(32, {});
}

// Rows of a device-dependent bitmap as Get/SetBitmapBits see them: padded to 16 bits.
std::size_t DdbStride(const Bitmap& bmp) {
    // Ten pixels at 1 bit take 2 bytes, and three at 24 bits (72 bits) take 10. The 64-bit product
    // keeps wide bitmaps from overflowing.
    return std::size_t(((std::int64_t(bmp.Width()) * bmp.Format().BitsPerPixel() + 15) / 16) * 2);
}

// Draws DIB rows given by the caller into a DC (StretchDIBits and SetDIBitsToDevice).
// The source rectangle is in the view's top-down rows.
int DrawDib(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits,
            const DibLayout& layout, int viewHeight, DWORD rop) {
    // The view has viewHeight rows, not layout.height, because SetDIBitsToDevice may be given just
    // a band of the image.
    auto view = Bitmap::View(layout.width, viewHeight, layout.format, layout.topDown, bits);
    if (!view) return 0;
    auto dc = FindDC(hdc);
    if (!dc) return 0;
    BlitParams p;
    BlitDestination(*dc, xd, yd, wd, hd, p);
    // The source rectangle is passed on unclipped and may have a different size from the
    // destination, in which case the blit stretches.
    p.sx = xs;
    p.sy = ys;
    p.sw = ws;
    p.sh = hs;
    p.rop = RopIndex(rop);
    Canvas dst(*dc);
    Canvas src(view);
    Blit(dst, &src, p);
    return 1;
}

}  // namespace

extern "C" {

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    // A negative size fails here, unlike a zero size, which still yields a bitmap.
    if (!dc || cx < 0 || cy < 0) return nullptr;
    // An empty size gives the 1x1 monochrome bitmap, as the system does.
    if (cx == 0 || cy == 0) return Register(Bitmap::Create(1, 1, PixelFormat(1, {}), true, false));
    auto bmp = Bitmap::Create(cx, cy, CompatibleFormat(*dc), true, false);
    if (!bmp) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return Register(bmp);
}

HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits) {
    if (nPlanes != 1 || nWidth < 0 || nHeight < 0) return nullptr;
    // The depth is rounded up to the next supported one: 5 becomes 8, 15 becomes 16 and 0 becomes
    // 1. Anything above 32 gives 0 and fails.
    int bpp = nBitCount <= 1 ? 1 : nBitCount <= 4 ? 4 : nBitCount <= 8 ? 8 : nBitCount <= 16 ? 16
                                : nBitCount <= 24 ? 24 : nBitCount <= 32 ? 32 : 0;
    if (bpp == 0) return nullptr;
    if (nWidth == 0 || nHeight == 0) {
        GdiLock lock(GdiMutex());
        return Register(Bitmap::Create(1, 1, PixelFormat(1, {}), true, false));
    }
    HBITMAP h;
    {
        // The lock covers just the creation, since SetBitmapBits below takes it for itself.
        GdiLock lock(GdiMutex());
        h = Register(Bitmap::Create(nWidth, nHeight, PixelFormat(bpp, {}), true, false));
    }
    if (h && lpBits) {
        // The same 16-bit row padding as DdbStride, so the byte count covers exactly the rows
        // SetBitmapBits will read.
        std::size_t stride = std::size_t(((std::int64_t(nWidth) * bpp + 15) / 16) * 2);
        SetBitmapBits(h, DWORD(stride * std::size_t(nHeight)), lpBits);
    }
    return h;
}

HBITMAP WINAPI CreateBitmapIndirect(const BITMAP* pbm) {
    if (!pbm) return nullptr;
    // The structure's bmWidthBytes is not consulted; CreateBitmap takes the rows as padded to 16
    // bits.
    return CreateBitmap(pbm->bmWidth, pbm->bmHeight, pbm->bmPlanes, pbm->bmBitsPixel, pbm->bmBits);
}

HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                                DWORD offset) {
    (void)offset;
    // Cleared before any check, so each failing return leaves the caller with a null pointer and
    // not an old one.
    if (ppvBits) *ppvBits = nullptr;
    if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) return nullptr;
    // Pixels in a file mapping are not offered: every DIB section owns its memory.
    if (hSection) return nullptr;
    GdiLock lock(GdiMutex());
    std::shared_ptr<DeviceContext> dc;
    if (hdc) {
        dc = FindDC(hdc);
        // An unknown DC matters only when the colour table refers to its palette. With RGB colours
        // the call goes on without it.
        if (!dc && usage == DIB_PAL_COLORS) return nullptr;
    }
    DibLayout layout;
    if (!ParseDib(pbmi, usage, dc.get(), layout)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto bmp = Bitmap::Create(layout.width, layout.height, layout.format, layout.topDown, true);
    if (!bmp) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Points at the bitmap's own pixels, so the caller may use it only while the bitmap exists.
    if (ppvBits) *ppvBits = bmp->Bits();
    return Register(bmp);
}

HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits,
                              const BITMAPINFO* pbmi, UINT iUsage) {
    if (!pbmih) return nullptr;
    LONG w = pbmih->biWidth, h = pbmih->biHeight < 0 ? -pbmih->biHeight : pbmih->biHeight;
    // A core header has its size in 16-bit fields at other offsets, so the values just read do not
    // apply and are replaced.
    if (pbmih->biSize == sizeof(BITMAPCOREHEADER)) {
        const auto* core = reinterpret_cast<const BITMAPCOREHEADER*>(pbmih);
        w = core->bcWidth;
        h = core->bcHeight;
    }
    HBITMAP hbm;
    {
        // The block ends the lock before SetDIBits and DeleteObject, which look the handle up
        // again.
        GdiLock lock(GdiMutex());
        auto dc = hdc ? FindDC(hdc) : nullptr;
        if (hdc && !dc) return nullptr;
        if (w <= 0 || h <= 0) return nullptr;
        // The new bitmap's depth follows the DC and not the header, which supplies only the size.
        // SetDIBits converts the pixels if the two differ.
        PixelFormat format = dc ? CompatibleFormat(*dc) : PixelFormat(32, {});
        hbm = Register(Bitmap::Create(w, h, format, true, false));
    }
    if (hbm && (flInit & CBM_INIT) && pjBits && pbmi) {
        // Zero rows copied means the pixels could not be read. The bitmap is deleted so that the
        // caller does not receive a blank one or leak it.
        if (SetDIBits(hdc, hbm, 0, UINT(h), pjBits, pbmi, iUsage) == 0) {
            DeleteObject(hbm);
            return nullptr;
        }
    }
    return hbm;
}

// Works in two ways: without a buffer it fills in the caller's header, and with one it converts
// rows into the format that header asks for. The result of a copy is the number of rows written,
// which can be less than cLines.
int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi,
                     UINT usage) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    auto bmp = FindObject<Bitmap>(hbm, OBJ_BITMAP);
    if (!dc || !bmp || !lpbmi) return 0;
    BITMAPINFOHEADER& h = lpbmi->bmiHeader;
    // The older core header is not accepted here, since the fields used below exist only from 40
    // bytes on.
    if (h.biSize < sizeof(BITMAPINFOHEADER)) return 0;
    if (!lpvBits) {
        // A header with no bit count asks for the description; with one, for the colour table.
        DescribeDib(*bmp, lpbmi, h.biBitCount != 0);
        return 1;
    }
    // Has to come before ParseDib, which reads this table back from the header. With RGB colours,
    // it is then the table Encode matches pixels against.
    if (h.biBitCount <= 8 && (h.biClrUsed == 0 || h.biClrUsed > (1u << h.biBitCount))) {
        // The colour table written for the caller: the bitmap's own when the depth matches.
        auto* colours = reinterpret_cast<std::uint8_t*>(lpbmi) + h.biSize;
        std::vector<std::uint32_t> table = bmp->Format().BitsPerPixel() == h.biBitCount
                                               ? bmp->Format().ColourTable()
                                               : DefaultColourTable(h.biBitCount);
        // Other depths up to 8 have no table to write, and ParseDib refuses them below.
        if (h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8)
            for (std::size_t i = 0; i < table.size(); ++i) {
                RGBQUAD q{BYTE(table[i]), BYTE(table[i] >> 8), BYTE(table[i] >> 16), 0};
                std::memcpy(colours + i * 4, &q, 4);
            }
    }
    DibLayout layout;
    if (!ParseDib(lpbmi, usage, dc.get(), layout)) return 0;
    int rows = bmp->Height();
    if (start >= UINT(rows)) return 0;
    // Added in 64 bits so that a huge cLines cannot wrap. With 100 rows, start 10 and cLines
    // 0xFFFFFFFF, last is 100 and 90 rows are copied.
    int last = int(std::min<std::uint64_t>(std::uint64_t(start) + cLines, std::uint64_t(rows)));
    // Only columns that both sides have are copied; nothing is scaled.
    int w = std::min(layout.width, bmp->Width());
    std::vector<std::uint32_t> line(std::size_t(bmp->Width()));
    auto* out = static_cast<std::uint8_t*>(lpvBits);
    for (int j = int(start); j < last; ++j) {
        // Bottom-up output counts scan lines from the bottom row of the bitmap.
        int srcRow = layout.topDown ? j : rows - 1 - j;
        bmp->ReadRow(srcRow, 0, w, line.data());
        // The buffer begins with scan line start, so the first row copied lands at offset 0.
        std::uint8_t* dst = out + std::size_t(j - int(start)) * layout.stride;
        // Clears the padding and any columns to the right of the bitmap, which Encode does not
        // reach.
        std::memset(dst, 0, layout.stride);
        layout.format.Encode(dst, 0, w, line.data());
    }
    return last - int(start);
}

int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits, const BITMAPINFO* lpbmi,
                     UINT ColorUse) {
    GdiLock lock(GdiMutex());
    auto dc = hdc ? FindDC(hdc) : nullptr;
    auto bmp = FindObject<Bitmap>(hbm, OBJ_BITMAP);
    // A null DC is allowed, but a DC handle that cannot be found fails the call.
    if ((hdc && !dc) || !bmp || !lpBits) return 0;
    DibLayout layout;
    if (!ParseDib(lpbmi, ColorUse, dc.get(), layout)) return 0;
    // Rows beyond either the DIB or the bitmap are dropped, and the result counts only the rows
    // written.
    int rows = std::min(layout.height, bmp->Height());
    if (start >= UINT(rows)) return 0;
    int last = int(std::min<std::uint64_t>(std::uint64_t(start) + cLines, std::uint64_t(rows)));
    int w = std::min(layout.width, bmp->Width());
    std::vector<std::uint32_t> line(std::size_t(layout.width));
    const auto* in = static_cast<const std::uint8_t*>(lpBits);
    for (int j = int(start); j < last; ++j) {
        int dstRow = layout.topDown ? j : bmp->Height() - 1 - j;
        layout.format.Decode(in + std::size_t(j - int(start)) * layout.stride, 0, w, line.data());
        bmp->WriteRow(dstRow, 0, w, line.data());
    }
    return last - int(start);
}

int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                             UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse) {
    RefreshWindowDC(hdc);
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    DibLayout layout;
    if (!dc || !lpvBits || !ParseDib(lpbmi, ColorUse, dc.get(), layout)) return 0;
    if (w == 0 || h == 0 || cLines == 0) return 0;
    // Bounding the unsigned values first keeps the conversions to int below from turning negative.
    if (w > DWORD(kMaxBitmapSide) || h > DWORD(kMaxBitmapSide) || cLines > UINT(layout.height)) return 0;
    int band = int(cLines), iw = int(w), ih = int(h);
    if (layout.topDown) {
        // Rows from the top: the band holds image rows StartScan .. StartScan + cLines.
        int r0 = std::max(ySrc, int(StartScan)), r1 = std::min(ySrc + ih, int(StartScan) + band);
        // Nothing of the band falls inside the source rectangle. The rows still count as handled,
        // so a caller sending an image in bands can continue.
        if (r1 <= r0) return band;
        // With ySrc 0, h 100, StartScan 20 and 10 lines, image rows 20 to 29 are drawn 20 below
        // yDest, taken from row 0 of the band.
        DrawDib(hdc, xDest, yDest + (r0 - ySrc), iw, r1 - r0, xSrc, r0 - int(StartScan), iw, r1 - r0, lpvBits,
                layout, band, SRCCOPY);
        return band;
    }
    // Rows from the bottom: the source rectangle's lower edge is ySrc above the image's bottom.
    int r0 = std::max(ySrc, int(StartScan)), r1 = std::min(ySrc + ih, int(StartScan) + band);
    if (r1 <= r0) return band;
    // The highest scan line is drawn uppermost. With ySrc 0, h 100, StartScan 20 and 10 lines, r1
    // is 30 and the band starts 70 below yDest.
    int destTop = yDest + (ySrc + ih - r1);
    // Converts to a row counted from the top of the band. For a band of 100 lines from 0, with
    // ySrc 10 and h 20, r1 is 30 and the view row is 70.
    int viewTop = band - (r1 - int(StartScan));
    DrawDib(hdc, xDest, destTop, iw, r1 - r0, xSrc, viewTop, iw, r1 - r0, lpvBits, layout, band, SRCCOPY);
    return band;
}

int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                         int SrcWidth, int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage,
                         DWORD rop) {
    // A raster operation that ignores the source goes to PatBlt, so neither the pixels nor the
    // header need be valid for it.
    if (!RopUsesSource(RopIndex(rop)))
        return PatBlt(hdc, xDest, yDest, DestWidth, DestHeight, rop) ? std::abs(SrcHeight) : 0;
    RefreshWindowDC(hdc);
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return 0;
    DibLayout layout;
    if (!lpBits || !ParseDib(lpbmi, iUsage, dc.get(), layout)) return 0;
    // The source rectangle of a bottom-up image is measured from its lower-left corner.
    int top = layout.topDown ? ySrc : layout.height - ySrc - SrcHeight;
    // For a bottom-up image of height 100, ySrc 10 and SrcHeight 20 give top row 70.
    if (!DrawDib(hdc, xDest, yDest, DestWidth, DestHeight, xSrc, top, SrcWidth, SrcHeight, lpBits, layout,
                 layout.height, rop))
        return 0;
    // A negative SrcHeight is still reported as a positive count.
    return std::abs(SrcHeight);
}

LONG WINAPI GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits) {
    GdiLock lock(GdiMutex());
    auto bmp = FindObject<Bitmap>(hbit, OBJ_BITMAP);
    if (!bmp || cb < 0) return 0;
    std::size_t stride = DdbStride(*bmp);
    std::size_t total = stride * std::size_t(bmp->Height());
    // Without a buffer the call returns the size needed, whatever cb is.
    if (!lpvBits) return LONG(total);
    std::size_t want = std::min(total, std::size_t(cb));
    auto* out = static_cast<std::uint8_t*>(lpvBits);
    // The bitmap's own rows may be padded differently from the 16-bit rows the caller sees, so
    // only the bytes both have are copied.
    std::size_t rowBytes = std::min(stride, bmp->Stride());
    for (int y = 0; y < bmp->Height() && std::size_t(y) * stride < want; ++y) {
        // A buffer that ends in the middle of a row gets just the first part of that row.
        std::size_t n = std::min(rowBytes, want - std::size_t(y) * stride);
        std::memcpy(out + std::size_t(y) * stride, bmp->Row(y), n);
        // Padding is zeroed only where the whole row fits, so nothing is written past the bytes
        // asked for.
        if (n < stride && std::size_t(y) * stride + stride <= want)
            std::memset(out + std::size_t(y) * stride + n, 0, stride - n);
    }
    return LONG(want);
}

LONG WINAPI SetBitmapBits(HBITMAP hbm, DWORD cb, const void* pvBits) {
    GdiLock lock(GdiMutex());
    auto bmp = FindObject<Bitmap>(hbm, OBJ_BITMAP);
    if (!bmp || !pvBits) return 0;
    std::size_t stride = DdbStride(*bmp);
    // Extra input is ignored and short input leaves the remaining rows as they were. The result is
    // the number of bytes consumed, padding included.
    std::size_t total = std::min(stride * std::size_t(bmp->Height()), std::size_t(cb));
    const auto* in = static_cast<const std::uint8_t*>(pvBits);
    std::size_t rowBytes = std::min(stride, bmp->Stride());
    for (int y = 0; y < bmp->Height() && std::size_t(y) * stride < total; ++y)
        std::memcpy(bmp->Row(y), in + std::size_t(y) * stride, std::min(rowBytes, total - std::size_t(y) * stride));
    return LONG(total);
}

BOOL WINAPI GetBitmapDimensionEx(HBITMAP hbit, LPSIZE lpsize) {
    GdiLock lock(GdiMutex());
    auto bmp = FindObject<Bitmap>(hbit, OBJ_BITMAP);
    if (!bmp || !lpsize) return FALSE;
    *lpsize = bmp->dimension;
    return TRUE;
}

BOOL WINAPI SetBitmapDimensionEx(HBITMAP hbm, int w, int h, LPSIZE lpsz) {
    GdiLock lock(GdiMutex());
    auto bmp = FindObject<Bitmap>(hbm, OBJ_BITMAP);
    if (!bmp) return FALSE;
    // The old value is handed out before it is overwritten. The dimension is a note kept for the
    // caller and does not alter the pixel size.
    if (lpsz) *lpsz = bmp->dimension;
    bmp->dimension = SIZE{w, h};
    return TRUE;
}

HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
    if (!lpBitmapName) return nullptr;
    HRSRC res = FindResourceW(hInstance, lpBitmapName, RT_BITMAP);
    if (!res) return nullptr;
    HGLOBAL data = LoadResource(hInstance, res);
    const void* bytes = data ? LockResource(data) : nullptr;
    DWORD size = SizeofResource(hInstance, res);
    if (!bytes || size == 0) return nullptr;
    BmpImage image;
    // Decoding needs no GDI state, so it runs before the lock is taken.
    if (ReadBmp(bytes, size, image) != BmpResult::Ok) {
        SetLastError(kErrorInvalidData);
        return nullptr;
    }
    // A loaded bitmap is a device bitmap of the display's depth, top row first.
    GdiLock lock(GdiMutex());
    auto bmp = Bitmap::Create(image.width, image.height, PixelFormat(32, {}), true, false);
    if (!bmp) return nullptr;
    for (int y = 0; y < image.height; ++y)
        bmp->WriteRow(y, 0, image.width, &image.pixels[std::size_t(y) * std::size_t(image.width)]);
    return Register(bmp);
}

}  // extern "C"
