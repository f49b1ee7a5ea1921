// The multimedia timer: periodic and one-shot timers, callbacks on the timer thread, and
// timeKillEvent's promise that no callback of the killed timer is still running when it returns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "windows.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs the multimedia timer functions against real time. The callback tests pass the address of a
// state object on their own stack as the timer's user value, sleep long enough for the callback to
// run, then compare what it left there. Callbacks arrive on another thread, so TickLog is guarded
// by its mutex while the other state structs use atomics. Because the state dies with the test
// body, a timer must have fired or been killed before that body ends. The last tests cover a timer
// that sets an event, refused arguments and the millisecond clocks.
struct TickLog {
    std::mutex lock;
    std::vector<Clock::time_point> times;
    std::vector<UINT> ids;
    std::thread::id thread;
    DWORD_PTR user = 0;
};

// The user value is the address of the test's TickLog. Each tick adds one entry to both vectors,
// while thread and user keep the latest tick only.
void CALLBACK RecordTick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* log = reinterpret_cast<TickLog*>(user);
    std::lock_guard guard(log->lock);
    log->times.push_back(Clock::now());
    log->ids.push_back(id);
    log->thread = std::this_thread::get_id();
    log->user = user;
}

TEST(MultimediaTimerTest, PeriodicTimerTicksAboutEvery100Milliseconds) {
    TickLog log;
    auto start = Clock::now();
    UINT id = timeSetEvent(100, 10, RecordTick, reinterpret_cast<DWORD_PTR>(&log), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    // Ten periods end at 1000 ms and an eleventh would end at 1100 ms, so stopping at 1050 ms
    // leaves 50 ms of slack on either side.
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    ASSERT_EQ(timeKillEvent(id), static_cast<MMRESULT>(TIMERR_NOERROR));

    std::lock_guard guard(log.lock);
    // Loose bounds: an idle machine gives 10 ticks; a loaded one may lose a few but never bunch them.
    ASSERT_GE(log.times.size(), 7u);
    EXPECT_LE(log.times.size(), 11u);
    // The first tick is due after a whole period, not at once; a timer that fired immediately
    // would give about 0 here.
    auto first = std::chrono::duration_cast<std::chrono::milliseconds>(log.times.front() - start).count();
    EXPECT_GE(first, 95);
    EXPECT_LE(first, 250);
    auto span = std::chrono::duration_cast<std::chrono::milliseconds>(log.times.back() - log.times.front()).count();
    // N ticks enclose N - 1 intervals: ten ticks from 100 to 1000 ms give 900 / 9 = 100. The size
    // assertion above keeps the divisor from being zero.
    double mean = static_cast<double>(span) / static_cast<double>(log.times.size() - 1);
    EXPECT_GT(mean, 80.0);
    EXPECT_LT(mean, 150.0);
    for (UINT tickId : log.ids) EXPECT_EQ(tickId, id);
    EXPECT_NE(log.thread, std::this_thread::get_id());  // callbacks run on the timer thread
    EXPECT_EQ(log.user, reinterpret_cast<DWORD_PTR>(&log));

    // After timeKillEvent no tick comes any more.
    size_t seen = log.times.size();
    // The mutex is released by hand because a late callback would otherwise block in RecordTick
    // and stay unseen. It must be locked again before the size is read and before the guard's
    // destructor unlocks it.
    log.lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    log.lock.lock();
    EXPECT_EQ(log.times.size(), seen);
}

TEST(MultimediaTimerTest, OneShotTimerFiresOnceAndIsGone) {
    TickLog log;
    UINT id = timeSetEvent(30, 1, RecordTick, reinterpret_cast<DWORD_PTR>(&log), TIME_ONESHOT);
    ASSERT_NE(id, 0u);
    // More than eight times the delay, so a timer that wrongly repeated would have logged several
    // ticks.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    {
        std::lock_guard guard(log.lock);
        EXPECT_EQ(log.times.size(), 1u);
    }
    // A one-shot timer that has fired no longer exists.
    EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
}

struct SlowCallback {
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    std::atomic<int> calls{0};
};

// finished is cleared before entered is raised, so a test that has seen entered cannot read a
// finished left over from an earlier call. The 200 ms sleep keeps the callback running while the
// test calls timeKillEvent.
void CALLBACK SlowTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* state = reinterpret_cast<SlowCallback*>(user);
    state->calls++;
    state->finished = false;
    state->entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    state->finished = true;
}

