// Entry points for device contexts: memory, display and printer DCs, saved states, capabilities,
// printing, drawing attributes and coordinate mapping.
#include <algorithm>
#include <cmath>

#include "GdiState.h"
#include "Raster.h"
#include "zp/PrinterDC.h"

using namespace zp::gdi;

namespace {

// Keeps the state of device contexts and answers questions about it. Calls find the DC by handle
// under the GDI lock, read or change its DcState, and setters hand back the previous value. SaveDC
// pushes copies of that state, and RestoreDC brings one back through ReselectState, which
// reconciles it with objects deleted or selected elsewhere meanwhile. Two properties steer the
// rest: kind says what a DC is and which calls it accepts, while device says whose size and
// metrics it reports. Printer DCs draw into an in-memory page that is replaced at each StartPage.
bool EqualsNoCase(LPCWSTR a, const char* b) {
    if (!a) return false;
    for (; *a && *b; ++a, ++b) {
        char16_t ca = *a >= u'a' && *a <= u'z' ? char16_t(*a - 32) : *a;
        char cb = *b >= 'a' && *b <= 'z' ? char(*b - 32) : *b;
        if (ca != char16_t(cb)) return false;
    }
    return *a == 0 && *b == 0;
}

std::shared_ptr<Bitmap> NewPage() {
    // Null when the bitmap cannot be allocated, and callers check for that.
    auto page = Bitmap::Create(kPageWidth, kPageHeight, PixelFormat(32, {}), true, false);
    if (page) {
        // One opaque white row is built once and written to each line of the page.
        std::vector<std::uint32_t> white(std::size_t(kPageWidth), 0xFFFFFFFFu);
        for (int y = 0; y < kPageHeight; ++y) page->WriteRow(y, 0, kPageWidth, white.data());
    }
    return page;
}

// Makes target the DC's current state while keeping the selection counts right. The saved copy may
// name objects that are no longer usable, so each slot of target is corrected first and the whole
// state is assigned at the end.
void ReselectState(DeviceContext& dc, DcState& target) {
    DcState& cur = dc.state;
    // Looks the handle up again and compares the object, so a deleted object whose handle now
    // belongs to a new one does not pass as alive.
    auto alive = [](const std::shared_ptr<GdiObject>& o) {
        return o && HandleTable::Instance().Find(o->handle) == o;
    };
    auto swapIn = [&](auto& curSlot, auto& savedSlot) {
        // A deleted or unchanged object leaves the current selection in place. Copying it into the
        // saved slot keeps the final assignment from undoing that.
        if (!alive(savedSlot) || savedSlot == curSlot) {
            savedSlot = curSlot;
            return;
        }
        // The incoming object gains its selection before the outgoing one loses its own.
        Retain(savedSlot.get());
        Release(curSlot.get());
    };
    swapIn(cur.pen, target.pen);
    swapIn(cur.brush, target.brush);
    swapIn(cur.font, target.font);
    swapIn(cur.palette, target.palette);
    if (dc.kind == DcKind::Memory && target.bitmap != cur.bitmap) {
        // A bitmap may be selected into one DC at a time, except for the stock one. If another DC
        // has taken the saved bitmap since, the current one stays.
        bool free = alive(target.bitmap) && (target.bitmap->stock || target.bitmap->selectedIn == 0);
        if (free) {
            // Ownership moves with the selection: the old bitmap becomes available to other DCs
            // and the new one is marked with this DC's handle.
            if (cur.bitmap && cur.bitmap->selectedIn == dc.handle) cur.bitmap->selectedIn = 0;
            if (!target.bitmap->stock) target.bitmap->selectedIn = dc.handle;
            Retain(target.bitmap.get());
            Release(cur.bitmap.get());
        } else {
            target.bitmap = cur.bitmap;
        }
    }
    // Copies the plain attributes such as colours, modes and origins along with the corrected
    // slots.
    cur = target;
}

// Sets the extents that a fixed mapping mode implies, from the mode already stored in the state.
// The window extent is the device's size in logical units and the viewport extent its size in
// pixels.
void ApplyFixedMode(DeviceContext& dc) {
    DcState& s = dc.state;
    // Uses device rather than kind, so a memory DC made from a printer DC is mapped by the page
    // size.
    bool printer = dc.device == DcKind::Printer;
    int wpx = printer ? kPageWidth : kScreenWidth, hpx = printer ? kPageHeight : kScreenHeight;
    // Sizes assume 96 pixels per inch: 1920 pixels are 20 inches, or 508 mm.
    int wmm = int(std::lround(wpx * 25.4 / 96.0)), hmm = int(std::lround(hpx * 25.4 / 96.0));
    switch (s.mapMode) {
    case MM_TEXT: s.windowExt = s.viewportExt = SIZE{1, 1}; break;
    // The negative viewport height makes logical y grow upwards, as in the other metric and
    // English modes.
    case MM_LOMETRIC: s.windowExt = SIZE{wmm * 10, hmm * 10}; s.viewportExt = SIZE{wpx, -hpx}; break;
    case MM_HIMETRIC: s.windowExt = SIZE{wmm * 100, hmm * 100}; s.viewportExt = SIZE{wpx, -hpx}; break;
    // Hundredths of an inch: 1920 pixels give 2000 units. The next two cases use thousandths and
    // 1440ths in the same way.
    case MM_LOENGLISH: s.windowExt = SIZE{wpx * 100 / 96, hpx * 100 / 96}; s.viewportExt = SIZE{wpx, -hpx}; break;
    case MM_HIENGLISH: s.windowExt = SIZE{wpx * 1000 / 96, hpx * 1000 / 96}; s.viewportExt = SIZE{wpx, -hpx}; break;
    case MM_TWIPS: s.windowExt = SIZE{wpx * 1440 / 96, hpx * 1440 / 96}; s.viewportExt = SIZE{wpx, -hpx}; break;
    // The isotropic and anisotropic modes imply no extents, so the existing ones stay.
    default: break;
    }
}

bool ExtentsChangeable(const DeviceContext& dc) {
    return dc.state.mapMode == MM_ISOTROPIC || dc.state.mapMode == MM_ANISOTROPIC;
}

}  // namespace

