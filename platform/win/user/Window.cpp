// Creating and destroying windows, their relations and their data.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "UserState.h"
#include "winerror.h"

namespace zp::win {

namespace {

// Creates, links, changes and destroys windows and runs the thread's CBT hooks. Creation enters
// the Window in State::windows under the mutex, then tells the display, runs the hooks and sends
// the creation messages with the mutex released. DestroyWindow sends WM_DESTROY through
// SendDestroy and then removes the windows through FreeWindow, while an ending thread's windows go
// through DropThreadWindowsLocked without messages. A window procedure may destroy windows while
// it handles a message, so code here keeps the handle and looks it up again after a send. The
// mutex is not recursive: functions that lock it, such as IsWindow, must not be called while it is
// held.
constexpr int kMaxTopLevelSide = 8192;  // a surface larger than this is refused by clamping
// WM_SIZE packs width and height into 16 bits each, and this is the largest signed value that
// fits.
constexpr int kMaxChildSide = 32767;

// Handles count up in steps of 4, starting with 0x20004, so a stale handle does not come to name a
// newer window.
HWND NewHandleLocked() {
    auto& s = S();
    s.nextHandle += 4;
    return reinterpret_cast<HWND>(s.nextHandle);
}

// Tells the chain of ancestors that a child was created or destroyed. The chain is collected under
// the lock and the messages go out after it, because the procedures may call back in. For a button
// in a panel in a frame, the panel and then the frame are told, both with the button's id. The
// chain ends at the first window that is not a child or has WS_EX_NOPARENTNOTIFY.
void SendParentNotify(HWND hwnd, UINT event) {
    std::vector<std::pair<HWND, UINT_PTR>> chain;
    {
        std::lock_guard lock(S().mutex);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return;
        UINT_PTR id = w->id;
        while (w && (w->style & WS_CHILD) && !(w->exStyle & WS_EX_NOPARENTNOTIFY) && w->parent) {
            chain.push_back({w->parent->handle, id});
            w = w->parent;
        }
    }
    for (auto& [parent, id] : chain)
        SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, id), reinterpret_cast<LPARAM>(hwnd));
}

// Sends WM_DESTROY to the window and then to its children, as the system does.
void SendDestroy(HWND hwnd) {
    std::vector<HWND> children;
    {
        std::lock_guard lock(S().mutex);
        Window* w = FindWindowLocked(hwnd);
        // The flag keeps WM_DESTROY from being sent twice when a handler starts the destruction
        // again.
        if (!w || w->destroying) return;
        w->destroying = true;
    }
    SendMessageW(hwnd, WM_DESTROY, 0, 0);
    {
        std::lock_guard lock(S().mutex);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return;
        // Listed after WM_DESTROY was handled, so children that the handler added or removed are
        // taken into account.
        for (Window* c : w->children) children.push_back(c->handle);
    }
    for (HWND c : children) SendDestroy(c);
}

// Frees children first, then the window after WM_NCDESTROY.
void FreeWindow(HWND hwnd) {
    std::vector<HWND> children;
    {
        std::lock_guard lock(S().mutex);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return;
        // Also needed for windows that skip SendDestroy, such as one whose creation was refused: a
        // DestroyWindow call from their WM_NCDESTROY handler then returns at once.
        w->destroying = true;
        // Copied as handles, because freeing a child edits this list.
        for (Window* c : w->children) children.push_back(c->handle);
    }
    for (HWND c : children) FreeWindow(c);
    SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
    bool topLevel = false;
    DisplayBackend* backend = nullptr;
    {
        auto& s = S();
        std::lock_guard lock(s.mutex);
        // Holds the object while it is taken out of the table below.
        auto keep = FindWindowShared(hwnd);
        if (!keep) return;
        Window* w = keep.get();
        // Children created during WM_NCDESTROY would be orphaned: free them without messages.
        while (!w->children.empty()) {
            // UnlinkLocked takes the child out of this list, which is what ends the loop. The
            // table erase comes last because it may free the child.
            Window* c = w->children.front();
            UnlinkLocked(c);
            c->dead = true;
            if (c->cls) c->cls->windows--;
            ReleaseWindowStateLocked(c);
            s.windows.erase(reinterpret_cast<std::uintptr_t>(c->handle));
        }
        // A surface marks a window that was top-level; message-only windows and children have
        // none, so no display hears of their end.
        topLevel = w->surface != nullptr;
        if (w->surface) UnregisterSurface(w->surface.get());
        ReleaseWindowStateLocked(w);
        UnlinkLocked(w);
        // Owned windows can outlive this one here, and a kept owner pointer would dangle.
        for (Window* t : s.topLevels)
            if (t->owner == w) t->owner = nullptr;
        w->dead = true;
        if (w->cls) w->cls->windows--;
        // Null for a window shown nowhere. CreateWindowShownBy marks a window so when embedding
        // failed, and the embedder is then not told of the end of a window it did not take.
        backend = DisplayOfLocked(w);
        s.windows.erase(reinterpret_cast<std::uintptr_t>(hwnd));
    }
    // Called with the mutex released, so the display may use functions that take it.
    if (topLevel && backend) backend->TopLevelDestroyed(hwnd);
}

}  // namespace

