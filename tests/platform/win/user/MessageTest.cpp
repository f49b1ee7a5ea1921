// Message queues: cross-thread sends, the fetch order, posting, quitting, timers and translation.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "TestWindows.h"
#include "zp/DisplayBackend.h"

using namespace std::chrono_literals;
using testwin::TheLog;

namespace {

// Drives the message queues of one or two threads and compares what arrived with what was sent,
// posted, injected or timed. Test windows record their messages in TheLog, and a hook on a window
// can answer a message itself by storing a result and returning true. Where earlier traffic would
// spoil a count, the queue is pumped and the log cleared before the log is read by message kind.
// Tests with a second thread hand over window handles and start signals through promises and
// atomics.
constexpr UINT kPing = WM_APP + 1;
constexpr UINT kPong = WM_APP + 2;

// Make remembers the windows of the test's own thread so that TearDown can destroy them. Windows
// made on other threads stay out of the list, because DestroyWindow works only on the thread that
// owns the window.
class MessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        TheLog().Clear();
        testwin::ClearHooks();
        testwin::Pump();
    }
    void TearDown() override {
        for (HWND h : m_windows)
            if (IsWindow(h)) DestroyWindow(h);
        testwin::ClearHooks();
        // Pumping comes last, so messages caused by destroying the windows do not reach the next
        // test.
        testwin::Pump();
    }
    HWND Make(DWORD style = WS_POPUP | WS_VISIBLE, int x = 0, int y = 0, int cx = 100, int cy = 100) {
        HWND h = testwin::Create(style, x, y, cx, cy);
        m_windows.push_back(h);
        return h;
    }
    std::vector<HWND> m_windows;
};

// A thread that owns one window and pumps until told to stop.
struct PumpThread {
    std::thread thread;
    std::promise<HWND> ready;
    std::atomic<DWORD> id{0};

    // Returns once the new thread has made its window and stored its id, as the promise is
    // fulfilled after both; hwnd and id can be used from then on. A promise can be fulfilled once,
    // so an object is good for one Start.
    void Start() {
        auto fut = ready.get_future();
        thread = std::thread([this] {
            HWND h = testwin::Create(WS_POPUP, 0, 0, 10, 10);
            id = GetCurrentThreadId();
            ready.set_value(h);
            MSG m;
            while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
            DestroyWindow(h);
        });
        hwnd = fut.get();
    }
    // WM_QUIT makes GetMessageW return 0, which ends the loop, and the thread then destroys its
    // own window before the join returns. A started object needs this call before it goes out of
    // scope, since destroying a joinable std::thread ends the program.
    void Stop() {
        PostThreadMessageW(id, WM_QUIT, 0, 0);
        PostMessageW(hwnd, WM_NULL, 0, 0);
        if (thread.joinable()) thread.join();
    }
    HWND hwnd = nullptr;
};

}  // namespace

TEST_F(MessageTest, SendOnOwnThreadCallsTheProcedureDirectly) {
    HWND h = Make();
    testwin::SetHook(h, [](HWND, UINT msg, WPARAM w, LPARAM l, LRESULT* r) {
        if (msg != kPing) return false;
        *r = static_cast<LRESULT>(w * 10 + l);
        return true;
    });
    // The hook computes 4 * 10 + 2 = 42, and the result comes back although this thread fetches no
    // message.
    EXPECT_EQ(SendMessageW(h, kPing, 4, 2), 42);
    // InSendMessage is true only while a send from another thread is being handled.
    EXPECT_FALSE(InSendMessage());
}

