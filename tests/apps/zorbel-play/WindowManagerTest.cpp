// zorbel-play as a person meets it: the real program in a real X window under a window manager
// (openbox) on an Xvfb of the test's own, driven with xdotool, seen through X's own screen capture
// (ImageMagick's import) and the window's properties (xprop). Skipped when those programs are
// not installed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RunDir.h"
#include "TimeScale.h"
#include "XvfbServer.h"
#include "media_fixtures.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

fs::path WorkDir() { return zp::test::RunDir("zorbel-play-wm"); }
const auto* g_cleanup = testing::AddGlobalTestEnvironment(new zp::test::RunDirCleanup("zorbel-play-wm"));

using zp::test::TimeScale;

// A program started with extra environment, its output in a file; killed when it is dropped.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& cwd = {}) {
        m_out = (WorkDir() / ("child-" + std::to_string(s_count++) + ".out")).string();
        std::vector<std::string> envStrings;
        for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
        for (const std::string& kv : env) {
            const std::string key = kv.substr(0, kv.find('=') + 1);
            std::erase_if(envStrings, [&](const std::string& s) { return s.rfind(key, 0) == 0; });
            if (kv.back() != '=') envStrings.push_back(kv);  // "NAME=" removes NAME
        }
        std::vector<char*> argv, envp;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return m_pid > 0; }
    bool Running() {
        if (m_ended) return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_ended = true;
            m_status = status;
        }
        return !m_ended;
    }
    // Waits up to the time for the end; the exit status, or -1 when it still runs.
    int Wait(double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Running() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!m_ended) return -1;
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128 + WTERMSIG(m_status);
    }
    std::string Output() const {
        std::ifstream in(m_out);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

private:
    static inline int s_count = 0;
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = 0;
    std::string m_out;
};

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// A PulseAudio server of the test's own, playing into a null sink: a real sound server that SDL's
// pulse driver plays into on a machine without a sound card. Its socket lies in a folder only this
// user may enter, so the server takes clients without a cookie. Not started (Why() says why) when
// pulseaudio is not installed or does not come up.
class PulseServer {
public:
    PulseServer() {
        if (zp::test::FindInPath("pulseaudio").empty() || zp::test::FindInPath("pactl").empty()) {
            m_why = "pulseaudio or pactl is not installed (scripts/setup-deps.sh installs them)";
            return;
        }
        m_dir = WorkDir() / ("pulse-" + std::to_string(s_count++));
        fs::create_directories(m_dir);
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::replace);
        const std::string socket = (m_dir / "native").string();
        m_server = std::make_unique<Child>(
            std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=false",
                                     "--log-target=stderr", "-L", "module-null-sink",
                                     "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1"},
            Environment());
        // Up once pactl reaches it through the socket.
        for (int i = 0; i < 100; ++i) {
            if (!m_server->Running()) break;
            if (fs::exists(socket) && Ask({"pactl", "info"}).find("Server Name") != std::string::npos) {
                m_up = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        m_why = "pulseaudio did not start: " + m_server->Output();
    }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool Up() const { return m_up; }
    const std::string& Why() const { return m_why; }
    // The environment of the server and of its clients: its folder for everything PulseAudio keeps
    // (never the user's own), and the server's socket.
    std::vector<std::string> Environment() const {
        const std::string dir = m_dir.string();
        return {"HOME=" + dir, "XDG_RUNTIME_DIR=" + dir, "PULSE_RUNTIME_PATH=" + dir, "PULSE_STATE_PATH=" + dir + "/state",
                "PULSE_SERVER=unix:" + dir + "/native", "PULSE_COOKIE=", "PULSE_SINK="};
    }
    // The number of streams playing into the server now.
    int PlayingStreams() {
        const std::string list = Ask({"pactl", "list", "short", "sink-inputs"});
        return static_cast<int>(std::count(list.begin(), list.end(), '\n'));
    }

private:
    std::string Ask(const std::vector<std::string>& args) {
        Child c(args, Environment());
        c.Wait(10);
        return c.Output();
    }

    static inline int s_count = 0;
    fs::path m_dir;
    std::unique_ptr<Child> m_server;
    bool m_up = false;
    std::string m_why;
};