namespace {

// Removes a window and its subtree without messages. Each turn of the loop takes the front child
// out of the list, either by handing it to its own live thread or by dropping it recursively, so
// the loop ends with the list empty.
void DropTreeLocked(Window* w, ThreadQueue& ending) {
    auto& s = S();
    while (!w->children.empty()) {
        Window* c = w->children.front();
        if (c->queue.get() != &ending && c->queue && c->queue->alive) {
            // A child of another thread lives on: detached and hidden, it goes back to its own
            // thread, which destroys it through its procedure (so that thread can end too).
            UnlinkLocked(c);
            // Cleared after unlinking, because UnlinkLocked finds the sibling list through the
            // parent.
            c->parent = nullptr;
            c->style &= ~static_cast<DWORD>(WS_VISIBLE);
            c->queue->orphans.push_back(c->handle);
            WakeQueueLocked(*c->queue);
            continue;
        }
        DropTreeLocked(c, ending);
    }
    UnlinkLocked(w);
    for (Window* t : s.topLevels)
        if (t->owner == w) t->owner = nullptr;
    ReleaseWindowStateLocked(w);
    if (w->surface) UnregisterSurface(w->surface.get());
    w->dead = true;
    if (w->cls) w->cls->windows--;
    // For a nested window the table may hold the last reference, so w must not be used after this.
    s.windows.erase(reinterpret_cast<std::uintptr_t>(w->handle));
}

}  // namespace

void DropThreadWindowsLocked(ThreadQueue& q) {
    auto& s = S();
    // Handles are gathered first, because dropping a tree erases entries from the map that this
    // loop walks.
    std::vector<HWND> mine;
    for (auto& [h, w] : s.windows)
        if (w->queue.get() == &q && !w->isDesktop) mine.push_back(w->handle);
    for (HWND h : mine) {
        // Take the topmost window of this thread in each tree: its subtree goes with it.
        Window* w = FindWindowLocked(h);
        // Already removed with a tree that was dropped earlier in this loop.
        if (!w) continue;
        Window* top = w;
        for (Window* a = w->parent; a; a = a->parent)
            if (a->queue.get() == &q) top = a;
        auto keep = FindWindowShared(top->handle);  // stays alive while its subtree is removed
        DropTreeLocked(top, q);
    }
}

int ScreenCx() {
    std::lock_guard lock(S().mutex);
    // The desktop's rectangle starts at (0, 0), so its right edge is the width.
    return S().desktop->rect.right;
}

int ScreenCy() {
    std::lock_guard lock(S().mutex);
    return S().desktop->rect.bottom;
}

// The reference is valid only while the mutex is held. A message-only window without a parent is
// in neither list, so the link functions return before they ask for one.
std::vector<Window*>& SiblingsLocked(Window* w) { return w->parent ? w->parent->children : S().topLevels; }

// Takes the window out of its sibling list but leaves w->parent alone; a caller that moves the
// window must unlink it first and then change the parent.
void UnlinkLocked(Window* w) {
    LayoutChangedLocked();
    if (w->messageOnly && !w->parent) return;
    auto& list = SiblingsLocked(w);
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

void LinkZOrderLocked(Window* w, HWND after) {
    LayoutChangedLocked();
    if (w->messageOnly && !w->parent) return;
    auto& list = SiblingsLocked(w);
    // Taking the window out first keeps it from being listed twice, and the positions below are
    // worked out without it.
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    bool topLevel = !w->parent;
    // Topmost windows form a block at the front of the top-level list, and this finds the first
    // place behind it. With T1, T2, A, B, where T1 and T2 are topmost, it gives the place of A.
    // Among children it is the front of the list.
    auto firstNonTopmost = [&] {
        auto it = list.begin();
        if (topLevel)
            while (it != list.end() && ((*it)->exStyle & WS_EX_TOPMOST)) ++it;
        return it;
    };
    if (after == HWND_TOPMOST && topLevel) {
        w->exStyle |= WS_EX_TOPMOST;
        list.insert(list.begin(), w);
    } else if (after == HWND_NOTOPMOST && topLevel) {
        w->exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
        // The window leaves the topmost block but lands directly behind it, above the other
        // ordinary windows.
        list.insert(firstNonTopmost(), w);
    } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        // For children, HWND_TOPMOST and HWND_NOTOPMOST arrive here too and mean the same as
        // HWND_TOP.
        list.insert((w->exStyle & WS_EX_TOPMOST) ? list.begin() : firstNonTopmost(), w);
    } else if (after == HWND_BOTTOM) {
        // A topmost window at the very end would break up the block at the front, so it loses the
        // style.
        if (topLevel) w->exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
        list.push_back(w);
    } else {
        // Here `after` names a window, and w goes directly behind it.
        Window* a = FindWindowLocked(after);
        auto it = a ? std::find(list.begin(), list.end(), a) : list.end();
        // The named window is gone or has another parent, so w goes to the top of its own group
        // instead.
        if (it == list.end()) list.insert((w->exStyle & WS_EX_TOPMOST) ? list.begin() : firstNonTopmost(), w);
        else list.insert(it + 1, w);
    }
}

namespace {

// The hook chain being run on this thread: CallNextHookEx continues it from the running hook,
// whatever handle it is given (the system ignores that parameter), so a chain where two hooks
// name the same handle still ends.
struct HookRun {
    // A copy of the thread's list, newest first, so a hook may remove itself or others while the
    // chain runs.
    std::vector<HOOKPROC> chain;
    // Index of the hook that is running now.
    size_t pos = 0;
};
thread_local HookRun* t_hookRun = nullptr;

}  // namespace

