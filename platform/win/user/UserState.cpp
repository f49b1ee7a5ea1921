// Process-wide window manager state, thread queues and the small helpers every part shares.
#include "UserState.h"

#include <chrono>

#include "zp/GdiHooks.h"

#include "winbase.h"

namespace zp::win {

// Holds the process-wide State and the lookup, queue and geometry helpers built on it. The first
// call to S() makes the state with the desktop already in the window table, so lookups work before
// other windows exist. Functions ending in Locked, and FindWindowShared, expect the caller to hold
// State::mutex, while CurrentQueue, GetDisplayBackend and PointerPosition take it themselves. A
// thread's queue is made by CurrentQueueLocked and kept in a thread-local holder, whose destructor
// releases waiting senders and drops the thread's windows.
State& S() {
    // Never destroyed: windows and queues may still be touched by threads during process exit.
    static State* state = [] {
        auto* s = new State();
        s->desktop = std::make_shared<Window>();
        // Lies below the 0x20000 at which the handle counter starts, so it cannot clash with a
        // handle counted up from there.
        s->desktop->handle = reinterpret_cast<HWND>(std::uintptr_t{0x10010});
        s->desktop->isDesktop = true;
        s->desktop->style = WS_VISIBLE | WS_POPUP | WS_CLIPCHILDREN;
        s->desktop->created = true;
        // Stands until SetDisplayBackend stores the real screen size.
        s->desktop->rect = {0, 0, 1920, 1080};
        s->windows[reinterpret_cast<std::uintptr_t>(s->desktop->handle)] = s->desktop;
        return s;
    }();
    return *state;
}

std::uint64_t NowMs() {
    using namespace std::chrono;
    // The steady clock does not jump when the wall clock is set, so timer due times stay valid.
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The kernel's thread ids, so PostThreadMessageW takes what GetCurrentThreadId returns.
DWORD CurrentThreadId() { return GetCurrentThreadId(); }

void SetError(DWORD code) { SetLastError(code); }

Window* FindWindowLocked(HWND hwnd) {
    if (!hwnd) return nullptr;
    auto& s = S();
    auto it = s.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
    if (it == s.windows.end() || it->second->dead) return nullptr;
    return it->second.get();
}

MSG MakeMessageLocked(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    MSG m{};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    // Cut to 32 bits, so message times wrap after about 49.7 days.
    m.time = static_cast<DWORD>(NowMs());
    m.pt = S().pointer;
    return m;
}

std::u16string NameOrIdKey(LPCWSTR name) {
    // An integer id is not an address and must be caught before the string is read. Id 42 becomes
    // "#42", the same key that the string "#42" gives.
    if (IS_INTRESOURCE(name)) {
        std::u16string k = u"#";
        for (char c : std::to_string(reinterpret_cast<ULONG_PTR>(name))) k += static_cast<char16_t>(c);
        return k;
    }
    std::u16string k(name);
    // Just a to z are folded; a letter such as é keeps its case and must match exactly.
    for (auto& c : k)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return k;
}

Window* FindTargetWindowLocked(HWND hwnd) {
    Window* w = FindWindowLocked(hwnd);
    if (!w || w->isDesktop) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return w;
}

Window* FindCheckedWindowLocked(HWND hwnd, bool argOk) {
    Window* w = FindWindowLocked(hwnd);
    if (!w || !argOk) {
        // When both the window and the argument are bad, the window error wins.
        SetError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return w;
}

// The shared pointer keeps the Window alive after it is erased from the table, which teardown code
// relies on.
std::shared_ptr<Window> FindWindowShared(HWND hwnd) {
    if (!hwnd) return nullptr;
    auto& s = S();
    auto it = s.windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
    if (it == s.windows.end() || it->second->dead) return nullptr;
    return it->second;
}

namespace {

// Ends the thread's queue when the thread exits: waiting senders are released with a result of 0.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder() {
        if (!queue) return;
        auto& s = S();
        std::lock_guard lock(s.mutex);
        queue->alive = false;
        for (auto& m : queue->sent) {
            // The result keeps its initial 0. The flag is set under the mutex that the sender's
            // condition waits on, so the wake-up cannot be missed.
            m->done = true;
            if (m->sender) m->sender->cv.notify_all();
        }
        queue->sent.clear();
        queue->posted.clear();
        queue->input.clear();
        queue->timers.clear();
        // The thread's windows end with it (their procedures can no longer run); no messages.
        DropThreadWindowsLocked(*queue);
        s.queues.erase(queue->threadId);
        queue.reset();
        t_queueEnded = true;
    }
    // Set once the holder is gone (a plain flag outlives it): code that still runs on this thread,
    // such as the destructors of static objects at exit, gets a queue that takes nothing.
    static thread_local bool t_queueEnded;
};

thread_local bool QueueHolder::t_queueEnded = false;
thread_local QueueHolder t_holder;

}  // namespace

std::shared_ptr<ThreadQueue> CurrentQueueLocked() {
    // This queue is not entered in State::queues, so other threads cannot find it, and it goes
    // away with its last reference.
    if (QueueHolder::t_queueEnded) {
        auto ended = std::make_shared<ThreadQueue>();
        ended->threadId = CurrentThreadId();
        ended->alive = false;
        return ended;
    }
    if (!t_holder.queue) {
        auto q = std::make_shared<ThreadQueue>();
        q->threadId = CurrentThreadId();
        S().queues[q->threadId] = q;
        t_holder.queue = q;
    }
    return t_holder.queue;
}

std::shared_ptr<ThreadQueue> CurrentQueue() {
    // The holder belongs to the calling thread alone, so an existing queue can be returned without
    // the mutex.
    if (!QueueHolder::t_queueEnded && t_holder.queue) return t_holder.queue;
    std::lock_guard lock(S().mutex);
    return CurrentQueueLocked();
}

void WakeQueueLocked(ThreadQueue& q) {
    ++q.wakeups;
    q.cv.notify_all();
    if (q.objectWaitArmed) q.objectWaitAlert.Raise();
    // A thread asleep in the display's event wait does not notice the condition variable, so the
    // display has to be woken too.
    if (q.waitsInDisplay)
        if (DisplayBackend* b = S().backend) b->Wake();
}

// Follows parents and not owners, so an owned popup is its own root.
Window* RootLocked(Window* w) {
    while (w && w->parent) w = w->parent;
    return w;
}

POINT ScreenOriginLocked(const Window* w) {
    POINT p{0, 0};
    // A child at (10, 20) in a top-level window at (100, 50) gives (110, 70).
    for (; w && !w->isDesktop; w = w->parent) {
        p.x += w->rect.left;
        p.y += w->rect.top;
    }
    return p;
}

POINT SurfaceOriginLocked(const Window* w) {
    POINT p{0, 0};
    // Stops before adding the top-level window's own position: a child at (10, 20) gives (10, 20)
    // wherever the top-level window stands.
    for (; w && w->parent; w = w->parent) {
        p.x += w->rect.left;
        p.y += w->rect.top;
    }
    return p;
}

bool IsVisibleLocked(const Window* w) {
    for (; w; w = w->parent)
        if (!(w->style & WS_VISIBLE)) return false;
    return true;
}

// A window counts as its own descendant; SetParent uses this to refuse a window as its own parent.
bool IsDescendantLocked(const Window* ancestor, const Window* w) {
    for (; w; w = w->parent)
        if (w == ancestor) return true;
    return false;
}

LRESULT CallProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!proc) return DefWindowProcW(hwnd, msg, wParam, lParam);
    return proc(hwnd, msg, wParam, lParam);
}

