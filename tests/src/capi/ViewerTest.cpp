// The C interface with headless viewers: every call with bad arguments gives its error code, real
// media open, play to their end and report through the event queue, pictures show in the
// screenshot, and a viewer destroyed while it plays leaves no thread behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "media_fixtures.h"
#include "midi_writer.h"
#include "zorbel_viewer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Gives one folder per process. The static is set by a lambda on the first call, so the folder is
// created once even when threads call this together, and the process id keeps test runs side by
// side from sharing files. The path ends in a slash, so callers append a bare file name.
std::string TempDir() {
    static const std::string dir = [] {
        std::string d = testing::TempDir() + "zp-capi-" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// Keeps the size at 160 x 120, which the picture tests count on: they expect the text "160 x 120"
// and 80 x 60 at zoom 0.5. A change here must be carried into those numbers.
std::string VideoClip(double seconds = 1.0, zp::test::Picture picture = zp::test::Picture::Grey) {
    zp::test::ClipSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.seconds = seconds;
    spec.picture = picture;
    return zp::test::MediaClip(spec);
}

// Writes a one-track MIDI file with the notes end to end. Each note lasts 480 ticks, one beat at
// the 480 given to the writer, and with no tempo event MIDI's default of 120 beats a minute makes
// that half a second. Pitches climb from 60 to 71 and start over after 12 notes. The name holds
// the note count, so two calls with the same count write the same file.
std::string Ringtone(int notes) {
    zp::test::MidiTrack track;
    track.Program(0, 0, 0);
    for (int i = 0; i < notes; ++i) track.NoteOn(0, 0, 60 + i % 12, 100).NoteOff(480, 0, 60 + i % 12);
    track.End(0);
    const std::string path = TempDir() + "tune" + std::to_string(notes) + ".mid";
    zp::test::WriteFile(path, zp::test::WriteMidiFile(0, 480, {track}));
    return path;
}

// A PNG of the quadrant picture, made by ffmpeg from the video clip's first frame.
std::string Picture() {
    return zp::test::FfmpegFixture("capi-quadrants.png",
                                   {"-i", VideoClip(1.0, zp::test::Picture::Quadrants), "-frames:v", "1"});
}

// Linux lists each thread of the process as an entry in /proc/self/task, the calling thread among
// them. The test on the first character skips "." and "..". If the folder can't be read the result
// is 0.
int ThreadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// Used as the message when the thread count is too high, to show which threads stayed behind.
std::string ThreadNames() {
    std::string names;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            // A thread may end between the directory read and this open, so a null file is skipped
            // rather than taken as an error.
            std::FILE* f = std::fopen(("/proc/self/task/" + std::string(e->d_name) + "/comm").c_str(), "r");
            char buf[64] = {};
            // The kernel ends the name in comm with a newline and fgets keeps it, so the joined
            // names come out one to a line.
            if (f && std::fgets(buf, sizeof(buf), f)) names += buf;
            if (f) std::fclose(f);
        }
        closedir(d);
    }
    return names;
}

// Waits for an event with the id, for up to timeoutMs; the events seen on the way go to `seen`.
bool WaitFor(zorbel_viewer* v, int id, int timeoutMs, zorbel_event* got = nullptr, std::vector<int>* seen = nullptr) {
    // The deadline is fixed once, so a stream of other events can't stretch the wait. Events ahead
    // of the wanted one are taken off the queue and are gone unless `seen` is given, so a test has
    // to wait for events in the order they are queued.
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        zorbel_event ev{};
        // Can come out as 0 or less when the deadline passes just after the loop's test. The max
        // below lifts it to 1, since a negative timeout means something else: the reader thread in
        // the destroy test passes -1 to wait with no limit.
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        if (zorbel_viewer_wait_event(v, std::max(1, left), &ev) != ZORBEL_OK) return false;
        // A wait that runs out still returns ZORBEL_OK, with this id. The loop then goes back to
        // the deadline test.
        if (ev.id == ZORBEL_EVENT_NONE) continue;
        // Stored before the comparison, so the wanted event is itself the last entry of `seen`.
        if (seen) seen->push_back(ev.id);
        if (ev.id == id) {
            if (got) *got = ev;
            return true;
        }
    }
    return false;
}

// Gives each test a fresh headless viewer with nothing open, and takes the destroy's return code
// as part of the test.
class ViewerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(zorbel_viewer_create(ZORBEL_PARENT_NONE, &m_v), ZORBEL_OK); }
    // GoogleTest runs this even when SetUp failed, with m_v possibly still null, hence the check.
    void TearDown() override {
        if (m_v) {
            EXPECT_EQ(zorbel_viewer_destroy(m_v), ZORBEL_OK);
        }
    }
    zorbel_viewer* m_v = nullptr;
};

// ---- Bad arguments ---------------------------------------------------------------------------

struct BadCall {
    // Printed when the code is wrong, as the table's loop gives no other hint of which entry
    // failed.
    const char* name;
    // Takes the viewer as a parameter, so that one table serves a live viewer, a null one and a
    // destroyed one.
    std::function<int(zorbel_viewer*)> call;
    int expected;  // with a live headless viewer and nothing open
};