// Two threads send to each other's windows at the same time, and each handler sends back again:
// every send must complete with the right result while both are blocked in their own sends.
TEST_F(MessageTest, CrossThreadSendsInBothDirectionsDoNotDeadlock) {
    constexpr int kRounds = 200;
    std::promise<HWND> otherReady;
    std::atomic<bool> go{false};
    HWND mine = Make(WS_POPUP);
    // Written by the other thread and read by the hook on this one, hence atomic.
    std::atomic<HWND> otherWindow{nullptr};
    std::atomic<int> otherErrors{0};
    std::atomic<bool> mainDone{false};

    auto answer = [](HWND, UINT msg, WPARAM w, LPARAM, LRESULT* r) {
        if (msg == kPong) {
            *r = static_cast<LRESULT>(w + 1);
            return true;
        }
        return false;
    };
    // A ping is answered by sending a pong back to the pinging thread's window.
    testwin::SetHook(mine, [&](HWND, UINT msg, WPARAM w, LPARAM, LRESULT* r) {
        // For ping 5 the other thread answers the pong with 6 and this hook doubles it to 12,
        // which is the (i + 1) * 2 the sender checks. The other thread is itself waiting in
        // SendMessageW for the ping, so the pong gets through only if a waiting sender still
        // handles incoming sends.
        if (msg == kPing) {
            *r = SendMessageW(otherWindow.load(), kPong, w, 0) * 2;
            return true;
        }
        return answer(nullptr, msg, w, 0, r);
    });
    std::thread other([&] {
        HWND h = testwin::Create(WS_POPUP, 0, 0, 10, 10);
        // Stored before this thread sends its first ping, so the hook on the main window finds a
        // valid handle to send the pong to.
        otherWindow = h;
        testwin::SetHook(h, [&](HWND, UINT msg, WPARAM w, LPARAM, LRESULT* r) {
            if (msg == kPing) {
                *r = SendMessageW(mine, kPong, w, 0) * 2;
                return true;
            }
            return answer(nullptr, msg, w, 0, r);
        });
        otherReady.set_value(h);
        while (!go) std::this_thread::yield();
        for (int i = 0; i < kRounds; ++i)
            if (SendMessageW(mine, kPing, static_cast<WPARAM>(i), 0) != (i + 1) * 2) ++otherErrors;
        // Keep answering until the main thread's sends are through too.
        while (!mainDone) {
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
            // Sleeps until something arrives, but 5 ms at most, because setting mainDone wakes
            // nobody.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
        DestroyWindow(h);
    });
    HWND theirs = otherReady.get_future().get();
    go = true;
    int errors = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i)
        if (SendMessageW(theirs, kPing, static_cast<WPARAM>(i), 0) != (i + 1) * 2) ++errors;
    // Set after the last send has returned: until then the other thread must keep its window and
    // go on pumping.
    mainDone = true;
    // Our sends are done; keep handling the other thread's sends until it finishes.
    while (IsWindow(theirs)) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        std::this_thread::sleep_for(1ms);
        ASSERT_LT(std::chrono::steady_clock::now() - start, 20s) << "cross-thread sends stalled";
    }
    other.join();
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(otherErrors.load(), 0);
}

TEST_F(MessageTest, CrossThreadSendIsHandledInsideTheOwnersGetMessage) {
    PumpThread t;
    t.Start();
    std::atomic<DWORD> handledOn{0};
    testwin::SetHook(t.hwnd, [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg != kPing) return false;
        handledOn = GetCurrentThreadId();
        EXPECT_TRUE(InSendMessage());
        *r = 7;
        return true;
    });
    EXPECT_EQ(SendMessageW(t.hwnd, kPing, 0, 0), 7);
    // The procedure ran on the thread that owns the window, not on the sender's.
    EXPECT_EQ(handledOn.load(), t.id.load());
    t.Stop();
}

