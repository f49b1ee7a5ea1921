// zorbel-play run as a program, headless: what it shows, plays and prints, and how it fails.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RunDir.h"
#include "XvfbServer.h"
#include "media_fixtures.h"
#include "midi_writer.h"

namespace fs = std::filesystem;

namespace {

// exitCode also stays -1 when the program could not be started; err then holds the reason. Tests
// of failure therefore ask for a code above 0 and not just a non-zero one, so that a hang or a
// failed start does not pass as a refusal.
struct RunResult {
    int exitCode = -1;     // -1: killed after the time limit
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string and raises no error, so a caller that
// cares about the difference has to check what it got. Binary mode keeps the bytes as they are,
// which ReadWav needs.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The cleanup registered below is given the same name as this directory; change both together.
fs::path WorkDir() { return zp::test::RunDir("zorbel-play-cli"); }
// The files of this run go when the program ends.
const auto* g_cleanup = testing::AddGlobalTestEnvironment(new zp::test::RunDirCleanup("zorbel-play-cli"));

// Runs the real binary with its output in files; a run that outlives the limit is killed and
// reported as exit code -1, so a hang fails the test instead of stalling the suite.
RunResult RunPlayer(const std::vector<std::string>& args, int limitSeconds = 30) {
    // Numbers the output files (out1, err1, out2, ...), so a test that runs the program twice
    // keeps both outputs apart.
    static int counter = 0;
    fs::path dir = WorkDir();
    std::string tag = std::to_string(++counter);
    fs::path outPath = dir / ("out" + tag), errPath = dir / ("err" + tag);
    std::vector<std::string> all = {ZORBEL_PLAY_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    // posix_spawn wants writable char pointers and a null at the end. The pointers lead into the
    // strings of all, so all must not grow or change from here until the program has been started.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 of the new process are opened onto files, not pipes: a program that
    // prints a lot cannot block on a full pipe while this loop only waits for its end.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    RunResult r;
    // posix_spawn returns the error itself, 0 for success. On failure there is no process to wait
    // for, so the result goes back with exitCode still at -1.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        r.err = "could not start " + all[0];
        return r;
    }
    posix_spawn_file_actions_destroy(&actions);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    int status = 0;
    for (;;) {
        // With WNOHANG the call returns 0 at once while the program still runs, and the pid when
        // it has ended, which also collects its status.
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        // The time is looked at only after waitpid found the program still running, so one that
        // ended just before the limit counts as ended. After SIGKILL the second waitpid blocks
        // until the process is gone; otherwise it would remain as a zombie and could still hold
        // the output files.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            // What was printed before the kill is kept, so the failure message shows how far the
            // program got; exitCode is left at -1.
            r.out = ReadAll(outPath);
            r.err = ReadAll(errPath) + "\n[killed after " + std::to_string(limitSeconds) + " s]";
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A death by signal is mapped as the shell does it: a crash with SIGSEGV (11) becomes 139. It
    // is thus above 0, and a test of failure has to check the message as well as the code.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadAll(outPath);
    r.err = ReadAll(errPath);
    return r;
}

// A run of the real binary that the test signals while it plays: started with its output in files
// and the environment changed as given ("NAME=value"; "NAME=" removes NAME).
struct Child {
    // -1 means that nothing was started. The struct has no destructor that ends the process, so a
    // test that started one calls Wait to collect it.
    pid_t pid = -1;
    fs::path out, err;
    bool Started() const { return pid > 0; }
    // Waits for the end; -1 when it outlived the limit (then it is killed).
    int Wait(int limitSeconds) {
        // The same polling as in RunPlayer, with a limit that counts from this call and not from
        // the start of the program.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
        int status = 0;
        for (;;) {
            if (::waitpid(pid, &status, WNOHANG) == pid) break;
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // A program that dies of SIGINT and one that catches it and exits with 130 give the same
        // value here. A test that must tell them apart has to look at the output too.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Waits until its standard output holds the text.
    bool WaitForOutput(const std::string& text, int limitSeconds) {
        // The file is read again from its start on each pass, so a text that arrives in two writes
        // is still found once it is complete.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
        while (ReadAll(out).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // A program that ended can print no more, so waiting on would only use up the limit.
            // This call collects the exit status, so after a false from here there may be nothing
            // left for Wait to collect; the caller should stop the test instead.
            if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
};

Child SpawnPlayer(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    // A counter of its own and the "child" prefix keep these files apart from those of RunPlayer,
    // which share the directory.
    static int counter = 0;
    Child c;
    fs::path dir = WorkDir();
    std::string tag = "child" + std::to_string(++counter);
    c.out = dir / (tag + ".out");
    c.err = dir / (tag + ".err");
    std::vector<std::string> all = {ZORBEL_PLAY_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The new environment is built in two passes: first the inherited entries that no change
    // names, then the changes that set a value. Each name thus appears once, whatever it was
    // before.
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        // The comparison covers the name and its '=' sign, so a change of DISPLAY touches neither
        // WAYLAND_DISPLAY nor a longer name that starts with DISPLAY.
        for (const std::string& change : env)
            if (entry.compare(0, change.find('=') + 1, change, 0, change.find('=') + 1) == 0) replaced = true;
        if (!replaced) envText.push_back(entry);
    }
    // A change that ends in '=' is a removal: the first pass dropped the old entry and nothing is
    // added here. A variable can therefore not be set to an empty value, and an entry must not be
    // an empty string, since back() needs a character.
    for (const std::string& change : env)
        if (change.back() != '=') envText.push_back(change);
    // As with argv, the pointers lead into envText, which must stay unchanged until posix_spawn
    // has returned.
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, c.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The pid is not specified after a failed call, so it is set back to -1, the value that
    // Started() tests for.
    if (posix_spawn(&c.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return c;
}

// Eight-bit red, green and blue per pixel, rows from the top down with no padding between them.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // There is no range check, so x and y must lie inside the picture. In one 640 wide, At(40,
    // 240) starts at byte (240 * 640 + 40) * 3 = 460920.
    const unsigned char* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Uses libpng's simplified reading interface, whose order is fixed: the version is set first, the
// begin call reads the header, then the format is chosen, and only then are the size and the
// pixels asked for.
bool LoadPng(const std::string& path, Picture& pic) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Whatever the file holds is converted to this format. It has to be set before PNG_IMAGE_SIZE,
    // which works out the buffer size from it.
    image.format = PNG_FORMAT_RGB;
    pic.width = static_cast<int>(image.width);
    pic.height = static_cast<int>(image.height);
    pic.rgb.resize(PNG_IMAGE_SIZE(image));
    // The row stride of 0 asks for rows without padding, which Picture::At relies on.
    return png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr) != 0;
}

// Makes a test photo that shows where each part of it came from: red grows from left to right,
// green from top to bottom, and blue is 90 throughout. Because of the blue no pixel is black, so
// NonBlackShare counts the whole photo.
bool WritePng(const std::string& path, int width, int height) {
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            // The integer division keeps the value below 255: with a width of 1280 the last column
            // gives 1279 * 255 / 1280 = 254.
            p[0] = static_cast<unsigned char>(x * 255 / width);
            p[1] = static_cast<unsigned char>(y * 255 / height);
            p[2] = 90;
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// Pixels of a subtitle in yellow: red and green high, blue low. A grey video frame has none.
int YellowPixels(const Picture& pic, int top, int bottom) {
    // Rows from top up to but not including bottom are counted, so neighbouring bands can share a
    // border without counting a row twice.
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < pic.width; ++x) {
            const unsigned char* p = pic.At(x, y);
            // The limits leave room for yellow that is dimmed or blended at the edges of letters.
            // Grey has three equal values and cannot be above 150 and below 100 at once.
            if (p[0] > 150 && p[1] > 150 && p[2] < 100) ++n;
        }
    return n;
}

// Gives the share of pixels with at least one channel above 12; the margin lets nearly black count
// as black. The picture must not be empty, since the result divides by its area, so callers assert
// that LoadPng succeeded first.
double NonBlackShare(const Picture& pic) {
    size_t n = 0;
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            const unsigned char* p = pic.At(x, y);
            if (p[0] > 12 || p[1] > 12 || p[2] > 12) ++n;
        }
    return static_cast<double>(n) / (static_cast<double>(pic.width) * pic.height);
}

// A copy of a clip with a SAMI file of the same name beside it: one yellow line for the first 3 s.
std::string ClipWithSubtitle(const std::string& clip, const std::string& name) {
    // The copy and its subtitle get a directory of their own, so the source clip keeps no subtitle
    // beside it. The test of --subtitle-file plays that source clip and depends on this.
    fs::path dir = WorkDir() / name;
    fs::create_directories(dir);
    fs::path video = dir / (name + fs::path(clip).extension().string());
    fs::copy_file(clip, video, fs::copy_options::overwrite_existing);
    // The stream is a temporary that closes at the end of the statement, so the subtitle is fully
    // on disk before a run can look for it. The second SYNC replaces the line with a blank at 3000
    // ms; the screenshots are taken after one second of play, while the line is still up.
    std::ofstream(dir / (name + ".SMI"))
        << "<SAMI>\n<HEAD><STYLE TYPE=\"text/css\"><!--\nP { text-align: center; }\n"
           ".ENCC { Name: English; lang: en-US; SAMIType: CC; }\n--></STYLE></HEAD>\n<BODY>\n"
           "<SYNC Start=0><P Class=ENCC><font color=\"#FFFF00\">WWWW MMMM WWWW</font>\n"
           "<SYNC Start=3000><P Class=ENCC>&nbsp;\n</BODY>\n</SAMI>\n";
    return video.string();
}

// Samples are interleaved by channel, as they lie in the file.
struct Wav {
    int sampleRate = 0, channels = 0;
    std::vector<std::int16_t> samples;
    // Samples divided by channels and by rate: 96000 samples in 2 channels at 48000 Hz are 1.0 s.
    // A Wav that was never filled gives 0 instead of a division by zero.
    double Seconds() const { return channels && sampleRate ? double(samples.size()) / channels / sampleRate : 0.0; }
};

// A minimal RIFF reader: the fmt chunk and the data chunk of 16-bit PCM.
bool ReadWav(const std::string& path, Wav& wav) {
    // The 12 bytes checked are the RIFF mark, the length and the WAVE mark. The length field is
    // not compared, as the chunk loop works from the real size of the file.
    std::string bytes = ReadAll(path);
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
    // RIFF numbers are little-endian. Each byte passes through uint8_t first, because a plain char
    // may be signed and would spread its sign over the higher bits. The bytes 44 AC 00 00 give
    // 44100.
    auto u32 = [&](size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
    };
    auto u16 = [&](size_t at) { return std::uint16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8); };
    size_t at = 12;
    bool haveFmt = false;
    // Walks from chunk to chunk and skips unknown ones. Each step moves on by at least the 8 bytes
    // of a chunk header, so the loop ends even for chunks of size 0.
    while (at + 8 <= bytes.size()) {
        std::string id = bytes.substr(at, 4);
        std::uint32_t size = u32(at + 4);
        size_t body = at + 8;
        // A size that runs past the end of the file is cut to the bytes that are there, so the
        // copy below cannot read beyond the buffer and a capture with too large a length in its
        // header still reads.
        if (body + size > bytes.size()) size = static_cast<std::uint32_t>(bytes.size() - body);
        if (id == "fmt " && size >= 16) {
            // Format code 1 is plain PCM and the field at offset 14 is the bits per sample. Other
            // encodings are refused, since the samples are copied as 16-bit values.
            if (u16(body) != 1 || u16(body + 14) != 16) return false;
            wav.channels = u16(body + 2);
            wav.sampleRate = static_cast<int>(u32(body + 4));
            haveFmt = true;
        } else if (id == "data" && haveFmt) {
            // Only a data chunk that follows the format is taken, and the first one ends the
            // search. Halving drops an odd last byte. The copy does not swap bytes, so it expects
            // a little-endian machine.
            wav.samples.resize(size / 2);
            std::memcpy(wav.samples.data(), bytes.data() + body, wav.samples.size() * 2);
            return true;
        }
        // RIFF pads a chunk of odd length with one byte that its size does not count: a body of 5
        // bytes moves the position by 8 + 5 + 1 = 14.
        at = body + size + (size & 1);
    }
    return false;
}

// One field of a flat JSON object of strings and numbers, as the program prints it.
std::map<std::string, std::string> ParseFlatJson(const std::string& line) {
    // A missing field and an empty one look the same through operator[], which also adds the name
    // it is asked for. To check which fields exist, take size() before reading any of them.
    std::map<std::string, std::string> fields;
    // Group 1 is the name, group 2 the whole value and group 3 the inside of a string value. The
    // string part steps over backslash pairs, so an escaped quote does not end it.
    static const std::regex kField(R"re("([A-Za-z]+)":("((?:[^"\\]|\\.)*)"|-?[0-9]+|true|false))re");
    // Group 3 takes part only for strings, so they come back without quotes, and "" stays distinct
    // from a number during the match. Escapes are not undone: a backslash in a path would still be
    // doubled.
    for (auto it = std::sregex_iterator(line.begin(), line.end(), kField); it != std::sregex_iterator(); ++it)
        fields[(*it)[1]] = (*it)[3].matched ? (*it)[3].str() : (*it)[2].str();
    return fields;
}

// Blank lines are dropped, so the callers can treat each entry as one printed record.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The clip is 4:3 like the 640x480 windows of the screenshot tests, so a fitted picture fills the
// window without black bars.
zp::test::ClipSpec VideoSpec(double seconds) {
    zp::test::ClipSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.seconds = seconds;
    return spec;
}

// ---- Pictures -----------------------------------------------------------------------------------

TEST(ZorbelPlayCli, ScreenshotShowsTheVideoAndTheSubtitleInTheBottomArea) {
    std::string clip = zp::test::MediaClip(VideoSpec(2.0));
    ASSERT_FALSE(clip.empty());
    std::string video = ClipWithSubtitle(clip, "subtitled");
    const std::string on = (WorkDir() / "sub-on.png").string(), off = (WorkDir() / "sub-off.png").string();
    // The two runs differ only in the subtitle switch and the output name, so a difference in
    // yellow pixels comes from the subtitle.
    for (const auto& [shot, flag] : {std::pair{on, "on"}, std::pair{off, "off"}}) {
        RunResult r = RunPlayer({"--headless", "--size", "640x480", "--fit", "--play-for", "1", "--subtitles", flag,
                           "--screenshot", shot, video});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("screenshot written to " + shot), std::string::npos) << r.err;
    }
    Picture withText, without;
    ASSERT_TRUE(LoadPng(on, withText));
    ASSERT_TRUE(LoadPng(off, without));
    // The screenshot is the host window, at the size asked for.
    EXPECT_EQ(withText.width, 640);
    EXPECT_EQ(withText.height, 480);
    // A black screenshot would pass the checks for no yellow below, so both pictures must first be
    // shown to hold the video.
    EXPECT_GT(NonBlackShare(withText), 0.8);
    EXPECT_GT(NonBlackShare(without), 0.8);
    // For 480 rows the bottom third starts at row 320, and the top third checked below ends at row
    // 160.
    const int bottomTop = withText.height * 2 / 3;
    EXPECT_GT(YellowPixels(withText, bottomTop, withText.height), 200) << "no subtitle in the bottom third";
    EXPECT_EQ(YellowPixels(withText, 0, withText.height / 3), 0) << "subtitle pixels at the top";
    EXPECT_EQ(YellowPixels(without, 0, without.height), 0) << "--subtitles off still shows the subtitle";
}

// A screenshot that cannot go where it was asked leaves that name as it was: a FIFO, a device node
// (as /dev/full is) and a link to one are neither written nor removed, and nothing else is left.
TEST(ZorbelPlayCli, ScreenshotOntoWhatIsNoFileLeavesItAsItWas) {
    const fs::path dir = WorkDir() / "shot-targets";
    // Leftovers of an earlier run would make mkfifo fail and upset the count of entries at the
    // end.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string photo = (dir / "p.png").string();
    ASSERT_TRUE(WritePng(photo, 64, 48));
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    // Making a device node needs a privilege that a normal user lacks. The result decides both
    // whether the case is skipped and how many entries are expected at the end.
    const bool haveDevice = ::mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    ASSERT_EQ(::symlink((dir / "fifo").c_str(), (dir / "link").c_str()), 0);
    for (const char* name : {"fifo", "full", "link"}) {
        SCOPED_TRACE(name);
        const fs::path target = dir / name;
        if (std::string(name) == "full" && !haveDevice) {
            std::printf("[ SKIPPED  ] no device node can be made here\n");
            continue;
        }
        // lstat looks at the name itself. stat would follow the link and describe the FIFO behind
        // it, so a replaced link could go unnoticed.
        struct stat before {};
        ASSERT_EQ(::lstat(target.c_str(), &before), 0);
        // Opening a FIFO for writing blocks while nobody reads it. A program that tried would be
        // killed after 20 s and give -1 instead of the expected 5.
        RunResult r = RunPlayer({"--headless", "--size", "96x64", "--screenshot", target.string(), photo}, 20);
        EXPECT_EQ(r.exitCode, 5) << r.err;
        EXPECT_NE(r.err.find("could not write the screenshot"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("left as it was"), std::string::npos) << r.err;
        struct stat after {};
        ASSERT_EQ(::lstat(target.c_str(), &after), 0) << "the name was removed: " << r.err;
        // The mode holds the file type, so a regular file in place of the FIFO shows here. The
        // inode shows a new file moved onto the name, and st_rdev a device node made anew with
        // other numbers.
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
    }
    // The photo, the FIFO and the link make three entries, the device node a fourth where it could
    // be made.
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, haveDevice ? 4u : 3u) << "a temporary file was left behind";
}

TEST(ZorbelPlayCli, PhotoScreenshotShowsThePicture) {
    // Larger than the window, so it is fitted (a smaller one shows at its own size).
    const std::string photo = (WorkDir() / "gradient-large.png").string(), shot = (WorkDir() / "photo-shot.png").string();
    ASSERT_TRUE(WritePng(photo, 1280, 960));
    RunResult r = RunPlayer({"--headless", "--size", "640x480", "--screenshot", shot, photo});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Picture pic;
    ASSERT_TRUE(LoadPng(shot, pic));
    // Fitted into the window: the gradient runs from dark red-less at the left to red at the right.
    const unsigned char* left = pic.At(40, 240);
    // The photo is halved to fit, so column 40 shows photo column 80 with red 80 * 255 / 1280 =
    // 15, and column 600 shows column 1200 with red 239. The limits of 60 and 190 leave room for
    // scaling.
    const unsigned char* right = pic.At(600, 240);
    EXPECT_LT(left[0], 60);
    EXPECT_GT(right[0], 190);
    EXPECT_NEAR(left[2], 90, 20);
    EXPECT_GT(NonBlackShare(pic), 0.9);
}

// ---- Sound --------------------------------------------------------------------------------------

TEST(ZorbelPlayCli, AudioCaptureIsTheToneForAsLongAsItPlayed) {
    zp::test::ClipSpec spec;
    spec.video = zp::test::VideoCodec::None;
    spec.toneHz = 1000.0;
    spec.seconds = 3.0;
    std::string clip = zp::test::MediaClip(spec);
    ASSERT_FALSE(clip.empty());
    const std::string wavPath = (WorkDir() / "capture.wav").string();
    RunResult r = RunPlayer({"--headless", "-t", "4", "--play-for", "1", "--audio-capture", wavPath, clip});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Wav wav;
    ASSERT_TRUE(ReadWav(wavPath, wav));
    ASSERT_GT(wav.channels, 0);
    EXPECT_NEAR(wav.Seconds(), 1.0, 0.25);
    double sum = 0;
    size_t crossings = 0;
    // Steps by whole frames, so only the first channel is measured. The crossing test compares a
    // sample with the one before it in the same channel and leaves out the first frame, which has
    // none.
    for (size_t i = 0; i < wav.samples.size(); i += static_cast<size_t>(wav.channels)) {
        sum += double(wav.samples[i]) * wav.samples[i];
        if (i >= static_cast<size_t>(wav.channels) &&
            (wav.samples[i - static_cast<size_t>(wav.channels)] < 0) != (wav.samples[i] < 0))
            ++crossings;
    }
    // sum took one sample per frame, so the mean divides by frames and not by all samples.
    const double frames = double(wav.samples.size()) / wav.channels;
    const double rms = std::sqrt(sum / frames);
    // For a sine the effective value is the peak divided by the root of 2, so 3000 stands for a
    // peak of about 4240 out of 32767.
    EXPECT_GT(rms, 3000.0) << "the capture is (nearly) silent";
    // A 1 kHz sine crosses zero 2000 times a second.
    EXPECT_NEAR(crossings / wav.Seconds(), 2000.0, 200.0);
}

TEST(ZorbelPlayCli, MutedPlaybackCapturesSilence) {
    zp::test::ClipSpec spec;
    spec.video = zp::test::VideoCodec::None;
    spec.seconds = 3.0;
    std::string clip = zp::test::MediaClip(spec);
    ASSERT_FALSE(clip.empty());
    const std::string wavPath = (WorkDir() / "muted.wav").string();
    RunResult r = RunPlayer({"--headless", "-t", "4", "--mute", "--play-for", "0.6", "--audio-capture", wavPath, clip});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Wav wav;
    ASSERT_TRUE(ReadWav(wavPath, wav));
    int peak = 0;
    // The sample is widened to int before abs, as -32768 has no positive counterpart in 16 bits.
    for (std::int16_t s : wav.samples) peak = std::max(peak, std::abs(int(s)));
    EXPECT_LT(peak, 40);
    // An empty capture would have a peak of 0 as well; the length shows that silence was really
    // recorded for as long as the file played.
    EXPECT_NEAR(wav.Seconds(), 0.6, 0.25);
}

// ---- Ringtone length ------------------------------------------------------------------------------

struct TempoCase {
    const char* name;
    int format;
    int ticksPerQuarter;
    // Tempo changes (tick, microseconds per quarter) in the first track; notes follow in the last.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> tempos;
    // Length of each note. The notes follow one another without gaps, so the piece ends at
    // noteTicks * notes.
    std::uint32_t noteTicks;
    int notes;
};

// Milliseconds at `tick` from a tempo map, computed here independently of the emulator.
double MillisecondsAt(std::uint32_t tick, int tpq, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& tempos) {
    double us = 0;
    // Until the first tempo event a MIDI file runs at 500000 microseconds per quarter. The
    // "no-tempo-event" case rests on this alone: 420 ticks at 120 per quarter are 1750 ms.
    std::uint32_t lastTick = 0, tempo = 500000;
    for (const auto& [at, value] : tempos) {
        if (at >= tick) break;
        // Each change closes the stretch before it at the old tempo. In "tempo-change" the end is
        // tick 960: 384 / 96 * 600000 gives 2.4 s, the other 576 ticks at 300000 give 1.8 s,
        // together 4200 ms.
        us += double(at - lastTick) * tempo / tpq;
        lastTick = at;
        tempo = value;
    }
    us += double(tick - lastTick) * tempo / tpq;
    return us / 1000.0;
}

TEST(ZorbelPlayCli, DurationOfMidiFilesFollowsTheTempoMap) {
    const TempoCase cases[] = {
        {"one-tempo", 0, 480, {{0, 500000}}, 240, 8},
        {"tempo-change", 0, 96, {{0, 600000}, {384, 300000}}, 96, 10},
        {"no-tempo-event", 0, 120, {}, 60, 7},
        {"format-1", 1, 480, {{0, 400000}, {960, 800000}, {1920, 250000}}, 480, 6},
    };
    for (const TempoCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<zp::test::MidiTrack> tracks;
        zp::test::MidiTrack conductor;
        std::uint32_t at = 0;
        for (const auto& [tick, tempo] : c.tempos) {
            // Events carry the distance from the one before them, not their absolute tick, so the
            // last position is kept in at. This track is only used by the format 1 case.
            conductor.Tempo(tick - at, tempo);
            at = tick;
        }
        zp::test::MidiTrack notes;
        notes.Program(0, 0, 0);
        for (int i = 0; i < c.notes; ++i) notes.NoteOn(0, 0, 60 + i, 100).NoteOff(c.noteTicks, 0, 60 + i);
        notes.End(0);
        const std::uint32_t endTick = c.noteTicks * static_cast<std::uint32_t>(c.notes);
        if (c.format == 0) {
            // One track: the tempo events are merged in front of the notes at tick 0 only when
            // they all sit at tick 0; otherwise write the whole thing as one interleaved track.
            zp::test::MidiTrack single;
            std::uint32_t now = 0;
            size_t t = 0;
            single.Program(0, 0, 0);
            for (int i = 0; i < c.notes; ++i) {
                std::uint32_t on = c.noteTicks * static_cast<std::uint32_t>(i);
                // Writes the changes due by the start of this note. In a format 0 case they must
                // sit on note starts: now is already the end of the last note, and an earlier tick
                // would wrap the unsigned difference. The change at tick 384 falls on the start of
                // note 4, so its distance is 0.
                for (; t < c.tempos.size() && c.tempos[t].first <= on; ++t) {
                    single.Tempo(c.tempos[t].first - now, c.tempos[t].second);
                    now = c.tempos[t].first;
                }
                single.NoteOn(on - now, 0, 60 + i, 100);
                single.NoteOff(c.noteTicks, 0, 60 + i);
                now = on + c.noteTicks;
            }
            single.End(0);
            tracks.push_back(single);
        } else {
            // Ends the tempo track at the same tick as the notes: in "format-1" that is 2880, 960
            // ticks after the last change at 1920.
            conductor.End(endTick - at);
            tracks.push_back(conductor);
            tracks.push_back(notes);
        }
        const std::string path = (WorkDir() / (std::string(c.name) + ".mid")).string();
        ASSERT_TRUE(zp::test::WriteFile(path, zp::test::WriteMidiFile(c.format, c.ticksPerQuarter, tracks)));
        const double expected = MillisecondsAt(endTick, c.ticksPerQuarter, c.tempos);
        RunResult r = RunPlayer({"--duration", path});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_FALSE(r.out.empty());
        // stod throws when the output does not begin with a number, which gtest reports as a
        // failure of this test.
        const double printed = std::stod(r.out);
        // The tolerance of 1 ms covers a length printed in whole milliseconds.
        EXPECT_NEAR(printed, expected, 1.0) << r.out;
        // The first newline must be the last character, which rules out both a second line and a
        // missing line end.
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line only: " << r.out;
    }
}

// ---- Photo information ----------------------------------------------------------------------------

std::string KilobytesText(std::uintmax_t bytes) {
    // Rounds up to whole kilobytes: 1 byte and 1024 bytes are 1 KB, 1025 bytes are 2 KB.
    std::string digits = std::to_string((bytes + 1023) / 1024);
    // Commas go in from the right, so the positions still to come do not shift: 1234567 becomes
    // 1234,567 and then 1,234,567. The index is signed because it drops below zero for short
    // numbers.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
    return digits + " KB";
}

std::string DateText(std::time_t t) {
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    // Local time, as the program is expected to print it. RunPlayer passes the environment of the
    // test on, so both work in the same time zone.
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s. %d. %d %02d:%02d", kMonths[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900,
                  tm.tm_hour, tm.tm_min);
    return buf;
}

TEST(ZorbelPlayCli, InfoPrintsTheSixSlotsOfThePhotoRecord) {
    struct Case {
        const char* name;
        int width, height;
    } const cases[] = {{"small.png", 120, 90}, {"wide.png", 1500, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string photo = (WorkDir() / c.name).string();
        ASSERT_TRUE(WritePng(photo, c.width, c.height));
        // A known modification time, so the date slot can be checked exactly.
        struct timespec times[2] = {{1207555740, 0}, {1207555740, 0}};  // 2008-04-07 08:09 UTC
        // This has to come after WritePng, as writing sets the modification time anew. The
        // creation time cannot be set this way, so that slot is only checked for its form below.
        ASSERT_EQ(::utimensat(AT_FDCWD, photo.c_str(), times, 0), 0);
        RunResult r = RunPlayer({"--info", photo});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 1u) << r.out;
        EXPECT_EQ(lines[0].front(), '{');
        EXPECT_EQ(lines[0].back(), '}');
        auto fields = ParseFlatJson(lines[0]);
        // Counted before the fields are read by name, because reading a missing one would add it.
        // The count also shows that the empty "reserved" slot is really printed.
        EXPECT_EQ(fields.size(), 6u) << lines[0];
        EXPECT_EQ(fields["path"], photo);
        EXPECT_EQ(fields["reserved"], "");
        EXPECT_EQ(fields["pixelSize"], std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(fields["fileSize"], KilobytesText(fs::file_size(photo)));
        EXPECT_EQ(fields["modified"], DateText(1207555740));
        EXPECT_TRUE(std::regex_match(fields["created"], std::regex(R"([A-Z][a-z]{2}\. [0-9]{1,2}\. [0-9]{4} [0-9]{2}:[0-9]{2})")))
            << fields["created"];
    }
}

// ---- Messages -------------------------------------------------------------------------------------

TEST(ZorbelPlayCli, EventsListPositionUpdatesThatAdvance) {
    std::string clip = zp::test::MediaClip(VideoSpec(2.0));
    ASSERT_FALSE(clip.empty());
    RunResult r = RunPlayer({"--headless", "--events", "--play-for", "1", clip});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<long long> positions;
    long long duration = 0;
    int opened = 0;
    for (const std::string& line : Lines(r.out)) {
        auto f = ParseFlatJson(line);
        // True for a line that is no JSON as well as for an event without a name, since the parser
        // leaves a missing field empty.
        ASSERT_FALSE(f["message"].empty()) << "not an event line: " << line;
        ASSERT_FALSE(f["id"].empty()) << line;
        if (f["message"] != "UM_GRAPH_NOTIFY") continue;
        EXPECT_EQ(f["id"], "3026");
        if (f["wParam"] == "2") ++opened;
        if (f["wParam"] != "1") continue;
        positions.push_back(std::stoll(f["position"]));
        duration = std::stoll(f["duration"]);
    }
    // About ten ticks a second; at least a few in one second of play.
    ASSERT_GE(positions.size(), 5u) << r.out;
    // Times are in units of 100 ns, so the clip of two seconds is 2.0e7.
    EXPECT_NEAR(static_cast<double>(duration), 2.0e7, 0.1e7);
    // Strictly rising: a report that repeats a position fails as well as one that goes back.
    for (size_t i = 1; i < positions.size(); ++i) EXPECT_GT(positions[i], positions[i - 1]) << "update " << i;
    EXPECT_GE(positions.front(), 0);
    EXPECT_GT(positions.back(), 5000000) << "a second of play ends past half a second";
    EXPECT_LE(positions.back(), duration);
    // A video opened as a video reports no opened file to the application.
    EXPECT_EQ(opened, 0);
}

// The position reported after one second of play, from --events.
struct PlayCase {
    const char* name;
    std::vector<std::string> options;
    // The first report should lie near the seek position, the last near that plus the speed times
    // one second of play. For "seek 2 at speed 2" that is 2 + 2 * 1 = 4, checked as 3.6 to 4.3.
    double firstAtLeast, firstAtMost;   // seconds
    double lastAtLeast, lastAtMost;
};

TEST(ZorbelPlayCli, SeekAndSpeedMoveTheReportedPosition) {
    // Long enough that the case that gets furthest, to about 4 s, does not run into the end of the
    // clip.
    std::string clip = zp::test::MediaClip(VideoSpec(6.0));
    ASSERT_FALSE(clip.empty());
    const PlayCase cases[] = {
        {"normal", {}, 0.0, 0.3, 0.8, 1.15},
        {"seek 3", {"--seek", "3"}, 3.0, 3.3, 3.8, 4.15},
        {"speed 2", {"--speed", "2"}, 0.0, 0.4, 1.6, 2.3},
        {"speed 0.5", {"--speed", "0.5"}, 0.0, 0.2, 0.35, 0.6},
        {"seek 2 at speed 2", {"--seek", "2", "--speed", "2.0"}, 2.0, 2.4, 3.6, 4.3},
    };
    for (const PlayCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--headless", "--events", "--play-for", "1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(clip);
        RunResult r = RunPlayer(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<double> seconds;
        for (const std::string& line : Lines(r.out)) {
            auto f = ParseFlatJson(line);
            // Converts the units of 100 ns to seconds, to match the limits in the table.
            if (f["message"] == "UM_GRAPH_NOTIFY" && f["wParam"] == "1") seconds.push_back(std::stoll(f["position"]) / 1e7);
        }
        ASSERT_GE(seconds.size(), 3u) << r.out;
        EXPECT_GE(seconds.front(), c.firstAtLeast);
        EXPECT_LE(seconds.front(), c.firstAtMost);
        EXPECT_GE(seconds.back(), c.lastAtLeast);
        EXPECT_LE(seconds.back(), c.lastAtMost);
    }
}

TEST(ZorbelPlayCli, EventsOfAnAudioFileStartWithTheOpenedReport) {
    zp::test::ClipSpec spec;
    spec.video = zp::test::VideoCodec::None;
    spec.seconds = 3.0;
    std::string clip = zp::test::MediaClip(spec);
    ASSERT_FALSE(clip.empty());
    RunResult r = RunPlayer({"--headless", "--events", "-t", "4", "--play-for", "0.5", clip});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    // The checks below read the first two lines, so the test must stop here when there are fewer.
    ASSERT_GE(lines.size(), 2u) << r.out;
    auto first = ParseFlatJson(lines[0]);
    EXPECT_EQ(first["message"], "UM_GRAPH_NOTIFY");
    EXPECT_EQ(first["wParam"], "2");
    EXPECT_EQ(ParseFlatJson(lines[1])["wParam"], "1");
}

TEST(ZorbelPlayCli, PlayingToTheEndExits) {
    std::string clip = zp::test::MediaClip(VideoSpec(1.0));
    ASSERT_FALSE(clip.empty());
    auto start = std::chrono::steady_clock::now();
    // There is no --play-for, so only the end of the clip can end this run within the limit.
    RunResult r = RunPlayer({"--headless", clip}, 20);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The lower limit shows that the second of video was played and not skipped; the upper one
    // leaves time for start-up but not for a program that lingers after the end.
    EXPECT_GT(seconds, 0.8);
    EXPECT_LT(seconds, 8.0);
}

// ---- Failures -------------------------------------------------------------------------------------

TEST(ZorbelPlayCli, BadInputExitsNonZeroWithAClearMessage) {
    const std::string missing = (WorkDir() / "no-such-file.mp4").string();
    const std::string notMedia = (WorkDir() / "not-media.mp4").string();
    std::ofstream(notMedia) << "this is not a video file\n";
    const std::string notPhoto = (WorkDir() / "not-a-photo.jpg").string();
    std::ofstream(notPhoto) << "neither is this a picture\n";
    const std::string notRingtone = (WorkDir() / "not-a-ringtone.mid").string();
    std::ofstream(notRingtone) << "MThd but not really\n";
    const std::string photo = (WorkDir() / "good-photo.png").string();
    // This photo is good, so the rows that use it fail because of the screenshot path or the
    // subtitle file and not because of the picture.
    ASSERT_TRUE(WritePng(photo, 64, 48));
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } const cases[] = {
        {{"--headless", missing}, "cannot open"},
        {{"--headless", "--frobnicate", missing}, "unknown option: --frobnicate"},
        {{"--volume", "12"}, "--volume takes 0 to -10000"},
        {{"--speed"}, "option --speed needs a value"},
        {{"--size", "huge"}, "--size takes WxH"},
        {{"--eq", "100:2,200:3"}, "--eq takes ten bands"},
        {{"--eq-preset", "loud"}, "unknown equaliser preset"},
        {{"--headless", "--play-for", "1", notMedia}, "cannot play"},
        {{"--headless", notPhoto}, "cannot show"},
        {{"--info", notPhoto}, "cannot show"},
        {{"--info", notMedia}, "--info needs a photo"},
        {{"--duration", missing}, "cannot open"},
        {{"--duration", notRingtone}, "cannot read the length"},
        {{"--duration"}, "--duration needs a file"},
        {{"--headless", "a.mp4", "b.mp4"}, "only one file"},
        {{"--headless", "-t", "5", missing}, "--type takes 2 (photo), 3 (video) or 4"},
        {{"--headless", "--play-for", "0.2", "--screenshot", "/nonexistent-dir/shot.png", photo}, "could not write the screenshot"},
        {{"--headless", "--subtitle-file", missing + ".smi", photo}, "cannot open the subtitle file"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        RunResult r = RunPlayer(c.args, 20);
        EXPECT_GT(r.exitCode, 0) << r.err;
        // The message has to carry the program's name in front, so a word that merely occurs
        // elsewhere in the output does not count.
        EXPECT_NE(r.err.find(std::string("zorbel-play: ") + c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("error code"), std::string::npos) << r.err;
        // Errors go to standard error alone, so a caller that reads the output of --info or
        // --duration does not take a message for a result.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

// A ringtone with nothing to play could never end: playback and the length query refuse it alike,
// and a ringtone that plays ends the headless run by reaching its length.
TEST(ZorbelPlayCli, RingtonesWithoutEventsFailAlikeAndShortOnesEnd) {
    const std::vector<std::uint8_t> onlyEnd = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0,
                                               'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
    const std::vector<std::uint8_t> lengthPastEnd = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 1, 0xE0,
                                                     'M', 'T', 'r', 'k', 0, 0, 0xFF, 0xFF};
    for (const auto& [name, bytes] : {std::pair{"only-end.mid", onlyEnd}, std::pair{"past-end.mid", lengthPastEnd}}) {
        const std::string path = (WorkDir() / name).string();
        ASSERT_TRUE(zp::test::WriteFile(path, bytes));
        // If playback started and never ended, the run would be killed after 20 s and its -1 would
        // fail the check for a code above 0.
        RunResult play = RunPlayer({"--headless", path}, 20);
        EXPECT_GT(play.exitCode, 0) << name << ": " << play.err;
        EXPECT_NE(play.err.find("zorbel-play: cannot play"), std::string::npos) << name << ": " << play.err;
        RunResult length = RunPlayer({"--duration", path}, 20);
        EXPECT_GT(length.exitCode, 0) << name << ": " << length.out;
        EXPECT_NE(length.err.find("zorbel-play: cannot read the length"), std::string::npos) << name << ": " << length.err;
    }
    // 1 tick at 500 ms per quarter and 480 ticks: a length of about a millisecond.
    zp::test::MidiTrack t;
    t.NoteOn(0, 0, 60, 100).NoteOff(1, 0, 60).End(0);
    const std::string tiny = (WorkDir() / "tiny.mid").string();
    ASSERT_TRUE(zp::test::WriteFile(tiny, zp::test::WriteMidiFile(0, 480, {t})));
    RunResult length = RunPlayer({"--duration", tiny}, 20);
    EXPECT_EQ(length.exitCode, 0) << length.err;
    // 500 ms / 480 is about 1.04 ms, printed as a whole number on one line.
    EXPECT_EQ(length.out, "1\n");
    // No --play-for is given, so an exit code of 0 means that the ringtone ended by itself.
    RunResult play = RunPlayer({"--headless", tiny}, 20);
    EXPECT_EQ(play.exitCode, 0) << play.err;
}

TEST(ZorbelPlayCli, HelpPrintsTheUsage) {
    RunResult r = RunPlayer({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    // rfind with position 0 can only match at the start, so the usage line has to be the very
    // first output.
    EXPECT_EQ(r.out.rfind("zorbel-play [OPTIONS] [FILE]\n", 0), 0u) << r.out;
    for (const char* option : {"--headless", "--screenshot", "--audio-capture", "--duration", "--info", "--events"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// Both numbers come from the project's version: the program's as built, the library's as loaded.
TEST(ZorbelPlayCli, VersionPrintsTheProgramsAndTheLibrarysVersion) {
    RunResult r = RunPlayer({"--version"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The macro is a string literal and joins its neighbours at compile time. The whole output is
    // compared, so an extra line would fail.
    EXPECT_EQ(r.out, "zorbel-play " ZORBEL_PROJECT_VERSION "\nZorbelPlayerViewer library " ZORBEL_PROJECT_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

}  // namespace

// The equaliser measured on the sound played: one band at the tone's 1 kHz with the gain entry
// +10 raises it by 5 dB and -24 lowers it by 12 dB against a flat run; the other nine bands sit
// far from the tone with no gain.
TEST(ZorbelPlayCli, EqualiserBandAtTheToneChangesItsLevelByHalfTheGainEntry) {
    zp::test::ClipSpec spec;
    spec.video = zp::test::VideoCodec::None;
    // PCM keeps the samples as generated, so no lossy codec adds its own change of level to the
    // measurement.
    spec.audio = zp::test::AudioCodec::Pcm;
    spec.toneHz = 1000.0;
    // Leaves headroom for the boost: +5 dB is a factor of about 1.78, which takes 0.4 to about
    // 0.71 of full scale. A louder tone could clip and measure too low.
    spec.amplitude = 0.4;
    spec.seconds = 3.0;
    std::string clip = zp::test::MediaClip(spec);
    ASSERT_FALSE(clip.empty());
    // Plays the clip with one gain entry and returns the effective level, or -1 when there is
    // nothing to measure. ASSERT macros cannot be used in a lambda that returns a value, so the
    // callers check the result.
    auto levelWith = [&](const std::string& gain) -> double {
        const std::string wavPath = (WorkDir() / ("eq" + gain + ".wav")).string();
        // The option takes ten bands, so the nine without gain have to be listed too.
        const std::string bands = "1000:" + gain + ",80:0,100:0,125:0,160:0,10000:0,12000:0,14000:0,15000:0,16000:0";
        RunResult r = RunPlayer({"--headless", "-t", "4", "--play-for", "1.2", "--eq", bands, "--audio-capture", wavPath, clip});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        Wav wav;
        // At least 0.8 s are needed so that about half a second remains after the start is left
        // out.
        if (!ReadWav(wavPath, wav) || wav.channels <= 0 || wav.Seconds() < 0.8) return -1;
        // The steady part: past the first 0.3 s, the first channel.
        double sum = 0;
        size_t n = 0;
        // Whole frames times channels keep the index on the first channel: at 48000 Hz in stereo
        // 14400 frames are 28800 samples.
        const size_t skip = static_cast<size_t>(0.3 * wav.sampleRate) * static_cast<size_t>(wav.channels);
        for (size_t i = skip; i < wav.samples.size(); i += static_cast<size_t>(wav.channels), ++n)
            sum += double(wav.samples[i]) * wav.samples[i];
        return n ? std::sqrt(sum / double(n)) : -1;
    };
    // Measured first, since both rows below are divided by it.
    const double flat = levelWith("0");
    ASSERT_GT(flat, 3000.0) << "the flat run is (nearly) silent";
    struct Row {
        const char* gain;
        double dB;
    } rows[] = {{"10", 5.0}, {"-24", -12.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("gain entry ") + row.gain);
        const double level = levelWith(row.gain);
        ASSERT_GT(level, 0.0);
        // Decibels of an amplitude ratio: 5 dB is a factor of about 1.78 and -12 dB about 0.25.
        EXPECT_NEAR(20.0 * std::log10(level / flat), row.dB, 0.5);
    }
}

// A SAMI file named on the command line shows on a video that has none beside it, whatever its name.
TEST(ZorbelPlayCli, SubtitleFileNamedOnTheCommandLineShowsInTheScreenshot) {
    std::string clip = zp::test::MediaClip(VideoSpec(2.0));
    ASSERT_FALSE(clip.empty());
    // Called only for the subtitle file it writes. The runs below play the source clip, which has
    // no subtitle beside it.
    const std::string withSmi = ClipWithSubtitle(clip, "given");
    const fs::path smi = fs::path(withSmi).parent_path() / "given.SMI";
    // Another directory, another name and a space in it: the program cannot find this file by the
    // name of the clip.
    const fs::path renamed = WorkDir() / "elsewhere" / "Any Name.smi";
    fs::create_directories(renamed.parent_path());
    fs::copy_file(smi, renamed, fs::copy_options::overwrite_existing);
    const std::string shot = (WorkDir() / "sub-given.png").string(), plain = (WorkDir() / "sub-none.png").string();
    RunResult r = RunPlayer({"--headless", "--size", "640x480", "--fit", "--play-for", "1", "--subtitle-file",
                             renamed.string(), "--screenshot", shot, clip});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The same command without the option; it shows that the text in the first picture came from
    // the named file.
    r = RunPlayer({"--headless", "--size", "640x480", "--fit", "--play-for", "1", "--screenshot", plain, clip});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Picture with, without;
    ASSERT_TRUE(LoadPng(shot, with));
    ASSERT_TRUE(LoadPng(plain, without));
    EXPECT_GT(YellowPixels(with, with.height * 2 / 3, with.height), 200) << "no subtitle from --subtitle-file";
    EXPECT_EQ(YellowPixels(without, 0, without.height), 0);
}
namespace {

// ---- Signals, names and words ------------------------------------------------------------------

// Ctrl+C and SIGTERM end a playing run as Q does: the picture and the sound it was asked for are
// written and the exit code is the shell's for the signal. Headless, and in a real window on an X
// server of the test's own.
TEST(ZorbelPlayCli, SignalsEndTheProgramWithThePictureAndTheSoundWritten) {
    // Long enough that the clip is still playing when the signal arrives, so its own end cannot be
    // taken for the effect of the signal.
    std::string clip = zp::test::MediaClip(VideoSpec(20.0));
    ASSERT_FALSE(clip.empty());
    zp::test::XvfbServer x;
    struct Case {
        const char* name;
        int signal;
        int repeat;
        bool window;
    } const cases[] = {
        {"SIGINT headless", SIGINT, 1, false},
        {"SIGTERM headless", SIGTERM, 1, false},
        {"two quick SIGINT", SIGINT, 2, false},
        {"SIGTERM in a window", SIGTERM, 1, true},
        {"SIGINT in a window", SIGINT, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.window && x.Display().empty()) {
            std::fprintf(stderr, "no Xvfb: the window cases are not run\n");
            continue;
        }
        // Signal, repeat and mode make the names unique, as in "2-1h" and "2-2h". A picture left
        // by one case can thus not pass for that of another.
        const std::string tag = std::to_string(c.signal) + "-" + std::to_string(c.repeat) + (c.window ? "w" : "h");
        const std::string shot = (WorkDir() / ("signal-" + tag + ".png")).string();
        const std::string wav = (WorkDir() / ("signal-" + tag + ".wav")).string();
        std::vector<std::string> args = {"--events", "--size", "320x240", "--screenshot", shot, "--audio-capture", wav, clip};
        std::vector<std::string> env;
        if (c.window)
            env = {"DISPLAY=" + x.Display(), "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11"};
        else
            args.insert(args.begin(), "--headless");
        Child child = SpawnPlayer(args, env);
        ASSERT_TRUE(child.Started());
        // Playing: the position reports come.
        ASSERT_TRUE(child.WaitForOutput("\"position\"", 20)) << ReadAll(child.err);
        for (int i = 0; i < c.repeat; ++i) ::kill(child.pid, c.signal);
        const int code = child.Wait(20);
        // 130 for SIGINT and 143 for SIGTERM.
        EXPECT_EQ(code, 128 + c.signal) << ReadAll(child.err);
        if (c.repeat > 1) continue;  // the second signal may end it before the files are written
        Picture pic;
        EXPECT_TRUE(LoadPng(shot, pic)) << ReadAll(child.err);
        EXPECT_EQ(pic.width, 320);
        Wav sound;
        ASSERT_TRUE(ReadWav(wav, sound)) << ReadAll(child.err);
        EXPECT_GT(sound.Seconds(), 0.05);
        // The exit code alone does not tell an orderly end from a death by the signal, since
        // Child::Wait gives the same number for both; this line comes from the program itself.
        EXPECT_NE(ReadAll(child.err).find("ending on signal"), std::string::npos);
    }
}

// A name that is not UTF-8 (Latin-1 "caf\xe9") is opened by its bytes.
TEST(ZorbelPlayCli, AFileNameThatIsNotUtf8Opens) {
    const fs::path dir = WorkDir() / "latin1";
    fs::create_directories(dir);
    // A hex escape takes in every hex digit that follows it, and the '.' ends this one. A letter
    // from a to f right after it would become part of the byte value.
    const std::string photo = (dir / "caf\xe9.png").string();
    ASSERT_TRUE(WritePng(photo, 96, 64));
    RunResult info = RunPlayer({"--info", photo});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(ParseFlatJson(info.out)["pixelSize"], "96 x 64") << info.out;

    const std::string shot = (dir / "shot.png").string();
    RunResult r = RunPlayer({"--headless", "--size", "96x64", "--screenshot", shot, photo});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Picture pic;
    ASSERT_TRUE(LoadPng(shot, pic));
    EXPECT_GT(NonBlackShare(pic), 0.9);

    std::string clip = zp::test::MediaClip(VideoSpec(1.0));
    ASSERT_FALSE(clip.empty());
    // Has a space and a second byte that is not valid UTF-8, and takes the path for video where
    // the photo above took the one for pictures.
    const std::string video = (dir / "vid\xe9o \xff.mp4").string();
    fs::copy_file(clip, video, fs::copy_options::overwrite_existing);
    RunResult v = RunPlayer({"--headless", "--play-for", "0.3", video});
    EXPECT_EQ(v.exitCode, 0) << v.err;
}

TEST(ZorbelPlayCli, FailuresSayWhyInWordsWithTheCodeAfter) {
    const fs::path dir = WorkDir() / "words";
    fs::create_directories(dir);
    const std::string notMedia = (dir / "bad.mp4").string();
    std::ofstream(notMedia) << "hello\n";
    const std::string notPicture = (dir / "bad.jpg").string();
    std::ofstream(notPicture) << "hello\n";
    const std::string locked = (dir / "locked.mp4").string();
    std::ofstream(locked) << "hello\n";
    fs::permissions(locked, fs::perms::none);
    // A video cut short keeps its head but loses the index at its end.
    const std::string whole = zp::test::MediaClip(VideoSpec(1.0)), cut = (dir / "cut.mp4").string();
    ASSERT_FALSE(whole.empty());
    ASSERT_TRUE(zp::test::CutShort(whole, cut, 1.0 / 3));
    const std::string subtitles = (dir / "clip.smi").string();
    std::ofstream(subtitles) << "<SAMI><BODY><SYNC Start=0><P Class=KRCC>x</SYNC></BODY></SAMI>\n";
    // The codes tell two stages apart: 2 for a path that cannot be opened as a file (missing,
    // folder, no permission), 3 for a file that was found but cannot be played.
    struct Case {
        std::string file;
        std::string words;
        int code;
    } const cases[] = {
        {(dir / "missing.mp4").string(), ": no such file (error code 2)", 2},
        {dir.string(), ": a folder, not a file (error code 267)", 2},
        {notMedia, ": not a media file this program can play (error code ", 3},
        {notPicture, ": not a media file this program can play (error code 11)", 3},
        {locked, ": cannot read the file (permission) (error code 5)", 2},
        {cut, ": the file is damaged or cut short (error code 1392)", 3},
        {subtitles, ": a subtitle file, not a medium: open the video beside it", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Root reads every file: the permission case says nothing there.
        if (c.file == locked && ::geteuid() == 0) continue;
        RunResult r = RunPlayer({"--headless", "--play-for", "1", c.file}, 20);
        EXPECT_EQ(r.exitCode, c.code) << r.err;
        // The words must follow the full path directly, so the message is tied to the file that
        // was given.
        EXPECT_NE(r.err.find(c.file + c.words), std::string::npos) << r.err;
    }
}

TEST(ZorbelPlayCli, HeadlessWithoutAFileEndsWithTheUsage) {
    // Without a file nothing would ever end a headless run; the short limit turns such a wait into
    // a failure.
    RunResult r = RunPlayer({"--headless"}, 10);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("zorbel-play: no file given"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("zorbel-play [OPTIONS] [FILE]"), std::string::npos) << r.err;
}

TEST(ZorbelPlayCli, HelpListsTheKeysOfTheWindow) {
    RunResult r = RunPlayer({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* key : {"Keys in the window", "PageUp / PageDown", "? or F1", "double click", "O  "})
        EXPECT_NE(r.out.find(key), std::string::npos) << key;
    // Options anywhere on the line, values checked by our rules, getopt's own messages never seen.
    RunResult late = RunPlayer({"no-such.mp4", "--volume", "7"});
    // The option stands after the file name and is still read, and its bad value is what gets
    // reported although the file does not exist either.
    EXPECT_NE(late.err.find("zorbel-play: --volume takes 0 to -10000"), std::string::npos) << late.err;
    RunResult joined = RunPlayer({"--speed=3"});
    EXPECT_NE(joined.err.find("zorbel-play: --speed takes 0.5 to 2.0"), std::string::npos) << joined.err;
    RunResult unknown = RunPlayer({"-x"});
    EXPECT_NE(unknown.err.find("zorbel-play: unknown option: -x"), std::string::npos) << unknown.err;
    // "invalid option" is the wording of getopt itself; finding it would mean that a second
    // message was printed beside the program's own.
    EXPECT_EQ(unknown.err.find("invalid option"), std::string::npos) << unknown.err;
}

}  // namespace