class ZorbelPlayUnderWindowManager : public testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "import"})
            if (zp::test::FindInPath(tool).empty()) s_missing = std::string(tool) + " is not installed";
        if (!s_missing.empty()) return;
        s_server = new zp::test::XvfbServer("1280x800x24");
        if (s_server->Display().empty()) {
            s_missing = "Xvfb did not start";
            return;
        }
        s_wm = new Child({"openbox"}, {"DISPLAY=" + s_server->Display()});
        // The window manager owns the screen once it has set its check window on the root.
        for (int i = 0; i < 200 && Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    static void TearDownTestSuite() {
        delete s_wm;
        s_wm = nullptr;
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override {
        if (!s_missing.empty()) GTEST_SKIP() << s_missing;
    }

    // Runs a tool on the test's display and returns what it printed.
    static std::string Run(const std::vector<std::string>& args) {
        Child c(args, {"DISPLAY=" + s_server->Display()});
        c.Wait(20);
        return c.Output();
    }

    // zorbel-play on the display: no session bus and no desktop chooser in reach, the null sound
    // device unless `sound` names another, and the display it picks itself (not the suite's
    // headless one).
    std::unique_ptr<Child> StartPlayer(const std::vector<std::string>& args, const fs::path& cwd = {},
                                       const std::vector<std::string>& sound = {"ZP_AUDIO=null"}) {
        std::vector<std::string> argv = {ZORBEL_PLAY_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<std::string> env = {"DISPLAY=" + s_server->Display(), "ZP_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=",
                                        "PATH=/nonexistent"};
        env.insert(env.end(), sound.begin(), sound.end());
        return std::make_unique<Child>(argv, env, cwd);
    }

    // The X window of the program: shown, named with "zorbel-play"; empty when none came.
    std::string FindWindow() {
        for (int i = 0; i < 100; ++i) {
            std::string id = Run({"xdotool", "search", "--onlyvisible", "--name", "zorbel-play"});
            if (!id.empty()) return id.substr(0, id.find('\n'));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

    // Keys as a keyboard gives them, to the window that has the focus.
    void Keys(const std::string& window, const std::vector<std::string>& keys) {
        Run({"xdotool", "windowactivate", "--sync", window});
        for (const std::string& k : keys) {
            Run({"xdotool", "key", k});
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
    }

    // Q to the program's window: the process ends with code 0 within 0.3 s of the key.
    void ExpectQEndsItAtOnce(Child& player, const std::string& window) {
        Run({"xdotool", "windowactivate", "--sync", window});
        ASSERT_TRUE(player.Running()) << player.Output();
        Child key({"xdotool", "key", "q"}, {"DISPLAY=" + s_server->Display()});
        ASSERT_EQ(key.Wait(10), 0);
        const auto pressed = Clock::now();
        const int status = player.Wait(10 * TimeScale());
        const double took = std::chrono::duration<double>(Clock::now() - pressed).count();
        EXPECT_EQ(status, 0) << player.Output();
        EXPECT_LT(took, 0.3 * TimeScale()) << "the process ended " << took << " s after Q";
    }

    struct Geometry {
        int x = -1, y = -1, width = 0, height = 0;
    };
    // The geometry once it has stopped changing (the window takes its media's size after it shows).
    Geometry SettledGeometry(const std::string& window) {
        Geometry last = GeometryOf(window);
        for (int i = 0; i < 40; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            const Geometry now = GeometryOf(window);
            if (now.x == last.x && now.y == last.y && now.width == last.width && now.height == last.height) return now;
            last = now;
        }
        return last;
    }
    Geometry GeometryOf(const std::string& window) {
        Geometry g;
        const std::string out = Run({"xdotool", "getwindowgeometry", "--shell", window});
        auto value = [&](const std::string& key) {
            const size_t at = out.find(key + "=");
            return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + key.size() + 1);
        };
        g.x = value("X");
        g.y = value("Y");
        g.width = value("WIDTH");
        g.height = value("HEIGHT");
        return g;
    }

    // The X screen as the server has it.
    bool Capture(std::vector<std::uint8_t>& rgb, int& width, int& height) {
        const std::string path = (WorkDir() / "screen.png").string();
        fs::remove(path);
        Run({"import", "-window", "root", path});
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
        image.format = PNG_FORMAT_RGB;
        rgb.resize(PNG_IMAGE_SIZE(image));
        width = static_cast<int>(image.width);
        height = static_cast<int>(image.height);
        return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
    }
    static Rgb At(const std::vector<std::uint8_t>& rgb, int width, int x, int y) {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }

    static inline std::string s_missing;
    static inline zp::test::XvfbServer* s_server = nullptr;
    static inline Child* s_wm = nullptr;
};

// F asks the window manager for full screen: the window covers the screen with no title bar, the
// picture reaches the top and the bottom rows; F again brings the framed window back.
TEST_F(ZorbelPlayUnderWindowManager, FullScreenCoversTheWholeScreenWithoutATitleBar) {
    zp::test::ClipSpec spec;
    spec.seconds = 20.0;
    spec.luma = 82;  // a flat red picture
    spec.chromaU = 90;
    spec.chromaV = 240;
    const std::string clip = zp::test::MediaClip(spec);
    ASSERT_FALSE(clip.empty());
    auto player = StartPlayer({clip});
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << player->Output();
    const Geometry framed = SettledGeometry(window);
    Run({"xdotool", "mousemove", "640", "300"});
    Keys(window, {"f"});
    std::string state;
    for (int i = 0; i < 100 && state.find("_NET_WM_STATE_FULLSCREEN") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        state = Run({"xprop", "-id", window, "_NET_WM_STATE"});
    }
    EXPECT_NE(state.find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << state;
    const Geometry full = GeometryOf(window);
    EXPECT_EQ(full.x, 0);
    EXPECT_EQ(full.y, 0);
    EXPECT_EQ(full.width, 1280);
    EXPECT_EQ(full.height, 800);
    // The picture (fitted, so in the middle columns) reaches both the top and the bottom row: no
    // title bar above it, nothing cut below.
    std::vector<std::uint8_t> rgb;
    int w = 0, h = 0;
    bool red = false;
    for (int i = 0; i < 40 && !red; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(Capture(rgb, w, h));
        const Rgb top = At(rgb, w, 640, 1), bottom = At(rgb, w, 640, h - 2);
        red = top.r > 180 && top.g < 90 && bottom.r > 180 && bottom.g < 90;
    }
    EXPECT_TRUE(red) << "top " << At(rgb, w, 640, 1).r << "," << At(rgb, w, 640, 1).g << " bottom "
                     << At(rgb, w, 640, h - 2).r << "," << At(rgb, w, 640, h - 2).g;
    Keys(window, {"f"});
    for (int i = 0; i < 100 && Run({"xprop", "-id", window, "_NET_WM_STATE"}).find("FULLSCREEN") != std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const Geometry back = SettledGeometry(window);
    EXPECT_EQ(back.width, framed.width);
    EXPECT_EQ(back.height, framed.height);
    EXPECT_EQ(back.x, framed.x) << "the window moved by the frame" << player->Output();
    EXPECT_EQ(back.y, framed.y) << "the window moved by the frame";
}

// A file that does not open: the window opens anyway with the reason in it, the process stays,
// and the window manager has the window's minimum size.
TEST_F(ZorbelPlayUnderWindowManager, AnErrorOpensTheWindowAndShowsItsText) {
    const std::string missing = (WorkDir() / "holiday.mp4").string();
    auto player = StartPlayer({missing});
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << player->Output();
    std::vector<std::uint8_t> rgb;
    int w = 0, h = 0;
    int words = 0;
    for (int i = 0; i < 40 && words < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(Capture(rgb, w, h));
        const Geometry g = GeometryOf(window);
        words = 0;
        for (int y = std::max(0, g.y); y < std::min(h, g.y + g.height); ++y)
            for (int x = std::max(0, g.x); x < std::min(w, g.x + g.width); ++x) {
                const Rgb c = At(rgb, w, x, y);
                if (c.r > 200 && c.g > 100 && c.g < 190 && c.b > 70 && c.b < 170) ++words;
            }
    }
    EXPECT_GE(words, 30) << "no reason drawn in the window";
    EXPECT_TRUE(player->Running()) << player->Output();
    EXPECT_NE(player->Output().find("holiday.mp4: no such file"), std::string::npos) << player->Output();
    const std::string hints = Run({"xprop", "-id", window, "WM_NORMAL_HINTS"});
    EXPECT_NE(hints.find("minimum size"), std::string::npos) << hints;
}

// Without a desktop chooser, O lists the folder; by keys alone the list goes to the parent folder,
// jumps to a name by its first letters and opens that file.
TEST_F(ZorbelPlayUnderWindowManager, TheOpenListReachesTheParentFolderByKeysAlone) {
    const fs::path root = WorkDir() / "library";
    fs::create_directories(root / "nothing-here");
    zp::test::ClipSpec spec;
    spec.seconds = 3.0;
    const std::string clip = zp::test::MediaClip(spec);
    ASSERT_FALSE(clip.empty());
    fs::copy_file(clip, root / "zebra.mp4", fs::copy_options::overwrite_existing);
    fs::copy_file(clip, root / "walk.mp4", fs::copy_options::overwrite_existing);
    auto player = StartPlayer({}, root / "nothing-here");
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << player->Output();
    Keys(window, {"o", "BackSpace", "z", "e", "Return"});
    std::string name;
    for (int i = 0; i < 100 && name.find("zebra.mp4") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        name = Run({"xdotool", "getwindowname", window});
    }
    EXPECT_NE(name.find("zebra.mp4"), std::string::npos) << name << player->Output();
}

// Q ends the process at once, also while a video plays.
TEST_F(ZorbelPlayUnderWindowManager, QEndsTheProcessAtOnce) {
    zp::test::ClipSpec spec;
    spec.seconds = 20.0;
    const std::string clip = zp::test::MediaClip(spec);
    ASSERT_FALSE(clip.empty());
    auto player = StartPlayer({clip});
    const std::string window = FindWindow();
    ASSERT_FALSE(window.empty()) << player->Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ExpectQEndsItAtOnce(*player, window);
}

// Q with a real sound device: the stream's close waits for the sound server (its audio thread
// sleeps until the server asks for more, up to two seconds after a stream starts), and the process
// must not wait with it. Q comes soon after the stream starts, when that wait is longest.
TEST_F(ZorbelPlayUnderWindowManager, QEndsTheProcessAtOnceWhilePlayingIntoASoundServer) {
    PulseServer pulse;
    if (!pulse.Up()) GTEST_SKIP() << pulse.Why();
    zp::test::ClipSpec spec;
    spec.seconds = 20.0;
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"sound", zp::test::FfmpegFixture("quit-tone.mp3", {"-f", "lavfi", "-i", "sine=f=440:d=20", "-ac", "2",
                                                            "-c:a", "libmp3lame"})},
        {"video", zp::test::MediaClip(spec)},
    };
    // SDL's pulse driver on the server, whatever else the machine offers.
    std::vector<std::string> sound = pulse.Environment();
    sound.insert(sound.end(), {"ZP_AUDIO=sdl", "SDL_AUDIODRIVER=pulse"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        auto player = StartPlayer({c.file}, {}, sound);
        const std::string window = FindWindow();
        ASSERT_FALSE(window.empty()) << player->Output();
        // The program plays into the server, not into the null device.
        bool playing = false;
        for (int i = 0; i < 200 && !playing && player->Running(); ++i) {
            playing = pulse.PlayingStreams() > 0;
            if (!playing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(playing) << "no stream reached the sound server\n" << player->Output();
        ExpectQEndsItAtOnce(*player, window);
        // The server saw the stream go with the process.
        int left = 1;
        for (int i = 0; i < 100 && left > 0; ++i) {
            left = pulse.PlayingStreams();
            if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(left, 0);
    }
}

}  // namespace
