// Subtitles through the host window: the subtitle file's language classes (listed in declared
// order with their names and languages, the class shown, choosing another, the answers without
// subtitles), and special files (FIFOs, devices, sockets, folders) named as subtitle files, which
// end in no subtitle at once; what shows is read from the headless display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "HostFrameTest.h"
#include "WideString.h"
#include "ZorbelPlayWnd.h"
#include "media_fixtures.h"
#include "zp/Automation.h"

namespace {

namespace fs = std::filesystem;
using zp::test::Wide;

CWinApp g_subtitleClassApp(u"subtitle_class_test");

bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 4000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        zp::automation::PumpFor(10);
    }
    return true;
}

fs::path Folder(const std::string& name) {
    fs::path dir = fs::path(testing::TempDir()) / ("subtitle-class-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A dark video (so that white subtitle text stands out) copied into the folder.
fs::path DarkVideoIn(const fs::path& dir, const std::string& name = "movie.mp4") {
    zp::test::ClipSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.seconds = 3.0;
    spec.luma = 40;
    fs::copy_file(zp::test::MediaClip(spec), dir / name, fs::copy_options::overwrite_existing);
    return dir / name;
}

// English declared first with one short cue, Korean second with a long one.
const char* const kTwoClassSmi =
    "<SAMI><HEAD><STYLE TYPE=\"text/css\"><!--\n"
    "P { margin-left: 8pt; }\n"
    ".ENCC { Name: English; lang: en-US; }\n"
    ".KRCC { Name: Korean; lang: ko-KR; }\n"
    "--></STYLE></HEAD><BODY>\n"
    "<SYNC Start=0><P Class=ENCC>EN\n"
    "<SYNC Start=0><P Class=KRCC>\xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4\xEB\x9D\xBC\xEB\xA7\x88\xEB\xB0\x94"
    "\xEC\x82\xAC\xEC\x95\x84\xEC\x9E\x90\xEC\xB0\xA8\xEC\xB9\xB4\xED\x83\x80\n"
    "<SYNC Start=9000><P Class=ENCC>&nbsp;\n"
    "<SYNC Start=9000><P Class=KRCC>&nbsp;\n"
    "</BODY></SAMI>\n";

class SubtitleClassTest : public zp::test::HostFrameTest<> {
protected:
    SubtitleClassTest() : HostFrameTest(640, 480) {}
    void SetUp() override {
        HostFrameTest::SetUp();
        ASSERT_TRUE(CreateHostWindow());
    }
    // Near-white pixels of the host: the subtitle text on the dark frames.
    int WhitePixels() {
        std::vector<std::uint32_t> pixels;
        int w = 0, h = 0;
        if (!zp::automation::ReadPixels(m_frame.GetSafeHwnd(), pixels, w, h)) return -1;
        int count = 0;
        for (std::uint32_t p : pixels)
            count += (p & 0xFF) > 150 && ((p >> 8) & 0xFF) > 150 && ((p >> 16) & 0xFF) > 150;
        return count;
    }
    // Plays and waits until the white pixels have stayed put for a few frames; gives their count.
    int SettledText() {
        int last = -2, same = 0;
        PumpUntil([&] {
            const int now = WhitePixels();
            same = now == last ? same + 1 : 0;
            last = now;
            return now > 0 && same >= 5;
        });
        return last;
    }
};

TEST_F(SubtitleClassTest, ListsTheClassesInDeclaredOrderAndShowsTheOneChosen) {
    const fs::path dir = Folder("two");
    const fs::path video = DarkVideoIn(dir);
    std::ofstream(dir / "movie.smi") << kTwoClassSmi;
    ASSERT_EQ(0, m_host.SetMediaFile(Wide(video.string()), 3));
    ASSERT_EQ(0, m_host.MediaPlay());

    ASSERT_EQ(2, m_host.GetSubtitleClassCount());
    struct Expected {
        const char16_t* name;
        const char16_t* lang;
    } expected[] = {{u"English", u"en-US"}, {u"Korean", u"ko-KR"}};
    for (int i = 0; i < 2; ++i) {
        CString name = u"untouched", lang = u"untouched";
        EXPECT_TRUE(m_host.GetSubtitleClassInfo(i, name, lang)) << i;
        EXPECT_EQ(std::u16string(expected[i].name), std::u16string(name)) << i;
        EXPECT_EQ(std::u16string(expected[i].lang), std::u16string(lang)) << i;
    }
    for (int bad : {-1, 2, 1000}) {
        CString name = u"untouched", lang = u"untouched";
        EXPECT_FALSE(m_host.GetSubtitleClassInfo(bad, name, lang)) << bad;
        EXPECT_EQ(std::u16string(u"untouched"), std::u16string(name)) << bad;
        EXPECT_EQ(std::u16string(u"untouched"), std::u16string(lang)) << bad;
    }

    // Both classes have cues: the first declared shows, the two-letter English cue.
    EXPECT_EQ(0, m_host.GetSubtitleClass());
    const int english = SettledText();
    ASSERT_GT(english, 0) << "no subtitle text shows";

    EXPECT_EQ(0, m_host.SetSubtitleClass(1));
    EXPECT_EQ(1, m_host.GetSubtitleClass());
    EXPECT_TRUE(PumpUntil([&] { return WhitePixels() > 4 * english; }))
        << "the long Korean cue does not show: " << WhitePixels() << " white pixels, English had " << english;

    // An index out of range changes nothing.
    for (int bad : {-1, 2}) {
        EXPECT_EQ(0, m_host.SetSubtitleClass(bad)) << bad;
        EXPECT_EQ(1, m_host.GetSubtitleClass()) << bad;
    }
    EXPECT_EQ(0, m_host.SetSubtitleClass(0));
    EXPECT_EQ(0, m_host.GetSubtitleClass());
    EXPECT_TRUE(PumpUntil([&] { return WhitePixels() <= english * 2; })) << "the English cue does not come back";
    m_host.MediaStop();
}

// English declared first, every cue Korean: the Korean class shows, at open (the file beside the
// video) and when SetSubtitleFont hands the file to a video opened without one.
TEST_F(SubtitleClassTest, AFileWhoseCuesAreAllInItsSecondClassShowsThem) {
    ::unsetenv("LC_ALL");
    ::setenv("LANG", "C", 1);
    const fs::path dir = Folder("second");
    const fs::path beside = DarkVideoIn(dir, "beside.mp4");
    const fs::path plain = DarkVideoIn(dir, "plain.mp4");
    std::string smi = kTwoClassSmi;
    smi.erase(smi.find("<SYNC Start=0><P Class=ENCC>"), std::strlen("<SYNC Start=0><P Class=ENCC>EN\n"));
    ASSERT_EQ(std::string::npos, smi.find("ENCC>EN"));
    std::ofstream(dir / "beside.smi") << smi;
    std::ofstream(dir / "elsewhere.smi") << smi;
    for (bool bFont : {false, true}) {
        SCOPED_TRACE(bFont ? "SetSubtitleFont" : "at open");
        ASSERT_EQ(0, m_host.SetMediaFile(Wide((bFont ? plain : beside).string()), 3));
        ASSERT_EQ(0, m_host.MediaPlay());
        if (bFont) {
            zorbel_subtitle_style style{};
            style.strSource = Wide((dir / "elsewhere.smi").string());
            EXPECT_EQ(0, m_host.SetSubtitleFont(&style));
        }
        ASSERT_EQ(2, m_host.GetSubtitleClassCount());
        EXPECT_EQ(1, m_host.GetSubtitleClass());
        EXPECT_GT(SettledText(), 100) << "the Korean cue does not show";
        m_host.MediaStop();
    }
}

// No subtitle file, a file without classes, a photo, and a host not yet created all answer "none".
TEST_F(SubtitleClassTest, WithoutClassesThereIsNothingToList) {
    const fs::path dir = Folder("none");
    const fs::path plain = DarkVideoIn(dir, "plain.mp4");
    const fs::path classless = DarkVideoIn(dir, "classless.mp4");
    std::ofstream(dir / "classless.smi") << "<SAMI><BODY><SYNC Start=0><P>text</BODY></SAMI>";
    for (const fs::path& video : {plain, classless}) {
        SCOPED_TRACE(video.filename().string());
        ASSERT_EQ(0, m_host.SetMediaFile(Wide(video.string()), 3));
        EXPECT_EQ(0, m_host.GetSubtitleClassCount());
        EXPECT_EQ(-1, m_host.GetSubtitleClass());
        CString name, lang;
        EXPECT_FALSE(m_host.GetSubtitleClassInfo(0, name, lang));
        EXPECT_EQ(0, m_host.SetSubtitleClass(0));
        EXPECT_EQ(-1, m_host.GetSubtitleClass());
    }
    // A video with classes, then an empty path: the classes go with the file.
    std::ofstream(dir / "plain.smi") << kTwoClassSmi;
    ASSERT_EQ(0, m_host.SetMediaFile(Wide(plain.string()), 3));
    ASSERT_EQ(2, m_host.GetSubtitleClassCount());
    ASSERT_EQ(0, m_host.SetMediaFile(CString(), 3));
    EXPECT_EQ(0, m_host.GetSubtitleClassCount());
    EXPECT_EQ(-1, m_host.GetSubtitleClass());

    CZorbelPlayWnd unborn;
    CString name, lang;
    EXPECT_EQ(0, unborn.GetSubtitleClassCount());
    EXPECT_EQ(-1, unborn.GetSubtitleClass());
    EXPECT_FALSE(unborn.GetSubtitleClassInfo(0, name, lang));
    EXPECT_EQ(0, unborn.SetSubtitleClass(0));
}

// What a special file is made as, at a path.
enum class Special { Fifo, DevZeroLink, Socket, Folder, FifoLink, SocketLink, FolderLink, Regular, RegularLink };

const char* SpecialName(Special kind) {
    switch (kind) {
    case Special::Fifo: return "a FIFO";
    case Special::DevZeroLink: return "a link to /dev/zero";
    case Special::Socket: return "a socket";
    case Special::Folder: return "a folder";
    case Special::FifoLink: return "a link to a FIFO";
    case Special::SocketLink: return "a link to a socket";
    case Special::FolderLink: return "a link to a folder";
    case Special::Regular: return "a regular file";
    case Special::RegularLink: return "a link to a regular file";
    }
    return "?";
}

// Makes `path` as that kind; the targets of links lie beside it under hidden names. Returns the
// socket's descriptor to close afterwards (or -1).
int MakeSpecial(const fs::path& path, Special kind) {
    const fs::path target = path.parent_path() / (".target-" + path.filename().string());
    auto makeSocket = [](const fs::path& at) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", at.c_str());
        EXPECT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr)) << at;
        return fd;
    };
    switch (kind) {
    case Special::Fifo: EXPECT_EQ(0, ::mkfifo(path.c_str(), 0600)); return -1;
    case Special::DevZeroLink: fs::create_symlink("/dev/zero", path); return -1;
    case Special::Socket: return makeSocket(path);
    case Special::Folder: fs::create_directory(path); return -1;
    case Special::FifoLink: EXPECT_EQ(0, ::mkfifo(target.c_str(), 0600)); fs::create_symlink(target, path); return -1;
    case Special::SocketLink: {
        const int fd = makeSocket(target);
        fs::create_symlink(target, path);
        return fd;
    }
    case Special::FolderLink: fs::create_directory(target); fs::create_symlink(target, path); return -1;
    case Special::Regular: std::ofstream(path) << kTwoClassSmi; return -1;
    case Special::RegularLink: std::ofstream(target) << kTwoClassSmi; fs::create_symlink(target, path); return -1;
    }
    return -1;
}

