// Threads, events, the wait functions, handles and critical sections.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "windows.h"

namespace {

using Clock = std::chrono::steady_clock;

// Tests threads, events, waits and critical sections by letting real threads block on each other.
// Events act as gates that a test opens with SetEvent, and thread procedures receive their input
// through the single parameter and answer through the exit code. Short sleeps give another thread
// time to reach a blocking call or to show a wrong wake-up, while the timeouts of several seconds
// only bound a failure. Handles and critical sections must outlive the threads that use them, so
// the tests wait or join before they close or delete them.
DWORD WINAPI ReturnParameter(LPVOID parameter) {
    return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(parameter));
}

// The parameter is the event handle itself, not a pointer to one. The wait has no time limit, so
// the thread ends only once the creator sets the event.
DWORD WINAPI WaitThenReturn(LPVOID parameter) {
    HANDLE go = static_cast<HANDLE>(parameter);
    WaitForSingleObject(go, INFINITE);
    return 7;
}

TEST(ThreadTest, ExitCodeIsStillActiveUntilTheThreadEnds) {
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(go, nullptr);
    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, WaitThenReturn, go, 0, &threadId);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(threadId, 0u);
    EXPECT_NE(threadId, GetCurrentThreadId());
    EXPECT_EQ(GetThreadId(thread), threadId);

    DWORD code = 0;
    // Asking a running thread succeeds; STILL_ACTIVE arrives as the code, not as a failure of the
    // call.
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    // The gate is still closed, so the thread cannot end within these 50 ms.
    EXPECT_EQ(WaitForSingleObject(thread, 50), static_cast<DWORD>(WAIT_TIMEOUT));

    ASSERT_TRUE(SetEvent(go));
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    // A finished thread stays signalled.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(thread));
    // The thread waits on this event, so it is closed only after the thread has ended.
    EXPECT_TRUE(CloseHandle(go));
}

TEST(ThreadTest, SuspendedThreadStartsOnResume) {
    std::atomic<bool> ran{false};
    // A lambda without captures converts to a plain thread procedure, which is why ran is passed
    // through the parameter.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            static_cast<std::atomic<bool>*>(p)->store(true);
            return 0;
        },
        &ran, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    // Gives a thread that wrongly started at once the time to set ran.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(ran);
    // ResumeThread returns the suspend count from before the call: 1 here, which falls to 0 and
    // lets the thread run.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(ThreadTest, ExitThreadEndsWithItsCode) {
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            // ExitThread does not return, so the procedure needs no return statement.
            ExitThread(99);
        },
        nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 99u);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(WaitTest, WaitAnyReturnsTheSignalledIndex) {
    HANDLE events[3];
    for (HANDLE& e : events) {
        // Manual-reset events stay set after a successful wait, so events[2] is still signalled
        // when events[1] joins it below.
        e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(e, nullptr);
    }
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 20), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_TRUE(SetEvent(events[2]));
    // The result carries the index, so the event at index 2 gives WAIT_OBJECT_0 + 2.
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    ASSERT_TRUE(SetEvent(events[1]));
    // With several signalled, the lowest index wins.
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    for (HANDLE e : events) EXPECT_TRUE(CloseHandle(e));
}

TEST(WaitTest, WaitAllNeedsEveryObjectAndTakesThemTogether) {
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE automatic = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE both[] = {manual, automatic};
    ASSERT_TRUE(SetEvent(automatic));
    // Only one of the two events is set, so the wait for both must time out.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 30), static_cast<DWORD>(WAIT_TIMEOUT));
    // The failed wait-all took nothing: the auto-reset event is still set.
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    // The check above consumed the auto-reset event, so it is set again for the second wait.
    ASSERT_TRUE(SetEvent(automatic));

    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SetEvent(manual);
    });
    auto start = Clock::now();
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 5000), WAIT_OBJECT_0);
    // The manual event is set after about 50 ms. start is read after the setter thread was
    // launched, so the bound allows 10 ms less.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(40));
    // Joined before the handles are closed, since the setter uses manual.
    setter.join();
    // The auto-reset event was taken by the wait, the manual one stays set.
    EXPECT_EQ(WaitForSingleObject(automatic, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(manual));
    EXPECT_TRUE(CloseHandle(automatic));
}