LRESULT CallCbtHooks(int code, WPARAM wParam, LPARAM lParam) {
    HookRun run;
    {
        std::lock_guard lock(S().mutex);
        for (auto& h : CurrentQueueLocked()->cbtHooks) run.chain.push_back(h.second);
    }
    // No hooks means no refusal, which callers read as 0.
    if (run.chain.empty()) return 0;
    // The first hook runs; it passes the call on with CallNextHookEx.
    HookRun* outer = t_hookRun;
    // A hook may create or destroy a window itself and so start a nested run. The outer run is put
    // back afterwards, so that CallNextHookEx goes on in the right chain.
    t_hookRun = &run;
    LRESULT r = run.chain.front()(code, wParam, lParam);
    t_hookRun = outer;
    return r;
}

}  // namespace zp::win

using namespace zp::win;

extern "C" {

HHOOK WINAPI SetWindowsHookExW(int idHook, HOOKPROC lpfn, HINSTANCE, DWORD dwThreadId) {
    // Hooks can be set just for the calling thread; a thread id of 0 is taken to mean that thread
    // too.
    if (idHook != WH_CBT || !lpfn || (dwThreadId != 0 && dwThreadId != CurrentThreadId())) {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard lock(S().mutex);
    HWND h = NewHandleLocked();  // hooks share the handle counter so values never repeat
    auto hook = reinterpret_cast<HHOOK>(h);
    auto& list = CurrentQueueLocked()->cbtHooks;
    // Put at the front, so the newest hook runs first and decides whether older ones run at all.
    list.insert(list.begin(), {hook, lpfn});
    return hook;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk) {
    std::lock_guard lock(S().mutex);
    // Searches the calling thread's list, so a hook has to be removed on the thread that set it.
    auto& list = CurrentQueueLocked()->cbtHooks;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.first == hhk; });
    if (it == list.end()) {
        SetError(1404);  // ERROR_INVALID_HOOK_HANDLE
        return FALSE;
    }
    list.erase(it);
    return TRUE;
}

LRESULT WINAPI CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam) {
    (void)hhk;
    HookRun* run = t_hookRun;
    // Returns 0 outside a hook run and at the end of the chain. With three hooks, the last one
    // runs at position 2, and 2 + 1 reaches the size.
    if (!run || run->pos + 1 >= run->chain.size()) return 0;
    size_t mine = ++run->pos;
    LRESULT r = run->chain[mine](nCode, wParam, lParam);
    // Puts the position back to the calling hook. If that hook calls CallNextHookEx twice, it
    // reaches the same next hook both times and does not skip one.
    run->pos = mine - 1;
    return r;
}

HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                            int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam) {
    return zp::win::CreateWindowShownBy(dwExStyle, lpClassName, lpWindowName, dwStyle, X, Y, nWidth, nHeight,
                                        hWndParent, hMenu, hInstance, lpParam, Window::Shown::Backend, 0);
}

}  // extern "C"

