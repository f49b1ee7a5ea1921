// Placing windows: showing and hiding, moving and sizing with WM_WINDOWPOSCHANGING/CHANGED (whose
// default handling sends WM_MOVE and WM_SIZE), z-order, coordinate mapping and hit lookup.
#include <algorithm>

#include "UserState.h"
#include "winerror.h"

namespace zp::win {

namespace {

// Position flags the window manager adds for WM_WINDOWPOSCHANGED: the client area did not move or
// did not change size, so the default handling skips WM_MOVE or WM_SIZE.
constexpr UINT kNoClientSize = 0x0800;
// SetWindowPos strips both bits from the caller's flags and sets them from its own comparison of
// old and new rectangles.
constexpr UINT kNoClientMove = 0x1000;
// Upper limit for the sides of child windows, and for any window before WM_WINDOWPOSCHANGING is
// sent.
constexpr int kMaxSide = 32767;
// At 4 bytes a pixel, a surface of 8192 by 8192 already takes 256 MiB.
constexpr int kMaxTopLevelSide = 8192;  // a top-level window's surface is never larger than this

// The right and bottom edges are outside, so a point on the border of two adjoining windows
// belongs to just one of them.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

RECT ClientOf(const Window* w) { return {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top}; }

// Follows the point down the tree, turning it into each child's coordinates on the way. With a
// child at (20, 10), the local point (25, 15) becomes (5, 5). Hidden and disabled children are
// passed over, so the point falls to a sibling below or to the parent.
Window* DeepestLocked(Window* w, POINT local) {
    for (Window* c : w->children) {
        if (!(c->style & WS_VISIBLE) || (c->style & WS_DISABLED)) continue;
        if (!Contains(c->rect, local)) continue;
        return DeepestLocked(c, POINT{local.x - c->rect.left, local.y - c->rect.top});
    }
    return w;
}

// The next visible top-level window that can take activation after w goes (null: none).
HWND NextActivatableLocked(const Window* w) {
    for (Window* t : S().topLevels)
        if (t != w && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED) && !t->messageOnly) return t->handle;
    return nullptr;
}

// Moves a point between a window's client coordinates and the screen: sign 1 adds the client
// origin (client to screen), -1 takes it away.
BOOL MovePointByOrigin(HWND hWnd, LPPOINT lpPoint, int sign) {
    std::lock_guard lock(S().mutex);
    // The null check on lpPoint is handed to the lookup, which has to fail for the dereference
    // below to stay valid.
    Window* w = FindCheckedWindowLocked(hWnd, lpPoint != nullptr);
    if (!w) return FALSE;
    POINT o = ScreenOriginLocked(w);
    lpPoint->x += sign * o.x;
    lpPoint->y += sign * o.y;
    return TRUE;
}

}  // namespace

// Searches from the top window down, in screen coordinates. Hidden and minimized windows let the
// point through to those beneath, whereas a disabled one ends the search with no result.
Window* WindowFromPointLocked(POINT screen) {
    for (Window* t : S().topLevels) {
        if (!(t->style & WS_VISIBLE) || (t->style & WS_MINIMIZE) || !Contains(t->rect, screen)) continue;
        if (t->style & WS_DISABLED) return nullptr;  // a disabled top-level takes no pointer input
        return DeepestLocked(t, POINT{screen.x - t->rect.left, screen.y - t->rect.top});
    }
    return nullptr;
}

}  // namespace zp::win

using namespace zp::win;

