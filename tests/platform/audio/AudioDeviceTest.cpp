/*
 * Runs streams on the null and SDL devices and writes WAV files, then checks what can be observed
 * from outside: frames pulled, calls after Stop, captured samples, file bytes and exit codes of
 * child processes. The device kind is set by a free function and not per stream, so it must be
 * chosen before OpenStream and is put back to auto afterwards. Callbacks run while the test thread
 * sleeps, which is why their counters are atomic. Two checks run in child processes, because they
 * change a file size limit or the stderr descriptor.
 */
#include "zp/AudioDevice.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

using namespace zp::audio;
using namespace std::chrono_literals;

namespace {

// Frequency of the strongest bin of a plain DFT over 1 Hz steps between lo and hi.
double DominantFrequency(const std::vector<double>& x, int rate, double lo, double hi) {
    // f moves in steps of 5, so a search from 500 to 2000 tries 301 frequencies and the result is
    // one of those. The cost is the number of steps times x.size(), so callers pass a short
    // window.
    double best = 0, bestF = 0;
    for (double f = lo; f <= hi; f += 5) {
        double re = 0, im = 0;
        for (std::size_t n = 0; n < x.size(); ++n) {
            double a = 2 * std::numbers::pi * f * n / rate;
            re += x[n] * std::cos(a);
            im += x[n] * std::sin(a);
        }
        double p = re * re + im * im;
        // Squared magnitudes are enough for comparing. On a tie the lower frequency stays, and for
        // all-zero input nothing exceeds 0 and the result is 0.
        if (p > best) { best = p; bestF = f; }
    }
    return bestF;
}

// Tests on this fixture need no sound hardware. TearDown also runs after a failed ASSERT, so the
// null setting does not leak into later tests.
class NullDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { SetDeviceKind("null"); }
    void TearDown() override { SetDeviceKind("auto"); }
};

}  // namespace

TEST_F(NullDeviceTest, PullsFramesInRealTime) {
    std::atomic<long> frames{0};
    auto stream = OpenStream(Format{48000, 2}, [&](std::int16_t*, int n) { frames += n; });
    ASSERT_TRUE(stream->IsNull());
    auto t0 = std::chrono::steady_clock::now();
    stream->Start();
    std::this_thread::sleep_for(1s);
    stream->Stop();
    // The time is measured up to the return of Stop instead of taken as 1 s, so a late wake-up on
    // a busy machine moves both bounds along.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double pulledSeconds = frames.load() / 48000.0;
    // For exactly one second the count must lie between 36000 and 53760 frames. The extra 0.02 s
    // leaves room for a buffer pulled ahead.
    EXPECT_GT(pulledSeconds, 0.75 * seconds) << "pulled " << frames.load() << " frames in " << seconds << " s";
    EXPECT_LT(pulledSeconds, 1.1 * seconds + 0.02);
}

TEST_F(NullDeviceTest, StopReturnsWhenNoCallbackRuns) {
    std::atomic<int> inside{0};
    std::atomic<long> calls{0};
    // The 2 ms sleep makes it likely that Stop arrives while a callback is running. If Stop
    // returned without waiting for it, inside would still be 1.
    auto stream = OpenStream(Format{8000, 1}, [&](std::int16_t*, int) {
        ++inside;
        std::this_thread::sleep_for(2ms);
        ++calls;
        --inside;
    });
    stream->Start();
    std::this_thread::sleep_for(50ms);
    stream->Stop();
    EXPECT_EQ(inside.load(), 0);
    long after = calls.load();
    // A callback that starts only after Stop would raise calls during this second wait.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls.load(), after);
    // Without this, a stream that never called back would pass the checks above.
    EXPECT_GT(after, 0);
    // A stopped stream starts again.
    stream->Start();
    std::this_thread::sleep_for(50ms);
    stream->Stop();
    EXPECT_GT(calls.load(), after);
}