// Builds the table of calls with the code each must return. The entries leave nothing open, so
// they can run in sequence, again, or from several threads, and still give the same codes. An
// entry that opened a file would break the "nothing open" entries after it.
std::vector<BadCall> BadCalls() {
    // These arrays are static because the lambdas outlive this function and use them without a
    // capture. Locals such as the folder, the pipe's path and the NaN are captured by value for
    // the same reason.
    static float good[10] = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    // Nine gains are fine and the last is out of range, so the check has to reach the end of the
    // array.
    static float loud[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 16};
    static float nan10[10] = {std::nanf(""), 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    static float flat[10] = {};
    const std::string dir = TempDir();
    const std::string fifo = dir + "fifo.mp4";
    // The table is built more than once in a process. On later calls the pipe exists already and
    // mkfifo fails, which leaves it as it was. A blocking open of a pipe with no writer would
    // hang, so the entry that uses it also shows that the file's kind is looked at first.
    mkfifo(fifo.c_str(), 0600);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Pairs of entries fix the order of the checks: a bad value is reported before a wrong state.
    // With nothing open, seek to -1 is an invalid argument while seek to 0 finds no media; speed 5
    // is invalid while 1.5 is not applicable; rotate 45 is invalid while 90 is not applicable.
    // Some entries expect ZORBEL_OK, as they hold for a viewer with nothing open.
    return {
        {"open null path", [](zorbel_viewer* v) { return zorbel_viewer_open(v, nullptr, ZORBEL_TYPE_VIDEO); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"open empty path", [](zorbel_viewer* v) { return zorbel_viewer_open(v, "", ZORBEL_TYPE_VIDEO); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"open missing file", [](zorbel_viewer* v) { return zorbel_viewer_open(v, "/nonexistent/x.mp4", ZORBEL_TYPE_VIDEO); }, ZORBEL_ERROR_FILE_NOT_FOUND},
        {"open a folder", [dir](zorbel_viewer* v) { return zorbel_viewer_open(v, dir.c_str(), ZORBEL_TYPE_VIDEO); }, ZORBEL_ERROR_NOT_A_FILE},
        {"open a fifo", [fifo](zorbel_viewer* v) { return zorbel_viewer_open(v, fifo.c_str(), ZORBEL_TYPE_FROM_FILE); }, ZORBEL_ERROR_NOT_A_FILE},
        {"open wrong type 7", [](zorbel_viewer* v) { return zorbel_viewer_open(v, "/etc/hostname", 7); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"open type 5", [](zorbel_viewer* v) { return zorbel_viewer_open(v, "/etc/hostname", 5); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"open text as video", [](zorbel_viewer* v) { return zorbel_viewer_open(v, "/etc/hostname", ZORBEL_TYPE_VIDEO); }, ZORBEL_ERROR_OPEN_FAILED},
        {"open text as photo", [](zorbel_viewer* v) { return zorbel_viewer_open(v, "/etc/hostname", ZORBEL_TYPE_PHOTO); }, ZORBEL_ERROR_OPEN_FAILED},
        {"play nothing open", [](zorbel_viewer* v) { return zorbel_viewer_play(v); }, ZORBEL_ERROR_NO_MEDIA},
        {"pause nothing open", [](zorbel_viewer* v) { return zorbel_viewer_pause(v); }, ZORBEL_ERROR_NO_MEDIA},
        {"stop nothing open", [](zorbel_viewer* v) { return zorbel_viewer_stop(v); }, ZORBEL_ERROR_NO_MEDIA},
        {"seek nothing open", [](zorbel_viewer* v) { return zorbel_viewer_seek(v, 0); }, ZORBEL_ERROR_NO_MEDIA},
        {"seek negative", [](zorbel_viewer* v) { return zorbel_viewer_seek(v, -1); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"volume above 0", [](zorbel_viewer* v) { return zorbel_viewer_set_volume(v, 1); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"volume below -10000", [](zorbel_viewer* v) { return zorbel_viewer_set_volume(v, -10001); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"volume -10000", [](zorbel_viewer* v) { return zorbel_viewer_set_volume(v, -10000); }, ZORBEL_OK},
        {"balance 10001", [](zorbel_viewer* v) { return zorbel_viewer_set_balance(v, 10001); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"speed NaN", [nan](zorbel_viewer* v) { return zorbel_viewer_set_speed(v, nan); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"speed 0", [](zorbel_viewer* v) { return zorbel_viewer_set_speed(v, 0.0); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"speed 5", [](zorbel_viewer* v) { return zorbel_viewer_set_speed(v, 5.0); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"speed nothing open", [](zorbel_viewer* v) { return zorbel_viewer_set_speed(v, 1.5); }, ZORBEL_ERROR_NOT_APPLICABLE},
        {"mute nothing open", [](zorbel_viewer* v) { return zorbel_viewer_set_mute(v, 1); }, ZORBEL_ERROR_NOT_APPLICABLE},
        {"equalizer null", [](zorbel_viewer* v) { return zorbel_viewer_set_equalizer(v, nullptr, flat); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"equalizer gain 16 dB", [](zorbel_viewer* v) { return zorbel_viewer_set_equalizer(v, good, loud); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"equalizer centre NaN", [](zorbel_viewer* v) { return zorbel_viewer_set_equalizer(v, nan10, flat); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"equalizer flat", [](zorbel_viewer* v) { return zorbel_viewer_set_equalizer(v, good, flat); }, ZORBEL_OK},
        {"subtitle style null", [](zorbel_viewer* v) { return zorbel_viewer_set_subtitle_style(v, nullptr); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"subtitle style height -1", [](zorbel_viewer* v) {
             // Zeroed first, so the height is the one field that can cause the refusal.
             zorbel_subtitle_style_c s{};
             s.height = -1;
             return zorbel_viewer_set_subtitle_style(v, &s);
         }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"subtitle file missing", [](zorbel_viewer* v) { return zorbel_viewer_set_subtitle_file(v, "/nonexistent.smi"); }, ZORBEL_ERROR_FILE_NOT_FOUND},
        {"subtitle class 0 without subtitles", [](zorbel_viewer* v) { return zorbel_viewer_set_subtitle_class(v, 0); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"subtitle class info 0 without subtitles", [](zorbel_viewer* v) {
             // Both buffers are usable, so the refusal comes from the index: with no subtitles
             // even class 0 is out of range.
             char n[16], l[16];
             return zorbel_viewer_get_subtitle_class_info(v, 0, n, sizeof(n), l, sizeof(l));
         }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"subtitle class count null", [](zorbel_viewer* v) { return zorbel_viewer_get_subtitle_class_count(v, nullptr); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"subtitle class null", [](zorbel_viewer* v) { return zorbel_viewer_get_subtitle_class(v, nullptr); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"video effect 1001", [](zorbel_viewer* v) { return zorbel_viewer_set_video_effect(v, 1001, 0, 0); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"video effect nothing open", [](zorbel_viewer* v) { return zorbel_viewer_set_video_effect(v, 10, 0, 0); }, ZORBEL_ERROR_NOT_APPLICABLE},
        {"zoom NaN", [nan](zorbel_viewer* v) { return zorbel_viewer_set_zoom(v, nan, nullptr, nullptr); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"zoom 0", [](zorbel_viewer* v) { return zorbel_viewer_set_zoom(v, 0.0, nullptr, nullptr); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"zoom_at infinity", [](zorbel_viewer* v) { return zorbel_viewer_zoom_at(v, HUGE_VAL, 1, 1); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"rotate 45", [](zorbel_viewer* v) { return zorbel_viewer_rotate(v, 45); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"rotate nothing open", [](zorbel_viewer* v) { return zorbel_viewer_rotate(v, 90); }, ZORBEL_ERROR_NOT_APPLICABLE},
        {"flip nothing open", [](zorbel_viewer* v) { return zorbel_viewer_flip(v, 1); }, ZORBEL_ERROR_NOT_APPLICABLE},
        {"photo info null", [](zorbel_viewer* v) { return zorbel_viewer_get_photo_info(v, nullptr); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"photo info nothing open", [](zorbel_viewer* v) {
             // The pointer is good here, unlike in the entry before, so the answer is about the
             // state and not the argument.
             zorbel_photo_info_c info;
             return zorbel_viewer_get_photo_info(v, &info);
         }, ZORBEL_ERROR_NOT_APPLICABLE},
        {"spectrum grid 2", [](zorbel_viewer* v) { return zorbel_viewer_set_spectrum_layout(v, 2, 0); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"spectrum samples 4", [](zorbel_viewer* v) { return zorbel_viewer_set_spectrum_layout(v, 0, 4); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"audio view missing", [](zorbel_viewer* v) { return zorbel_viewer_set_audio_view(v, "/nonexistent.png"); }, ZORBEL_ERROR_FILE_NOT_FOUND},
        {"size 0", [](zorbel_viewer* v) { return zorbel_viewer_set_size(v, 0, 10); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"size 16385", [](zorbel_viewer* v) { return zorbel_viewer_set_size(v, 10, 16385); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"get size both null", [](zorbel_viewer* v) { return zorbel_viewer_get_size(v, nullptr, nullptr); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"mouse rect negative", [](zorbel_viewer* v) { return zorbel_viewer_set_mouse_rect(v, 0, 0, -1, 5); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"get path null", [](zorbel_viewer* v) { return zorbel_viewer_get_path(v, nullptr, 10); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"get path size 0", [](zorbel_viewer* v) {
             // A real buffer with size 0, so the size alone is refused. A size above 0 that is too
             // short gives ZORBEL_ERROR_BUFFER_TOO_SMALL instead, as the video test shows.
             char b[1];
             return zorbel_viewer_get_path(v, b, 0);
         }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"position null", [](zorbel_viewer* v) { return zorbel_viewer_get_position(v, nullptr); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"length null", [](zorbel_viewer* v) { return zorbel_viewer_get_length(v, nullptr); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"volume out null", [](zorbel_viewer* v) { return zorbel_viewer_get_volume(v, nullptr); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"is playing null", [](zorbel_viewer* v) { return zorbel_viewer_is_playing(v, nullptr); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"wait event null", [](zorbel_viewer* v) { return zorbel_viewer_wait_event(v, 0, nullptr); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"native window null", [](zorbel_viewer* v) { return zorbel_viewer_get_native_window(v, nullptr); }, ZORBEL_ERROR_INVALID_ARGUMENT},
        {"screenshot small buffer", [](zorbel_viewer* v) {
             // The size is passed in bytes: 16 here, room for four pixels of 4 bytes. The viewer
             // has a picture larger than that even with nothing open.
             std::uint32_t px[4];
             int w = 0, h = 0;
             return zorbel_viewer_screenshot(v, px, sizeof(px), &w, &h);
         }, ZORBEL_ERROR_BUFFER_TOO_SMALL},
        {"fit nothing open", [](zorbel_viewer* v) { return zorbel_viewer_fit(v); }, ZORBEL_OK},
        {"close nothing open", [](zorbel_viewer* v) { return zorbel_viewer_close(v); }, ZORBEL_OK},
    };
}

// EXPECT and not ASSERT, so one wrong code doesn't hide those after it.
TEST_F(ViewerTest, BadArgumentsGiveTheirCodes) {
    for (const BadCall& c : BadCalls()) EXPECT_EQ(c.call(m_v), c.expected) << c.name;
    // The viewer still works after all of them.
    int playing = -1;
    // `playing` starts at -1, so the 0 below proves that the call wrote it.
    EXPECT_EQ(zorbel_viewer_is_playing(m_v, &playing), ZORBEL_OK);
    EXPECT_EQ(playing, 0);
}

TEST_F(ViewerTest, BadArgumentsFromManyThreadsAtOnce) {
    // Built once before the threads start and then read by all of them; the viewer is what they
    // contend for.
    const std::vector<BadCall> calls = BadCalls();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each thread runs the whole table, so calls of different kinds overlap on one viewer.
            // A mismatch means that a code depended on what another thread was doing.
            for (const BadCall& c : calls)
                if (c.call(m_v) != c.expected) ++wrong;
        });
    // The threads use the table and the counter by reference, so they must end before the count is
    // read and the locals go.
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(ViewerHandleTest, NullAndDestroyedViewersAreRefused) {
    zorbel_viewer* v = nullptr;
    ASSERT_EQ(zorbel_viewer_create(ZORBEL_PARENT_NONE, &v), ZORBEL_OK);
    // `v` keeps its old value after this, which is the stale handle tested below.
    ASSERT_EQ(zorbel_viewer_destroy(v), ZORBEL_OK);
    for (zorbel_viewer* bad : {static_cast<zorbel_viewer*>(nullptr), v}) {
        // The viewer is checked before anything else: entries that expect an invalid argument, or
        // even ZORBEL_OK, on a live viewer all turn into ZORBEL_ERROR_INVALID_VIEWER.
        for (const BadCall& c : BadCalls()) EXPECT_EQ(c.call(bad), ZORBEL_ERROR_INVALID_VIEWER) << c.name;
        EXPECT_EQ(zorbel_viewer_destroy(bad), ZORBEL_ERROR_INVALID_VIEWER);
        EXPECT_EQ(zorbel_viewer_set_wakeup_callback(bad, nullptr, nullptr), ZORBEL_ERROR_INVALID_VIEWER);
        zorbel_event ev;
        // A value put in beforehand, to show that the refused wait still resets the event, so a
        // caller that ignores the code doesn't act on old contents.
        ev.id = 99;
        EXPECT_EQ(zorbel_viewer_wait_event(bad, 0, &ev), ZORBEL_ERROR_INVALID_VIEWER);
        EXPECT_EQ(ev.id, ZORBEL_EVENT_NONE);
    }
    EXPECT_EQ(zorbel_viewer_create(ZORBEL_PARENT_NONE, nullptr), ZORBEL_ERROR_INVALID_ARGUMENT);
}

TEST(ViewerHandleTest, AParentWindowThatDoesNotExistIsADisplayError) {
    // Starts as a non-null value that is never dereferenced, so the null below proves that a
    // failed create clears the caller's pointer.
    zorbel_viewer* v = reinterpret_cast<zorbel_viewer*>(1);
    // No X display in this test's environment, or one without such a window: both refuse.
    EXPECT_EQ(zorbel_viewer_create(0x7FFFFFF0ul, &v), ZORBEL_ERROR_DISPLAY);
    EXPECT_EQ(v, nullptr);
}

TEST(ErrorStringTest, EveryCodeHasItsOwnText) {
    std::vector<std::string> seen;
    // Codes run downwards from ZORBEL_OK without gaps, and ZORBEL_ERROR_INTERNAL has to stay the
    // lowest. A new code with a text placed below it would fail the first check after the loop,
    // and a gap would fail inside it.
    for (int code = ZORBEL_OK; code >= ZORBEL_ERROR_INTERNAL; --code) {
        const std::string text = zorbel_error_string(code);
        EXPECT_NE(text, "unknown error") << code;
        // Compared with the texts of all codes before it, so each pair is checked once.
        for (const std::string& s : seen) EXPECT_NE(text, s) << code;
        seen.push_back(text);
    }
    EXPECT_STREQ(zorbel_error_string(ZORBEL_ERROR_INTERNAL - 1), "unknown error");
    EXPECT_STREQ(zorbel_error_string(1), "unknown error");
}

TEST(VersionTest, TheLibraryIsTheVersionOfItsHeader) {
    EXPECT_EQ(zorbel_version(), static_cast<unsigned>(ZORBEL_VERSION));
    // The major number sits above the low 16 bits of the packed version.
    EXPECT_EQ(zorbel_version() >> 16, static_cast<unsigned>(ZORBEL_VERSION_MAJOR));
}

// ---- Real media ------------------------------------------------------------------------------

TEST_F(ViewerTest, AVideoOpensPlaysToItsEndAndReportsOnTheWay) {
    const std::string clip = VideoClip(1.0);
    ASSERT_FALSE(clip.empty());
    ASSERT_EQ(zorbel_viewer_open(m_v, clip.c_str(), ZORBEL_TYPE_FROM_FILE), ZORBEL_OK);
    zorbel_event ev{};
    ASSERT_TRUE(WaitFor(m_v, ZORBEL_EVENT_OPENED, 5000, &ev));
    EXPECT_EQ(ev.media_type, ZORBEL_TYPE_VIDEO);
    // Times are in units of 100 ns: one second is 1e7, and the tolerance of 1e6 is a tenth of a
    // second.
    EXPECT_NEAR(static_cast<double>(ev.length), 1e7, 1e6);
    char path[4096];
    ASSERT_EQ(zorbel_viewer_get_path(m_v, path, sizeof(path)), ZORBEL_OK);
    EXPECT_EQ(std::string(path), clip);
    // Too short for the path. The call must leave an empty string and not a cut-off path that
    // could be taken for a real one.
    char tiny[4];
    EXPECT_EQ(zorbel_viewer_get_path(m_v, tiny, sizeof(tiny)), ZORBEL_ERROR_BUFFER_TOO_SMALL);
    EXPECT_STREQ(tiny, "");

    ASSERT_EQ(zorbel_viewer_play(m_v), ZORBEL_OK);
    int playing = 0;
    // Asked straight after play returns, without waiting for an event: the state has to have
    // changed by then.
    EXPECT_EQ(zorbel_viewer_is_playing(m_v, &playing), ZORBEL_OK);
    EXPECT_EQ(playing, 1);
    // Collects what comes between play and the end; the OPENED event was already taken off the
    // queue above.
    std::vector<int> seen;
    ASSERT_TRUE(WaitFor(m_v, ZORBEL_EVENT_END, 10000, &ev, &seen));
    // Allows 0.2 s either way, as the last reported position needn't fall exactly on the clip's
    // length.
    EXPECT_NEAR(static_cast<double>(ev.position), 1e7, 2e6);
    EXPECT_NE(std::find(seen.begin(), seen.end(), ZORBEL_EVENT_PLAY), seen.end());
    EXPECT_GE(std::count(seen.begin(), seen.end(), ZORBEL_EVENT_POSITION), 3);
    // Reaching the end clears the playing state by itself, with no call to stop.
    EXPECT_EQ(zorbel_viewer_is_playing(m_v, &playing), ZORBEL_OK);
    EXPECT_EQ(playing, 0);
}

TEST_F(ViewerTest, PauseSeekAndStopActOnTheVideo) {
    // Four seconds long, so the seek to 3 s further down lies inside the clip.
    const std::string clip = VideoClip(4.0);
    ASSERT_EQ(zorbel_viewer_open(m_v, clip.c_str(), ZORBEL_TYPE_VIDEO), ZORBEL_OK);
    int64_t length = 0;
    ASSERT_EQ(zorbel_viewer_get_length(m_v, &length), ZORBEL_OK);
    // One second past the end. The seek is refused, not cut back to the length.
    EXPECT_EQ(zorbel_viewer_seek(m_v, length + 10000000), ZORBEL_ERROR_INVALID_ARGUMENT);
    ASSERT_EQ(zorbel_viewer_play(m_v), ZORBEL_OK);
    ASSERT_EQ(zorbel_viewer_play(m_v), ZORBEL_OK);  // a second play keeps it playing
    int playing = 0;
    zorbel_viewer_is_playing(m_v, &playing);
    EXPECT_EQ(playing, 1);
    ASSERT_EQ(zorbel_viewer_pause(m_v), ZORBEL_OK);
    zorbel_viewer_is_playing(m_v, &playing);
    EXPECT_EQ(playing, 0);
    // Also takes the earlier OPENED and PLAY events off the queue on its way.
    ASSERT_TRUE(WaitFor(m_v, ZORBEL_EVENT_PAUSE, 2000));
    // 30000000 units of 100 ns are 3 s. The video is paused, so the position can't run on before
    // it is read, and it must match exactly.
    ASSERT_EQ(zorbel_viewer_seek(m_v, 30000000), ZORBEL_OK);
    int64_t pos = 0;
    EXPECT_EQ(zorbel_viewer_get_position(m_v, &pos), ZORBEL_OK);
    EXPECT_EQ(pos, 30000000);
    // Stop goes back to the start but keeps the video open, which is why the effect call at the
    // end is accepted.
    ASSERT_EQ(zorbel_viewer_stop(m_v), ZORBEL_OK);
    EXPECT_EQ(zorbel_viewer_get_position(m_v, &pos), ZORBEL_OK);
    EXPECT_EQ(pos, 0);
    ASSERT_TRUE(WaitFor(m_v, ZORBEL_EVENT_STOP, 2000));
    // Photo controls do not apply to a video.
    EXPECT_EQ(zorbel_viewer_rotate(m_v, 90), ZORBEL_ERROR_NOT_APPLICABLE);
    // The same control is not applicable with nothing open, as the table of bad calls has it.
    EXPECT_EQ(zorbel_viewer_set_video_effect(m_v, 10, 10, 10), ZORBEL_OK);
}

TEST_F(ViewerTest, AFileThatFailsLeavesNothingOpenAndSaysSo) {
    const std::string clip = VideoClip(1.0);
    const std::string bad = zp::test::CorruptedCopy(clip, 16);
    // A good file is opened first, so the play at the end of the test shows that a failed open
    // also closes what was open before.
    ASSERT_EQ(zorbel_viewer_open(m_v, clip.c_str(), ZORBEL_TYPE_VIDEO), ZORBEL_OK);
    EXPECT_EQ(zorbel_viewer_open(m_v, bad.c_str(), ZORBEL_TYPE_VIDEO), ZORBEL_ERROR_OPEN_FAILED);
    zorbel_event ev{};
    // The failure is reported twice, by the return value and by this event. The first file's
    // OPENED event is passed over here.
    ASSERT_TRUE(WaitFor(m_v, ZORBEL_EVENT_ERROR, 2000, &ev));
    EXPECT_EQ(ev.error, ZORBEL_ERROR_OPEN_FAILED);
    EXPECT_NE(ev.media_error, 0u);
    EXPECT_EQ(zorbel_viewer_play(m_v), ZORBEL_ERROR_NO_MEDIA);
}

TEST_F(ViewerTest, APictureShowsInTheScreenshotAndTurns) {
    const std::string png = Picture();
    ASSERT_FALSE(png.empty());
    // Twice the picture's 160 x 120 in both directions, so the fitted picture leaves no bars and
    // the points at 0.25 and 0.75 fall in the middle of the quadrants.
    ASSERT_EQ(zorbel_viewer_set_size(m_v, 320, 240), ZORBEL_OK);
    ASSERT_EQ(zorbel_viewer_open(m_v, png.c_str(), ZORBEL_TYPE_FROM_FILE), ZORBEL_OK);
    zorbel_event ev{};
    ASSERT_TRUE(WaitFor(m_v, ZORBEL_EVENT_OPENED, 2000, &ev));
    EXPECT_EQ(ev.media_type, ZORBEL_TYPE_PHOTO);
    zorbel_photo_info_c info{};
    ASSERT_EQ(zorbel_viewer_get_photo_info(m_v, &info), ZORBEL_OK);
    EXPECT_STREQ(info.pixel_size, "160 x 120");
    EXPECT_EQ(std::string(info.path), png);

    // Takes a new screenshot on each call, so it shows the picture as the last turn or flip left
    // it. Fractions of the width and height go in, and the colour comes out as 0xRRGGBB.
    auto colourAt = [&](double fx, double fy) {
        int w = 0, h = 0;
        // With no buffer and size 0 the call gives the dimensions alone, from which the buffer for
        // the second call is sized.
        EXPECT_EQ(zorbel_viewer_screenshot(m_v, nullptr, 0, &w, &h), ZORBEL_OK);
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
        std::vector<std::uint8_t> px(static_cast<size_t>(w) * h * 4);
        EXPECT_EQ(zorbel_viewer_screenshot(m_v, px.data(), px.size(), &w, &h), ZORBEL_OK);
        // Rows run from the top with no padding, 4 bytes a pixel. For 0.25, 0.25 at 320 x 240 that
        // is column 80 of row 60: (60 * 320 + 80) * 4 = 77120.
        const size_t i = (static_cast<size_t>(fy * h) * w + static_cast<size_t>(fx * w)) * 4;
        // The bytes lie as blue, green, red; the fourth is left out of the comparison.
        return (unsigned(px[i + 2]) << 16) | (unsigned(px[i + 1]) << 8) | px[i];
    };
    // Compares channel by channel with a tolerance of 40, since the picture comes from an encoded
    // video frame and is scaled, so colours shift a little. 0xE01010 passes for 0xFF0000 with
    // differences of 31, 16 and 16.
    auto near = [](unsigned got, unsigned want) {
        for (int s = 0; s < 24; s += 8)
            if (std::abs(int((got >> s) & 255) - int((want >> s) & 255)) > 40) return false;
        return true;
    };
    // Fitted: the picture fills the viewer, red top left, white bottom right.
    EXPECT_TRUE(near(colourAt(0.25, 0.25), zp::test::QuadrantColour(0))) << std::hex << colourAt(0.25, 0.25);
    EXPECT_TRUE(near(colourAt(0.75, 0.75), zp::test::QuadrantColour(3))) << std::hex << colourAt(0.75, 0.75);
    // Half a turn swaps opposite corners, so quadrant 3 moves from the bottom right to the top
    // left.
    ASSERT_EQ(zorbel_viewer_rotate(m_v, 180), ZORBEL_OK);
    EXPECT_TRUE(near(colourAt(0.25, 0.25), zp::test::QuadrantColour(3))) << std::hex << colourAt(0.25, 0.25);
    // The flip adds to the turn and doesn't replace it. Flipped without the turn, the picture
    // would have the other of the two remaining quadrants in this corner.
    ASSERT_EQ(zorbel_viewer_flip(m_v, 1), ZORBEL_OK);
    EXPECT_TRUE(near(colourAt(0.25, 0.25), zp::test::QuadrantColour(1))) << std::hex << colourAt(0.25, 0.25);
    int w = 0, h = 0;
    // The factor counts from the picture's own pixels and not from the fitted size: half of 160 x
    // 120 is 80 x 60, though the viewer is 320 x 240.
    EXPECT_EQ(zorbel_viewer_set_zoom(m_v, 0.5, &w, &h), ZORBEL_OK);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 60);
    double factor = 0;
    EXPECT_EQ(zorbel_viewer_get_zoom(m_v, &factor, nullptr), ZORBEL_OK);
    EXPECT_DOUBLE_EQ(factor, 0.5);
    // With a photo open the answer is "not applicable"; with nothing open the same call reports
    // that there is no media.
    EXPECT_EQ(zorbel_viewer_seek(m_v, 0), ZORBEL_ERROR_NOT_APPLICABLE);
}

TEST_F(ViewerTest, TheWakeupCallbackComesForEveryEventUntilRemoved) {
    std::atomic<int> wakes{0};
    // A lambda without captures turns into the plain function pointer that the C interface takes,
    // and the counter travels through the user pointer.
    ASSERT_EQ(zorbel_viewer_set_wakeup_callback(m_v, [](void* p) { ++*static_cast<std::atomic<int>*>(p); }, &wakes),
              ZORBEL_OK);
    const std::string clip = VideoClip(1.0);
    ASSERT_EQ(zorbel_viewer_open(m_v, clip.c_str(), ZORBEL_TYPE_VIDEO), ZORBEL_OK);
    EXPECT_EQ(wakes.load(), 1);  // the OPENED event, queued before open returned
    // The callback holds the address of a local, and TearDown destroys the viewer after this body
    // has ended. It has to be removed before `wakes` goes out of scope.
    ASSERT_EQ(zorbel_viewer_set_wakeup_callback(m_v, nullptr, nullptr), ZORBEL_OK);
    ASSERT_EQ(zorbel_viewer_stop(m_v), ZORBEL_OK);
    EXPECT_EQ(wakes.load(), 1);
    // Events are queued with or without a callback. Both are there already, so a short timeout is
    // enough, and they come in the order they happened.
    ASSERT_TRUE(WaitFor(m_v, ZORBEL_EVENT_OPENED, 100));
    ASSERT_TRUE(WaitFor(m_v, ZORBEL_EVENT_STOP, 100));
}

TEST_F(ViewerTest, ARingtoneHasItsLengthWithoutAViewer) {
    const std::string tune = Ringtone(4);  // four half-second notes
    long ms = 0;
    ASSERT_EQ(zorbel_ringtone_length(tune.c_str(), &ms), ZORBEL_OK);
    // Here the length is in milliseconds: 4 notes of 500 ms make 2000.
    EXPECT_NEAR(ms, 2000, 100);
    EXPECT_EQ(zorbel_ringtone_length(nullptr, &ms), ZORBEL_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(zorbel_ringtone_length(tune.c_str(), nullptr), ZORBEL_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(zorbel_ringtone_length("/nonexistent.mid", &ms), ZORBEL_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(zorbel_ringtone_length("/etc/hostname", &ms), ZORBEL_ERROR_OPEN_FAILED);
    // Opened from the file, it is a ringtone.
    ASSERT_EQ(zorbel_viewer_open(m_v, tune.c_str(), ZORBEL_TYPE_FROM_FILE), ZORBEL_OK);
    int ringtone = 0;
    EXPECT_EQ(zorbel_viewer_is_ringtone(m_v, &ringtone), ZORBEL_OK);
    EXPECT_EQ(ringtone, 1);
}

TEST_F(ViewerTest, TheSubtitleFilesLanguageClassesAreListedAndChosen) {
    // A video with a SAMI file of the same name beside it: English declared first, Korean second.
    const std::string video = TempDir() + "classes.mp4";
    std::filesystem::copy_file(VideoClip(2.0), video, std::filesystem::copy_options::overwrite_existing);
    // The names and language codes come from the style block, and each class has one line of text
    // from time 0.
    const std::string smi =
        "<SAMI><HEAD><STYLE TYPE=\"text/css\"><!--\n"
        ".ENCC { Name: English; lang: en-US; }\n"
        ".KRCC { Name: Korean; lang: ko-KR; }\n"
        "--></STYLE></HEAD><BODY>\n"
        "<SYNC Start=0><P Class=ENCC>EN\n"
        "<SYNC Start=0><P Class=KRCC>KR\n"
        "</BODY></SAMI>\n";
    // The extension is in capitals on purpose-sensitive ground: on a file system that tells case
    // apart, the search beside the video has to find .SMI as well as .smi.
    zp::test::WriteFile(TempDir() + "classes.SMI", std::vector<std::uint8_t>(smi.begin(), smi.end()));
    ASSERT_EQ(zorbel_viewer_open(m_v, video.c_str(), ZORBEL_TYPE_VIDEO), ZORBEL_OK);
    int count = 0;
    ASSERT_EQ(zorbel_viewer_get_subtitle_class_count(m_v, &count), ZORBEL_OK);
    ASSERT_EQ(count, 2);
    char name[32], lang[32];
    // Classes count from 0 in the order they are declared, so 1 is Korean.
    ASSERT_EQ(zorbel_viewer_get_subtitle_class_info(m_v, 1, name, sizeof(name), lang, sizeof(lang)), ZORBEL_OK);
    EXPECT_STREQ(name, "Korean");
    EXPECT_STREQ(lang, "ko-KR");
    // "Korean" needs 7 bytes with its terminator. The language buffer is left out with a null
    // pointer and size 0.
    char small[3];
    EXPECT_EQ(zorbel_viewer_get_subtitle_class_info(m_v, 1, small, sizeof(small), nullptr, 0),
              ZORBEL_ERROR_BUFFER_TOO_SMALL);
    // Equal to the count, so it is the first index out of range.
    EXPECT_EQ(zorbel_viewer_get_subtitle_class_info(m_v, 2, name, sizeof(name), lang, sizeof(lang)),
              ZORBEL_ERROR_INVALID_ARGUMENT);
    ASSERT_EQ(zorbel_viewer_set_subtitle_class(m_v, 1), ZORBEL_OK);
    int shown = -1;
    ASSERT_EQ(zorbel_viewer_get_subtitle_class(m_v, &shown), ZORBEL_OK);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(zorbel_viewer_set_subtitle_class(m_v, 2), ZORBEL_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(zorbel_viewer_set_subtitle_class(m_v, -1), ZORBEL_ERROR_INVALID_ARGUMENT);
}

TEST(ViewerLifeTest, DestroyingWhilePlayingIsPromptAndLeavesNoThread) {
    // Long enough that the video is still playing when the viewer is destroyed.
    const std::string clip = VideoClip(10.0);
    // The first round starts what the process keeps for all players (the multimedia timer's
    // thread); the rounds after it must leave nothing of their own.
    int before = 0;
    for (int round = 0; round < 3; ++round) {
        // Taken between the first round and the second, when the first viewer is already
        // destroyed.
        if (round == 1) before = ThreadCount();
        zorbel_viewer* v = nullptr;
        ASSERT_EQ(zorbel_viewer_create(ZORBEL_PARENT_NONE, &v), ZORBEL_OK);
        ASSERT_EQ(zorbel_viewer_open(v, clip.c_str(), ZORBEL_TYPE_VIDEO), ZORBEL_OK);
        ASSERT_EQ(zorbel_viewer_play(v), ZORBEL_OK);
        // A position event proves that playback is really running, so the destroy has working
        // threads to stop.
        ASSERT_TRUE(WaitFor(v, ZORBEL_EVENT_POSITION, 3000));
        // A reader waiting on another thread is let go by the destroy.
        std::thread reader([v] {
            zorbel_event ev;
            // Ends when the wait returns an error, which the destroy must bring about. If it
            // didn't, the join below would hang.
            while (zorbel_viewer_wait_event(v, -1, &ev) == ZORBEL_OK) {
            }
        });
        const auto start = Clock::now();
        ASSERT_EQ(zorbel_viewer_destroy(v), ZORBEL_OK);
        // Measured before the join, so it covers the destroy alone.
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        reader.join();
        EXPECT_LT(took, 2000) << "destroy took " << took << " ms";
    }
    // Threads that end on their own (the multimedia timer's) get a moment to go.
    for (int i = 0; i < 50 && ThreadCount() > before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The loop above waits up to 50 times 20 ms, one second in all. Fewer threads than before are
    // fine too, since shared ones may have ended in the meantime.
    EXPECT_LE(ThreadCount(), before) << ThreadNames();
}

TEST(ViewerLifeTest, TwoViewersPlayAtOnce) {
    const std::string clip = VideoClip(1.0);
    zorbel_viewer* a = nullptr;
    zorbel_viewer* b = nullptr;
    ASSERT_EQ(zorbel_viewer_create(ZORBEL_PARENT_NONE, &a), ZORBEL_OK);
    ASSERT_EQ(zorbel_viewer_create(ZORBEL_PARENT_NONE, &b), ZORBEL_OK);
    EXPECT_NE(a, b);
    ASSERT_EQ(zorbel_viewer_open(a, clip.c_str(), ZORBEL_TYPE_VIDEO), ZORBEL_OK);
    ASSERT_EQ(zorbel_viewer_open(b, clip.c_str(), ZORBEL_TYPE_VIDEO), ZORBEL_OK);
    ASSERT_EQ(zorbel_viewer_play(a), ZORBEL_OK);
    ASSERT_EQ(zorbel_viewer_play(b), ZORBEL_OK);
    // Each viewer has its own queue, so the events of `b` are kept while this waits on `a`, and
    // the next wait finds them.
    EXPECT_TRUE(WaitFor(a, ZORBEL_EVENT_END, 10000));
    EXPECT_TRUE(WaitFor(b, ZORBEL_EVENT_END, 10000));
    // Destroyed while `b` is still alive, so ending one viewer must leave the other in working
    // order for its own destroy.
    EXPECT_EQ(zorbel_viewer_destroy(a), ZORBEL_OK);
    EXPECT_EQ(zorbel_viewer_destroy(b), ZORBEL_OK);
}

}  // namespace
