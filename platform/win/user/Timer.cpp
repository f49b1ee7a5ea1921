// Window timers: SetTimer and KillTimer. A due timer produces WM_TIMER when its thread's queue has
// nothing of higher priority; timers never pile up (one WM_TIMER per due time at most).
#include <algorithm>
#include <climits>

#include "UserState.h"
#include "winerror.h"

using namespace zp::win;

namespace {

constexpr UINT kMinimumElapse = 10;        // the system's USER_TIMER_MINIMUM
constexpr UINT kMaximumElapse = 0x7FFFFFFF;  // USER_TIMER_MAXIMUM

}  // namespace

extern "C" {

UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    std::shared_ptr<ThreadQueue> q;
    if (hWnd) {
        Window* w = FindWindowLocked(hWnd);
        if (!w || w->isDesktop || !w->queue) {
            SetError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (w->threadId != CurrentThreadId()) {
            SetError(ERROR_ACCESS_DENIED);  // a timer belongs to the thread of its window
            return 0;
        }
        q = w->queue;
    } else {
        q = CurrentQueueLocked();
        bool exists = nIDEvent && std::any_of(q->timers.begin(), q->timers.end(), [&](const Timer& t) {
                          return !t.hwnd && t.id == nIDEvent;
                      });
        if (!exists) {
            // A fresh id that no thread timer of this thread uses.
            do {
                nIDEvent = ++s.nextTimerId;
            } while (std::any_of(q->timers.begin(), q->timers.end(),
                                 [&](const Timer& t) { return !t.hwnd && t.id == nIDEvent; }));
        }
    }
    UINT elapse = std::clamp(uElapse, kMinimumElapse, kMaximumElapse);
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& t) { return t.hwnd == hWnd && t.id == nIDEvent; });
    Timer t;
    t.hwnd = hWnd;
    t.id = nIDEvent;
    t.elapse = elapse;
    t.proc = lpTimerFunc;
    t.due = NowMs() + elapse;
    if (it != q->timers.end()) *it = t;  // setting an existing timer again restarts it
    else q->timers.push_back(t);
    WakeQueueLocked(*q);
    return hWnd ? (nIDEvent ? nIDEvent : 1) : nIDEvent;
}

BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    std::shared_ptr<ThreadQueue> q;
    if (hWnd) {
        Window* w = FindWindowLocked(hWnd);
        if (!w || !w->queue) {
            SetError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        q = w->queue;
    } else {
        q = CurrentQueueLocked();
    }
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& t) { return t.hwnd == hWnd && t.id == uIDEvent; });
    if (it == q->timers.end()) {
        SetError(ERROR_INVALID_PARAMETER);  // no such timer
        return FALSE;
    }
    q->timers.erase(it);
    return TRUE;
}

}  // extern "C"