TEST_F(NullDeviceTest, CaptureHoldsWhatAStreamPlayedAtTheCaptureFormat) {
    const double freq = 1000.0;
    // Counts frames across callbacks, so the sine continues without a jump from one buffer to the
    // next.
    long n = 0;
    auto stream = OpenStream(Format{44100, 1}, [&](std::int16_t* out, int frames) {
        for (int i = 0; i < frames; ++i, ++n)
            out[i] = static_cast<std::int16_t>(10000 * std::sin(2 * std::numbers::pi * freq * n / 44100.0));
    });
    // Rate and channel count both differ from the stream's, so the captured samples have to be
    // converted from 44100 Hz mono to 48000 Hz stereo.
    StartCapture(Format{48000, 2});
    stream->Start();
    std::this_thread::sleep_for(300ms);
    stream->Stop();
    auto samples = StopCapture();
    // More than 9600 samples means at least 4800 stereo frames, or 0.1 s. The tail taken below
    // needs that many, so this has to be an ASSERT.
    ASSERT_GT(samples.size(), 2u * 48000 / 10);
    // Stereo from mono: both channels carry the same signal.
    std::vector<double> left;
    double energy = 0;
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        EXPECT_EQ(samples[i], samples[i + 1]);
        left.push_back(samples[i]);
        energy += double(samples[i]) * samples[i];
    }
    // Skip the silence before the stream joined the capture.
    std::vector<double> tail(left.end() - 4800, left.end());
    // A sine of amplitude 10000 has an RMS of about 7071. The limit of 2000 still passes when
    // silence fills much of the capture.
    double rms = std::sqrt(energy / left.size());
    EXPECT_GT(rms, 2000.0);
    EXPECT_NEAR(DominantFrequency(tail, 48000, 500, 2000), freq, 10.0);
}