namespace zp::win {

HWND CreateWindowShownBy(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                         int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam,
                         Window::Shown shownBy, std::uint64_t native) {
    HWND hwnd = nullptr;
    DisplayBackend* backend = nullptr;
    RECT screenRect{};
    bool topLevel = false;
    CREATESTRUCTW cs{};
    // A top-level window needs a display to show on (loaded here, outside the lock, the first time).
    if (!(dwStyle & WS_CHILD) && hWndParent != HWND_MESSAGE && shownBy == Window::Shown::Backend) {
        if (DWORD error = EnsureDisplayBackend(); error != ERROR_SUCCESS) {
            SetError(error);
            return nullptr;
        }
    }
    {
        auto& s = S();
        std::lock_guard lock(s.mutex);
        auto cls = FindClassLocked(lpClassName, hInstance);
        if (!cls) {
            SetError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        Window* parent = nullptr;
        Window* owner = nullptr;
        bool messageOnly = hWndParent == HWND_MESSAGE;
        if (hWndParent && !messageOnly) {
            parent = FindWindowLocked(hWndParent);
            if (!parent) {
                SetError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            // Naming the desktop is the same as naming no parent: a WS_CHILD window is then
            // refused, and another window gets no owner.
            if (parent->isDesktop) parent = nullptr;
        }
        if (dwStyle & WS_CHILD) {
            if (!parent) {
                SetError(1406);  // ERROR_TLW_WITH_WSCHILD
                return nullptr;
            }
        } else if (parent) {
            // For a window without WS_CHILD the given parent is an owner, and owners are root
            // windows: passing a button makes the button's frame the owner.
            owner = RootLocked(parent);
            parent = nullptr;
        }
        topLevel = !parent && !messageOnly;
        if (!topLevel && shownBy != Window::Shown::Backend) {
            SetError(ERROR_INVALID_PARAMETER);  // only a top-level window can be shown elsewhere
            return nullptr;
        }
        LONG scx = s.desktop->rect.right, scy = s.desktop->rect.bottom;
        // A default X makes the passed Y meaningless; a top-level window goes to (32, 32) and a
        // child to (0, 0).
        if (X == CW_USEDEFAULT) {
            X = topLevel ? 32 : 0;
            Y = X;
        }
        // On a 1920x1080 desktop a top-level window gets 1440x810. The passed height is ignored
        // along with the width.
        if (nWidth == CW_USEDEFAULT) {
            nWidth = topLevel ? scx * 3 / 4 : 0;
            nHeight = topLevel ? scy * 3 / 4 : 0;
        }
        int maxSide = topLevel ? kMaxTopLevelSide : kMaxChildSide;
        // Negative sizes become 0. For top-level windows the limit also bounds the surface
        // allocated below, to 8192 * 8192 pixels.
        nWidth = std::clamp(nWidth, 0, maxSide);
        nHeight = std::clamp(nHeight, 0, maxSide);

        auto w = std::make_shared<Window>();
        hwnd = NewHandleLocked();
        w->handle = hwnd;
        w->cls = cls;
        // Each window has its own copy of the procedure, so SetWindowLongPtrW can replace it for
        // one window and leave the class alone.
        w->proc = cls->proc;
        // The window starts hidden whatever was asked for; ShowWindow makes it visible at the end,
        // once the creation messages are handled.
        w->style = dwStyle & ~static_cast<DWORD>(WS_VISIBLE);
        w->exStyle = dwExStyle;
        w->id = reinterpret_cast<UINT_PTR>(hMenu);
        w->instance = hInstance;
        w->parent = parent;
        w->owner = owner;
        w->messageOnly = messageOnly;
        w->rect = {X, Y, X + nWidth, Y + nHeight};
        w->restoreRect = w->rect;
        // The extra bytes start as zero, and their count sets the range of offsets that the window
        // long functions accept.
        w->extra.assign(static_cast<size_t>(cls->cbWndExtra), 0);
        // The window belongs to the thread that creates it. DestroyWindow later checks this thread
        // id.
        w->queue = CurrentQueueLocked();
        w->threadId = w->queue->threadId;
        w->shownBy = shownBy;
        if (topLevel) {
            w->surface = std::make_shared<Surface>();
            w->surface->width = nWidth;
            w->surface->height = nHeight;
            w->surface->pixels.assign(static_cast<size_t>(nWidth) * static_cast<size_t>(nHeight), 0xFF000000u);
            RegisterSurface(w->surface, hwnd);
        }
        // Entered before the first message, so the procedure can already use the handle in
        // WM_NCCREATE.
        s.windows[reinterpret_cast<std::uintptr_t>(hwnd)] = w;
        cls->windows++;
        LinkZOrderLocked(w.get(), HWND_TOP);
        backend = DisplayOfLocked(w.get());
        screenRect = w->rect;

        // Position and size are the final ones, after defaults and clamping. Style and parent stay
        // as the caller passed them, so WS_VISIBLE is still seen here although w->style lacks it.
        cs.lpCreateParams = lpParam;
        cs.hInstance = hInstance;
        cs.hMenu = hMenu;
        cs.hwndParent = hWndParent;
        cs.cy = nHeight;
        cs.cx = nWidth;
        cs.y = Y;
        cs.x = X;
        cs.style = static_cast<LONG>(dwStyle);
        cs.lpszName = lpWindowName;
        cs.lpszClass = lpClassName;
        cs.dwExStyle = dwExStyle;
    }
    std::u16string title = lpWindowName ? std::u16string(lpWindowName) : u"";
    if (topLevel && shownBy == Window::Shown::Native) {
        // The native window comes first: a window that cannot be shown where asked is not made.
        auto* embedder = S().embedder.load();
        DWORD error = embedder ? embedder->Embed(hwnd, native, screenRect, dwStyle, title) : ERROR_DEVICE_NOT_AVAILABLE;
        if (error != ERROR_SUCCESS) {
            {
                std::lock_guard lock(S().mutex);
                // Has to come before FreeWindow, which asks DisplayOfLocked whom to tell.
                if (Window* w = FindWindowLocked(hwnd)) w->shownBy = Window::Shown::Nowhere;
            }
            FreeWindow(hwnd);
            // Set after FreeWindow, because the messages sent there may change the last error.
            SetError(error);
            return nullptr;
        }
    } else if (topLevel && backend) {
        backend->TopLevelCreated(hwnd, screenRect, dwStyle, title);
    }

    CBT_CREATEWNDW cbt{&cs, HWND_TOP};
    // A hook that returns nonzero refuses the window. It is freed without WM_NCCREATE or
    // WM_DESTROY, though FreeWindow still sends WM_NCDESTROY.
    if (CallCbtHooks(HCBT_CREATEWND, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&cbt)) != 0) {
        FreeWindow(hwnd);
        return nullptr;
    }
    // A zero answer refuses the window, which is then freed without WM_DESTROY.
    if (!SendMessageW(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        FreeWindow(hwnd);
        return nullptr;
    }
    {
        std::lock_guard lock(S().mutex);
        Window* w = FindWindowLocked(hwnd);
        // The procedure may have destroyed its own window while handling the message.
        if (!w) return nullptr;
        w->created = true;
    }
    // After WM_NCCREATE has succeeded, a refusal goes through the full DestroyWindow, so the
    // procedure gets WM_DESTROY and can undo its setup.
    if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!IsWindow(hwnd)) return nullptr;
    RECT rc{};
    {
        std::lock_guard lock(S().mutex);
        Window* w = FindWindowLocked(hwnd);
        if (!w) return nullptr;
        // Read again, because the WM_CREATE handler may have moved or resized the window.
        rc = w->rect;
    }
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rc.right - rc.left, rc.bottom - rc.top));
    SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(rc.left, rc.top));
    if (dwStyle & WS_CHILD) SendParentNotify(hwnd, WM_CREATE);
    if (!IsWindow(hwnd)) return nullptr;
    // Tests the caller's style, because the bit was taken out of w->style above.
    if (dwStyle & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    // Showing the window runs handlers that may destroy it, and a dead handle must not be
    // returned.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

}  // namespace zp::win

