// Paths that name no regular file (a FIFO without a writer, a device, a socket, a folder, and
// symbolic links to each) handed to every interface that opens a file: the library's media open of
// each type, the subtitle file beside a video, the duration query and the application's probe.
// Each row must end in its interface's error within a second. A row runs in a child process that
// a timer kills after that second, so a hang fails its row instead of hanging the suite.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <afxwin.h>

#include "FileProblem.h"
#include "Options.h"
#include "ZorbelPlayWnd.h"
#include "media_fixtures.h"
#include "TimeScale.h"
#include "midi_writer.h"

namespace fs = std::filesystem;

namespace {

CWinApp g_app(u"zp_special_files");

// The kinds of path, each made with every extension a row needs.
struct Kind {
    const char* name;
    // Makes `path` as this kind; false when the system does not allow it here (mknod).
    std::function<bool(const fs::path& dir, const std::string& path)> make;
};

bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

bool MakeSocket(const std::string& path) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        ::close(s);
        return false;
    }
    path.copy(addr.sun_path, path.size());
    const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(s, 1) == 0;
    // The socket file stays after its descriptor is closed; a connecting open then fails at once.
    ::close(s);
    return bound;
}

// A character device like /dev/zero (1, 5), made with mknod where the process may.
bool MakeNode(const std::string& path) { return ::mknod(path.c_str(), S_IFCHR | 0600, ::makedev(1, 5)) == 0; }

bool Link(const std::string& target, const std::string& path) { return ::symlink(target.c_str(), path.c_str()) == 0; }

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"fifo", [](const fs::path&, const std::string& p) { return MakeFifo(p); }},
        {"socket", [](const fs::path&, const std::string& p) { return MakeSocket(p); }},
        {"folder", [](const fs::path&, const std::string& p) { return fs::create_directory(p); }},
        {"device node", [](const fs::path&, const std::string& p) { return MakeNode(p); }},
        {"link to /dev/zero", [](const fs::path&, const std::string& p) { return Link("/dev/zero", p); }},
        {"link to a fifo",
         [](const fs::path&, const std::string& p) { return MakeFifo(p + ".target") && Link(p + ".target", p); }},
        {"link to a socket",
         [](const fs::path&, const std::string& p) { return MakeSocket(p + ".target") && Link(p + ".target", p); }},
        {"link to a folder",
         [](const fs::path&, const std::string& p) { return fs::create_directory(p + ".target") && Link(p + ".target", p); }},
        {"link to a device node",
         [](const fs::path&, const std::string& p) { return MakeNode(p + ".target") && Link(p + ".target", p); }},
    };
    return kinds;
}

// What a row's interface answers for such a path, in the child: empty when it is its error,
// else what it answered instead.
struct Files {
    std::string video;  // a playable clip, for the subtitle rows
};

class Child {
public:
    Child() {
        CoInitialize(nullptr);
        m_frame.CreateEx(0, AfxRegisterWndClass(0), u"frame", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 320, 240,
                         nullptr, 0);
        AfxGetApp()->m_pMainWnd = &m_frame;
        m_host.Create(nullptr, u"host", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 320, 240), &m_frame, 100);
    }
    CZorbelPlayWnd& Host() { return m_host; }
    std::u16string PhotoSize() {
        zorbel_photo_info info;
        m_host.GetPhotoInfo(&info);
        return std::u16string(static_cast<LPCWSTR>(info.strPixelSize));
    }

private:
    CWnd m_frame;
    CZorbelPlayWnd m_host;
};

CString Wide(const std::string& path) { return CString(zp::PathFromNative(path).c_str()); }

struct Interface {
    const char* name;
    const char* extension;  // of the special path
    bool needsHost;
    // Calls the interface on `path` (the subtitle rows: the video beside it) and says what it
    // answered when that is not the expected error.
    std::function<std::string(Child*, const std::string& path, const Files&)> call;
};

std::string ExpectError(CZorbelPlayWnd& host, unsigned long wanted = 0) {
    const unsigned long code = host.GetErrorCode();
    if (wanted ? code == wanted : code != 0) return {};
    return "GetErrorCode " + std::to_string(code);
}

std::string OpenAs(Child* c, const std::string& path, int type, unsigned long wanted = 0) {
    c->Host().SetMediaFile(Wide(path), type);
    return ExpectError(c->Host(), wanted);
}

std::string PhotoAs(Child* c, const std::string& path) {
    c->Host().SetMediaFile(Wide(path), 2);
    const std::u16string size = c->PhotoSize();
    return size.empty() ? std::string() : "a picture of " + std::string(size.begin(), size.end());
}

