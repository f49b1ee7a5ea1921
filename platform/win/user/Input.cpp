// Input: mouse and keys as a display reports them, routed to the capture, the window under the
// pointer or the focus window and queued on that window's thread; focus, activation and capture.
#include <algorithm>
#include <cstdlib>

#include "UserState.h"
#include "winerror.h"

namespace zp::win {

namespace {

// Turns what a display reports into queued input events and keeps the shared pointer, button, key,
// focus, active and capture state in S(). The Inject functions update that state, pick a target
// window and hand an event to QueueInputLocked, which wakes the queue of that window. The focus,
// activation and capture functions change the state under the lock, release it, and only then send
// messages through SendOrNotify, because handlers call back into these same functions. Functions
// ending in Locked expect the caller to hold the lock.
constexpr DWORD kDoubleClickMs = 500;
constexpr LONG kDoubleClickSlop = 2;

struct ClipState {
    bool on = false;
    RECT rc{};
};

// Has no lock of its own; ClampPointer and ClipCursor both reach it under the lock of S().
ClipState& Clip() {
    static ClipState clip;
    return clip;
}

WPARAM MouseKeysLocked() {
    auto& s = S();
    WPARAM mk = 0;
    if (s.buttons[0]) mk |= MK_LBUTTON;
    if (s.buttons[1]) mk |= MK_RBUTTON;
    if (s.buttons[2]) mk |= MK_MBUTTON;
    if (s.asyncKeys[VK_SHIFT] & 0x80) mk |= MK_SHIFT;
    if (s.asyncKeys[VK_CONTROL] & 0x80) mk |= MK_CONTROL;
    return mk;
}

// Right and bottom are exclusive, so a clip from 0 to 100 keeps the pointer within 0 to 99. The
// inner max covers an empty rectangle, where the upper bound would fall below the lower one and
// std::clamp would be undefined. It takes the lock itself, so the Inject functions call it before
// taking theirs.
POINT ClampPointer(int x, int y) {
    POINT p{x, y};
    std::lock_guard lock(S().mutex);
    if (Clip().on) {
        p.x = std::clamp<LONG>(p.x, Clip().rc.left, std::max(Clip().rc.left, Clip().rc.right - 1));
        p.y = std::clamp<LONG>(p.y, Clip().rc.top, std::max(Clip().rc.top, Clip().rc.bottom - 1));
    }
    return p;
}

// Where pointer input goes: the capture window, else the window under the pointer.
Window* PointerTargetLocked(POINT pt) {
    // A capture handle whose window is gone finds nothing here, and the pointer position decides
    // again.
    if (Window* cap = FindWindowLocked(S().capture)) return cap;
    return WindowFromPointLocked(pt);
}

InputEvent MakeEventLocked(Window* w, UINT msg, WPARAM wParam, LPARAM lParam, POINT pt) {
    InputEvent ev;
    ev.hwnd = w->handle;
    ev.msg = msg;
    ev.wParam = wParam;
    ev.lParam = lParam;
    ev.pt = pt;
    ev.time = static_cast<DWORD>(NowMs());
    // Each event carries its own copy of the key state, so keys pressed before the thread gets to
    // it do not change what it reports.
    std::copy(std::begin(S().asyncKeys), std::end(S().asyncKeys), std::begin(ev.keyState));
    return ev;
}

// Posts WM_MOUSELEAVE to a tracked window the pointer left.
void NoteMouseWindowLocked(Window* now) {
    auto& s = S();
    HWND nowHandle = now ? now->handle : nullptr;
    if (s.lastMouseWindow == nowHandle) return;
    if (Window* old = FindWindowLocked(s.lastMouseWindow)) {
        if (old->queue && old->queue->trackLeave == old->handle) {
            // Tracking is good for one notice; the window has to call TrackMouseEvent again for
            // the next.
            old->queue->trackLeave = nullptr;
            old->queue->posted.push_back(MakeMessageLocked(old->handle, WM_MOUSELEAVE, 0, 0));
            WakeQueueLocked(*old->queue);
        }
    }
    s.lastMouseWindow = nowHandle;
}

void PressKeyLocked(UINT vk, bool down) {
    BYTE* k = S().asyncKeys;
    auto set = [&](UINT code) {
        if (code > 255) return;
        if (down) {
            // Only a change from up to down flips the toggle bit, so auto-repeat leaves it alone.
            // Starting at 0x00, a press gives 0x81, the release 0x01, the next press 0x80 and its
            // release 0x00.
            if (!(k[code] & 0x80)) k[code] ^= 0x01;  // toggle state flips on each press
            k[code] |= 0x80;
        } else {
            k[code] &= static_cast<BYTE>(~0x80);
        }
    };
    set(vk);
    // Sided keys also drive the generic code, which MouseKeysLocked and the Alt test in InjectKey
    // read.
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) set(VK_SHIFT);
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) set(VK_CONTROL);
    if (vk == VK_LMENU || vk == VK_RMENU) set(VK_MENU);
}

