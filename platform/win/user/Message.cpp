// Message queues: sending (direct on the owner thread, blocking across threads), posting, and
// fetching in the system's order: sent messages, posted messages, input, WM_PAINT, WM_TIMER.
#include <algorithm>
#include <chrono>

#include "UserState.h"
#include "winbase.h"
#include "winerror.h"

namespace zp::win {

namespace {

const HWND kThreadOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

bool InRange(UINT msg, UINT minMsg, UINT maxMsg) {
    if (minMsg == 0 && maxMsg == 0) return true;
    if (minMsg > maxMsg) return msg >= minMsg || msg <= maxMsg;  // the system's wrapped range
    return msg >= minMsg && msg <= maxMsg;
}

// A message's window matches the filter: any, thread messages only, or the window and its children.
bool WindowMatchesLocked(HWND msgHwnd, HWND filter) {
    if (!filter) return true;
    if (filter == kThreadOnly) return msgHwnd == nullptr;
    if (msgHwnd == filter) return true;
    Window* f = FindWindowLocked(filter);
    Window* w = FindWindowLocked(msgHwnd);
    return f && w && w != f && IsDescendantLocked(f, w);
}

// Mouse messages become their non-client form for hit codes other than HTCLIENT.
UINT NonClientMouse(UINT msg) {
    switch (msg) {
    case WM_MOUSEMOVE: return WM_NCMOUSEMOVE;
    case WM_LBUTTONDOWN: return WM_NCLBUTTONDOWN;
    case WM_LBUTTONUP: return WM_NCLBUTTONUP;
    case WM_LBUTTONDBLCLK: return WM_NCLBUTTONDBLCLK;
    case WM_RBUTTONDOWN: return WM_NCRBUTTONDOWN;
    case WM_RBUTTONUP: return WM_NCRBUTTONUP;
    case WM_RBUTTONDBLCLK: return WM_NCRBUTTONDBLCLK;
    case WM_MBUTTONDOWN: return WM_NCMBUTTONDOWN;
    case WM_MBUTTONUP: return WM_NCMBUTTONUP;
    case WM_MBUTTONDBLCLK: return WM_NCMBUTTONDBLCLK;
    default: return 0;
    }
}

bool IsButtonDown(UINT msg) {
    return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN || msg == WM_LBUTTONDBLCLK ||
           msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
}

// Turns a raw input event into the message the application sees, sending WM_NCHITTEST,
// WM_SETCURSOR and WM_MOUSEACTIVATE on the way as the system does. False when the event is dropped.
bool CookInput(InputEvent ev, MSG& out, bool remove) {
    out = MSG{};
    out.time = ev.time;
    out.pt = ev.pt;
    bool mouse = ev.msg >= WM_MOUSEFIRST && ev.msg <= WM_MOUSELAST;
    if (!mouse) {
        out.hwnd = ev.hwnd;
        out.message = ev.msg;
        out.wParam = ev.wParam;
        out.lParam = ev.lParam;
        return IsWindow(ev.hwnd) != FALSE;
    }
    HWND target = ev.hwnd;
    bool captured = false;
    {
        std::lock_guard lock(S().mutex);
        Window* cap = FindWindowLocked(S().capture);
        if (cap && cap->threadId == CurrentThreadId()) {
            target = cap->handle;
            captured = true;
        }
        Window* w = FindWindowLocked(target);
        if (!w) return false;
        POINT o = ScreenOriginLocked(w);
        out.hwnd = target;
        out.lParam = MAKELPARAM(static_cast<SHORT>(ev.pt.x - o.x), static_cast<SHORT>(ev.pt.y - o.y));
    }
    out.message = ev.msg;
    out.wParam = ev.wParam;
    if (ev.msg == WM_MOUSEWHEEL || ev.msg == WM_MOUSEHWHEEL) {
        // Wheel messages carry screen coordinates; the target was chosen when the wheel turned.
        out.hwnd = ev.hwnd;
        out.lParam = MAKELPARAM(static_cast<SHORT>(ev.pt.x), static_cast<SHORT>(ev.pt.y));
        return IsWindow(ev.hwnd) != FALSE;
    }
    if (!remove) return true;
    LRESULT hit = HTCLIENT;
    if (!captured) {
        hit = SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(static_cast<SHORT>(ev.pt.x), static_cast<SHORT>(ev.pt.y)));
        if (hit == HTNOWHERE || hit == HTTRANSPARENT) hit = HTCLIENT;
    }
    if (!IsWindow(target)) return false;
    if (IsButtonDown(ev.msg) && !captured) {
        // A click activates the top-level window unless the window asks not to be.
        HWND root = GetAncestor(target, GA_ROOT);
        LRESULT ma = SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root),
                                  MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(ev.msg)));
        if ((ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT || ma == 0) && root && GetActiveWindow() != root)
            SetActiveWindow(root);
        if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return false;
    }
    if (!captured)
        SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                     MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(ev.msg)));
    if (!IsWindow(target)) return false;
    if (hit != HTCLIENT) {
        UINT nc = NonClientMouse(ev.msg);
        if (!nc) return false;
        out.message = nc;
        out.wParam = static_cast<WPARAM>(hit);
        out.lParam = MAKELPARAM(static_cast<SHORT>(ev.pt.x), static_cast<SHORT>(ev.pt.y));
    }
    return true;
}