extern "C" {

// A null handle gives a memory DC with the default device. Given a handle, it must be a valid one.
HDC WINAPI CreateCompatibleDC(HDC hdc) {
    GdiLock lock(GdiMutex());
    auto dc = std::make_shared<DeviceContext>(DcKind::Memory);
    if (hdc) {
        auto ref = FindDC(hdc);
        if (!ref) return nullptr;
        // Copied so that a memory DC made for a printer reports the printer's size and
        // capabilities.
        dc->device = ref->device;
    }
    return RegisterDC(dc);
}

HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR, const DEVMODEW*) {
    GdiLock lock(GdiMutex());
    if (EqualsNoCase(pwszDriver, "DISPLAY") || (!pwszDriver && EqualsNoCase(pwszDevice, "DISPLAY"))) {
        auto dc = std::make_shared<DeviceContext>(DcKind::Screen);
        return RegisterDC(dc);
    }
    // A printer is named by a device name, with the spooler's or a printer driver's name or none;
    // every printer draws into an in-memory page.
    if (!pwszDevice || !pwszDevice[0] || EqualsNoCase(pwszDevice, "DISPLAY")) return nullptr;
    auto dc = std::make_shared<DeviceContext>(DcKind::Printer);
    // kind lets the printing calls accept this DC, and device makes GetDeviceCaps and the mapping
    // modes use the page size.
    dc->device = DcKind::Printer;
    dc->page = NewPage();
    if (!dc->page) return nullptr;
    return RegisterDC(dc);
}

// An information context is an ordinary DC here, so drawing on it works too.
HDC WINAPI CreateICW(LPCWSTR pszDriver, LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm) {
    return CreateDCW(pszDriver, pszDevice, pszPort, pdm);
}