TEST(WaitTest, WaitForThreadsToFinish) {
    std::vector<HANDLE> threads;
    for (ULONG_PTR i = 0; i < 4; ++i) {
        // The codes run from 10 to 13, so none of them equals the 0 that code starts with below,
        // and each tells which thread it came from.
        HANDLE t = CreateThread(nullptr, 0, ReturnParameter, reinterpret_cast<LPVOID>(i + 10), 0, nullptr);
        ASSERT_NE(t, nullptr);
        threads.push_back(t);
    }
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, 5000), WAIT_OBJECT_0);
    for (size_t i = 0; i < threads.size(); ++i) {
        DWORD code = 0;
        ASSERT_TRUE(GetExitCodeThread(threads[i], &code));
        EXPECT_EQ(code, i + 10);
        EXPECT_TRUE(CloseHandle(threads[i]));
    }
}

TEST(WaitTest, AutoResetEventReleasesOneWaiterPerSet) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            // There are three waiters but only two sets, so one has to give up by itself; without
            // the 400 ms limit the join below would hang.
            if (WaitForSingleObject(event, 400) == WAIT_OBJECT_0) ++woken;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(SetEvent(event));
    // Time for a second waiter to show up if one set released too many. With the 50 ms before it,
    // about 150 of the 400 ms are used, so two waiters are still waiting for the next set.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(woken, 1);
    ASSERT_TRUE(SetEvent(event));
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken, 2);
    EXPECT_TRUE(CloseHandle(event));
}

TEST(WaitTest, BadHandlesAndArgumentsFail) {
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    // The handle is closed at once and its old value then serves as the stale handle below.
    ASSERT_TRUE(CloseHandle(event));
    struct Case {
        const char* what;
        HANDLE handle;
    };
    const Case cases[] = {
        {"null", nullptr},
        {"closed", event},
        {"invalid value", INVALID_HANDLE_VALUE},
        {"made up", reinterpret_cast<HANDLE>(0x12345670)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_EQ(WaitForSingleObject(c.handle, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(SetEvent(c.handle));
        EXPECT_FALSE(CloseHandle(c.handle));
        DWORD code = 0;
        EXPECT_FALSE(GetExitCodeThread(c.handle, &code));
    }
    HANDLE live = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    HANDLE list[] = {live, event};
    // The live event at index 0 is already set, yet the call must fail, so a signalled entry does
    // not hide a bad handle after it.
    EXPECT_EQ(WaitForMultipleObjects(2, list, FALSE, 0), WAIT_FAILED);  // one bad handle fails the call
    EXPECT_EQ(WaitForMultipleObjects(0, list, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(2, nullptr, FALSE, 0), WAIT_FAILED);
    // The list has just two entries, so the count must be refused before the array is read.
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, list, FALSE, 0), WAIT_FAILED);
    HANDLE twice[] = {live, live};
    // The same handle twice is refused in a wait for all, although the event is set.
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_TRUE(CloseHandle(live));
}

TEST(CriticalSectionTest, IsRecursiveAndExcludesOtherThreads) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);  // the owner enters again without blocking
    // Two entries by the owner need two leaves before another thread can get in.
    EXPECT_EQ(cs.RecursionCount, 2);
    std::atomic<bool> otherEntered{false};
    std::thread other([&] {
        // Fails at once while the main thread holds the section; the blocking call that follows
        // returns only after the second leave.
        EXPECT_FALSE(TryEnterCriticalSection(&cs));
        EnterCriticalSection(&cs);
        otherEntered = true;
        LeaveCriticalSection(&cs);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    LeaveCriticalSection(&cs);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(otherEntered);  // still held once
    LeaveCriticalSection(&cs);
    other.join();
    EXPECT_TRUE(otherEntered);
    // Deleted only after the join, because the other thread uses the section until then.
    DeleteCriticalSection(&cs);
}

TEST(CriticalSectionTest, ProtectsSharedCounter) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    // Deliberately a plain long, so that the critical section alone keeps the updates apart.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                EnterCriticalSection(&cs);
                // Read and write are separate steps; two threads inside together could read the
                // same value and lose one increment. With exclusion the total is 4 * 20000 =
                // 80000.
                long value = counter;
                counter = value + 1;
                LeaveCriticalSection(&cs);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 80000);
    // Leaving a section the thread does not hold changes nothing.
    LeaveCriticalSection(&cs);
    // An owner or count upset by the extra leave would show as a failed entry here.
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
}

TEST(SleepTest, SleepWaitsAtLeastTheTime) {
    auto start = Clock::now();
    Sleep(60);
    // Only the lower bound is checked, since a busy machine may wake the thread late.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(60));
}

}  // namespace