// Takes the next due timer of the thread that matches the filter (mutex held).
bool TakeTimerLocked(ThreadQueue& q, HWND filter, UINT minMsg, UINT maxMsg, bool remove, MSG& out) {
    if (!InRange(WM_TIMER, minMsg, maxMsg)) return false;
    std::uint64_t now = NowMs();
    Timer* best = nullptr;
    for (Timer& t : q.timers)
        if (t.due <= now && WindowMatchesLocked(t.hwnd, filter) && (!best || t.due < best->due)) best = &t;
    if (!best) return false;
    out = MSG{};
    out.hwnd = best->hwnd;
    out.message = WM_TIMER;
    out.wParam = best->id;
    out.lParam = reinterpret_cast<LPARAM>(best->proc);
    out.time = static_cast<DWORD>(now);
    out.pt = S().pointer;
    if (remove) best->due = now + best->elapse;
    return true;
}

// The time until the thread's next timer is due (-1: no timer).
int NextTimerWaitLocked(const ThreadQueue& q) {
    if (q.timers.empty()) return -1;
    std::uint64_t now = NowMs();
    std::uint64_t due = UINT64_MAX;
    for (const Timer& t : q.timers) due = std::min(due, t.due);
    return due <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(due - now, 0x7FFFFFFF));
}

// Waits for the queue to change or up to timeoutMs (-1: no limit), through the display when it
// pumps this thread. Called with the lock held; returns with it held.
void WaitQueue(std::unique_lock<std::mutex>& lock, ThreadQueue& q, int timeoutMs) {
    DisplayBackend* backend = S().backend;
    if (backend && backend->WaitsOnThisThread()) {
        q.waitsInDisplay = true;  // from now on arrivals wake the display's wait
        lock.unlock();
        backend->Wait(timeoutMs);
        lock.lock();
        return;
    }
    std::uint64_t seen = q.wakeups;
    auto changed = [&] { return q.wakeups != seen; };
    if (timeoutMs < 0) q.cv.wait(lock, changed);
    else q.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), changed);
}

// Lets the display deliver what it has for this thread without waiting.
void PumpDisplay() {
    DisplayBackend* backend = S().backend;
    if (backend && backend->WaitsOnThisThread()) backend->Wait(0);
}

std::shared_ptr<SentMessage> TakeSentLocked(ThreadQueue& q) {
    if (q.sent.empty()) return nullptr;
    auto m = q.sent.front();
    q.sent.pop_front();
    return m;
}

void CompleteLocked(SentMessage& m, LRESULT result) {
    if (m.done) return;  // ReplyMessage answered already
    m.result = result;
    m.done = true;
    if (m.sender) m.sender->cv.notify_all();
    if (DisplayBackend* b = S().backend; m.sender && b) b->Wake();
}

}  // namespace

UINT QueueStatusLocked(const ThreadQueue& q) {
    UINT st = 0;
    if (!q.sent.empty()) st |= QS_SENDMESSAGE;
    if (!q.posted.empty() || q.quit) st |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    for (const InputEvent& e : q.input) {
        if (e.msg == WM_MOUSEMOVE) st |= QS_MOUSEMOVE;
        else if (e.msg >= WM_MOUSEFIRST && e.msg <= WM_MOUSELAST) st |= QS_MOUSEBUTTON;
        else st |= QS_KEY;
    }
    if (FindPaintWindowLocked(q.threadId, nullptr)) st |= QS_PAINT;
    if (NextTimerWaitLocked(q) == 0) st |= QS_TIMER;
    return st;
}

