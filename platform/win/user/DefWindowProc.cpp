// Default message handling, and the caption drag loop that moves a top-level window with the pointer.
#include <algorithm>

#include "UserState.h"
#include "zp/GdiHooks.h"
#include "winerror.h"

namespace zp::win {

namespace {

// Answers the messages a window procedure passes on: text, painting, closing, cursor, activation,
// size and system commands. DefWindowProcW picks the case and turns many messages into further
// ones, so a position change becomes WM_MOVE and WM_SIZE, and Alt+F4 becomes a posted SC_CLOSE
// that ends in WM_CLOSE. A caption press or SC_MOVE enters RunCaptionDrag, which pumps the
// thread's messages itself until the drag ends. Window fields are touched under the lock of S(),
// which is let go before a message is sent or the display is called.
constexpr UINT kNoClientSize = 0x0800;
constexpr UINT kNoClientMove = 0x1000;

// The capacity counts the terminator, so cap 5 on the text Hello copies four characters and
// returns 4. A cap of 0 must leave early, because cap - 1 would wrap to a huge size. A handle with
// no window gives an empty string.
LRESULT CopyText(HWND hwnd, WPARAM cap, LPARAM buf) {
    auto* out = reinterpret_cast<WCHAR*>(buf);
    if (!out || cap == 0) return 0;
    std::lock_guard lock(S().mutex);
    Window* w = FindWindowLocked(hwnd);
    if (!w) {
        out[0] = 0;
        return 0;
    }
    size_t n = std::min<size_t>(w->text.size(), cap - 1);
    std::copy_n(w->text.begin(), n, out);
    out[n] = 0;
    return static_cast<LRESULT>(n);
}

BOOL SetText(HWND hwnd, LPCWSTR text) {
    DisplayBackend* backend = nullptr;
    bool topLevel = false;
    std::u16string t = text ? std::u16string(text) : std::u16string();
    {
        std::lock_guard lock(S().mutex);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return FALSE;
        w->text = t;
        topLevel = w->surface != nullptr;
        backend = DisplayOfLocked(w);
    }
    // Called after the lock is released, with the local copy t, since w may be gone by now. A
    // window without a surface just keeps its text.
    if (topLevel && backend) backend->TopLevelTitle(hwnd, t);
    return TRUE;
}

// Fills the client area with the class background brush.
LRESULT EraseBackground(HWND hwnd, HDC hdc) {
    HBRUSH brush = reinterpret_cast<HBRUSH>(GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND));
    // Returning 0 tells the sender that nothing was erased, which is also the answer for a class
    // without a background brush.
    if (!brush || !hdc) return 0;
    const GdiHooks& hooks = GetGdiHooks();  // GDI's FillRect takes COLOR_* + 1 values as brushes too
    if (!hooks.fillRect) return 0;
    RECT rc{};
    GetClientRect(hwnd, &rc);
    hooks.fillRect(hdc, &rc, brush);
    return 1;
}

// The default WM_PAINT: validates the window, erasing first when an erase was asked for.
void DefaultPaint(HWND hwnd) {
    Region update;
    bool erase = false;
    if (!BeginPaintUpdate(hwnd, update, erase)) return;
    if (!erase) return;
    const GdiHooks& hooks = GetGdiHooks();
    if (!hooks.getDC || !hooks.releaseDC) return;
    if (HDC dc = hooks.getDC(hwnd)) {
        // The erase goes out as a message so that a window with its own WM_ERASEBKGND handler
        // paints its background here too; otherwise it comes back to EraseBackground.
        SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        hooks.releaseDC(hwnd, dc);
    }
}

bool IsChildWindow(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) != 0; }

}  // namespace