TEST(MultimediaTimerTest, KillWaitsForRunningCallback) {
    SlowCallback state;
    UINT id = timeSetEvent(10, 1, SlowTick, reinterpret_cast<DWORD_PTR>(&state), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    // The deadline bounds the polling loop: a timer that never fires fails the assertion below
    // instead of hanging the test.
    auto deadline = Clock::now() + std::chrono::seconds(2);
    while (!state.entered && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(state.entered);
    auto before = Clock::now();
    EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(TIMERR_NOERROR));
    // The callback was sleeping inside: timeKillEvent came back only once it had returned.
    EXPECT_TRUE(state.finished);
    // The kill starts shortly after the callback's entry, so close to 200 ms of its sleep remain;
    // 100 allows for a poll that noticed late.
    EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(100));
    int calls = state.calls;
    // With a 10 ms period, a timer that survived the kill would start another call within this
    // pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(state.calls, calls);
}

struct SelfKill {
    std::atomic<UINT> id{0};
    std::atomic<int> calls{0};
    // Starts at a value other than TIMERR_NOERROR, so a callback that never ran cannot pass for a
    // successful kill.
    std::atomic<MMRESULT> result{0xFFFF};
};

// Kills by the id handed to the callback, so it does not depend on timeSetEvent having returned to
// the test yet.
void CALLBACK KillFromInside(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* state = reinterpret_cast<SelfKill*>(user);
    state->calls++;
    state->result = timeKillEvent(id);  // must not wait for itself
}

TEST(MultimediaTimerTest, KillFromOwnCallbackReturnsAtOnce) {
    SelfKill state;
    UINT id = timeSetEvent(20, 1, KillFromInside, reinterpret_cast<DWORD_PTR>(&state), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    // Room for about ten periods of 20 ms, so a count of 1 shows that the kill from inside stopped
    // the repeats.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(state.calls, 1);
    EXPECT_EQ(state.result, static_cast<MMRESULT>(TIMERR_NOERROR));
    EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));

    // The timer thread still serves other timers afterwards.
    TickLog log;
    UINT other = timeSetEvent(10, 1, RecordTick, reinterpret_cast<DWORD_PTR>(&log), TIME_ONESHOT);
    ASSERT_NE(other, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::lock_guard guard(log.lock);
    EXPECT_EQ(log.times.size(), 1u);
}

TEST(MultimediaTimerTest, EventTimerSetsEvent) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    // With TIME_CALLBACK_EVENT_SET the callback parameter carries an event handle instead of a
    // function, hence the cast.
    UINT id = timeSetEvent(20, 1, reinterpret_cast<LPTIMECALLBACK>(event), 0,
                           TIME_ONESHOT | TIME_CALLBACK_EVENT_SET);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(WaitForSingleObject(event, 2000), WAIT_OBJECT_0);
    // Closed only after the wait, because the timer needs the handle until it has fired.
    EXPECT_TRUE(CloseHandle(event));
}

TEST(MultimediaTimerTest, BadArgumentsAreRefused) {
    TickLog log;
    EXPECT_EQ(timeSetEvent(100, 1, nullptr, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(0, 1, RecordTick, reinterpret_cast<DWORD_PTR>(&log), TIME_PERIODIC), 0u);
    EXPECT_EQ(timeKillEvent(0), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
    EXPECT_EQ(timeKillEvent(0xDEADBEEF), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
    TIMECAPS caps{};
    EXPECT_EQ(timeGetDevCaps(&caps, sizeof caps), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    EXPECT_GE(caps.wPeriodMin, 1u);
    EXPECT_EQ(timeGetDevCaps(nullptr, sizeof caps), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
    // Two bytes cannot hold a TIMECAPS, so the size is refused even though the pointer is good.
    EXPECT_EQ(timeGetDevCaps(&caps, 2), static_cast<MMRESULT>(MMSYSERR_INVALPARAM));
}

TEST(MultimediaTimerTest, TimeGetTimeAdvancesInMilliseconds) {
    DWORD a = timeGetTime();
    DWORD ta = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    // Unsigned subtraction stays right when the 32-bit counter wraps in between: from 0xFFFFFFF0
    // to 0x68 gives 0x78, which is 120.
    DWORD elapsed = timeGetTime() - a;
    EXPECT_GE(elapsed, 115u);
    EXPECT_LT(elapsed, 1000u);
    DWORD tickElapsed = GetTickCount() - ta;
    EXPECT_GE(tickElapsed, 115u);
    EXPECT_LT(tickElapsed, 1000u);
}

}  // namespace