extern "C" {

BOOL WINAPI DestroyWindow(HWND hWnd) {
    std::vector<HWND> owned;
    bool visible = false;
    bool child = false;
    {
        auto& s = S();
        std::lock_guard lock(s.mutex);
        Window* w = FindTargetWindowLocked(hWnd);
        if (!w) return FALSE;
        if (w->threadId != CurrentThreadId()) {
            SetError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A handler that destroys the window again during its teardown gets success, and nothing
        // runs twice.
        if (w->destroying) return TRUE;
        // Direct popups are enough here, because destroying each of them takes care of the ones it
        // owns.
        for (Window* t : s.topLevels)
            if (t->owner == w) owned.push_back(t->handle);
        visible = (w->style & WS_VISIBLE) != 0;
        child = (w->style & WS_CHILD) != 0;
    }
    // Asked before anything is changed, so a refusal leaves the window as it was.
    if (CallCbtHooks(HCBT_DESTROYWND, reinterpret_cast<WPARAM>(hWnd), 0) != 0) return FALSE;
    for (HWND o : owned) DestroyWindow(o);
    // Sent while the window is still in the table, since SendParentNotify looks it up to find its
    // parents.
    if (child) SendParentNotify(hWnd, WM_DESTROY);
    if (visible)
        SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    {
        std::lock_guard lock(S().mutex);
        Window* w = FindWindowLocked(hWnd);
        // A handler has already destroyed the window, which is what the caller wanted.
        if (!w) return TRUE;
        // Focus, capture and timers are let go before WM_DESTROY is sent.
        ReleaseWindowStateLocked(w);
    }
    // Two passes in opposite orders: for a frame with a button, WM_DESTROY reaches the frame and
    // then the button, and WM_NCDESTROY the button and then the frame.
    SendDestroy(hWnd);
    FreeWindow(hWnd);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd) {
    std::lock_guard lock(S().mutex);
    return FindWindowLocked(hWnd) != nullptr;
}

BOOL WINAPI IsWindowVisible(HWND hWnd) {
    std::lock_guard lock(S().mutex);
    Window* w = FindWindowLocked(hWnd);
    return w && IsVisibleLocked(w);
}

BOOL WINAPI IsWindowEnabled(HWND hWnd) {
    std::lock_guard lock(S().mutex);
    Window* w = FindWindowLocked(hWnd);
    // Looks at the window's own style; a disabled parent does not count.
    return w && !(w->style & WS_DISABLED);
}

BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
    bool wasDisabled = false;
    bool changed = false;
    bool dropFocus = false;
    {
        auto& s = S();
        std::lock_guard lock(s.mutex);
        Window* w = FindCheckedWindowLocked(hWnd);
        if (!w) return FALSE;
        wasDisabled = (w->style & WS_DISABLED) != 0;
        // True when the state flips: a disabled window being enabled compares true with true, an
        // enabled one being disabled false with false.
        changed = wasDisabled == static_cast<bool>(bEnable);
        if (bEnable) w->style &= ~static_cast<DWORD>(WS_DISABLED);
        else w->style |= WS_DISABLED;
        if (!bEnable) {
            Window* f = FindWindowLocked(s.focus);
            // A disabled window must not keep the keyboard, and that includes focus held by
            // something inside it.
            dropFocus = f && IsDescendantLocked(w, f);
        }
    }
    if (dropFocus) SetFocus(nullptr);
    if (changed) SendMessageW(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    // Returns whether the window was disabled before, not whether the call worked.
    return wasDisabled ? TRUE : FALSE;
}

BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
    std::lock_guard lock(S().mutex);
    Window* p = FindWindowLocked(hWndParent);
    Window* w = FindWindowLocked(hWnd);
    if (!p || !w || p == w) return FALSE;
    // The walk ends at the first window without WS_CHILD, so a popup does not count as a child of
    // its owner.
    for (Window* a = w; a && (a->style & WS_CHILD); a = a->parent)
        if (a->parent == p) return TRUE;
    return FALSE;
}

BOOL WINAPI IsIconic(HWND hWnd) {
    std::lock_guard lock(S().mutex);
    Window* w = FindWindowLocked(hWnd);
    return w && (w->style & WS_MINIMIZE);
}

BOOL WINAPI IsZoomed(HWND hWnd) {
    std::lock_guard lock(S().mutex);
    Window* w = FindWindowLocked(hWnd);
    return w && (w->style & WS_MAXIMIZE);
}

DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
    std::lock_guard lock(S().mutex);
    Window* w = FindTargetWindowLocked(hWnd);
    if (!w) return 0;
    if (lpdwProcessId) *lpdwProcessId = static_cast<DWORD>(::getpid());
    return w->threadId;
}