// Takes start in screen coordinates. Each position is the original corner plus the whole pointer
// travel, so merged or skipped moves leave no error behind. A window at (100, 50) grabbed at (120,
// 60) goes to (130, 45) when the pointer is at (150, 55).
void RunCaptionDrag(HWND hwnd, POINT start) {
    RECT orig{};
    if (!GetWindowRect(hwnd, &orig)) return;
    auto q = CurrentQueue();
    {
        std::lock_guard lock(S().mutex);
        // Handlers run inside this loop and may ask for a drag again; the flag makes such a nested
        // call return at once. Each way out of the loop must reach the reset at the end, or this
        // thread could not drag again.
        if (q->inMoveLoop) return;
        q->inMoveLoop = true;
    }
    SetCapture(hwnd);
    SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    auto moveTo = [&](POINT pt) {
        int x = orig.left + (pt.x - start.x), y = orig.top + (pt.y - start.y);
        RECT now{};
        GetWindowRect(hwnd, &now);
        if (now.left != x || now.top != y)
            SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    bool quit = false;
    WPARAM quitCode = 0;
    for (;;) {
        // Checked on each turn because a dispatched handler may destroy the window or take the
        // capture, and either one ends the drag.
        if (!IsWindow(hwnd) || GetCapture() != hwnd) break;
        MSG m;
        if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            // Nothing queued: the drag ends when the button is already up (its release went elsewhere).
            if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) break;
            WaitMessage();
            continue;
        }
        if (m.message == WM_QUIT) {
            // PeekMessageW has already removed WM_QUIT, so its code is kept and posted again after
            // the clean-up; otherwise the outer message loop would not learn of it.
            quit = true;
            quitCode = m.wParam;
            break;
        }
        if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
            moveTo(m.pt);
            continue;
        }
        if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) {
            moveTo(m.pt);
            break;
        }
        if ((m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) && m.wParam == VK_ESCAPE) {
            // Escape undoes the whole move by going back to the corner saved before the loop.
            SetWindowPos(hwnd, nullptr, orig.left, orig.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        }
        if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) continue;  // the drag owns the pointer
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    // ReleaseCapture drops whichever window holds the capture, so it is called only while this one
    // still does.
    if (IsWindow(hwnd) && GetCapture() == hwnd) ReleaseCapture();
    if (IsWindow(hwnd)) SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
    {
        std::lock_guard lock(S().mutex);
        q->inMoveLoop = false;
    }
    if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

}  // namespace zp::win

using namespace zp::win;