BOOL WINAPI DeleteDC(HDC hdc) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return FALSE;
    // DCs from GetDC and BeginPaint end with ReleaseDC and EndPaint.
    if (dc->kind == DcKind::Window || dc->kind == DcKind::Paint || dc->released) return FALSE;
    DestroyDC(*dc);
    return TRUE;
}

int WINAPI SaveDC(HDC hdc) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return 0;
    // The copy does not count as a selection, so a saved object can be deleted in the meantime;
    // ReselectState checks for this.
    dc->saved.push_back(dc->state);
    // Levels are numbered from 1, which leaves 0 free to mean failure.
    return int(dc->saved.size());
}

BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc || nSavedDC == 0) return FALSE;
    int depth = int(dc->saved.size());
    // Negative values count back from the newest. With three saved states, -1 is level 3 and -3 is
    // level 1; -4 gives 0 and fails.
    int level = nSavedDC < 0 ? depth + nSavedDC + 1 : nSavedDC;
    if (level < 1 || level > depth) return FALSE;
    // Copied out first because the resize below destroys the entry.
    DcState target = dc->saved[std::size_t(level - 1)];
    // Removes the restored level and all newer ones, so a level can be restored only once.
    dc->saved.resize(std::size_t(level - 1));
    ReselectState(*dc, target);
    return TRUE;
}

int WINAPI GetDeviceCaps(HDC hdc, int index) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return 0;
    bool printer = dc->device == DcKind::Printer;
    int w = printer ? kPageWidth : kScreenWidth, h = printer ? kPageHeight : kScreenHeight;
    switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return printer ? DT_RASPRINTER : DT_RASDISPLAY;
    case HORZSIZE: return int(std::lround(w * 25.4 / 96.0));
    case VERTSIZE: return int(std::lround(h * 25.4 / 96.0));
    // The physical size equals the drawable size because the page has no margins, which agrees
    // with the zero offsets reported below.
    case HORZRES: case DESKTOPHORZRES: case PHYSICALWIDTH: return w;
    case VERTRES: case DESKTOPVERTRES: case PHYSICALHEIGHT: return h;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    // With true colour there is no fixed number of these, and -1 is the way to say so.
    case NUMBRUSHES: case NUMPENS: case NUMCOLORS: return -1;
    case NUMFONTS: return 0;
    case LOGPIXELSX: case LOGPIXELSY: return 96;
    case ASPECTX: case ASPECTY: return 36;
    // The diagonal of the 36 by 36 pixel aspect: the square root of 2592 is about 50.9, rounded to
    // 51.
    case ASPECTXY: return 51;
    case SIZEPALETTE: case NUMRESERVED: return 0;
    case COLORRES: return 24;
    case PHYSICALOFFSETX: case PHYSICALOFFSETY: case SCALINGFACTORX: case SCALINGFACTORY: return 0;
    case VREFRESH: return printer ? 0 : 60;
    case BLTALIGNMENT: return 0;
    case CLIPCAPS: return 1;
    case RASTERCAPS:
        // Banding is claimed for printers only; the other raster abilities are the same for both
        // devices.
        return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV | RC_BIGFONT |
               RC_STRETCHBLT | RC_STRETCHDIB | (printer ? RC_BANDING : 0);
    case TEXTCAPS: return 0x7E0F;
    case CURVECAPS: case LINECAPS: case POLYGONALCAPS: return 0xFF;
    case SHADEBLENDCAPS: return 0x3;
    default: return 0;
    }
}

BOOL WINAPI GdiFlush(void) { return TRUE; }

// Printing: a printer DC draws into its page; ending a page counts it and starts a blank one.

int WINAPI StartDocW(HDC hdc, const DOCINFOW* lpdi) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    // A second document cannot be opened on the same DC before the first has ended.
    if (!dc || dc->kind != DcKind::Printer || dc->inDoc) return -1;
    (void)lpdi;
    dc->inDoc = true;
    dc->pageCount = 0;
    // Shared by all printer DCs and changed under the lock. The first job is 1, so a valid id is
    // above zero, as Escape expects.
    static int job = 0;
    return ++job;
}