void HandleIncomingSends() {
    auto q = CurrentQueue();
    for (;;) {
        std::shared_ptr<SentMessage> m;
        WNDPROC proc = nullptr;
        bool alive = false;
        {
            std::lock_guard lock(S().mutex);
            m = TakeSentLocked(*q);
            if (!m) return;
            Window* w = FindWindowLocked(m->hwnd);
            alive = w != nullptr;
            if (w) proc = w->proc;
            q->handling.push_back(m);
        }
        LRESULT r = alive ? CallProc(proc, m->hwnd, m->msg, m->wParam, m->lParam) : 0;
        std::lock_guard lock(S().mutex);
        q->handling.pop_back();
        CompleteLocked(*m, r);
    }
}

// Destroys the windows of this thread that another thread's end left without a parent.
void DestroyOrphans(ThreadQueue& q) {
    std::vector<HWND> orphans;
    {
        std::lock_guard lock(S().mutex);
        if (q.orphans.empty()) return;
        orphans.swap(q.orphans);
    }
    for (HWND h : orphans) DestroyWindow(h);
}

bool FetchMessage(MSG& out, HWND hwnd, UINT minMsg, UINT maxMsg, UINT flags, bool wait) {
    auto q = CurrentQueue();
    bool remove = (flags & PM_REMOVE) != 0;
    for (;;) {
        PumpDisplay();
        HandleIncomingSends();
        DestroyOrphans(*q);
        std::unique_lock lock(S().mutex);
        if (!q->sent.empty()) continue;
        // Posted messages.
        for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
            if (!InRange(it->message, minMsg, maxMsg) || !WindowMatchesLocked(it->hwnd, hwnd)) continue;
            out = *it;
            if (remove) q->posted.erase(it);
            q->lastTime = static_cast<LONG>(out.time);
            q->lastPos = out.pt;
            return true;
        }
        if (q->quit) {
            out = MSG{};
            out.message = WM_QUIT;
            out.wParam = static_cast<WPARAM>(q->quitCode);
            out.time = static_cast<DWORD>(NowMs());
            if (remove) q->quit = false;
            return true;
        }
        // Input.
        bool retry = false;
        for (auto it = q->input.begin(); it != q->input.end(); ++it) {
            if (!FindWindowLocked(it->hwnd)) {  // its window is gone: drop it
                q->input.erase(it);
                retry = true;
                break;
            }
            if (!InRange(it->msg, minMsg, maxMsg) || !WindowMatchesLocked(it->hwnd, hwnd)) continue;
            InputEvent ev = *it;
            if (remove) {
                q->input.erase(it);
                std::copy(std::begin(ev.keyState), std::end(ev.keyState), std::begin(q->keyState));
            }
            q->lastTime = static_cast<LONG>(ev.time);
            q->lastPos = ev.pt;
            lock.unlock();
            if (CookInput(ev, out, remove)) return true;
            retry = true;  // dropped: look again
            break;
        }
        if (retry) continue;
        // Painting.
        if (InRange(WM_PAINT, minMsg, maxMsg)) {
            if (Window* pw = FindPaintWindowLocked(q->threadId, hwnd == kThreadOnly ? nullptr : hwnd);
                pw && hwnd != kThreadOnly) {
                out = MakeMessageLocked(pw->handle, WM_PAINT, 0, 0);
                return true;
            }
        }
        if (TakeTimerLocked(*q, hwnd, minMsg, maxMsg, remove, out)) return true;
        if (!wait) return false;
        WaitQueue(lock, *q, NextTimerWaitLocked(*q));
    }
}

}  // namespace zp::win

using namespace zp::win;

namespace {

// A message sent to a window of another thread, as its queue keeps it.
std::shared_ptr<SentMessage> MakeSentMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto m = std::make_shared<SentMessage>();
    m->hwnd = hwnd;
    m->msg = msg;
    m->wParam = wParam;
    m->lParam = lParam;
    return m;
}