HWND WINAPI GetDesktopWindow(void) { return S().desktop->handle; }

HWND WINAPI GetParent(HWND hWnd) {
    std::lock_guard lock(S().mutex);
    Window* w = FindCheckedWindowLocked(hWnd);
    if (!w) return nullptr;
    if ((w->style & WS_CHILD) && w->parent) return w->parent->handle;
    // An overlapped window gets null even if it has an owner; only popups report theirs.
    if ((w->style & WS_POPUP) && w->owner) return w->owner->handle;
    return nullptr;
}

HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags) {
    std::lock_guard lock(S().mutex);
    Window* w = FindWindowLocked(hwnd);
    if (!w || w->isDesktop) return nullptr;
    switch (gaFlags) {
    // Top-level windows have a null parent internally but report the desktop. Message-only windows
    // without a parent report none.
    case GA_PARENT: return w->parent ? w->parent->handle : (w->messageOnly ? nullptr : S().desktop->handle);
    case GA_ROOT: return RootLocked(w)->handle;
    case GA_ROOTOWNER: {
        // Goes from root to owner until no owner is left: a button in a dialog owned by a frame
        // gives the dialog first and then the frame.
        Window* r = RootLocked(w);
        while (r->owner) r = RootLocked(r->owner);
        return r->handle;
    }
    default: SetError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    Window* w = FindCheckedWindowLocked(hWnd);
    if (!w) return nullptr;
    if (uCmd == GW_CHILD) {
        // Top-level windows are kept in State::topLevels and not in the desktop's own child list.
        auto& list = w->isDesktop ? s.topLevels : w->children;
        return list.empty() ? nullptr : list.front()->handle;
    }
    if (uCmd == GW_OWNER) return w->owner ? w->owner->handle : nullptr;
    // These windows are in no sibling list, so there is nothing to step through.
    if (w->isDesktop || (w->messageOnly && !w->parent)) return nullptr;
    auto& list = SiblingsLocked(w);
    auto it = std::find(list.begin(), list.end(), w);
    if (it == list.end()) return nullptr;
    switch (uCmd) {
    case GW_HWNDFIRST: return list.front()->handle;
    case GW_HWNDLAST: return list.back()->handle;
    case GW_HWNDNEXT: return (it + 1) == list.end() ? nullptr : (*(it + 1))->handle;
    case GW_HWNDPREV: return it == list.begin() ? nullptr : (*(it - 1))->handle;
    case GW_ENABLEDPOPUP: return nullptr;
    default: SetError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

HWND WINAPI GetNextWindow(HWND hWnd, UINT wCmd) { return GetWindow(hWnd, wCmd); }

// With a null handle this gives the frontmost top-level window.
HWND WINAPI GetTopWindow(HWND hWnd) { return GetWindow(hWnd ? hWnd : GetDesktopWindow(), GW_CHILD); }

int WINAPI GetDlgCtrlID(HWND hWnd) {
    std::lock_guard lock(S().mutex);
    Window* w = FindCheckedWindowLocked(hWnd);
    if (!w) return 0;
    // For other windows the id field holds a menu value, so 0 is returned.
    return (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
    std::lock_guard lock(S().mutex);
    Window* w = FindCheckedWindowLocked(hDlg);
    if (!w) return nullptr;
    // Searches direct children from the top of the z-order; with duplicate ids the topmost one
    // wins.
    for (Window* c : w->children)
        if ((c->style & WS_CHILD) && static_cast<int>(c->id) == nIDDlgItem) return c->handle;
    SetError(1421);  // ERROR_CONTROL_ID_NOT_FOUND
    return nullptr;
}

BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    if (!lpEnumFunc) return FALSE;
    // The handles are collected first, so the callback runs without the mutex and may create or
    // destroy windows.
    std::vector<HWND> all;
    {
        std::lock_guard lock(S().mutex);
        Window* p = hWndParent ? FindWindowLocked(hWndParent) : S().desktop.get();
        if (!p) {
            SetError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        std::vector<Window*> stack;
        auto& first = p->isDesktop ? S().topLevels : p->children;
        // Pushed in reverse so that the front window is popped first. For children A, which
        // contains A1, and B, the order is A, A1, B.
        for (auto it = first.rbegin(); it != first.rend(); ++it) stack.push_back(*it);
        while (!stack.empty()) {
            Window* w = stack.back();
            stack.pop_back();
            all.push_back(w->handle);
            for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) stack.push_back(*it);
        }
    }
    // Windows destroyed by an earlier callback are skipped. A callback that returns FALSE ends the
    // walk, but the function still returns TRUE.
    for (HWND h : all)
        if (IsWindow(h) && !lpEnumFunc(h, lParam)) break;
    return TRUE;
}

HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName) {
    std::lock_guard lock(S().mutex);
    std::shared_ptr<WndClass> cls;
    if (lpClassName) {
        cls = FindClassLocked(lpClassName, nullptr);
        if (!cls) return nullptr;
    }
    // Searched from the front, so the topmost match wins. Message-only windows are not in this
    // list and are not found.
    for (Window* w : S().topLevels) {
        if (cls && w->cls != cls) continue;
        // The title must match exactly, including case; a null title matches any window.
        if (lpWindowName && w->text != lpWindowName) continue;
        return w->handle;
    }
    return nullptr;
}

HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent) {
    HWND old = nullptr;
    DisplayBackend* backend = nullptr;
    bool becameTop = false, leftTop = false;
    DisplayBackend* oldDisplay = nullptr;
    RECT rc{};
    DWORD style = 0;
    std::u16string title;
    {
        auto& s = S();
        std::lock_guard lock(s.mutex);
        Window* w = FindWindowLocked(hWndChild);
        Window* np = hWndNewParent ? FindWindowLocked(hWndNewParent) : s.desktop.get();
        if (!w || !np || w->isDesktop) {
            SetError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // Otherwise the parent links would form a cycle, and walks up the tree, such as
        // RootLocked, would not end.
        if (IsDescendantLocked(w, np)) {  // a window cannot become its own descendant
            SetError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (np->isDesktop) np = nullptr;
        // A top-level window reports the desktop as its old parent, so null is left to mean
        // failure.
        old = w->parent ? w->parent->handle : s.desktop->handle;
        // The old parent has to repaint the area the window leaves. The rectangle is already in
        // that parent's client coordinates.
        if (w->parent) {
            Region r(w->rect);
            InvalidateLocked(w->parent, r, true, false, false);
        }
        bool wasTop = !w->parent;
        // Must come before the parent changes, or the window would stay in its old sibling list.
        UnlinkLocked(w);
        w->parent = np;
        w->messageOnly = false;
        LinkZOrderLocked(w, HWND_TOP);
        if (wasTop && np) {
            // Read before shownBy is reset on the next line, so that an embedded window's end is
            // reported to the embedder.
            oldDisplay = DisplayOfLocked(w);
            w->shownBy = Window::Shown::Backend;  // shown again by the display if it is made top-level again
            UnregisterSurface(w->surface.get());
            w->surface.reset();
            leftTop = true;
        } else if (!wasTop && !np) {
            // A child may be up to 32767 wide, more than a top-level surface allows, so the
            // surface size is clamped; the window's rectangle is left alone.
            int cx = std::clamp<int>(w->rect.right - w->rect.left, 0, kMaxTopLevelSide);
            int cy = std::clamp<int>(w->rect.bottom - w->rect.top, 0, kMaxTopLevelSide);
            w->surface = std::make_shared<Surface>();
            w->surface->width = cx;
            w->surface->height = cy;
            w->surface->pixels.assign(static_cast<size_t>(cx) * static_cast<size_t>(cy), 0xFF000000u);
            RegisterSurface(w->surface, hWndChild);
            becameTop = true;
        }
        RECT cr{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
        InvalidateLocked(w, Region(cr), true, true, false);
        backend = s.backend;
        // Copied under the lock for the display calls below, which run with the mutex released.
        rc = w->rect;
        style = w->style;
        title = w->text;
    }
    if (leftTop && oldDisplay) oldDisplay->TopLevelDestroyed(hWndChild);
    if (backend && becameTop) {
        backend->TopLevelCreated(hWndChild, rc, style, title);
        // The display learns of the window first and then that it is visible, since a moved window
        // keeps its WS_VISIBLE style.
        if (style & WS_VISIBLE) backend->TopLevelShown(hWndChild, true);
    }
    return old;
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) {
    std::lock_guard lock(S().mutex);
    Window* w = FindCheckedWindowLocked(hWnd);
    if (!w) return 0;
    switch (nIndex) {
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(w->parent ? w->parent->handle : (w->owner ? w->owner->handle : nullptr));
    case GWLP_USERDATA: return w->userData;
    case GWLP_ID: return static_cast<LONG_PTR>(w->id);
    default:
        // The whole value must fit in the extra bytes: with 16 of them and 8-byte pointers,
        // offsets 0 to 8 are valid. The value is copied with memcpy because the offset need not be
        // aligned.
        if (nIndex >= 0 && static_cast<size_t>(nIndex) + sizeof(LONG_PTR) <= w->extra.size()) {
            LONG_PTR v;
            std::memcpy(&v, w->extra.data() + nIndex, sizeof(v));
            return v;
        }
        SetError(1413);  // ERROR_INVALID_INDEX
        return 0;
    }
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    if (nIndex == GWL_STYLE || nIndex == GWL_EXSTYLE) {
        STYLESTRUCT ss{};
        {
            std::lock_guard lock(S().mutex);
            Window* w = FindCheckedWindowLocked(hWnd);
            if (!w) return 0;
            ss.styleOld = nIndex == GWL_STYLE ? w->style : w->exStyle;
        }
        ss.styleNew = static_cast<DWORD>(dwNewLong);
        // Sent with a pointer to ss, so the procedure can change styleNew before it is stored
        // below.
        SendMessageW(hWnd, WM_STYLECHANGING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&ss));
        {
            std::lock_guard lock(S().mutex);
            Window* w = FindWindowLocked(hWnd);
            if (!w) return 0;
            (nIndex == GWL_STYLE ? w->style : w->exStyle) = ss.styleNew;
            LayoutChangedLocked();
        }
        SendMessageW(hWnd, WM_STYLECHANGED, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&ss));
        return static_cast<LONG>(ss.styleOld);
    }
    std::lock_guard lock(S().mutex);
    Window* w = FindTargetWindowLocked(hWnd);
    if (!w) return 0;
    LONG_PTR old = 0;
    switch (nIndex) {
    case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        // The new procedure gets the messages from here on. The old one is returned so that the
        // caller can pass messages on to it.
        w->proc = reinterpret_cast<WNDPROC>(dwNewLong);
        return old;
    case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(dwNewLong);
        return old;
    case GWLP_HWNDPARENT: {
        old = reinterpret_cast<LONG_PTR>(w->owner ? w->owner->handle : nullptr);
        // This sets the owner and not the parent; for a child nothing changes.
        if (!w->parent) {
            Window* o = FindWindowLocked(reinterpret_cast<HWND>(dwNewLong));
            // The owner becomes the root of the given window. A null or dead handle, the desktop
            // or the window itself clears the owner.
            w->owner = (o && o != w && !o->isDesktop) ? RootLocked(o) : nullptr;
        }
        return old;
    }
    case GWLP_USERDATA:
        old = w->userData;
        w->userData = dwNewLong;
        return old;
    case GWLP_ID:
        old = static_cast<LONG_PTR>(w->id);
        w->id = static_cast<UINT_PTR>(dwNewLong);
        return old;
    default:
        if (nIndex >= 0 && static_cast<size_t>(nIndex) + sizeof(LONG_PTR) <= w->extra.size()) {
            std::memcpy(&old, w->extra.data() + nIndex, sizeof(old));
            std::memcpy(w->extra.data() + nIndex, &dwNewLong, sizeof(dwNewLong));
            return old;
        }
        SetError(1413);
        return 0;
    }
}

// The 32-bit calls reach 32-bit slots of the extra bytes and truncate pointer-sized values.
LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex) {
    if (nIndex >= 0) {
        std::lock_guard lock(S().mutex);
        Window* w = FindCheckedWindowLocked(hWnd);
        if (!w) return 0;
        // Four bytes must fit: with 8 extra bytes, offsets 0 to 4 are valid.
        if (static_cast<size_t>(nIndex) + sizeof(LONG) > w->extra.size()) {
            SetError(1413);
            return 0;
        }
        LONG v;
        std::memcpy(&v, w->extra.data() + nIndex, sizeof(v));
        return v;
    }
    // Negative indices name window fields and not extra bytes, and share the pointer-sized call.
    return static_cast<LONG>(GetWindowLongPtrW(hWnd, nIndex));
}

LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
    if (nIndex >= 0) {
        std::lock_guard lock(S().mutex);
        Window* w = FindCheckedWindowLocked(hWnd);
        if (!w) return 0;
        if (static_cast<size_t>(nIndex) + sizeof(LONG) > w->extra.size()) {
            SetError(1413);
            return 0;
        }
        LONG old;
        std::memcpy(&old, w->extra.data() + nIndex, sizeof(old));
        std::memcpy(w->extra.data() + nIndex, &dwNewLong, sizeof(dwNewLong));
        return old;
    }
    if (nIndex == GWLP_WNDPROC || nIndex == GWLP_HINSTANCE || nIndex == GWLP_HWNDPARENT) {
        SetError(1413);  // pointers do not fit: use SetWindowLongPtrW
        return 0;
    }
    return static_cast<LONG>(SetWindowLongPtrW(hWnd, nIndex, dwNewLong));
}

BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
    if (!IsWindow(hWnd)) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The text goes through the window procedure, so a control can react to it or refuse it.
    return SendMessageW(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
    if (!lpString || nMaxCount <= 0) return 0;
    // Emptied first, so the caller has a terminated string even if the window is gone or its
    // procedure writes nothing.
    lpString[0] = 0;
    if (!IsWindow(hWnd)) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(
        SendMessageW(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int WINAPI GetWindowTextLengthW(HWND hWnd) {
    if (!IsWindow(hWnd)) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL WINAPI SetPropW(HWND hWnd, LPCWSTR lpString, HANDLE hData) {
    std::lock_guard lock(S().mutex);
    Window* w = FindCheckedWindowLocked(hWnd, lpString != nullptr);
    if (!w) return FALSE;
    // Setting a name again replaces its value; names that differ just in ASCII case, such as "Foo"
    // and "FOO", share one entry.
    w->props[NameOrIdKey(lpString)] = hData;
    return TRUE;
}

HANDLE WINAPI GetPropW(HWND hWnd, LPCWSTR lpString) {
    std::lock_guard lock(S().mutex);
    Window* w = FindWindowLocked(hWnd);
    // A bad window, a null name and an absent property all give null without setting an error.
    if (!w || !lpString) return nullptr;
    auto it = w->props.find(NameOrIdKey(lpString));
    return it == w->props.end() ? nullptr : it->second;
}

HANDLE WINAPI RemovePropW(HWND hWnd, LPCWSTR lpString) {
    std::lock_guard lock(S().mutex);
    Window* w = FindWindowLocked(hWnd);
    if (!w || !lpString) return nullptr;
    auto it = w->props.find(NameOrIdKey(lpString));
    if (it == w->props.end()) return nullptr;
    // Just the entry goes away; the handle itself is returned to the caller and is not closed
    // here.
    HANDLE h = it->second;
    w->props.erase(it);
    return h;
}

}  // extern "C"