int WINAPI StartPage(HDC hdc) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc || dc->kind != DcKind::Printer) return -1;
    auto page = NewPage();
    // On failure the old page stays in place, so the DC still has something to draw into.
    if (!page) return -1;
    dc->page = page;
    return 1;
}

int WINAPI EndPage(HDC hdc) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc || dc->kind != DcKind::Printer) return -1;
    // Only the count changes. The drawn page remains until the next StartPage replaces it.
    dc->pageCount++;
    return 1;
}

int WINAPI EndDoc(HDC hdc) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc || dc->kind != DcKind::Printer || !dc->inDoc) return -1;
    // pageCount is left alone, so it can still be read until the next StartDocW resets it.
    dc->inDoc = false;
    return 1;
}

// Aborting closes the document in the same way, with the same result codes and the page count
// kept.
int WINAPI AbortDoc(HDC hdc) { return EndDoc(hdc); }

// The callback is not stored, so it is never called; the result only tells whether this is a
// printer DC.
int WINAPI SetAbortProc(HDC hdc, ABORTPROC) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    return dc && dc->kind == DcKind::Printer ? 1 : -1;
}

int WINAPI Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID pvOut) {
    std::shared_ptr<DeviceContext> dc;
    {
        // The lock is held for the lookup alone because the printing calls below take it
        // themselves. The shared pointer keeps the DC object alive afterwards.
        GdiLock lock(GdiMutex());
        dc = FindDC(hdc);
    }
    if (!dc) return -1;
    bool printer = dc->kind == DcKind::Printer;
    switch (iEscape) {
    case QUERYESCSUPPORT: {
        // The question is an int in the input buffer, so a shorter buffer is answered as
        // unsupported.
        if (!printer || !pvIn || cjIn < int(sizeof(int))) return 0;
        int which = *reinterpret_cast<const int*>(pvIn);
        switch (which) {
        case QUERYESCSUPPORT: case STARTDOC: case ENDDOC: case NEWFRAME: case ABORTDOC:
        case GETPHYSPAGESIZE: case GETPRINTINGOFFSET: case SETABORTPROC: return 1;
        default: return 0;
        }
    }
    case STARTDOC: {
        if (!printer) return 0;
        DOCINFOW di{int(sizeof(DOCINFOW)), nullptr, nullptr, nullptr, 0};
        // Also begins the first page, because a caller using escapes sends just NEWFRAME between
        // pages. Zero means unsupported, -1 a failure.
        return StartDocW(hdc, &di) > 0 ? (StartPage(hdc), 1) : -1;
    }
    case NEWFRAME:
        if (!printer) return 0;
        // Finishes the current page and puts a blank one in its place, in that order.
        return EndPage(hdc) > 0 && StartPage(hdc) > 0 ? 1 : -1;
    case ENDDOC: return printer ? (EndDoc(hdc) > 0 ? 1 : -1) : 0;
    case ABORTDOC: return printer ? (AbortDoc(hdc) > 0 ? 1 : -1) : 0;
    case SETABORTPROC: return printer ? 1 : 0;
    case GETPHYSPAGESIZE:
        if (!printer || !pvOut) return 0;
        *static_cast<POINT*>(pvOut) = POINT{kPageWidth, kPageHeight};
        return 1;
    case GETPRINTINGOFFSET:
        if (!printer || !pvOut) return 0;
        *static_cast<POINT*>(pvOut) = POINT{0, 0};
        return 1;
    default: return 0;
    }
}

// Attributes.

COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF prev = dc->state.bkColor;
    // Keeps the 24 colour bits and drops the palette flags of the top byte: 0x02FF8000 is stored
    // as 0x00FF8000. A stored colour can therefore never equal CLR_INVALID.
    dc->state.bkColor = color & 0x00FFFFFF;
    return prev;
}

COLORREF WINAPI GetBkColor(HDC hdc) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    return dc ? dc->state.bkColor : CLR_INVALID;
}

int WINAPI SetBkMode(HDC hdc, int mode) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    // Zero is neither of the two modes, so callers can tell failure from a previous mode.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int prev = dc->state.bkMode;
    dc->state.bkMode = mode;
    return prev;
}