// Sends across threads and waits, handling messages sent to this thread meanwhile.
// timeoutMs -1 waits without limit. Returns false on timeout or when the window is gone.
bool SendAcross(std::shared_ptr<ThreadQueue> target, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                int timeoutMs, LRESULT& result) {
    auto self = CurrentQueue();
    auto m = MakeSentMessage(hwnd, msg, wParam, lParam);
    m->sender = self;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    {
        std::lock_guard lock(S().mutex);
        if (!target->alive) return false;
        target->sent.push_back(m);
        WakeQueueLocked(*target);
    }
    for (;;) {
        HandleIncomingSends();
        std::unique_lock lock(S().mutex);
        if (m->done) {
            result = m->result;
            return true;
        }
        if (!self->sent.empty()) continue;
        auto ready = [&] { return m->done || !self->sent.empty(); };
        if (timeoutMs < 0) {
            self->cv.wait(lock, ready);
        } else if (!self->cv.wait_until(lock, deadline, ready)) {
            // Timed out: withdraw the message if the target has not started on it.
            auto& list = target->sent;
            list.erase(std::remove(list.begin(), list.end(), m), list.end());
            m->done = true;
            return false;
        }
    }
}

enum class SendOutcome { BadWindow, Answered, NoAnswer };

// Delivers a sent message and waits for its result: the procedure is called directly on the
// window's own thread, through the window's queue from any other (timeoutMs -1 waits without
// limit). A bad handle sets ERROR_INVALID_WINDOW_HANDLE; NoAnswer leaves the error to the caller.
SendOutcome SendAndWait(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, int timeoutMs, LRESULT& result) {
    WNDPROC proc = nullptr;
    std::shared_ptr<ThreadQueue> target;
    bool local = false;
    {
        std::lock_guard lock(S().mutex);
        Window* w = FindTargetWindowLocked(hWnd);
        if (!w) return SendOutcome::BadWindow;
        local = w->threadId == CurrentThreadId();
        proc = w->proc;
        target = w->queue;
    }
    if (local) {
        result = CallProc(proc, hWnd, Msg, wParam, lParam);
        return SendOutcome::Answered;
    }
    return SendAcross(target, hWnd, Msg, wParam, lParam, timeoutMs, result) ? SendOutcome::Answered
                                                                            : SendOutcome::NoAnswer;
}

}  // namespace

extern "C" {

LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (!lpPrevWndFunc) return 0;
    return lpPrevWndFunc(hWnd, Msg, wParam, lParam);
}

LRESULT WINAPI SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                                   PDWORD_PTR lpdwResult) {
    (void)fuFlags;
    LRESULT r = 0;
    const SendOutcome outcome =
        SendAndWait(hWnd, Msg, wParam, lParam, static_cast<int>(std::min<UINT>(uTimeout, 0x7FFFFFFF)), r);
    if (outcome == SendOutcome::NoAnswer) SetError(ERROR_TIMEOUT);
    if (outcome != SendOutcome::Answered) return 0;
    if (lpdwResult) *lpdwResult = static_cast<DWORD_PTR>(r);
    return 1;
}

LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    LRESULT r = 0;
    SendAndWait(hWnd, Msg, wParam, lParam, -1, r);
    return r;
}

BOOL WINAPI SendNotifyMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = nullptr;
    {
        std::lock_guard lock(S().mutex);
        Window* w = FindTargetWindowLocked(hWnd);
        if (!w) return FALSE;
        if (w->threadId != CurrentThreadId()) {
            auto m = MakeSentMessage(hWnd, Msg, wParam, lParam);
            m->notify = true;
            w->queue->sent.push_back(m);
            WakeQueueLocked(*w->queue);
            return TRUE;
        }
        proc = w->proc;
    }
    CallProc(proc, hWnd, Msg, wParam, lParam);
    return TRUE;
}

BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    MSG m = MakeMessageLocked(nullptr, Msg, wParam, lParam);
    if (!hWnd) {
        auto q = CurrentQueueLocked();
        q->posted.push_back(m);
        WakeQueueLocked(*q);
        return TRUE;
    }
    if (hWnd == HWND_BROADCAST) {
        for (Window* t : s.topLevels) {
            if (!t->queue || !t->queue->alive) continue;
            m.hwnd = t->handle;
            t->queue->posted.push_back(m);
            WakeQueueLocked(*t->queue);
        }
        return TRUE;
    }
    Window* w = FindWindowLocked(hWnd);
    if (!w || w->isDesktop || !w->queue || !w->queue->alive) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    m.hwnd = hWnd;
    w->queue->posted.push_back(m);
    WakeQueueLocked(*w->queue);
    return TRUE;
}

BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    auto it = s.queues.find(idThread);
    if (it == s.queues.end() || !it->second->alive) {
        SetError(1444);  // ERROR_INVALID_THREAD_ID: the thread has no message queue
        return FALSE;
    }
    it->second->posted.push_back(MakeMessageLocked(nullptr, Msg, wParam, lParam));
    WakeQueueLocked(*it->second);
    return TRUE;
}

VOID WINAPI PostQuitMessage(int nExitCode) {
    std::lock_guard lock(S().mutex);
    auto q = CurrentQueueLocked();
    q->quit = true;
    q->quitCode = nExitCode;
    WakeQueueLocked(*q);
}

BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (!lpMsg) {
        SetError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (hWnd && hWnd != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) && !IsWindow(hWnd)) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    FetchMessage(*lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, PM_REMOVE, true);
    return lpMsg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    if (!lpMsg) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (hWnd && hWnd != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) && !IsWindow(hWnd)) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return FetchMessage(*lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg, false) ? TRUE : FALSE;
}

LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
    if (!lpMsg) {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
        // A timer with a callback: the callback runs instead of the window procedure.
        bool ok = !lpMsg->hwnd || IsWindow(lpMsg->hwnd);
        if (!ok) return 0;
        auto proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
        proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, static_cast<DWORD>(NowMs()));
        return 0;
    }
    if (!lpMsg->hwnd) return 0;
    WNDPROC proc = nullptr;
    {
        std::lock_guard lock(S().mutex);
        Window* w = FindTargetWindowLocked(lpMsg->hwnd);
        if (!w) return 0;
        if (w->threadId != CurrentThreadId()) {
            SetError(ERROR_ACCESS_DENIED);  // a window's procedure runs only on its own thread
            return 0;
        }
        proc = w->proc;
    }
    return CallProc(proc, lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL WINAPI WaitMessage(void) {
    auto q = CurrentQueue();
    for (;;) {
        PumpDisplay();
        HandleIncomingSends();
        std::unique_lock lock(S().mutex);
        if (QueueStatusLocked(*q) != 0) return TRUE;
        WaitQueue(lock, *q, NextTimerWaitLocked(*q));
        if (QueueStatusLocked(*q) != 0) return TRUE;
    }
}

DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles, DWORD dwMilliseconds,
                                         DWORD dwWakeMask, DWORD dwFlags) {
    if (nCount > 63 || (nCount && !pHandles)) {
        SetError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    auto q = CurrentQueue();
    const BOOL waitAll = (dwFlags & MWMO_WAITALL) ? TRUE : FALSE;
    const auto start = std::chrono::steady_clock::now();
    // The queue's state counts as it is, not as it changed since the last look: input already
    // queued ends the wait (as MWMO_INPUTAVAILABLE asks), so a caller never sleeps past it.
    for (;;) {
        PumpDisplay();
        DisplayBackend* backend = S().backend;
        const bool inDisplay = backend && backend->WaitsOnThisThread();
        const DWORD elapsed = static_cast<DWORD>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        const DWORD left =
            dwMilliseconds == INFINITE ? INFINITE : (elapsed >= dwMilliseconds ? 0 : dwMilliseconds - elapsed);
        DWORD wait = left;
        std::uint64_t seen = 0;
        {
            std::unique_lock lock(S().mutex);
            if (QueueStatusLocked(*q) & dwWakeMask) return WAIT_OBJECT_0 + nCount;
            if (inDisplay) q->waitsInDisplay = true;  // arrivals from now on wake the display's wait
            // A window timer that falls due makes QS_TIMER: the wait lasts until then at most.
            if (dwWakeMask & QS_TIMER)
                if (int timerMs = NextTimerWaitLocked(*q); timerMs >= 0) wait = std::min<DWORD>(wait, timerMs);
            if (!nCount && left != 0) {
                if (inDisplay) {
                    lock.unlock();
                    backend->Wait(wait == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(wait, 0x7FFFFFFF)));
                } else {
                    // Asleep until something arrives (WakeQueueLocked) or the wait's time is up.
                    const std::uint64_t arrivals = q->wakeups;
                    auto arrived = [&] { return q->wakeups != arrivals; };
                    if (wait == INFINITE) q->cv.wait(lock, arrived);
                    else q->cv.wait_for(lock, std::chrono::milliseconds(wait), arrived);
                }
                continue;
            }
            if (nCount && !inDisplay) {
                // Arrivals from now on end the wait on the objects below.
                seen = q->objectWaitAlert.Count();
                q->objectWaitArmed = true;
            }
        }
        if (nCount == 0) return WAIT_TIMEOUT;  // left == 0 and nothing queued
        DWORD r = WAIT_TIMEOUT;
        if (inDisplay) {
            // The display's wait ends for its own events and for arrivals; while it lasts a change
            // of any kernel object wakes it too, so the objects are looked at again without a poll.
            zp::kernel::ObjectChangeWatch watch([backend] { backend->Wake(); });
            r = zp::kernel::WaitForObjects(nCount, pHandles, waitAll, 0);
            if (r == WAIT_TIMEOUT && wait != 0) {
                backend->Wait(wait == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(wait, 0x7FFFFFFF)));
                r = zp::kernel::WaitForObjects(nCount, pHandles, waitAll, 0);
            }
        } else {
            r = zp::kernel::WaitForObjects(nCount, pHandles, waitAll, wait, &q->objectWaitAlert, seen);
            std::lock_guard lock(S().mutex);
            q->objectWaitArmed = false;
        }
        if (r == WAIT_FAILED || (r != WAIT_TIMEOUT && r != zp::kernel::kWaitAlerted)) return r;
        if (left == 0) return WAIT_TIMEOUT;
    }
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds,
                                       DWORD dwWakeMask) {
    return MsgWaitForMultipleObjectsEx(nCount, pHandles, dwMilliseconds, dwWakeMask, fWaitAll ? MWMO_WAITALL : 0);
}