// Generic key codes as windows see them: left and right variants report VK_SHIFT and friends.
UINT GenericVk(UINT vk) {
    switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return vk;
    }
}

// Activation, focus and capture changes reach windows of other threads without waiting for them,
// as the system delivers them: a thread never blocks on another thread's activation.
LRESULT SendOrNotify(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    bool local = false;
    {
        std::lock_guard lock(S().mutex);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return 0;
        // Only a window of the calling thread is sent to directly, so only then does the result
        // come from its procedure; otherwise it is 0.
        local = w->threadId == CurrentThreadId();
    }
    if (local) return SendMessageW(hwnd, msg, wParam, lParam);
    SendNotifyMessageW(hwnd, msg, wParam, lParam);
    return 0;
}

// A stored window handle (focus, active, capture) while its window lives; null once it is gone.
HWND LiveHandleLocked(HWND stored) { return FindWindowLocked(stored) ? stored : nullptr; }

}  // namespace

void QueueInputLocked(InputEvent ev) {
    Window* w = FindWindowLocked(ev.hwnd);
    if (!w || !w->queue || !w->queue->alive) return;
    // Only the last entry is compared, so a click keeps its place: move, press, move stays three
    // events.
    auto& in = w->queue->input;
    // Consecutive pointer moves to one window collapse into the latest, as the system does.
    if (ev.msg == WM_MOUSEMOVE && !in.empty() && in.back().msg == WM_MOUSEMOVE && in.back().hwnd == ev.hwnd)
        in.back() = ev;
    else
        in.push_back(ev);
    WakeQueueLocked(*w->queue);
}

// Removes each trace of the window's handle from the shared state and from its queue: timers,
// posted messages, input and leave tracking. It sends no WM_KILLFOCUS or WM_CAPTURECHANGED.
void ReleaseWindowStateLocked(Window* w) {
    auto& s = S();
    HWND h = w->handle;
    if (s.focus == h) s.focus = nullptr;
    if (s.capture == h) s.capture = nullptr;
    if (s.active == h) s.active = nullptr;
    if (s.lastMouseWindow == h) s.lastMouseWindow = nullptr;
    if (s.lastClickWindow == h) s.lastClickWindow = nullptr;
    if (auto q = w->queue) {
        q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == h; }),
                        q->timers.end());
        q->posted.erase(std::remove_if(q->posted.begin(), q->posted.end(), [&](const MSG& m) { return m.hwnd == h; }),
                        q->posted.end());
        q->input.erase(std::remove_if(q->input.begin(), q->input.end(), [&](const InputEvent& e) { return e.hwnd == h; }),
                       q->input.end());
        if (q->trackLeave == h) q->trackLeave = nullptr;
    }
}

void InjectMouseMove(int screenX, int screenY) {
    POINT pt = ClampPointer(screenX, screenY);
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.pointer = pt;
    Window* w = PointerTargetLocked(pt);
    // Runs before the move is queued and also when no window is hit, so a tracked window gets its
    // leave notice when the pointer goes to empty space. During a capture the target is the
    // capture window, whatever lies under the pointer.
    NoteMouseWindowLocked(w);
    if (!w) return;
    QueueInputLocked(MakeEventLocked(w, WM_MOUSEMOVE, MouseKeysLocked(), 0, pt));
}

