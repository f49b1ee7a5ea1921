// A host application that quits while something plays ends promptly. Each case runs as a program
// of its own (this test program started again): it plays one medium in the host window, posts
// WM_QUIT, leaves its message loop and ends as applications do: destroying its windows first,
// deleting the window objects without destroying their windows, or leaving both to the static
// destructors at exit (after the thread's own state has already gone).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <zp/Settings.h>

#include "TimeScale.h"
#include "../../libs/imagekit/GifWriter.h"
#include "ZorbelPlayWnd.h"
#include "media_fixtures.h"
#include "midi_writer.h"
#include "WideString.h"

// Starts this same program again for each case and measures how long it lives after it has
// announced its quit. RunCase passes medium and ending in the variable ZP_QUIT_CHILD, which makes
// the QuitChild test call RunChild instead of skipping. The child reports with single lines on
// standard output, a pipe that RunCase reads: the line "quit" starts the clock and the end of the
// process stops it. The texts printed by the child and those looked for by the parent must
// therefore stay the same.
extern char** environ;

namespace {

CWinApp g_quitApp(u"quit_test");

struct Medium {
    // Selects the file in FileFor, travels to the child in the environment and forms part of the
    // test's name. It must not contain a colon, which separates it from the ending.
    const char* name;
    int mediaType;
    bool vmr9;  // the platform reports version 6.x, so the video player takes the VMR-9
};

const Medium kMedia[] = {
    {"video", 3, false}, {"video-vmr9", 3, true}, {"audio", 4, false}, {"ringtone", 4, false}, {"gif", 2, false},
};

enum class Ending { DestroyWindows, DeleteObjects, StaticObjects };

// RunChild compares these words: "static" and "destroy" have branches of their own, and another
// word is handled like "delete".
const char* EndingName(Ending e) {
    switch (e) {
    case Ending::DestroyWindows: return "destroy";
    case Ending::DeleteObjects: return "delete";
    case Ending::StaticObjects: return "static";
    }
    return "";
}

std::string MediaDir() {
    // The process id in the name keeps children that run at the same time out of each other's
    // files.
    std::string dir = testing::TempDir() + "zp-quit-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir);
    return dir;
}

// The file each medium plays, made on first use.
std::string FileFor(const std::string& medium) {
    if (medium == "video" || medium == "video-vmr9") {
        zp::test::ClipSpec spec;
        spec.width = 320;
        spec.height = 240;
        // Long enough to be still playing when the quit comes, which follows soon after the second
        // position report.
        spec.seconds = 10.0;
        return zp::test::MediaClip(spec);
    }
    if (medium == "audio") {
        zp::test::ClipSpec spec;
        spec.video = zp::test::VideoCodec::None;
        spec.seconds = 10.0;
        return zp::test::MediaClip(spec);
    }
    if (medium == "ringtone") {
        zp::test::MidiTrack track;
        track.Program(0, 0, 0);
        // Twenty notes one after another, the keys running from 60 to 71 and then from 60 again.
        // Without a tempo event a quarter note lasts half a second, so the tune takes 10 s.
        for (int i = 0; i < 20; ++i) track.NoteOn(0, 0, 60 + i % 12, 100).NoteOff(480, 0, 60 + i % 12);
        track.End(0);
        std::string path = MediaDir() + "tune.mid";
        zp::test::WriteFile(path, zp::test::WriteMidiFile(0, 480, {track}));
        return path;
    }
    zptest::GifPlan plan{64, 48, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, 0, 0, {}};
    for (int i = 0; i < 4; ++i) {
        // The frames use palette entries 1, 2, 3 and 1 again, so neighbouring ones differ; each is
        // shown for 50 ms.
        plan.frames.push_back(zptest::SolidFrame(0, 0, 64, 48, static_cast<std::uint8_t>(1 + i % 3)));
        plan.frames.back().delayCs = 5;
    }
    std::string path = MediaDir() + "anim.gif";
    // An empty path tells RunChild that the file could not be written.
    return zptest::WriteGif(path, plan) ? path : std::string();
}

using zp::test::Wide;

// Counts the position reports past the start that the players post.
class CPositionWnd : public CWnd {
public:
    int m_nAdvanced = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // A report at position 0 does not prove that playback moves, so it is not counted.
        if (message == UM_GRAPH_NOTIFY && wParam == 1 && lParam &&
            reinterpret_cast<const std::atomic<LONGLONG>*>(lParam)->load() > 0)
            ++m_nAdvanced;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

void Say(const char* line) {
    std::printf("%s\n", line);
    // Output to a pipe is buffered in blocks. Without the flush the parent would see "quit" only
    // when the process exits, and the measured time would be close to zero.
    std::fflush(stdout);
}

void PumpUntil(const std::function<bool()>& done, int milliseconds) {
    DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
    // The condition is tested before the first message is handled, so nothing is pumped when it
    // already holds.
    while (!done() && static_cast<LONG>(end - GetTickCount()) > 0) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    }
}

// The child program: plays, quits and ends; it never returns.
[[noreturn]] void RunChild(const std::string& medium, const std::string& ending) {
    const Medium* m = nullptr;
    for (const Medium& c : kMedia)
        if (medium == c.name) m = &c;
    std::string path = m ? FileFor(medium) : std::string();
    if (!m || path.empty()) {
        Say("no medium");
        // Leaves without running destructors. The codes 3 and 4 tell a missing medium from a host
        // that could not be created.
        std::_Exit(3);
    }
    // Has to come before the host is created, since the renderer is chosen at that point.
    if (m->vmr9) zp::settings::SetWindowsVersion(6, 1, 7601);
    CoInitialize(nullptr);

    CWnd* frame = nullptr;
    CZorbelPlayWnd* host = nullptr;
    CPositionWnd* control = nullptr;
    // Static objects are destroyed in reverse order of construction, so at exit the host goes
    // first, then the control window and the frame last.
    if (ending == "static") {
        static CWnd s_frame;
        static CPositionWnd s_control;
        static CZorbelPlayWnd s_host;
        frame = &s_frame;
        control = &s_control;
        host = &s_host;
    } else {
        frame = new CWnd;
        control = new CPositionWnd;
        host = new CZorbelPlayWnd;
    }
    frame->CreateEx(0, AfxRegisterWndClass(0), u"frame", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 640, 480,
                    nullptr, 0);
    g_quitApp.m_pMainWnd = frame;
    control->CreateEx(0, AfxRegisterWndClass(0), u"control", WS_POPUP, 0, 0, 10, 10, nullptr, 0);
    if (!host->Create(nullptr, u"host", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 640, 480), frame, 1)) {
        Say("no host");
        std::_Exit(4);
    }
    host->SetMediaFile(Wide(path), m->mediaType);
    host->SetControlWnd(control);  // the player of the current media type reports to it
    host->MediaPlay();
    // An animated picture is watched through IsAnimate; the other media must deliver two reports
    // past the start. Both waits give up after 10 s.
    if (m->mediaType == 2) PumpUntil([&] { return host->IsAnimate() != 0; }, 10000);
    else PumpUntil([&] { return control->m_nAdvanced >= 2; }, 10000);
    bool playing = m->mediaType == 2 ? host->IsAnimate() != 0 : control->m_nAdvanced >= 2;
    Say(playing ? "playing" : "not playing");

