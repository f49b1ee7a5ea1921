// System colours, metrics and parameters as a desktop of the screen's size reports them. Windows
// here have no non-client area, so frame, border and caption sizes are zero.
#include <array>
#include <cstdio>

#include "UserState.h"
#include "winerror.h"

namespace {

// Answers queries about colours, metrics and system parameters, mostly from fixed values. The
// screen size is the one live value: ScreenCx and ScreenCy read it from the desktop window's
// rectangle, so the answers follow the display once a backend has reported its size. Both take the
// state mutex, which is not recursive, so GetSystemMetrics and SystemParametersInfoW must be
// called with it released.
constexpr int kColours = COLOR_MENUBAR + 1;

// The classic light theme's colours by COLOR_* index.
const std::array<COLORREF, kColours> kSysColours = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
    RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255),
    RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234), RGB(215, 228, 242), RGB(0, 120, 215),
    RGB(240, 240, 240)};

}  // namespace

using namespace zp::win;

extern "C" {

DWORD WINAPI GetSysColor(int nIndex) {
    // COLOR_MENUBAR is 30, so indices 0 to 30 are valid. The 0 for a bad index equals RGB(0, 0,
    // 0), so a caller cannot tell it from black.
    if (nIndex < 0 || nIndex >= kColours) return 0;
    return kSysColours[static_cast<size_t>(nIndex)];
}

int WINAPI GetSystemMetrics(int nIndex) {
    switch (nIndex) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED:
    case SM_CXVIRTUALSCREEN:
    // With no frames and one monitor, the full-screen, maximized, virtual and largest tracking
    // widths equal the screen width, for example 1920 on a 1920x1080 desktop.
    case SM_CXMAXTRACK: return ScreenCx();
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
    case SM_CYMAXIMIZED:
    case SM_CYVIRTUALSCREEN:
    case SM_CYMAXTRACK: return ScreenCy();
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN: return 0;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION:
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
    case SM_CXFRAME:
    case SM_CYFRAME:
    case SM_CXEDGE:
    case SM_CYEDGE:
    case SM_CYMENU:
    case SM_CYKANJIWINDOW:
    case SM_DEBUG:
    case SM_SWAPBUTTON:
    case SM_NETWORK:
    case SM_REMOTESESSION:
    case SM_CXMIN:
    case SM_CYMIN:
    case SM_CXMINTRACK:
    case SM_CYMINTRACK: return 0;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
    case SM_CXSIZE:
    case SM_CYSIZE: return 16;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
    case SM_CMONITORS: return 1;
    case SM_CMOUSEBUTTONS: return 3;
    // An unknown metric sets no error and looks the same as a metric that really is zero.
    default: return 0;
    }
}

BOOL WINAPI SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni) {
    (void)uiParam;
    (void)fWinIni;
    // Stores an int result for the actions that report a flag or a small number. A null pvParam
    // gives FALSE and leaves the last error as it was.
    auto setInt = [&](int v) {
        if (!pvParam) return FALSE;
        *static_cast<int*>(pvParam) = v;
        return TRUE;
    };
    switch (uiAction) {
    // No taskbar takes space here, so the work area is the whole screen, for example {0, 0, 1920,
    // 1080}.
    case SPI_GETWORKAREA:
        if (!pvParam) return FALSE;
        *static_cast<RECT*>(pvParam) = RECT{0, 0, ScreenCx(), ScreenCy()};
        return TRUE;
    case SPI_GETWHEELSCROLLLINES:
        if (!pvParam) return FALSE;
        *static_cast<UINT*>(pvParam) = 3;
        return TRUE;
    case SPI_GETMOUSEHOVERTIME:
        if (!pvParam) return FALSE;
        *static_cast<UINT*>(pvParam) = 400;
        return TRUE;
    case SPI_GETDRAGFULLWINDOWS:
    case SPI_GETBEEP: return setInt(TRUE);
    case SPI_GETSCREENSAVEACTIVE: return setInt(FALSE);
    case SPI_GETKEYBOARDDELAY: return setInt(1);
    case SPI_GETKEYBOARDSPEED: return setInt(31);
    case SPI_SETSCREENSAVEACTIVE: return TRUE;  // there is no screen saver to switch
    default: SetError(ERROR_INVALID_PARAMETER); return FALSE;
    }
}

BOOL WINAPI MessageBeep(UINT) {
    // The bell character goes to stderr, so a sound depends on the terminal there.
    std::fputc('\a', stderr);
    return TRUE;
}

UINT WINAPI GetDoubleClickTime(void) { return 500; }

}  // extern "C"