void InjectMouseButton(int button, bool down, int screenX, int screenY) {
    if (button < 0 || button > 2) return;
    POINT pt = ClampPointer(screenX, screenY);
    bool movedFirst = false;
    {
        std::lock_guard lock(S().mutex);
        // A press at a new place is preceded by a move there, so the target sees the pointer
        // arrive first. The lock is dropped in between because InjectMouseMove takes it.
        movedFirst = S().pointer.x != pt.x || S().pointer.y != pt.y;
    }
    if (movedFirst) InjectMouseMove(pt.x, pt.y);
    auto& s = S();
    std::lock_guard lock(s.mutex);
    static const UINT downs[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static const UINT ups[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    static const UINT vks[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    s.buttons[button] = down;
    // Buttons are mirrored in the key table so that GetAsyncKeyState(VK_LBUTTON), which the drag
    // loops poll, sees them. This happens before the target check, so a release over no window
    // still counts.
    if (down) s.asyncKeys[vks[button]] |= 0x80;
    else s.asyncKeys[vks[button]] &= static_cast<BYTE>(~0x80);
    Window* w = PointerTargetLocked(pt);
    if (!w) return;
    UINT msg = down ? downs[button] : ups[button];
    if (down) {
        DWORD now = static_cast<DWORD>(NowMs());
        // A double click needs a class with CS_DBLCLKS and the same window and button, at most 500
        // ms and 2 pixels per axis after the first press. The unsigned time difference survives a
        // wrap of the clock: from 0xFFFFFFF0 to 0x10 is 32 ms.
        bool dbl = w->cls && (w->cls->style & CS_DBLCLKS) && s.lastClickWindow == w->handle &&
                   s.lastClickMsg == msg && now - s.lastClickTime <= kDoubleClickMs &&
                   std::labs(pt.x - s.lastClickPos.x) <= kDoubleClickSlop &&
                   std::labs(pt.y - s.lastClickPos.y) <= kDoubleClickSlop;
        if (dbl) {
            // The three button groups share one layout, so the same step of 2 works for each:
            // 0x201 becomes 0x203 and 0x204 becomes 0x206.
            msg = msg + (WM_LBUTTONDBLCLK - WM_LBUTTONDOWN);
            // Forgetting the click makes a third quick press an ordinary one, not a second double
            // click.
            s.lastClickWindow = nullptr;
        } else {
            s.lastClickWindow = w->handle;
            s.lastClickMsg = msg;
            s.lastClickTime = now;
            s.lastClickPos = pt;
        }
    }
    QueueInputLocked(MakeEventLocked(w, msg, MouseKeysLocked(), 0, pt));
}

void InjectMouseWheel(int delta, int screenX, int screenY) {
    POINT pt = ClampPointer(screenX, screenY);
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.pointer = pt;
    // The wheel goes to the focus window, else to the window under the pointer.
    Window* w = FindWindowLocked(s.focus);
    if (!w) w = PointerTargetLocked(pt);
    if (!w) return;
    // The signed delta sits in the high word: -120 is stored as 0xFF88, with the button and key
    // flags below it.
    WPARAM wp = MAKEWPARAM(static_cast<WORD>(MouseKeysLocked()), static_cast<WORD>(static_cast<SHORT>(delta)));
    QueueInputLocked(MakeEventLocked(w, WM_MOUSEWHEEL, wp, 0, pt));
}

void InjectKey(UINT vk, bool down) {
    if (vk == 0 || vk > 254) return;
    auto& s = S();
    std::lock_guard lock(s.mutex);
    // Both states must be read before PressKeyLocked changes the table, or a first press would
    // look like a repeat.
    bool wasDown = (s.asyncKeys[vk] & 0x80) != 0;
    bool altHeld = (s.asyncKeys[VK_MENU] & 0x80) != 0;
    PressKeyLocked(vk, down);
    UINT generic = GenericVk(vk);
    bool sys = altHeld || generic == VK_MENU || vk == VK_F10;
    Window* w = FindWindowLocked(s.focus);
    if (!w) {
        // With no focus the active window gets keys as system keys.
        w = FindWindowLocked(s.active);
        sys = true;
    }
    if (!w) return;
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    DWORD lp = 1;                          // repeat count
    // With a focus window, F4 pressed while Alt is held gives 0x20000001, and its release
    // 0xE0000001. The Alt key's own messages are system keys too but leave this bit clear.
    if (altHeld && generic != VK_MENU) lp |= 1u << 29;  // context code: Alt is down
    if (wasDown) lp |= 1u << 30;           // previous key state
    if (!down) lp |= 1u << 31;             // transition state
    QueueInputLocked(MakeEventLocked(w, msg, generic, static_cast<LPARAM>(lp), s.pointer));
}

}  // namespace zp::win

using namespace zp::win;

extern "C" {

HWND WINAPI GetFocus(void) {
    std::lock_guard lock(S().mutex);
    return LiveHandleLocked(S().focus);
}

// Returns the window that had the focus, or null when there was none, the handle is not usable or
// a hook refuses. Focusing a window in another top-level window activates that one first.
HWND WINAPI SetFocus(HWND hWnd) {
    HWND old = nullptr;
    HWND root = nullptr;
    {
        auto& s = S();
        std::lock_guard lock(s.mutex);
        if (hWnd) {
            Window* w = FindTargetWindowLocked(hWnd);
            if (!w) return nullptr;
            root = RootLocked(w)->handle;
            if (s.active == root) root = nullptr;  // already active
        }
        old = LiveHandleLocked(s.focus);
    }
    // A nonzero hook result refuses the change before focus or activation has been touched.
    if (CallCbtHooks(HCBT_SETFOCUS, reinterpret_cast<WPARAM>(hWnd), reinterpret_cast<LPARAM>(old)) != 0) return nullptr;
    if (root) SetActiveWindow(root);
    {
        std::lock_guard lock(S().mutex);
        // The hook and the activation messages ran without the lock and may have destroyed the
        // window or moved the focus, so both are looked up again. The default WM_ACTIVATE, for
        // one, focuses the root itself.
        if (hWnd && !FindWindowLocked(hWnd)) return nullptr;
        old = LiveHandleLocked(S().focus);
        if (old == hWnd) return old;
        S().focus = hWnd;
    }
    if (old) SendOrNotify(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    // A WM_KILLFOCUS handler may have put the focus elsewhere; then this window must not be told
    // it has it.
    if (hWnd && GetFocus() == hWnd) SendOrNotify(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND WINAPI GetActiveWindow(void) {
    std::lock_guard lock(S().mutex);
    return LiveHandleLocked(S().active);
}

HWND WINAPI SetActiveWindow(HWND hWnd) {
    HWND old = nullptr;
    bool focusInOld = false;
    {
        auto& s = S();
        std::lock_guard lock(s.mutex);
        if (hWnd) {
            Window* w = FindTargetWindowLocked(hWnd);
            if (!w) return nullptr;
            // Only top-level windows become active, so a child's handle is replaced by that of its
            // root.
            hWnd = RootLocked(w)->handle;
        }
        old = LiveHandleLocked(s.active);
        if (old == hWnd) return old;
        Window* f = FindWindowLocked(s.focus);
        Window* o = FindWindowLocked(old);
        focusInOld = f && o && IsDescendantLocked(o, f);
        // Set before the hook and the messages, so code they run already sees the new active
        // window; a refusal by the hook puts the old one back.
        s.active = hWnd;
    }
    if (CallCbtHooks(HCBT_ACTIVATE, reinterpret_cast<WPARAM>(hWnd), 0) != 0) {
        std::lock_guard lock(S().mutex);
        S().active = old;
        return nullptr;
    }
    if (old) {
        SendOrNotify(old, WM_NCACTIVATE, FALSE, 0);
        SendOrNotify(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(hWnd));
    }
    // Needed only when nothing becomes active. Otherwise the new window's default WM_ACTIVATE
    // moves the focus, unless it is minimized.
    if (focusInOld && !hWnd) SetFocus(nullptr);
    if (hWnd && IsWindow(hWnd)) {
        SendOrNotify(hWnd, WM_NCACTIVATE, TRUE, 0);
        SendOrNotify(hWnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(hWnd) ? 1 : 0), reinterpret_cast<LPARAM>(old));
    }
    return old;
}

// One active window is kept for all threads, and it serves as the foreground window too.
HWND WINAPI GetForegroundWindow(void) { return GetActiveWindow(); }

BOOL WINAPI SetForegroundWindow(HWND hWnd) {
    if (!IsWindow(hWnd)) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    SetActiveWindow(hWnd);
    return TRUE;
}

HWND WINAPI SetCapture(HWND hWnd) {
    HWND old = nullptr;
    {
        auto& s = S();
        std::lock_guard lock(s.mutex);
        Window* w = FindTargetWindowLocked(hWnd);
        if (!w) return nullptr;
        old = LiveHandleLocked(s.capture);
        s.capture = hWnd;
    }
    // The loser is told after the switch, outside the lock. Capturing again for the same window
    // sends nothing.
    if (old && old != hWnd) SendOrNotify(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
    return old;
}

// Releases the capture whichever thread or window holds it, so callers that mean only their own
// compare GetCapture first.
BOOL WINAPI ReleaseCapture(void) {
    HWND old = nullptr;
    {
        auto& s = S();
        std::lock_guard lock(s.mutex);
        old = LiveHandleLocked(s.capture);
        s.capture = nullptr;
    }
    if (old) SendOrNotify(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND WINAPI GetCapture(void) {
    std::lock_guard lock(S().mutex);
    Window* w = FindWindowLocked(S().capture);
    // A capture held by another thread's window reads as null, although pointer input still goes
    // there.
    return (w && w->threadId == CurrentThreadId()) ? w->handle : nullptr;
}

// Reads the calling thread's own key table, while GetAsyncKeyState reads the shared one that input
// updates at once. A stored 0x81, down and toggled on, comes back as 0x8001, which is negative as
// a SHORT.
SHORT WINAPI GetKeyState(int nVirtKey) {
    if (nVirtKey < 0 || nVirtKey > 255) return 0;
    std::lock_guard lock(S().mutex);
    BYTE k = CurrentQueueLocked()->keyState[nVirtKey];
    return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

SHORT WINAPI GetAsyncKeyState(int vKey) {
    if (vKey < 0 || vKey > 255) return 0;
    std::lock_guard lock(S().mutex);
    return (S().asyncKeys[vKey] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack) {
    if (!lpEventTrack || lpEventTrack->cbSize != sizeof(TRACKMOUSEEVENT)) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (lpEventTrack->dwFlags & TME_HOVER) {
        SetError(ERROR_INVALID_PARAMETER);  // hover tracking is not offered
        return FALSE;
    }
    auto& s = S();
    std::lock_guard lock(s.mutex);
    Window* w = FindWindowLocked(lpEventTrack->hwndTrack);
    if (!w) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    auto q = w->queue;
    if (lpEventTrack->dwFlags & TME_CANCEL) {
        // A cancel for one window must not end tracking that another window of the same thread
        // asked for.
        if (q->trackLeave == w->handle) q->trackLeave = nullptr;
        return TRUE;
    }
    if (lpEventTrack->dwFlags & TME_LEAVE) {
        if (s.lastMouseWindow != w->handle) {
            // The pointer is elsewhere already: the leave notice comes at once.
            q->posted.push_back(MakeMessageLocked(w->handle, WM_MOUSELEAVE, 0, 0));
            WakeQueueLocked(*q);
        } else {
            // Each queue has one slot, so a new request replaces that of another window on the
            // thread. NoteMouseWindowLocked uses it up when the pointer leaves.
            q->trackLeave = w->handle;
        }
    }
    return TRUE;
}

// Waits for the pointer to leave a small square around pt with the left button down, or for the release.
BOOL WINAPI DragDetect(HWND hwnd, POINT pt) {
    if (!IsWindow(hwnd)) return FALSE;
    POINT screen = pt;
    // The message's pt is in screen coordinates, so the start point must be converted before the
    // two are compared. Travel of 4 pixels is still a click; 5 on either axis is a drag.
    ClientToScreen(hwnd, &screen);
    for (;;) {
        MSG m;
        while (PeekMessageW(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
            if (m.message == WM_LBUTTONUP) return FALSE;
            if (m.message == WM_MOUSEMOVE && (std::labs(m.pt.x - screen.x) > 4 || std::labs(m.pt.y - screen.y) > 4))
                return TRUE;
        }
        // The release may have gone to another window, so the button itself is checked too, at
        // least about every 50 ms through the timed wait below.
        if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) return FALSE;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_MOUSE);
    }
}

BOOL WINAPI ClipCursor(const RECT* lpRect) {
    std::lock_guard lock(S().mutex);
    // The rectangle is copied and first applies to the next injected pointer event; the current
    // position stays as it is. Null lifts the limit.
    Clip().on = lpRect != nullptr;
    if (lpRect) Clip().rc = *lpRect;
    return TRUE;
}

}  // extern "C"