void SetDisplayBackend(DisplayBackend* backend) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.backend = backend;
    // Clearing the backend keeps the last known screen size.
    if (backend) {
        SIZE sz = backend->ScreenSize();
        s.desktop->rect = {0, 0, sz.cx, sz.cy};
    }
}

void SetNativeEmbedder(NativeEmbedder* embedder) { S().embedder = embedder; }

DisplayBackend* DisplayOfLocked(const Window* w) {
    if (!w) return nullptr;
    switch (w->shownBy) {
    // The embedder is handed out as a DisplayBackend, so callers notify both kinds of display in
    // the same way.
    case Window::Shown::Native: return S().embedder.load();
    case Window::Shown::Nowhere: return nullptr;
    default: return S().backend.load();
    }
}

DisplayBackend* GetDisplayBackend() {
    std::lock_guard lock(S().mutex);
    return S().backend;
}

namespace {
GdiHooks& HooksSlot() {
    // Made on first use, so hooks can be set even while static objects elsewhere are still being
    // built.
    static GdiHooks hooks;
    return hooks;
}
}  // namespace

void SetGdiHooks(const GdiHooks& hooks) { HooksSlot() = hooks; }
const GdiHooks& GetGdiHooks() { return HooksSlot(); }

POINT PointerPosition() {
    std::lock_guard lock(S().mutex);
    return S().pointer;
}

}  // namespace zp::win