int WINAPI GetBkMode(HDC hdc) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    return dc ? dc->state.bkMode : 0;
}

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return CLR_INVALID;
    COLORREF prev = dc->state.textColor;
    // Masked like the background colour, so the failure value stays distinct.
    dc->state.textColor = color & 0x00FFFFFF;
    return prev;
}

COLORREF WINAPI GetTextColor(HDC hdc) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    return dc ? dc->state.textColor : CLR_INVALID;
}

UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    // Zero is a real alignment (left and top), so failure needs a value of its own.
    if (!dc) return UINT(GDI_ERROR);
    UINT prev = dc->state.textAlign;
    dc->state.textAlign = align;
    return prev;
}

UINT WINAPI GetTextAlign(HDC hdc) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    return dc ? dc->state.textAlign : UINT(GDI_ERROR);
}

int WINAPI SetROP2(HDC hdc, int rop2) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    // Valid codes run from 1 to 16, which leaves 0 for failure.
    if (!dc || rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
    int prev = dc->state.rop2;
    dc->state.rop2 = rop2;
    return prev;
}

int WINAPI GetROP2(HDC hdc) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    return dc ? dc->state.rop2 : 0;
}

int WINAPI SetStretchBltMode(HDC hdc, int mode) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    // An unknown mode leaves the current one in place and returns 0.
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    int prev = dc->state.stretchMode;
    dc->state.stretchMode = mode;
    return prev;
}

int WINAPI GetStretchBltMode(HDC hdc) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    return dc ? dc->state.stretchMode : 0;
}

BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return FALSE;
    // Read before the new origin is stored, so lppt receives the old one.
    if (lppt) *lppt = dc->state.brushOrg;
    dc->state.brushOrg = POINT{x, y};
    return TRUE;
}

BOOL WINAPI GetBrushOrgEx(HDC hdc, LPPOINT lppt) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc || !lppt) return FALSE;
    *lppt = dc->state.brushOrg;
    return TRUE;
}

// Coordinate mapping.

int WINAPI SetMapMode(HDC hdc, int iMode) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc || iMode < MM_TEXT || iMode > MM_ANISOTROPIC) return 0;
    int prev = dc->state.mapMode;
    // Choosing the current mode again changes nothing, so extents set by the caller survive.
    if (iMode == prev) return prev;
    dc->state.mapMode = iMode;
    if (iMode == MM_ISOTROPIC) {
        // The system starts an isotropic mapping from the metric one.
        dc->state.mapMode = MM_LOMETRIC;
        ApplyFixedMode(*dc);
        dc->state.mapMode = MM_ISOTROPIC;
    } else if (iMode != MM_ANISOTROPIC) {
        // Anisotropic mode skips this and starts from whatever extents the previous mode left.
        ApplyFixedMode(*dc);
    }
    return prev;
}

int WINAPI GetMapMode(HDC hdc) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    return dc ? dc->state.mapMode : 0;
}

BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return FALSE;
    // Filled in before the checks below, so the caller learns the current extent even when nothing
    // is changed.
    if (lpsz) *lpsz = dc->state.windowExt;
    // In a fixed mode the request is ignored but still counts as success.
    if (!ExtentsChangeable(*dc)) return TRUE;
    // A zero extent would make the mapping divide by zero.
    if (x == 0 || y == 0) return FALSE;
    dc->state.windowExt = SIZE{x, y};
    // Has to follow each change of an extent, so that an isotropic mapping stays isotropic.
    dc->FixIsotropic();
    return TRUE;
}

BOOL WINAPI GetWindowExtEx(HDC hdc, LPSIZE lpsize) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc || !lpsize) return FALSE;
    *lpsize = dc->state.windowExt;
    return TRUE;
}

BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return FALSE;
    if (lpsz) *lpsz = dc->state.viewportExt;
    // The same rules as for the window extent: fixed modes ignore the call, and zero is refused.
    if (!ExtentsChangeable(*dc)) return TRUE;
    if (x == 0 || y == 0) return FALSE;
    dc->state.viewportExt = SIZE{x, y};
    dc->FixIsotropic();
    return TRUE;
}