    Say("quit");
    PostQuitMessage(0);
    MSG msg;
    // GetMessageW returns 0 for WM_QUIT and a negative value on an error; either ends the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (ending == "destroy") {
        host->DestroyWindow();
        control->DestroyWindow();
        frame->DestroyWindow();
    }
    // For "delete" the windows still exist at this point, so the destructors have to deal with
    // them while the medium plays.
    if (ending != "static") {
        delete host;
        delete control;
        delete frame;
    }
    g_quitApp.m_pMainWnd = nullptr;
    // Unlike the early exits above, this runs the static destructors, which is where the "static"
    // ending does its work.
    std::exit(0);
}

using zp::test::TimeScale;

struct ChildResult {
    int status = -1;
    bool timedOut = false;
    std::string output;
    // Stays at -1 when no "quit" line was seen, which then fails the check for at least 0.
    double quitToEndSeconds = -1;
};

ChildResult RunCase(const std::string& medium, Ending ending) {
    ChildResult r;
    int out[2];
    if (pipe(out) != 0) return r;
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=QuitChild.Run";
    // The new value goes in first and an inherited one is left out below, so the child finds
    // exactly one. The 14 is the length of "ZP_QUIT_CHILD=".
    std::vector<std::string> env = {"ZP_QUIT_CHILD=" + medium + ":" + EndingName(ending)};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "ZP_QUIT_CHILD=", 14) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    // The pointers refer to the strings in env, so that vector must not change between here and
    // the spawn.
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    char* argv[] = {self.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, self.c_str(), &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return r;
    }
    // Reading must not block, because the loop also has to look for the end of the child and for
    // the time limits while the child is silent.
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    using Clock = std::chrono::steady_clock;
    const auto limit = Clock::now() + std::chrono::seconds(60);
    Clock::time_point quitAt{};
    std::string line;
    for (;;) {
        char buf[256];
        ssize_t n = read(out[0], buf, sizeof buf);
        // A read may end in the middle of a line, so the text is gathered until its newline. With
        // nothing to read n is 0 or -1 and the loop is passed over.
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] != '\n') {
                line += buf[i];
                continue;
            }
            if (line == "quit") quitAt = Clock::now();
            r.output += line + "\n";
            line.clear();
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            r.status = status;
            if (quitAt != Clock::time_point{})
                r.quitToEndSeconds = std::chrono::duration<double>(Clock::now() - quitAt).count();
            break;
        }
        // A child still running 10 s after its quit (in an ordinary build), or a minute after it
        // started, hangs.
        if (Clock::now() > limit ||
            (quitAt != Clock::time_point{} && Clock::now() - quitAt > std::chrono::duration<double>(10.0 * TimeScale()))) {
            kill(pid, SIGKILL);
            // Collects the killed child, so that no zombie process is left.
            waitpid(pid, &status, 0);
            r.timedOut = true;
            break;
        }
        if (n <= 0) usleep(2000);
    }
    close(out[0]);
    return r;
}