TEST_F(MessageTest, SendTimeoutToAThreadThatDoesNotPumpFails) {
    std::promise<HWND> ready;
    std::promise<void> release;
    auto releasedFuture = release.get_future().share();
    std::thread idle([&] {
        HWND h = testwin::Create(WS_POPUP, 0, 0, 10, 10);
        ready.set_value(h);
        releasedFuture.wait();  // never pumps while the sender waits
        DestroyWindow(h);
    });
    HWND h = ready.get_future().get();
    // 99 is a marker: a send that times out has no reply to store, so the value must still be
    // there afterwards.
    DWORD_PTR result = 99;
    SetLastError(0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMessageTimeoutW(h, kPing, 0, 0, SMTO_NORMAL, 50, &result), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    // 45 ms instead of the full 50 leaves room for clock rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);
    EXPECT_EQ(result, 99u);
    // The window lives until this point, so the failure above comes from the timeout and not from
    // a dead handle.
    release.set_value();
    idle.join();
}

TEST_F(MessageTest, SenderIsReleasedWhenTheTargetThreadEnds) {
    std::promise<HWND> ready;
    std::promise<void> go;
    auto goFuture = go.get_future().share();
    std::thread quitter([&] {
        HWND h = testwin::Create(WS_POPUP, 0, 0, 10, 10);
        ready.set_value(h);
        goFuture.wait();
        // The lambda returns without destroying its window, so the end of the thread itself has to
        // complete the waiting send.
        std::this_thread::sleep_for(30ms);  // let the send arrive, then end without handling it
    });
    HWND h = ready.get_future().get();
    go.set_value();
    auto result = std::async(std::launch::async, [h] { return SendMessageW(h, kPing, 0, 0); });
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
    // With no handler to give a result, the sender gets 0.
    EXPECT_EQ(result.get(), 0);
    quitter.join();
}

// The system's order: sent messages, posted messages, input, WM_PAINT, then WM_TIMER.
TEST_F(MessageTest, FetchOrderIsSentPostedInputPaintTimer) {
    HWND h = Make(WS_POPUP | WS_VISIBLE);
    SetFocus(h);
    testwin::Pump();
    ValidateRect(h, nullptr);
    TheLog().Clear();

    // The five sources are set up in exactly the reverse of the expected order: timer, paint, key,
    // post, send. A queue that simply kept arrival order would fail.
    ASSERT_NE(SetTimer(h, 5, 10, nullptr), 0u);
    InvalidateRect(h, nullptr, FALSE);
    zp::win::InjectKey('Q', true);
    PostMessageW(h, kPong, 0, 0);
    std::thread sender([h] { SendMessageW(h, kPing, 0, 0); });
    // Wait until the send is queued and the timer is due.
    for (int i = 0; i < 500 && !(GetQueueStatus(QS_SENDMESSAGE) & QS_SENDMESSAGE); ++i) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);

    // The send is handled inside the first peek; four messages come back.
    for (int i = 0; i < 4; ++i) {
        MSG m;
        ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) << "message " << i;
        // WM_PAINT stays due until its handler validates the window, so it must be dispatched
        // before the fourth peek can reach WM_TIMER.
        DispatchMessageW(&m);
    }
    sender.join();
    KillTimer(h, 5);
    auto seen = TheLog().Only({kPing, kPong, WM_KEYDOWN, WM_PAINT, WM_TIMER});
    std::vector<UINT> kinds;
    for (auto& s : seen) kinds.push_back(s.msg);
    EXPECT_EQ(kinds, (std::vector<UINT>{kPing, kPong, WM_KEYDOWN, WM_PAINT, WM_TIMER}));
    // Releases the key again so that it does not stay down for later tests.
    zp::win::InjectKey('Q', false);
    testwin::Pump();
}

TEST_F(MessageTest, PostedMessagesKeepTheirOrderAndFilters) {
    HWND a = Make(), b = Make();
    testwin::Pump();
    // wParam numbers the posts 1 to 4. The peeks below take 2, look at 3 without removing it, take
    // 4, and then find 1 and 3 still in posting order.
    PostMessageW(a, WM_APP + 10, 1, 0);
    PostMessageW(b, WM_APP + 11, 2, 0);
    PostMessageW(a, WM_APP + 12, 3, 0);
    PostMessageW(nullptr, WM_APP + 13, 4, 0);  // a thread message

    MSG m;
    // Window filter.
    ASSERT_TRUE(PeekMessageW(&m, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_APP + 11u);
    // Range filter, and PM_NOREMOVE leaves the message in place.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_APP + 12, WM_APP + 12, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, 3u);
    // Thread messages only.
    ASSERT_TRUE(PeekMessageW(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_APP + 13u);
    EXPECT_EQ(m.hwnd, nullptr);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 1u);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 3u);
    // Nothing is left in the range, so looking at 3 earlier did not duplicate it.
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_APP, WM_APP + 100, PM_REMOVE));
}