BOOL WINAPI GetViewportExtEx(HDC hdc, LPSIZE lpsize) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc || !lpsize) return FALSE;
    *lpsize = dc->state.viewportExt;
    return TRUE;
}

BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->state.windowOrg;
    // Origins can be set in any mapping mode, unlike extents.
    dc->state.windowOrg = POINT{x, y};
    return TRUE;
}

BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppoint) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc || !lppoint) return FALSE;
    *lppoint = dc->state.windowOrg;
    return TRUE;
}

BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->state.viewportOrg;
    dc->state.viewportOrg = POINT{x, y};
    return TRUE;
}

BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppoint) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc || !lppoint) return FALSE;
    *lppoint = dc->state.viewportOrg;
    return TRUE;
}

BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->state.windowOrg;
    // Added to the current origin in logical units, with the old origin already handed out.
    dc->state.windowOrg.x += x;
    dc->state.windowOrg.y += y;
    return TRUE;
}

BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->state.viewportOrg;
    // As above, but in device units.
    dc->state.viewportOrg.x += x;
    dc->state.viewportOrg.y += y;
    return TRUE;
}

BOOL WINAPI ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE lpsz) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return FALSE;
    if (lpsz) *lpsz = dc->state.windowExt;
    if (!ExtentsChangeable(*dc)) return TRUE;
    if (xd == 0 || yd == 0) return FALSE;
    // Multiplies in 64 bits before dividing, so large extents do not overflow and the fraction is
    // not lost early: 100 scaled by 3/2 is 150.
    LONG cx = LONG(std::int64_t(dc->state.windowExt.cx) * xn / xd);
    LONG cy = LONG(std::int64_t(dc->state.windowExt.cy) * yn / yd);
    // Rounding towards zero can wipe out a small extent, as 1 scaled by 1/2 does. The call then
    // fails and the old extents stay.
    if (cx == 0 || cy == 0) return FALSE;
    dc->state.windowExt = SIZE{cx, cy};
    dc->FixIsotropic();
    return TRUE;
}

BOOL WINAPI ScaleViewportExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE lpsz) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return FALSE;
    if (lpsz) *lpsz = dc->state.viewportExt;
    if (!ExtentsChangeable(*dc)) return TRUE;
    if (xd == 0 || yd == 0) return FALSE;
    // The same arithmetic as for the window extent, and the same refusal of a result of zero.
    LONG cx = LONG(std::int64_t(dc->state.viewportExt.cx) * xn / xd);
    LONG cy = LONG(std::int64_t(dc->state.viewportExt.cy) * yn / yd);
    if (cx == 0 || cy == 0) return FALSE;
    dc->state.viewportExt = SIZE{cx, cy};
    dc->FixIsotropic();
    return TRUE;
}

BOOL WINAPI LPtoDP(HDC hdc, LPPOINT lppt, int c) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    // A null array is accepted when the count is zero, and the call then succeeds without doing
    // anything.
    if (!dc || (!lppt && c > 0) || c < 0) return FALSE;
    // Points are converted in place, so the caller's logical values are overwritten.
    for (int i = 0; i < c; ++i) lppt[i] = dc->ToDevice(lppt[i]);
    return TRUE;
}

BOOL WINAPI DPtoLP(HDC hdc, LPPOINT lppt, int c) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc || (!lppt && c > 0) || c < 0) return FALSE;
    // The reverse of LPtoDP, also in place.
    for (int i = 0; i < c; ++i) lppt[i] = dc->ToLogical(lppt[i]);
    return TRUE;
}

}  // extern "C"

namespace zp {

// A null or empty name, or DISPLAY in any case, gives a null handle. Any other name yields a
// printer DC with its own blank page, which the caller ends with DeleteDC.
HDC CreatePrinterDC(LPCWSTR name) {
    return CreateDCW(u"WINSPOOL", name, nullptr, nullptr);
}

}  // namespace zp