DWORD WINAPI GetQueueStatus(UINT flags) {
    std::lock_guard lock(S().mutex);
    UINT st = QueueStatusLocked(*CurrentQueueLocked()) & flags;
    return MAKELONG(st, st);
}

BOOL WINAPI GetInputState(void) {
    std::lock_guard lock(S().mutex);
    return (QueueStatusLocked(*CurrentQueueLocked()) & (QS_INPUT)) ? TRUE : FALSE;
}

LONG WINAPI GetMessageTime(void) {
    std::lock_guard lock(S().mutex);
    return CurrentQueueLocked()->lastTime;
}

DWORD WINAPI GetMessagePos(void) {
    std::lock_guard lock(S().mutex);
    POINT p = CurrentQueueLocked()->lastPos;
    return static_cast<DWORD>(MAKELONG(static_cast<SHORT>(p.x), static_cast<SHORT>(p.y)));
}

BOOL WINAPI InSendMessage(void) {
    std::lock_guard lock(S().mutex);
    auto& h = CurrentQueueLocked()->handling;
    return h.empty() ? FALSE : TRUE;
}

DWORD WINAPI InSendMessageEx(LPVOID) {
    std::lock_guard lock(S().mutex);
    auto& h = CurrentQueueLocked()->handling;
    if (h.empty()) return ISMEX_NOSEND;
    const SentMessage& m = *h.back();
    DWORD r = m.notify ? ISMEX_NOTIFY : ISMEX_SEND;
    if (m.done) r |= ISMEX_REPLIED;
    return r;
}

BOOL WINAPI ReplyMessage(LRESULT lResult) {
    std::lock_guard lock(S().mutex);
    auto& h = CurrentQueueLocked()->handling;
    if (h.empty() || h.back()->done) return FALSE;
    CompleteLocked(*h.back(), lResult);
    return TRUE;
}

UINT WINAPI RegisterWindowMessageW(LPCWSTR lpString) {
    if (!lpString || !lpString[0]) {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string key(lpString);
    for (auto& c : key)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    auto& s = S();
    std::lock_guard lock(s.mutex);
    auto it = s.windowMessages.find(key);
    if (it != s.windowMessages.end()) return it->second;
    if (s.nextWindowMessage == 0xFFFF) {
        SetError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    UINT id = s.nextWindowMessage++;
    s.windowMessages[key] = id;
    return id;
}

}  // extern "C"