TEST_F(MessageTest, PostThreadMessageAndQuitEndGetMessage) {
    std::promise<DWORD> ready;
    std::atomic<int> got{0};
    std::atomic<int> exitCode{-1};
    std::thread worker([&] {
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
        // The id is handed out after the queue exists, because posting to a thread without one
        // fails.
        ready.set_value(GetCurrentThreadId());
        BOOL r;
        while ((r = GetMessageW(&m, nullptr, 0, 0)) > 0) {
            if (m.message == kPing) {
                got += static_cast<int>(m.wParam);
                // 1 + 2 + 3 = 6, so the quit is requested once all three posts have been counted.
                // GetMessageW then returns 0 with the exit code 17 in wParam.
                if (got == 6) PostQuitMessage(17);
            }
        }
        exitCode = static_cast<int>(m.wParam);
    });
    DWORD id = ready.get_future().get();
    EXPECT_TRUE(PostThreadMessageW(id, kPing, 1, 0));
    EXPECT_TRUE(PostThreadMessageW(id, kPing, 2, 0));
    EXPECT_TRUE(PostThreadMessageW(id, kPing, 3, 0));
    worker.join();
    EXPECT_EQ(got.load(), 6);
    EXPECT_EQ(exitCode.load(), 17);
    // A thread without a queue (ended) cannot be posted to.
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessageW(id, kPing, 0, 0));
    // Which error is set is left open; it just has to be one.
    EXPECT_NE(GetLastError(), 0u);
}

TEST_F(MessageTest, PostFromAnotherThreadWakesGetMessage) {
    HWND h = Make();
    testwin::Pump();
    std::thread poster([h] {
        std::this_thread::sleep_for(20ms);
        PostMessageW(h, kPong, 5, 6);
    });
    MSG m;
    // The filter lets no other window or message end the wait, and a result above 0 rules out both
    // WM_QUIT (0) and an error (-1). The poster's 20 ms delay gives this call time to block first.
    ASSERT_GT(GetMessageW(&m, h, kPong, kPong), 0);
    EXPECT_EQ(m.wParam, 5u);
    EXPECT_EQ(m.lParam, 6);
    poster.join();
}

TEST_F(MessageTest, TimersRepeatUntilKilledAndCallbacksRunOnDispatch) {
    HWND h = Make();
    testwin::Pump();
    TheLog().Clear();
    ASSERT_EQ(SetTimer(h, 9, 15, nullptr), 9u);
    auto end = std::chrono::steady_clock::now() + 120ms;
    while (std::chrono::steady_clock::now() < end) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(KillTimer(h, 9));
    size_t ticks = TheLog().Only({WM_TIMER}).size();
    // 120 ms hold eight periods of 15 ms. The upper bound allows one more, and the lower one
    // leaves room for a busy machine.
    EXPECT_GE(ticks, 3u);
    EXPECT_LE(ticks, 9u);
    for (auto& s : TheLog().Only({WM_TIMER})) EXPECT_EQ(s.wParam, 9u);
    EXPECT_FALSE(KillTimer(h, 9));
    // Two full periods, enough for a timer that survived KillTimer to show itself.
    std::this_thread::sleep_for(30ms);
    MSG m;
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));

    // A lambda needs to capture nothing to serve as a timer callback, so the counter is static; it
    // is set to 0 for repeated runs in one process.
    static std::atomic<int> calls{0};
    calls = 0;
    // Without a window the system chooses the timer's id, so the returned value is the one to
    // compare and to kill.
    UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND, UINT msg, UINT_PTR, DWORD) {
        if (msg == WM_TIMER) ++calls;
    });
    ASSERT_NE(id, 0u);
    std::this_thread::sleep_for(25ms);
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_EQ(m.wParam, id);
    DispatchMessageW(&m);
    // More than two periods have passed, but the callback runs when its WM_TIMER is dispatched,
    // and that happened once.
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST_F(MessageTest, TranslateMessageMakesCharacters) {
    struct Case {
        std::vector<UINT> held;
        UINT vk;
        WCHAR expected;
    };
    // Control with C gives 3, as C is the third letter.
    const Case cases[] = {
        {{}, 'A', u'a'},
        {{VK_SHIFT}, 'A', u'A'},
        {{}, '1', u'1'},
        {{VK_SHIFT}, '1', u'!'},
        {{}, VK_RETURN, u'\r'},
        {{}, VK_SPACE, u' '},
        {{VK_CONTROL}, 'C', 3},
        {{}, VK_OEM_MINUS, u'-'},
    };
    HWND h = Make();
    SetFocus(h);
    testwin::Pump();
    for (const Case& c : cases) {
        // The whole gesture is queued before pumping, for example Shift down, 1 down, 1 up, Shift
        // up. The character must therefore follow the key state at its own message, not the final
        // state, in which Shift is up again.
        for (UINT k : c.held) zp::win::InjectKey(k, true);
        zp::win::InjectKey(c.vk, true);
        zp::win::InjectKey(c.vk, false);
        for (UINT k : c.held) zp::win::InjectKey(k, false);
        // Clearing here loses no character, since translation happens while pumping.
        TheLog().Clear();
        testwin::Pump();
        auto chars = TheLog().Only({WM_CHAR});
        ASSERT_EQ(chars.size(), 1u) << "vk " << c.vk;
        EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>(c.expected)) << "vk " << c.vk;
        EXPECT_EQ(chars[0].hwnd, h);
    }
    // Keys without a character give none.
    zp::win::InjectKey(VK_F5, true);
    zp::win::InjectKey(VK_F5, false);
    TheLog().Clear();
    testwin::Pump();
    EXPECT_TRUE(TheLog().Only({WM_CHAR}).empty());
}

