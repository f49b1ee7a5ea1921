// Entry points that tie DCs to windows: GetDC, GetWindowDC, ReleaseDC, BeginPaint and EndPaint,
// the rectangle fills that USER offers (FillRect, FrameRect), system colour brushes, and the hooks
// through which the window manager erases backgrounds without linking this library.
#include <array>

#include "GdiState.h"
#include "Raster.h"
#include "zp/GdiHooks.h"
#include "zp/WindowSurface.h"

using namespace zp::gdi;

namespace {

// A DC over a window's area; null when the window is not (or no longer) a window.
HDC NewWindowDC(HWND hwnd, bool clientArea) {
    zp::DrawTarget target;
    if (!zp::win::GetDrawTarget(hwnd, clientArea, target)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto dc = std::make_shared<DeviceContext>(DcKind::Window);
    dc->hwnd = hwnd;
    dc->clientArea = clientArea;
    dc->released = true;
    dc->target = std::move(target);
    GdiLock lock(GdiMutex());
    return RegisterDC(dc);
}

// The screen DC of GetDC(NULL): measures and answers queries, draws nowhere.
HDC NewScreenDC() {
    auto dc = std::make_shared<DeviceContext>(DcKind::Screen);
    dc->released = true;
    GdiLock lock(GdiMutex());
    return RegisterDC(dc);
}

int FillDeviceRect(HDC hdc, const RECT* lprc, HBRUSH hbr, bool frame) {
    if (!lprc) return 0;
    RefreshWindowDC(hdc);
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    auto brush = ResolveBrush(hbr);
    if (!dc || !brush) return 0;
    std::uint32_t colour;
    if (!BrushColour(*dc, brush.get(), colour)) return 1;  // the null brush paints nothing
    RECT rc = dc->ToDevice(*lprc);
    if (rc.right <= rc.left || rc.bottom <= rc.top) return 1;
    Canvas c(*dc);
    if (!frame) {
        FillDevice(c, rc, colour);
        return 1;
    }
    // A frame one device pixel wide along the inside of the rectangle.
    FillDevice(c, RECT{rc.left, rc.top, rc.right, rc.top + 1}, colour);
    FillDevice(c, RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom}, colour);
    FillDevice(c, RECT{rc.left, rc.top + 1, rc.left + 1, rc.bottom - 1}, colour);
    FillDevice(c, RECT{rc.right - 1, rc.top + 1, rc.right, rc.bottom - 1}, colour);
    return 1;
}

// Registers the hooks when the library is loaded, so DefWindowProc can erase with class brushes.
const bool g_hooksInstalled = [] {
    zp::win::GdiHooks hooks;
    hooks.fillRect = [](HDC hdc, const RECT* rc, HBRUSH brush) { return FillRect(hdc, rc, brush); };
    hooks.getDC = [](HWND hwnd) { return GetDC(hwnd); };
    hooks.releaseDC = [](HWND hwnd, HDC hdc) { return ReleaseDC(hwnd, hdc); };
    zp::win::SetGdiHooks(hooks);
    return true;
}();

}  // namespace

extern "C" {

HDC WINAPI GetDC(HWND hWnd) {
    return hWnd ? NewWindowDC(hWnd, true) : NewScreenDC();
}

HDC WINAPI GetWindowDC(HWND hWnd) {
    return hWnd ? NewWindowDC(hWnd, false) : NewScreenDC();
}

int WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hDC);
    // Only a DC that GetDC or GetWindowDC gave out for this very window is released here.
    if (!dc || !dc->released || dc->hwnd != hWnd) return 0;
    DestroyDC(*dc);
    return 1;
}

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
    if (!lpPaint) return nullptr;
    zp::Region update;
    bool erase = false;
    if (!zp::win::BeginPaintUpdate(hWnd, update, erase)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    zp::DrawTarget target;
    if (!zp::win::GetDrawTarget(hWnd, true, target)) return nullptr;
    RECT box = update.Bounds();
    auto dc = std::make_shared<DeviceContext>(DcKind::Paint);
    dc->hwnd = hWnd;
    dc->target = std::move(target);
    // Painting is limited to the bounding box of the invalid area, which GetClipBox reports.
    dc->hasSysClip = true;
    if (!update.IsEmpty()) dc->sysClip = zp::Region(box);
    HDC hdc;
    {
        GdiLock lock(GdiMutex());
        hdc = RegisterDC(dc);
    }
    *lpPaint = PAINTSTRUCT{};
    lpPaint->hdc = hdc;
    lpPaint->rcPaint = box;
    lpPaint->fErase = FALSE;
    if (erase) {
        // A window that does not erase its background leaves it to the painter (fErase TRUE).
        LRESULT erased = SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
        lpPaint->fErase = erased ? FALSE : TRUE;
    }
    return hdc;
}

BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
    if (!lpPaint) return FALSE;
    GdiLock lock(GdiMutex());
    auto dc = FindDC(lpPaint->hdc);
    if (dc && dc->kind == DcKind::Paint && dc->hwnd == hWnd) DestroyDC(*dc);
    return TRUE;
}

int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    return FillDeviceRect(hDC, lprc, hbr, false);
}

int WINAPI FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    return FillDeviceRect(hDC, lprc, hbr, true);
}

HBRUSH WINAPI GetSysColorBrush(int nIndex) {
    constexpr int kColours = 31;
    if (nIndex < 0 || nIndex >= kColours) return nullptr;
    // One lasting brush per system colour: callers never delete them (deleting does nothing).
    static std::array<std::uintptr_t, kColours> handles{};
    GdiLock lock(GdiMutex());
    EnsureStockObjects();
    std::uintptr_t& h = handles[std::size_t(nIndex)];
    if (!h) {
        auto b = std::make_shared<BrushObject>();
        b->brush.lbStyle = BS_SOLID;
        b->brush.lbColor = GetSysColor(nIndex);
        h = kStockBase + 0x200 + std::uintptr_t(nIndex) * 4;
        HandleTable::Instance().AddStock(h, b);
    }
    return reinterpret_cast<HBRUSH>(h);
}

}  // extern "C"