TEST(WavWriterTest, WritesAReadablePcmFile) {
    std::string path = ::testing::TempDir() + "zp_audio_test.wav";
    // Three stereo frames with both 16-bit extremes and a negative value, to show sign or byte
    // order mistakes.
    std::vector<std::int16_t> samples = {0, 1, -1, 32767, -32768, 1234};
    ASSERT_TRUE(WriteWav(path, Format{22050, 2}, samples));
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    // 44 header bytes and 12 sample bytes make 56. The reads below index up to byte 55, so a
    // shorter file must stop the test here.
    ASSERT_EQ(bytes.size(), 44u + samples.size() * 2);
    // Little-endian. The top byte is made unsigned before the shift, since 128 or more shifted by
    // 24 does not fit an int.
    auto u32 = [&](int o) { return bytes[o] | bytes[o + 1] << 8 | bytes[o + 2] << 16 | unsigned(bytes[o + 3]) << 24; };
    auto u16 = [&](int o) { return bytes[o] | bytes[o + 1] << 8; };
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    // The RIFF size leaves out its own first 8 bytes: 56 - 8 = 48, which is 36 + 12.
    EXPECT_EQ(u32(4), 36u + samples.size() * 2);
    EXPECT_EQ(u16(20), 1);      // PCM
    EXPECT_EQ(u16(22), 2);      // channels
    EXPECT_EQ(u32(24), 22050u); // rate
    EXPECT_EQ(u16(34), 16);     // bits
    EXPECT_EQ(u32(40), samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(static_cast<std::int16_t>(u16(44 + 2 * i)), samples[i]) << "sample " << i;
    std::remove(path.c_str());
}

// A capture that does not fit on the disk (a file size limit stands in for a full disk, in a child
// process) leaves no partial WAV: the older file under the name stays and no temporary file remains.
TEST(WavWriterTest, CaptureThatDoesNotFitLeavesNoPartialFile) {
    // The process id keeps parallel runs apart, and the removal clears what an earlier run with
    // the same id may have left.
    const std::string dir = ::testing::TempDir() + "zp-wav-full-" + std::to_string(::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/capture.wav";
    { std::ofstream(path) << "older"; }
    // The limit is set in a child because it would otherwise hold for the rest of this test
    // program.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past 8192 bytes fails with an error instead of killing the
        // child.
        rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // 96000 samples take 192000 bytes, far over the limit. The exit code is 0 when WriteWav
        // reports failure, and _exit skips the exit handlers inherited from the parent.
        const std::vector<std::int16_t> samples(48000 * 2, 1000);
        ::_exit(WriteWav(path, Format{48000, 2}, samples) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write that did not fit was reported as done";
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "older");
    // The one entry is capture.wav itself, so a leftover temporary file would make this 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    std::filesystem::remove_all(dir);
}

TEST(WavWriterTest, RefusesBadArguments) {
    EXPECT_FALSE(WriteWav("", Format{48000, 2}, {}));
    EXPECT_FALSE(WriteWav(::testing::TempDir() + "x.wav", Format{0, 2}, {}));
    EXPECT_FALSE(WriteWav("/nonexistent-dir/zp.wav", Format{48000, 2}, {1, 2}));
}

TEST(AudioDeviceKindTest, SettingSelectsTheDevice) {
    struct Case {
        const char* asked;
        const char* kept;
    } cases[] = {{"null", "null"}, {"sdl", "sdl"}, {"auto", "auto"}, {"", "auto"}, {"pulse", "auto"}, {"NULL", "auto"}};
    // Names are matched exactly: NULL in capitals reads back as auto, just like the unknown pulse.
    for (const auto& c : cases) {
        SetDeviceKind(c.asked);
        EXPECT_EQ(GetDeviceKind(), c.kept) << c.asked;
    }
    SetDeviceKind("null");
    auto stream = OpenStream(Format{0, 0}, nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->IsNull());
    // Formats no device plays fall back to the default rather than failing.
    EXPECT_EQ(stream->GetFormat().sampleRate, 48000);
    EXPECT_EQ(stream->GetFormat().channels, 2);
    stream->Start();  // without a callback the device still runs, and stops cleanly
    std::this_thread::sleep_for(30ms);
    stream->Stop();
    SetDeviceKind("auto");
}

namespace {

// In a process of its own (a fresh start of this program): opens the SDL device twice with the
// sound library's stderr captured, and exits 0 when what reached stderr is right: none of the
// sound library's own lines, and exactly one line of ours when no device opened (then the stream
// is the null device and plays on).
[[noreturn]] void OpenTwiceWithStderrCaptured() {
    // Each failure below has its own exit code, 20 to 25, which tells in the parent's report what
    // went wrong.
    int fds[2];
    if (::pipe(fds) != 0) std::_Exit(20);
    // The descriptor itself is redirected, so output from C libraries is caught too. Nothing reads
    // the pipe until both rounds are over, so the text has to fit in its buffer.
    const int saved = ::dup(2);
    ::dup2(fds[1], 2);
    ::close(fds[1]);
    SetDeviceKind("sdl");
    bool anyNull = false, pulled = true;
    for (int i = 0; i < 2; ++i) {
        // Declared before the stream, so it is destroyed after it and the callback never refers to
        // a dead counter.
        std::atomic<int> frames{0};
        auto stream = OpenStream(Format{}, [&](std::int16_t* out, int n) {
            std::fill(out, out + 2 * n, std::int16_t{0});
            frames += n;
        });
        if (!stream) std::_Exit(21);
        if (stream->IsNull()) {
            anyNull = true;
            stream->Start();
            // Waits for the first callback only. The 10 s matter just when none comes.
            auto deadline = std::chrono::steady_clock::now() + 10s;
            while (frames == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
            pulled = pulled && frames > 0;
            stream->Stop();
        }
    }
    std::fflush(stderr);
    ::dup2(saved, 2);
    std::string text;
    char buf[4096];
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    // Once the pipe is drained read returns 0 or -1, and both end the loop. Without O_NONBLOCK it
    // would wait if another process still held the write end.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    size_t ours = 0;
    for (size_t at = text.find("no sound device opened"); at != std::string::npos;
         at = text.find("no sound device opened", at + 1))
        ++ours;
    std::fprintf(stderr, "captured: [%s]\n", text.c_str());
    if (text.find("ALSA lib") != std::string::npos) std::_Exit(22);
    // Both rounds may end on the null device, yet the line must appear once and not once per
    // stream.
    if (anyNull && ours != 1) std::_Exit(23);
    if (!anyNull && ours != 0) std::_Exit(24);
    if (!pulled) std::_Exit(25);
    std::fprintf(stderr, "sound stderr ok\n");
    std::_Exit(0);
}

}  // namespace

TEST(AudioDeviceDeathTest, SoundLibraryKeepsQuietAndOneLineSaysWhenNoDeviceOpens) {
    // The threadsafe style starts the program anew for the child, so threads and device state of
    // earlier tests are not carried into it. EXPECT_EXIT matches its pattern against the child's
    // stderr, hence the closing line printed there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(OpenTwiceWithStderrCaptured(), ::testing::ExitedWithCode(0), "sound stderr ok");
}