TEST_F(MessageTest, MsgWaitReturnsForAPostedMessageOrTimesOut) {
    HWND h = Make();
    testwin::Pump();
    auto start = std::chrono::steady_clock::now();
    // The queue was just emptied, so the wait has to run its full 30 ms; the check below allows 5
    // ms of slack.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 30, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 25ms);
    std::thread poster([h] {
        std::this_thread::sleep_for(10ms);
        PostMessageW(h, kPong, 0, 0);
    });
    // A message is reported as WAIT_OBJECT_0 plus the number of handles, which is plain
    // WAIT_OBJECT_0 with none.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_POSTMESSAGE), static_cast<DWORD>(WAIT_OBJECT_0));
    poster.join();
    HANDLE ev = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    // Takes out the posted message, so that the event alone can end the next wait.
    testwin::Pump();
    // With one handle, WAIT_OBJECT_0 means the event, which was created signalled; a message would
    // give WAIT_OBJECT_0 + 1.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 1000, QS_POSTMESSAGE), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(ev);
}

TEST_F(MessageTest, RegisteredMessagesAreStableAndCaseBlind) {
    UINT a = RegisterWindowMessageW(u"ZpTestMessage");
    // Registered messages start at 0xC000, above the WM_APP range that kPing and kPong come from.
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageW(u"zptestmessage"), a);
    EXPECT_NE(RegisterWindowMessageW(u"ZpOtherMessage"), a);
    EXPECT_EQ(RegisterWindowMessageW(nullptr), 0u);
}

// A host may ask for 0 or 1 ms: the system's minimum of 10 ms holds, so a timer never fires
// faster than that (and no thread spins on it), and it still fires.
TEST_F(MessageTest, TimersBelowTheMinimumRunEveryTenMilliseconds) {
    HWND h = Make();
    for (UINT asked : {0u, 1u, 9u}) {
        testwin::Pump();
        TheLog().Clear();
        ASSERT_EQ(SetTimer(h, 3, asked, nullptr), 3u) << asked << " ms";
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < start + 200ms) {
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_TRUE(KillTimer(h, 3));
        // Measured after the timer is killed, so it covers the whole time in which ticks could
        // arrive, even if the loop overran its 200 ms.
        const double elapsedMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const size_t ticks = TheLog().Only({WM_TIMER}).size();
        EXPECT_GE(ticks, 5u) << asked << " ms";
        // 200 ms allow 200 / 10 + 1 = 21 ticks, while a timer really running every millisecond
        // would come far above that.
        EXPECT_LE(ticks, static_cast<size_t>(elapsedMs / 10) + 1) << asked << " ms: " << ticks << " ticks in " << elapsedMs << " ms";
    }
}