extern "C" {

// Works in stages: validate and fill a WINDOWPOS under the lock, let the window change it through
// WM_WINDOWPOSCHANGING, apply it under the lock again, then tell the display and the window with
// the lock released. Facts needed by the last stage are copied into locals, because the window may
// be gone by then.
BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    WINDOWPOS wp{};
    {
        std::lock_guard lock(S().mutex);
        Window* w = FindTargetWindowLocked(hWnd);
        if (!w) return FALSE;
        // HWND_TOP is zero, so a null hWndInsertAfter means the top and needs no lookup. Other
        // handles must name a window with the same parent, as z-order exists only among siblings.
        if (!(uFlags & SWP_NOZORDER) && hWndInsertAfter != HWND_TOP && hWndInsertAfter != HWND_BOTTOM &&
            hWndInsertAfter != HWND_TOPMOST && hWndInsertAfter != HWND_NOTOPMOST) {
            Window* a = FindWindowLocked(hWndInsertAfter);
            if (!a || a->parent != w->parent) {
                SetError(ERROR_INVALID_WINDOW_HANDLE);  // must be a sibling
                return FALSE;
            }
        }
        wp.hwnd = hWnd;
        wp.hwndInsertAfter = hWndInsertAfter;
        // Flagged parts take the current values, so the message handler sees a complete rectangle.
        // It is relative to the parent, or to the screen for a top-level window.
        wp.x = (uFlags & SWP_NOMOVE) ? w->rect.left : X;
        wp.y = (uFlags & SWP_NOMOVE) ? w->rect.top : Y;
        wp.cx = (uFlags & SWP_NOSIZE) ? w->rect.right - w->rect.left : std::clamp(cx, 0, kMaxSide);
        wp.cy = (uFlags & SWP_NOSIZE) ? w->rect.bottom - w->rect.top : std::clamp(cy, 0, kMaxSide);
        wp.flags = uFlags & ~static_cast<UINT>(kNoClientMove | kNoClientSize);
    }
    if (!(uFlags & SWP_NOSENDCHANGING))
        SendMessageW(hWnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));

    DisplayBackend* backend = nullptr;
    bool topLevel = false, moved = false, sized = false, shown = false, hidden = false;
    bool dropFocus = false, activate = false;
    HWND focusParent = nullptr, nextActive = nullptr;
    RECT newRect{};
    {
        auto& s = S();
        std::lock_guard lock(s.mutex);
        Window* w = FindWindowLocked(hWnd);
        // The handler of WM_WINDOWPOSCHANGING may have destroyed the window, so the earlier
        // pointer is not reused.
        if (!w) return FALSE;
        // Clamped again since the handler can write any size, and now with the tighter limit for
        // windows that own a surface. A requested width of 10000 stays 10000 for a child but
        // becomes 8192 for a top-level window.
        int maxSide = w->parent ? kMaxSide : kMaxTopLevelSide;
        wp.cx = std::clamp(wp.cx, 0, maxSide);
        wp.cy = std::clamp(wp.cy, 0, maxSide);
        RECT old = w->rect;
        RECT nr{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
        moved = nr.left != old.left || nr.top != old.top;
        sized = (nr.right - nr.left) != (old.right - old.left) || (nr.bottom - nr.top) != (old.bottom - old.top);
        // Must be read before the style changes below, which decide what visibleNow will be.
        bool wasVisible = IsVisibleLocked(w);
        topLevel = w->parent == nullptr && !w->messageOnly;
        bool redraw = !(wp.flags & SWP_NOREDRAW);

        // The old rectangle is already in the parent's client coordinates. All children are
        // included, so siblings that were covered repaint even if the parent clips its children.
        if (w->parent && redraw && wasVisible && (moved || sized || (wp.flags & SWP_HIDEWINDOW)))
            InvalidateLocked(w->parent, zp::Region(old), true, true, false);  // what the window uncovers

        w->rect = nr;
        // Outdates draw targets computed for the old position or visibility.
        if (moved || sized || (wp.flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW))) LayoutChangedLocked();
        if (!(wp.flags & SWP_NOZORDER) && wp.hwndInsertAfter != hWnd) LinkZOrderLocked(w, wp.hwndInsertAfter);
        if ((wp.flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
            w->style |= WS_VISIBLE;
            shown = true;
        }
        if ((wp.flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
            w->style &= ~static_cast<DWORD>(WS_VISIBLE);
            hidden = true;
        }
        // Comes after the style change, because the invalidation inside ResizeSurfaceLocked is
        // ignored for a hidden window.
        if (topLevel && sized) ResizeSurfaceLocked(w, wp.cx, wp.cy);
        bool visibleNow = IsVisibleLocked(w);
        // A child shares its root's surface, so moving or restacking it requires drawing it again.
        // A top-level window carries its pixels along in its own surface and needs this only when
        // it is shown; resizing it has already invalidated it.
        if (visibleNow && (shown || ((moved || sized) && w->parent) || (!(wp.flags & SWP_NOZORDER) && w->parent)))
            InvalidateLocked(w, zp::Region(ClientOf(w)), true, true, false);
        if (hidden) {
            // Focus may sit on the hidden window or anywhere below it, and must not stay in a part
            // that is no longer visible. It goes to the parent, or to no window for a top-level
            // one.
            Window* f = FindWindowLocked(s.focus);
            if (f && IsDescendantLocked(w, f)) {
                dropFocus = true;
                focusParent = w->parent ? w->parent->handle : nullptr;
            }
            if (topLevel && s.active == hWnd) nextActive = NextActivatableLocked(w);
        }
        // Only a top-level window that goes from hidden to visible is activated; showing one that
        // is already visible is not enough.
        activate = shown && topLevel && !(wp.flags & SWP_NOACTIVATE) && !(w->style & WS_CHILD);
        // Tells the default handling which of WM_MOVE and WM_SIZE to leave out. A pure move
        // therefore leads to WM_MOVE alone.
        if (!moved) wp.flags |= kNoClientMove;
        if (!sized) wp.flags |= kNoClientSize;
        newRect = nr;
        backend = DisplayOfLocked(w);
    }
    // Child windows have no display counterpart, so only top-level changes are reported, and
    // before the window hears of them.
    if (topLevel && backend) {
        if (moved) backend->TopLevelMoved(hWnd, newRect.left, newRect.top);
        if (sized) backend->TopLevelResized(hWnd, newRect.right - newRect.left, newRect.bottom - newRect.top);
        if (shown || hidden) backend->TopLevelShown(hWnd, shown);
    }
    SendMessageW(hWnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    if (dropFocus) SetFocus(focusParent);
    // The second test covers hiding the active window when no other can take over: nextActive is
    // null then, and activation is cleared.
    if (nextActive || (hidden && topLevel && GetActiveWindow() == hWnd)) SetActiveWindow(nextActive);
    if (activate) SetActiveWindow(hWnd);
    return TRUE;
}

// The null insert-after handle is ignored because of SWP_NOZORDER.
BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
    return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                        SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

BOOL WINAPI BringWindowToTop(HWND hWnd) { return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// Turns a show command into style changes and a SetWindowPos call, and returns whether the window
// was visible before, not whether the call succeeded. State is read once at the start, as the
// messages sent later can change it.
BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    bool wasVisible = false, child = false, minimized = false, maximized = false;
    RECT restore{}, full{};
    {
        auto& s = S();
        std::lock_guard lock(s.mutex);
        Window* w = FindTargetWindowLocked(hWnd);
        if (!w) return FALSE;
        wasVisible = (w->style & WS_VISIBLE) != 0;
        child = (w->style & WS_CHILD) != 0;
        minimized = (w->style & WS_MINIMIZE) != 0;
        maximized = (w->style & WS_MAXIMIZE) != 0;
        restore = w->restoreRect;
        // Area for maximizing: the parent's client area for a child, the desktop rectangle
        // otherwise.
        full = w->parent ? ClientOf(w->parent) : s.desktop->rect;
        // The normal rectangle is saved only while the window is in its normal state. Going from
        // maximized to minimized therefore keeps the original one: a window at {100, 100, 500,
        // 400} still returns to that place, 400 by 300.
        if (!minimized && !maximized) w->restoreRect = w->rect;
        restore = (minimized || maximized) ? restore : w->rect;
    }
    // Marks the window minimized or maximized (clearing the other) and keeps its normal rectangle.
    auto setSizeState = [hWnd, &restore](DWORD on, DWORD off) {
        std::lock_guard lock(S().mutex);
        if (Window* w = FindWindowLocked(hWnd)) {
            w->style = (w->style | on) & ~off;
            LayoutChangedLocked();
            w->restoreRect = restore;
        }
    };
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
    // Showing a child does not move activation.
    UINT noActivate = child ? SWP_NOACTIVATE : 0;
    switch (nCmdShow) {
    case SW_HIDE:
        // Hiding a hidden window sends no messages.
        if (!wasVisible) return FALSE;
        SendMessageW(hWnd, WM_SHOWWINDOW, FALSE, 0);
        SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, keep | SWP_HIDEWINDOW | SWP_NOACTIVATE);
        break;
    case SW_MAXIMIZE: {
        if (!wasVisible) SendMessageW(hWnd, WM_SHOWWINDOW, TRUE, 0);
        // The style is set first so that handlers run by SetWindowPos already see the window as
        // maximized.
        setSizeState(WS_MAXIMIZE, WS_MINIMIZE);
        SetWindowPos(hWnd, nullptr, full.left, full.top, full.right - full.left, full.bottom - full.top,
                     SWP_NOZORDER | SWP_SHOWWINDOW | noActivate);
        if (!maximized && !IsWindow(hWnd)) return wasVisible;
        break;
    }
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE: {
        if (!wasVisible) SendMessageW(hWnd, WM_SHOWWINDOW, TRUE, 0);
        setSizeState(WS_MINIMIZE, WS_MAXIMIZE);
        // Minimizing keeps the rectangle and the visible style. SetWindowPos sees no change of
        // size, so WM_SIZE has to be sent separately, and only on entering the state.
        SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, keep | SWP_SHOWWINDOW | SWP_NOACTIVATE);
        if (!minimized) SendMessageW(hWnd, WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    }
    default: {
        // Only these commands leave the minimized or maximized state. Others, such as SW_SHOW,
        // make the window visible in the state it has.
        bool restoreSize = (minimized || maximized) &&
                           (nCmdShow == SW_RESTORE || nCmdShow == SW_SHOWNORMAL || nCmdShow == SW_SHOWDEFAULT);
        UINT na = (nCmdShow == SW_SHOWNA || nCmdShow == SW_SHOWNOACTIVATE) ? SWP_NOACTIVATE : noActivate;
        if (nCmdShow < 0 || nCmdShow > SW_MAX) {
            SetError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (!wasVisible) SendMessageW(hWnd, WM_SHOWWINDOW, TRUE, 0);
        if (restoreSize) {
            {
                std::lock_guard lock(S().mutex);
                // Cleared before the move, so handlers see a normal window. The SWP_SHOWWINDOW
                // below also takes care of the layout change.
                if (Window* w = FindWindowLocked(hWnd)) w->style &= ~static_cast<DWORD>(WS_MINIMIZE | WS_MAXIMIZE);
            }
            SetWindowPos(hWnd, nullptr, restore.left, restore.top, restore.right - restore.left,
                         restore.bottom - restore.top, SWP_NOZORDER | SWP_SHOWWINDOW | na);
            // The minimized window kept its rectangle, so the call above may have found no new
            // size; this message reports the end of the minimized state.
            if (minimized)
                SendMessageW(hWnd, WM_SIZE, SIZE_RESTORED,
                             MAKELPARAM(restore.right - restore.left, restore.bottom - restore.top));
        } else {
            SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, keep | SWP_SHOWWINDOW | na);
        }
        break;
    }
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    std::lock_guard lock(S().mutex);
    Window* w = FindCheckedWindowLocked(hWnd, lpRect != nullptr);
    if (!w) return FALSE;
    *lpRect = ClientOf(w);
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
    std::lock_guard lock(S().mutex);
    Window* w = FindCheckedWindowLocked(hWnd, lpRect != nullptr);
    if (!w) return FALSE;
    // The stored rectangle is relative to the parent, so only its size is used here, added to the
    // screen origin.
    POINT o = ScreenOriginLocked(w);
    *lpRect = {o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
    return TRUE;
}

BOOL WINAPI GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl) {
    std::lock_guard lock(S().mutex);
    Window* w = FindCheckedWindowLocked(hWnd, lpwndpl != nullptr);
    if (!w) return FALSE;
    lpwndpl->length = sizeof(WINDOWPLACEMENT);
    lpwndpl->flags = 0;
    // Hidden is tested first, so a hidden maximized window reports SW_HIDE. Its normal position
    // still comes from restoreRect.
    lpwndpl->showCmd = !(w->style & WS_VISIBLE) ? SW_HIDE
                       : (w->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                       : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                  : SW_SHOWNORMAL;
    lpwndpl->ptMinPosition = {-1, -1};
    lpwndpl->ptMaxPosition = {-1, -1};
    lpwndpl->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->restoreRect : w->rect;
    return TRUE;
}

// With the client origin at (100, 50), the client point (10, 10) becomes (110, 60); ScreenToClient
// takes it back.
BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) { return MovePointByOrigin(hWnd, lpPoint, 1); }

BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint) { return MovePointByOrigin(hWnd, lpPoint, -1); }

// Null stands for the screen; the result packs the horizontal and vertical offsets.
int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
    std::lock_guard lock(S().mutex);
    Window* from = hWndFrom ? FindWindowLocked(hWndFrom) : S().desktop.get();
    Window* to = hWndTo ? FindWindowLocked(hWndTo) : S().desktop.get();
    if (!from || !to) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Zero is also the valid result for two windows with the same origin, so the error code is
    // cleared to let callers tell that from failure.
    SetError(0);
    POINT a = ScreenOriginLocked(from), b = ScreenOriginLocked(to);
    // From a window at (100, 50) to one at (30, 20) the offset is (70, 30), and the result packs
    // 70 in the low word and 30 in the high word.
    LONG dx = a.x - b.x, dy = a.y - b.y;
    if (lpPoints)
        for (UINT i = 0; i < cPoints; ++i) {
            lpPoints[i].x += dx;
            lpPoints[i].y += dy;
        }
    // Each offset is cut to 16 bits in the result, while the points above get the full values.
    return MAKELONG(static_cast<SHORT>(dx), static_cast<SHORT>(dy));
}