const std::vector<Interface>& Interfaces() {
    static const std::vector<Interface> interfaces = {
        {"video (type 3)", ".mp4", true, [](Child* c, const std::string& p, const Files&) { return OpenAs(c, p, 3); }},
        {"video without extension (type 3)", "", true,
         [](Child* c, const std::string& p, const Files&) { return OpenAs(c, p, 3); }},
        {"audio through the graph (type 4)", ".mp3", true,
         [](Child* c, const std::string& p, const Files&) { return OpenAs(c, p, 4); }},
        {"ringtone .mid (type 4)", ".mid", true,
         [](Child* c, const std::string& p, const Files&) { return OpenAs(c, p, 4, 2); }},
        {"ringtone .mmf (type 4)", ".mmf", true,
         [](Child* c, const std::string& p, const Files&) { return OpenAs(c, p, 4, 2); }},
        {"photo .png (type 2)", ".png", true, [](Child* c, const std::string& p, const Files&) { return PhotoAs(c, p); }},
        {"photo .jpg (type 2)", ".jpg", true, [](Child* c, const std::string& p, const Files&) { return PhotoAs(c, p); }},
        {"animated .gif (type 2)", ".gif", true, [](Child* c, const std::string& p, const Files&) { return PhotoAs(c, p); }},
        // The path is the subtitle file; the video beside it must open and play without it.
        {"subtitles beside a video", ".SMI", true,
         [](Child* c, const std::string& p, const Files& f) {
             const std::string video = p.substr(0, p.size() - 4) + ".mp4";
             std::error_code ec;
             fs::copy_file(f.video, video, ec);
             if (ec) return std::string("cannot copy the video");
             c->Host().SetMediaFile(Wide(video), 3);
             const unsigned long code = c->Host().GetErrorCode();
             return code == 0 ? std::string() : "the video beside failed, GetErrorCode " + std::to_string(code);
         }},
        {"duration query .mmf", ".mmf", false,
         [](Child*, const std::string& p, const Files&) {
             const long ms = CZorbelPlayWnd::GetMmfDuration(Wide(p));
             return ms == 0 ? std::string() : "GetMmfDuration " + std::to_string(ms);
         }},
        {"duration query .mid", ".mid", false,
         [](Child*, const std::string& p, const Files&) {
             const long ms = CZorbelPlayWnd::GetMmfDuration(Wide(p));
             return ms == 0 ? std::string() : "GetMmfDuration " + std::to_string(ms);
         }},
        {"application's file check", ".mp4", false,
         [](Child*, const std::string& p, const Files&) {
             std::string words;
             unsigned long code = 0;
             return FileProblem(p, words, code) && code != 0 ? std::string() : "FileProblem found none";
         }},
        // The probe only picks a type; it must return, and a video extension leaves it to the player.
        {"application's type probe .mkv", ".mkv", false,
         [](Child*, const std::string& p, const Files&) {
             const int type = MediaTypeForPath(p);
             return type == 3 ? std::string() : "MediaTypeForPath " + std::to_string(type);
         }},
        {"application's type probe without extension", "", false,
         [](Child*, const std::string& p, const Files&) {
             const int type = MediaTypeForPath(p);
             return type == 3 ? std::string() : "MediaTypeForPath " + std::to_string(type);
         }},
    };
    return interfaces;
}

enum ChildExit { kAnswered = 0, kWrongAnswer = 10 };

// The bound of one call: a second, times the build's slowness (a sanitizer build's instrumented
// open of the real video beside a subtitle path takes longer without hanging).
int CallLimitSeconds() { return static_cast<int>(zp::test::TimeScale() + 0.5); }

// Runs one row in a child process; returns empty when it ended in its error in time.
std::string RunRow(const Interface& in, const std::string& path, const Files& files) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        // A second bound for the whole child, in case its set-up itself hangs.
        ::alarm(60);
        std::unique_ptr<Child> child;
        if (in.needsHost) child = std::make_unique<Child>();
        // The call itself has its bound; SIGALRM's default action ends the process.
        itimerval limit{};
        limit.it_value.tv_sec = CallLimitSeconds();
        ::setitimer(ITIMER_REAL, &limit, nullptr);
        const std::string wrong = in.call(child.get(), path, files);
        itimerval off{};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        if (!wrong.empty()) std::fprintf(stderr, "%s\n", wrong.c_str());
        std::fflush(nullptr);
        ::_exit(wrong.empty() ? kAnswered : kWrongAnswer);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return "the child did not end";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGALRM ? "did not answer within " + std::to_string(CallLimitSeconds()) + " s"
                                           : "ended by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) == kWrongAnswer) return "answered without its error (see the child's line above)";
    return WEXITSTATUS(status) == kAnswered ? std::string() : "exit code " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

TEST(SpecialFiles, EveryOpenEndsInItsErrorWithinASecond) {
    // The video is made before any child starts: the encoder's threads have ended by the forks.
    Files files;
    zp::test::ClipSpec spec;
    spec.seconds = 1.0;
    files.video = zp::test::MediaClip(spec);
    ASSERT_FALSE(files.video.empty());

    std::string pattern = (fs::temp_directory_path() / "zp-special-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;

    int rows = 0, index = 0;
    std::vector<std::string> skipped;
    for (const Interface& in : Interfaces()) {
        for (const Kind& kind : Kinds()) {
            // A folder of its own per row: the subtitle rows put a video beside the path.
            const fs::path rowDir = dir / std::to_string(index++);
            fs::create_directory(rowDir);
            const std::string path = (rowDir / (std::string("media") + in.extension)).string();
            if (!kind.make(rowDir, path)) {
                skipped.push_back(kind.name);
                continue;
            }
            ++rows;
            const std::string fault = RunRow(in, path, files);
            EXPECT_EQ(fault, "") << in.name << ", " << kind.name << " (" << path << ")";
        }
    }
    EXPECT_GT(rows, 0);
    for (const std::string& name : skipped)
        if (name.find("device node") == std::string::npos) ADD_FAILURE() << "could not make a " << name;
    if (!skipped.empty()) std::printf("not made here (no mknod): %zu rows\n", skipped.size());
    std::error_code ec;
    fs::remove_all(dir, ec);
}
