// The waits of a thread on its message queue: they sleep while nothing comes (the thread's
// voluntary context switches, counted by the kernel, show how often it woke), and they end at once
// for what they wait for: a posted message, a signalled handle, a window timer falling due.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "TimeScale.h"
#include "windows.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr UINT kPosted = WM_APP + 7;

// How many times the calling thread has gone to sleep since it started.
long SleepsOfThisThread() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// An idle wait of half a second may wake a few times (a lock taken by another thread, the
// sanitizers' own threads), never once every few milliseconds.
constexpr long kIdleSleeps = 8;

enum class Trigger { Nothing, Post, Signal, Timer };

struct WaitCase {
    const char* name;
    DWORD handles;      // 0 or 1 (an auto-reset event)
    DWORD wakeMask;
    Trigger trigger;    // what happens 100 ms into the wait
    DWORD timeoutMs;
    DWORD expected;
};

struct WaitOutcome {
    DWORD result = 0xDEADBEEF;
    double ms = 0;
    long sleeps = 0;
};

// Runs one wait on a thread of its own (a fresh queue), with the trigger fired from this thread.
WaitOutcome RunWait(const WaitCase& c) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::promise<DWORD> ready;
    auto readyFuture = ready.get_future();
    std::promise<WaitOutcome> outcome;
    auto outcomeFuture = outcome.get_future();
    std::thread waiter([&] {
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from now on
        if (c.trigger == Trigger::Timer) SetTimer(nullptr, 0, 100, nullptr);
        ready.set_value(GetCurrentThreadId());
        WaitOutcome o;
        const long sleeps = SleepsOfThisThread();
        const auto start = Clock::now();
        o.result = MsgWaitForMultipleObjectsEx(c.handles, c.handles ? &event : nullptr, c.timeoutMs, c.wakeMask, 0);
        o.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        o.sleeps = SleepsOfThisThread() - sleeps;
        outcome.set_value(o);
    });
    const DWORD thread = readyFuture.get();
    std::this_thread::sleep_for(100ms);
    if (c.trigger == Trigger::Post) PostThreadMessageW(thread, kPosted, 0, 0);
    if (c.trigger == Trigger::Signal) SetEvent(event);
    WaitOutcome o = outcomeFuture.get();
    waiter.join();
    CloseHandle(event);
    return o;
}

TEST(QueueWaitTest, MsgWaitSleepsUntilItsTimeOrWhatItWaitsForComes) {
    const double slack = 400 * zp::test::TimeScale();
    const WaitCase cases[] = {
        {"empty queue, no handle", 0, QS_ALLINPUT, Trigger::Nothing, 500, WAIT_TIMEOUT},
        {"empty queue, an unsignalled handle", 1, QS_ALLINPUT, Trigger::Nothing, 500, WAIT_TIMEOUT},
        {"a message posted", 0, QS_ALLINPUT, Trigger::Post, 10000, WAIT_OBJECT_0},
        {"a message posted, with a handle", 1, QS_ALLINPUT, Trigger::Post, 10000, WAIT_OBJECT_0 + 1},
        {"the handle signalled", 1, QS_ALLINPUT, Trigger::Signal, 10000, WAIT_OBJECT_0},
        {"a timer due", 0, QS_ALLINPUT, Trigger::Timer, 10000, WAIT_OBJECT_0},
        {"a timer due, with a handle", 1, QS_TIMER, Trigger::Timer, 10000, WAIT_OBJECT_0 + 1},
        // What the mask leaves out does not end the wait: it runs to its time, still asleep.
        {"a message posted, keys asked for", 0, QS_KEY, Trigger::Post, 500, WAIT_TIMEOUT},
        {"a timer due, posted messages asked for", 1, QS_POSTMESSAGE, Trigger::Timer, 500, WAIT_TIMEOUT},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const WaitOutcome o = RunWait(c);
        EXPECT_EQ(o.result, c.expected);
        if (c.expected == WAIT_TIMEOUT) {
            EXPECT_GE(o.ms, c.timeoutMs - 5.0);
            EXPECT_LE(o.ms, c.timeoutMs + slack);
        } else {
            EXPECT_GE(o.ms, 90.0);
            EXPECT_LE(o.ms, 100 + slack);
        }
        EXPECT_LE(o.sleeps, kIdleSleeps) << "woke " << o.sleeps << " times in " << o.ms << " ms";
    }
}

TEST(QueueWaitTest, GetMessageSleepsOnAnEmptyQueueUntilAMessageIsPosted) {
    std::promise<DWORD> ready;
    auto readyFuture = ready.get_future();
    MSG got{};
    long sleeps = 0;
    double ms = 0;
    std::thread waiter([&] {
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
        ready.set_value(GetCurrentThreadId());
        const long before = SleepsOfThisThread();
        const auto start = Clock::now();
        GetMessageW(&got, nullptr, 0, 0);
        ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        sleeps = SleepsOfThisThread() - before;
    });
    const DWORD thread = readyFuture.get();
    std::this_thread::sleep_for(500ms);
    PostThreadMessageW(thread, kPosted, 42, 0);
    waiter.join();
    EXPECT_EQ(got.message, kPosted);
    EXPECT_EQ(got.wParam, 42u);
    EXPECT_GE(ms, 450.0);
    EXPECT_LE(sleeps, kIdleSleeps) << "woke " << sleeps << " times in " << ms << " ms";
}

TEST(QueueWaitTest, MsgWaitRefusesBadArguments) {
    HANDLE handles[64] = {};
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(64, handles, 0, QS_ALLINPUT, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, nullptr, 0, QS_ALLINPUT, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    HANDLE stale = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(stale);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &stale, 1000, QS_ALLINPUT, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
