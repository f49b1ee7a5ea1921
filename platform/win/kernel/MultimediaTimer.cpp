// The multimedia timer: one thread serves every timer, in due order. Periodic timers are scheduled
// from their start time, so they do not drift; a tick that is missed entirely is skipped, not bunched.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include "FileTime.h"
#include "mmsystem.h"
#include "winbase.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;

struct Timer {
    UINT id = 0;
    UINT delay = 0;
    UINT flags = 0;
    LPTIMECALLBACK proc = nullptr;
    DWORD_PTR user = 0;
    Clock::time_point start;
    Clock::time_point due;
    std::uint64_t ticks = 0;
    bool fired = false;  // a one-shot timer that has run
};

class TimerService {
public:
    static TimerService& Instance() {
        static TimerService* service = new TimerService;  // its thread runs until the process ends
        return *service;
    }

    UINT Add(UINT delay, UINT flags, LPTIMECALLBACK proc, DWORD_PTR user) {
        std::lock_guard guard(m_lock);
        if (!m_started) {
            // One thread serves every timer for the rest of the process.
            std::thread thread([this] { Run(); });
            m_threadId = thread.get_id();
            thread.detach();
            m_started = true;
        }
        auto timer = std::make_shared<Timer>();
        do {
            timer->id = m_nextId++;
        } while (timer->id == 0 || m_timers.count(timer->id));
        timer->delay = delay;
        timer->flags = flags;
        timer->proc = proc;
        timer->user = user;
        timer->start = Clock::now();
        timer->due = timer->start + std::chrono::milliseconds(delay);
        m_timers[timer->id] = timer;
        m_wake.notify_all();
        return timer->id;
    }

    MMRESULT Kill(UINT id) {
        std::unique_lock lock(m_lock);
        auto it = m_timers.find(id);
        if (it == m_timers.end()) return MMSYSERR_INVALPARAM;
        m_timers.erase(it);
        m_wake.notify_all();
        // From a callback (on the timer thread) nothing else can be running: return at once.
        if (std::this_thread::get_id() == m_threadId) return TIMERR_NOERROR;
        m_idle.wait(lock, [&] { return m_running != id; });
        return TIMERR_NOERROR;
    }

private:
    TimerService() = default;

    void Run() {
        std::unique_lock lock(m_lock);
        for (;;) {
            std::shared_ptr<Timer> next;
            for (auto& [id, timer] : m_timers)
                if (!timer->fired && (!next || timer->due < next->due)) next = timer;
            if (!next) {
                m_wake.wait(lock);
                continue;
            }
            if (Clock::now() < next->due) {
                m_wake.wait_until(lock, next->due);
                continue;  // timers may have changed meanwhile
            }
            Fire(lock, next);
        }
    }

    void Fire(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Timer>& timer) {
        if (timer->flags & TIME_PERIODIC) {
            auto period = std::chrono::milliseconds(timer->delay);
            ++timer->ticks;
            timer->due = timer->start + period * (timer->ticks + 1);
            auto now = Clock::now();
            if (timer->due <= now) {  // fell behind by more than a period: go on from the next slot
                timer->ticks = static_cast<std::uint64_t>((now - timer->start) / period);
                timer->due = timer->start + period * (timer->ticks + 1);
            }
        } else {
            timer->fired = true;
        }
        m_running = timer->id;
        lock.unlock();
        if (timer->flags & TIME_CALLBACK_EVENT_SET) {
            SetEvent(reinterpret_cast<HANDLE>(timer->proc));
        } else if (timer->flags & TIME_CALLBACK_EVENT_PULSE) {
            PulseEvent(reinterpret_cast<HANDLE>(timer->proc));
        } else {
            timer->proc(timer->id, 0, timer->user, 0, 0);
        }
        lock.lock();
        m_running = 0;
        if (timer->fired) {
            auto it = m_timers.find(timer->id);
            if (it != m_timers.end() && it->second == timer) m_timers.erase(it);
        }
        m_idle.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_wake;  // timers changed
    std::condition_variable m_idle;  // a callback returned
    std::map<UINT, std::shared_ptr<Timer>> m_timers;
    UINT m_nextId = 1;
    UINT m_running = 0;
    bool m_started = false;
    std::thread::id m_threadId;
};

}  // namespace

extern "C" {

DWORD WINAPI timeGetTime(void) { return static_cast<DWORD>(zp::kernel::MillisecondsSinceBoot()); }

MMRESULT WINAPI timeBeginPeriod(UINT uPeriod) {
    return (uPeriod < kPeriodMin || uPeriod > kPeriodMax) ? TIMERR_NOCANDO : TIMERR_NOERROR;
}

MMRESULT WINAPI timeEndPeriod(UINT uPeriod) {
    return (uPeriod < kPeriodMin || uPeriod > kPeriodMax) ? TIMERR_NOCANDO : TIMERR_NOERROR;
}

MMRESULT WINAPI timeGetDevCaps(LPTIMECAPS ptc, UINT cbtc) {
    if (!ptc || cbtc < sizeof(TIMECAPS)) return MMSYSERR_INVALPARAM;
    ptc->wPeriodMin = kPeriodMin;
    ptc->wPeriodMax = kPeriodMax;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI timeSetEvent(UINT uDelay, UINT, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser, UINT fuEvent) {
    // The id is the result; 0 means the timer could not be made.
    if (uDelay < kPeriodMin || uDelay > kPeriodMax || !lpTimeProc) return 0;
    if ((fuEvent & (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE)) == (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE))
        return 0;
    return TimerService::Instance().Add(uDelay, fuEvent, lpTimeProc, dwUser);
}

MMRESULT WINAPI timeKillEvent(UINT uTimerID) { return TimerService::Instance().Kill(uTimerID); }

}  // extern "C"
