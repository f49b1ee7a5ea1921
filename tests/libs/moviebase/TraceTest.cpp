// Dump2Notepad: one line per call, off by default, on by ZP_PLAYER_TRACE (standard error stream or
// a file), and the lines a test captures are exactly the formatted texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Dump2Notepad.h"

namespace {

// Sets ZP_PLAYER_TRACE for one test and puts the sink back to off afterwards.
class TraceSettingGuard {
public:
    // The variable has to change before ReloadTraceSetting, which makes the new value take effect.
    // A null value removes the variable, which stands for the default.
    explicit TraceSettingGuard(const char* value) {
        if (value) setenv("ZP_PLAYER_TRACE", value, 1);
        else unsetenv("ZP_PLAYER_TRACE");
        zp::moviebase::ReloadTraceSetting();
    }
    // Removes the variable rather than restoring an earlier value, so a setting from the
    // surrounding environment is gone after the first guard.
    ~TraceSettingGuard() {
        unsetenv("ZP_PLAYER_TRACE");
        zp::moviebase::ReloadTraceSetting();
    }
};

TEST(TraceTest, CapturedLinesAreTheFormattedTexts) {
    TraceSettingGuard off(nullptr);
    // The capture receives lines although the setting is off, so the two work independently. Being
    // declared after the guard, it ends before the guard reloads the setting.
    zp::moviebase::TraceCapture capture;
    const unsigned hr = 0x80040154u;
    Dump2Notepad("AddFilter(Overlay Mixer); HR : %X", hr);
    Dump2Notepad("CLSID_OverlayMixer 생성실패 HR : %X", 0x80004005u);
    Dump2Notepad(" 자막없음. VMR 에 핀연결 시도");
    Dump2Notepad("%s=%d, %5.2f|", "rate", 15, 1.5);
    Dump2Notepad("ends with a line break\n");
    Dump2Notepad("two\nlines");
    // A line break at the end is dropped and one inside becomes a space, so each call stays one
    // line. %5.2f pads 1.5 to five characters, hence the two spaces before 1.50.
    const std::vector<std::string> expected = {
        "AddFilter(Overlay Mixer); HR : 80040154",
        "CLSID_OverlayMixer 생성실패 HR : 80004005",
        " 자막없음. VMR 에 핀연결 시도",
        "rate=15,  1.50|",
        "ends with a line break",
        "two lines",
    };
    EXPECT_EQ(capture.Lines(), expected);
    capture.Clear();
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(TraceTest, LongLinesAreKeptWhole) {
    TraceSettingGuard off(nullptr);
    zp::moviebase::TraceCapture capture;
    // With its brackets the text comes to 5002 characters; the closing bracket shows that the end
    // was not cut off.
    std::string longText(5000, 'x');
    Dump2Notepad("[%s]", longText.c_str());
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0], "[" + longText + "]");
}

TEST(TraceTest, OffByDefaultWritesNothing) {
    TraceSettingGuard off(nullptr);
    testing::internal::CaptureStderr();
    Dump2Notepad("not shown HR : %X", 1u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Replaces the setting while the first guard is still alive. Both destructors leave tracing
    // off, so nesting them does no harm, and "0" must be as silent as an unset variable.
    TraceSettingGuard zero("0");
    testing::internal::CaptureStderr();
    Dump2Notepad("not shown either");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(TraceTest, SettingSendsLinesToStderr) {
    TraceSettingGuard on("stderr");
    testing::internal::CaptureStderr();
    Dump2Notepad("m_pGraph->Render(pOutPin)) HR : %X", 0u);
    Dump2Notepad("second");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "m_pGraph->Render(pOutPin)) HR : 0\nsecond\n");
}

TEST(TraceTest, SettingSendsLinesToAFile) {
    // The process id keeps test processes running at the same time out of each other's file.
    std::filesystem::path file =
        std::filesystem::path(testing::TempDir()) / ("zp_trace_test_" + std::to_string(::getpid()) + ".log");
    // Lines left by an earlier run under the same id could otherwise end up in the text compared
    // below.
    std::filesystem::remove(file);
    {
        // The inner scope switches the sink away from the file before it is read back.
        TraceSettingGuard on(file.c_str());
        Dump2Notepad("first %d", 1);
        Dump2Notepad("second %d", 2);
    }
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "first 1\nsecond 2\n");
    std::filesystem::remove(file);
}

TEST(TraceTest, LinesFromManyThreadsStayWhole) {
    TraceSettingGuard off(nullptr);
    zp::moviebase::TraceCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) Dump2Notepad("thread %d line %d", t, i);
        });
    for (auto& thread : threads) thread.join();
    // Read only after all the joins, when no thread can still be adding lines.
    std::vector<std::string> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 800u);
    // next[t] is the line number expected from thread t. Threads may interleave freely, but each
    // one has to count from 0 to 199 without a gap.
    std::vector<int> next(4, 0);
    for (const std::string& line : lines) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
        // The number comes from parsed text, so its range is checked before it is used as an
        // index.
        ASSERT_GE(t, 0);
        ASSERT_LT(t, 4);
        EXPECT_EQ(i, next[static_cast<size_t>(t)]++);  // each thread's lines in its own order
    }
}

}  // namespace