extern "C" {

LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(hWnd)) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (Msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // A resource ordinal in lpszName is a number in pointer form and must not be read as a
        // string.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) SetText(hWnd, cs->lpszName);
        return TRUE;
    }
    case WM_SETTEXT: return SetText(hWnd, reinterpret_cast<LPCWSTR>(lParam));
    case WM_GETTEXT: return CopyText(hWnd, wParam, lParam);
    case WM_GETTEXTLENGTH: {
        std::lock_guard lock(S().mutex);
        Window* w = FindWindowLocked(hWnd);
        return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_PAINT: DefaultPaint(hWnd); return 0;
    case WM_ERASEBKGND: return EraseBackground(hWnd, reinterpret_cast<HDC>(wParam));
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case kNativeSizeMessage:
        // The native window this top-level window is shown in changed size.
        SetWindowPos(hWnd, nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command carry extra data and are masked off: 0xF012, a
        // move begun from the caption, matches SC_MOVE, 0xF010.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageW(hWnd, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: ShowWindow(hWnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hWnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hWnd, SW_RESTORE); return 0;
        case SC_MOVE:
            if (!IsChildWindow(hWnd)) {
                POINT pt{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
                RunCaptionDrag(hWnd, pt);
            }
            return 0;
        default: return 0;
        }
    case WM_NCHITTEST: {
        RECT rc{};
        GetWindowRect(hWnd, &rc);
        // Screen coordinates are signed: a low word of 0xFFF6 means -10, and without the SHORT
        // cast it would read as 65526.
        POINT pt{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        return PtInRect(&rc, pt) ? HTCLIENT : HTNOWHERE;
    }
    case WM_SETCURSOR: {
        if (IsChildWindow(hWnd)) {
            HWND parent = GetParent(hWnd);
            // The parent is asked first and a nonzero answer ends the matter, so an ancestor can
            // override the child's cursor.
            if (parent && SendMessageW(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
        }
        // HTERROR is -2 and arrives as 0xFFFE; the signed cast lets the comparison below match.
        SHORT hit = static_cast<SHORT>(LOWORD(lParam));
        if (hit == HTCLIENT) {
            HCURSOR c = reinterpret_cast<HCURSOR>(GetClassLongPtrW(hWnd, GCLP_HCURSOR));
            if (c) {
                SetCursor(c);
                return TRUE;
            }
            return FALSE;
        }
        if (hit == HTERROR) {
            UINT mouse = HIWORD(lParam);
            if (mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN || mouse == WM_MBUTTONDOWN) MessageBeep(0);
            return FALSE;
        }
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        return TRUE;
    }
    case WM_MOUSEACTIVATE:
        if (IsChildWindow(hWnd)) {
            HWND parent = GetParent(hWnd);
            if (parent) {
                // Children that leave this to the default pass the question upwards, and the first
                // nonzero answer wins.
                LRESULT r = SendMessageW(parent, WM_MOUSEACTIVATE, wParam, lParam);
                if (r) return r;
            }
        }
        return MA_ACTIVATE;
    case WM_NCLBUTTONDOWN:
        if (wParam == HTCAPTION && !IsChildWindow(hWnd)) {
            // The move follows the pointer from where it is now, as the system's move loop does;
            // senders such as a child forwarding its own press put other coordinates in lParam.
            POINT pt{};
            if (!GetCursorPos(&pt)) pt = POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
            RunCaptionDrag(hWnd, pt);
        }
        return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_CONTEXTMENU:
        // Unhandled wheel turns and context-menu requests go up to the parent.
        if (IsChildWindow(hWnd))
            if (HWND parent = GetParent(hWnd)) return SendMessageW(parent, Msg, wParam, lParam);
        return 0;
    case WM_WINDOWPOSCHANGED: {
        auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!wp) return 0;
        // A window procedure that handles WM_WINDOWPOSCHANGED without passing it on gets neither
        // WM_MOVE nor WM_SIZE from here.
        if (!(wp->flags & kNoClientMove)) SendMessageW(hWnd, WM_MOVE, 0, MAKELPARAM(wp->x, wp->y));
        if (!(wp->flags & kNoClientSize)) {
            DWORD style = static_cast<DWORD>(GetWindowLongW(hWnd, GWL_STYLE));
            WPARAM kind = (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : (style & WS_MINIMIZE) ? SIZE_MINIMIZED : SIZE_RESTORED;
            SendMessageW(hWnd, WM_SIZE, kind, MAKELPARAM(wp->cx, wp->cy));
        }
        return 0;
    }
    case WM_ACTIVATE:
        // SetActiveWindow stores the new active window before it sends WM_ACTIVATE, so this
        // SetFocus finds the root already active and starts no second activation.
        if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hWnd)) SetFocus(hWnd);
        return 0;
    case WM_SYSKEYDOWN:
        // Bit 29 says Alt is down. It has to be tested because InjectKey also sends plain F4 as
        // WM_SYSKEYDOWN when no window has the focus.
        if (wParam == VK_F4 && (lParam & (1 << 29))) {
            HWND root = GetAncestor(hWnd, GA_ROOT);
            if (root) PostMessageW(root, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case WM_CANCELMODE:
        // Losing the capture also ends a RunCaptionDrag running for this window.
        if (GetCapture() == hWnd) ReleaseCapture();
        return 0;
    case WM_SETREDRAW: {
        std::lock_guard lock(S().mutex);
        if (Window* w = FindWindowLocked(hWnd)) w->redrawOff = wParam ? 0 : 1;
        return 0;
    }
    case WM_NCACTIVATE:
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN: return TRUE;
    default: return 0;
    }
}

}  // extern "C"