// There is no non-client area: the window rectangle is the client rectangle.
BOOL WINAPI AdjustWindowRect(LPRECT lpRect, DWORD, BOOL) { return lpRect ? TRUE : FALSE; }
BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect, DWORD, BOOL, DWORD) { return lpRect ? TRUE : FALSE; }

HWND WINAPI WindowFromPoint(POINT Point) {
    std::lock_guard lock(S().mutex);
    Window* w = WindowFromPointLocked(Point);
    return w ? w->handle : nullptr;
}

// Looks at direct children only and, unlike WindowFromPoint, also finds hidden and disabled ones.
// A point outside the parent gives null; one inside that hits no child gives the parent itself.
HWND WINAPI ChildWindowFromPoint(HWND hWndParent, POINT Point) {
    std::lock_guard lock(S().mutex);
    Window* p = FindCheckedWindowLocked(hWndParent);
    if (!p) return nullptr;
    auto& list = p->isDesktop ? S().topLevels : p->children;
    // The desktop is tested with its own rectangle because its children, the top-level windows,
    // are placed in screen coordinates.
    RECT own = p->isDesktop ? p->rect : ClientOf(p);
    if (!Contains(own, Point)) return nullptr;
    for (Window* c : list)
        if (Contains(c->rect, Point)) return c->handle;
    return p->handle;
}

}  // extern "C"