// The entry of the child program; skipped in an ordinary run.
TEST(QuitChild, Run) {
    const char* spec = std::getenv("ZP_QUIT_CHILD");
    if (!spec) GTEST_SKIP() << "runs only as the child of a quit case";
    std::string s = spec;
    // Splits at the first colon: "video-vmr9:static" gives "video-vmr9" and "static".
    RunChild(s.substr(0, s.find(':')), s.substr(s.find(':') + 1));
}

class QuitWhilePlaying : public testing::TestWithParam<std::tuple<int, Ending>> {};

TEST_P(QuitWhilePlaying, EndsTheProcessWithinTwoSeconds) {
    const Medium& medium = kMedia[std::get<0>(GetParam())];
    ChildResult r = RunCase(medium.name, std::get<1>(GetParam()));
    ASSERT_FALSE(r.timedOut) << "the process did not end after WM_QUIT; it said:\n" << r.output;
    EXPECT_NE(r.output.find("playing\n"), std::string::npos) << r.output;
    // The text "not playing" contains "playing", so the check above would accept it; this one
    // rules it out.
    EXPECT_EQ(r.output.find("not playing"), std::string::npos) << r.output;
    // A child that crashes while it ends is stopped by a signal and fails here, even if it was
    // quick.
    ASSERT_TRUE(WIFEXITED(r.status)) << "status " << r.status << "\n" << r.output;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.output;
    EXPECT_GE(r.quitToEndSeconds, 0.0);
    EXPECT_LT(r.quitToEndSeconds, 2.0 * TimeScale()) << r.output;
}

INSTANTIATE_TEST_SUITE_P(EveryMediumAndEnding, QuitWhilePlaying,
                         testing::Combine(testing::Range(0, static_cast<int>(std::size(kMedia))),
                                          testing::Values(Ending::DestroyWindows, Ending::DeleteObjects,
                                                          Ending::StaticObjects)),
                         [](const testing::TestParamInfo<QuitWhilePlaying::ParamType>& info) {
                             std::string name = std::string(kMedia[std::get<0>(info.param)].name) + "_" +
                                                EndingName(std::get<1>(info.param));
                             // Test names may hold letters, digits and underscores, so
                             // "video-vmr9_destroy" becomes "video_vmr9_destroy".
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