// Opens every FIFO of the folder for writing once `limit` has passed, so that a reader blocked on
// one comes back (and the test fails on the time taken instead of hanging).
class FifoWatchdog {
public:
    FifoWatchdog(fs::path dir, std::chrono::seconds limit) : m_thread([this, dir, limit] {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!m_done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (m_done) return;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (!fs::is_fifo(entry.symlink_status())) continue;
            const int fd = ::open(entry.path().c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    }) {}
    ~FifoWatchdog() {
        m_done = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// A special file as the subtitle beside the video ("movie.SMI" or "movie.smi") and as the source
// handed to SetSubtitleFont: each ends at once with no subtitle; a regular file and a link to one
// show theirs.
TEST_F(SubtitleClassTest, SpecialFilesAsSubtitlesEndInNoSubtitleAtOnce) {
    const Special kinds[] = {Special::Fifo,     Special::DevZeroLink, Special::Socket,  Special::Folder,     Special::FifoLink,
                             Special::SocketLink, Special::FolderLink, Special::Regular, Special::RegularLink};
    enum class Way { BesideExact, BesideOtherCase, SetSubtitleFont };
    const char* const wayNames[] = {"beside the video as movie.SMI", "beside the video as movie.smi",
                                    "handed to SetSubtitleFont"};
    int n = 0;
    for (Special kind : kinds) {
        for (Way way : {Way::BesideExact, Way::BesideOtherCase, Way::SetSubtitleFont}) {
            const bool shows = kind == Special::Regular || kind == Special::RegularLink;
            SCOPED_TRACE(std::string(SpecialName(kind)) + " " + wayNames[static_cast<int>(way)]);
            const fs::path dir = Folder("special" + std::to_string(++n));
            const fs::path video = DarkVideoIn(dir);
            const fs::path special = dir / (way == Way::BesideExact       ? "movie.SMI"
                                            : way == Way::BesideOtherCase ? "movie.smi"
                                                                          : "given.smi");
            const int socketFd = MakeSpecial(special, kind);
            FifoWatchdog watchdog(dir, std::chrono::seconds(20));
            const auto start = std::chrono::steady_clock::now();
            ASSERT_EQ(0, m_host.SetMediaFile(Wide(video.string()), 3));
            if (way == Way::SetSubtitleFont) {
                zorbel_subtitle_style style{};
                style.strSource = Wide(special.string());
                EXPECT_EQ(0, m_host.SetSubtitleFont(&style));
            }
            const auto took = std::chrono::steady_clock::now() - start;
            EXPECT_LT(took, std::chrono::seconds(10)) << "the open blocked";
            EXPECT_EQ(shows ? 2 : 0, m_host.GetSubtitleClassCount());
            ASSERT_EQ(0, m_host.MediaPlay());
            if (shows)
                EXPECT_GT(SettledText(), 0) << "the subtitle does not show";
            else
                EXPECT_FALSE(PumpUntil([&] { return WhitePixels() > 0; }, 200)) << "something shows";
            m_host.MediaStop();
            ASSERT_EQ(0, m_host.SetMediaFile(CString(), 3));
            if (socketFd >= 0) ::close(socketFd);
        }
    }
}

}  // namespace
