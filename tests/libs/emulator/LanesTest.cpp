// Offline rendering shares a dense score's voices out over several synthesizers. Its own program:
// FluidSynth starts a new voice's filter from what its voice slot played last, so what played
// before in the process would colour the first frames of the notes compared here.
#include "EmulatorTestDevice.h"
#include "midi_writer.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using zp::test::MidiTrack;
using zp::test::emu::Device;
using zp::test::emu::Generate;
using zp::test::emu::kRate;
using zp::test::emu::Rms;
using zp::test::emu::SnrDb;

// Offline rendering shares the voices out over several synthesizers; what comes out must be what
// one synthesizer gives. Six-note chords on two channels (more voices than one synthesizer takes
// before the next is used), a repeated key, a volume change, and drums whose pedal hi-hat cuts
// the open one while it still sounds (an exclusive class: both must meet on one synthesizer).
TEST(EmulatorLanes, SoundAsOneSynthesizer) {
    std::vector<MidiTrack> tracks(3);
    tracks[0].Tempo(0, 500000).Program(0, 0, 0).Program(0, 1, 48).Program(0, 2, 80);
    for (int beat = 0; beat < 6; ++beat) {
        const int root = 43 + (beat % 3) * 2;
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 6; ++k) tracks[0].NoteOn(0, ch, root + 12 * ch + 4 * k, 90);
        tracks[0].NoteOn(0, 2, 72, 100).NoteOff(240, 2, 72).NoteOn(0, 2, 72, 100).NoteOff(240, 2, 72);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 6; ++k) tracks[0].NoteOff(0, ch, root + 12 * ch + 4 * k);
        if (beat == 3) tracks[0].Controller(0, 0, 7, 60);
    }
    tracks[0].End(960);
    for (int beat = 0; beat < 6; ++beat)
        tracks[1].NoteOn(0, 9, 46, 127).NoteOn(120, 9, 44, 127).NoteOff(120, 9, 44).NoteOn(0, 9, 36, 110).NoteOff(240, 9, 36).NoteOff(0, 9, 46);
    tracks[1].End(0);
    tracks[2].End(0);
    const auto file = zp::test::WriteMidiFile(1, 480, tracks);

    auto render = [&](const char* lanes) {
        setenv("ZP_EMU_LANES", lanes, 1);
        Device device;
        std::int32_t h = Mapi_Melody_Load(file.data(), static_cast<std::int32_t>(file.size()), 4, 1);
        EXPECT_GT(h, 0);
        EXPECT_EQ(Mapi_Melody_Start(h), 0);
        EXPECT_EQ(Mapi_EmuGetInfo(MAPI_INFO_SYNTH_LANES), std::atoi(lanes));
        auto out = Generate(kRate * 7 / 2);
        Mapi_Melody_Unload(h);
        return out;
    };
    const auto one = render("1");
    const auto four = render("4");
    unsetenv("ZP_EMU_LANES");
    ASSERT_EQ(one.size(), four.size());
    EXPECT_GT(Rms(one), 300.0);
    // The voice slots differ between the two renderings, which changes the first 64 frames of a
    // note slightly; everything else is the same.
    EXPECT_GT(SnrDb(one, four), 35.0);
}

namespace {

// Chords on four channels and drums, two a second, for `beats` beats; with `programChanges`, two
// channels switch programs while it plays, so that every lane makes each selection.
std::vector<std::uint8_t> DenseScore(int beats, bool programChanges) {
    std::vector<MidiTrack> tracks(1);
    const int programs[4] = {0, 4, 11, 24};
    for (int ch = 0; ch < 4; ++ch) tracks[0].Program(0, ch, programs[ch]);
    tracks[0].Tempo(0, 500000);
    for (int beat = 0; beat < beats; ++beat) {
        if (programChanges && beat == 4) tracks[0].Program(0, 1, 48);
        if (programChanges && beat == 7) tracks[0].Program(0, 0, 19).PitchBend(0, 2, 9000);
        const int drum = beat % 2 ? 38 : 36;
        tracks[0].NoteOn(beat ? 240 : 0, 9, drum, 110);
        for (int ch = 0; ch < 4; ++ch)
            for (int k = 0; k < 3; ++k) tracks[0].NoteOn(0, ch, 48 + 5 * ch + 4 * k + beat % 4, 80 + 8 * k);
        tracks[0].NoteOff(240, 9, drum);
        for (int ch = 0; ch < 4; ++ch)
            for (int k = 0; k < 3; ++k) tracks[0].NoteOff(0, ch, 48 + 5 * ch + 4 * k + beat % 4);
    }
    tracks[0].End(960);
    return zp::test::WriteMidiFile(0, 480, tracks);
}

}  // namespace

// A dense score spreads over most of the lanes, so notes land on lanes other than the first and
// the lanes are summed in every order they can finish in; the sum is still one synthesizer's
// output. Chords on four channels and drums, two a second, short notes so that one synthesizer
// never runs out of voices (that would make it steal voices that the lanes keep).
TEST(EmulatorLanes, DenseScoreOnManyLanesSoundsAsOneSynthesizer) {
    const auto file = DenseScore(8, false);

    auto render = [&](const char* lanes, int& used) {
        setenv("ZP_EMU_LANES", lanes, 1);
        Device device;
        std::int32_t h = Mapi_Melody_Load(file.data(), static_cast<std::int32_t>(file.size()), 4, 1);
        EXPECT_GT(h, 0);
        EXPECT_EQ(Mapi_Melody_Start(h), 0);
        used = Mapi_EmuGetInfo(MAPI_INFO_SYNTH_LANES);
        auto out = Generate(kRate * 5);
        Mapi_Melody_Unload(h);
        return out;
    };
    int oneLanes = 0, manyLanes = 0;
    const auto one = render("1", oneLanes);
    const auto many = render("12", manyLanes);
    unsetenv("ZP_EMU_LANES");
    EXPECT_EQ(oneLanes, 1);
    EXPECT_GE(manyLanes, 6) << "the score should need most of the lanes";
    ASSERT_EQ(one.size(), many.size());
    EXPECT_GT(Rms(one), 300.0);
    EXPECT_GT(SnrDb(one, many), 35.0);
}

namespace {

// Renders `file` on up to `lanes` lanes in a child process (a process's lanes keep the voice slots of
// what they played, so two renderings in one process differ slightly); with `oneCore`, the child
// runs on one core only, so that its threads rarely start on their own lanes before the others
// are free. Returns the output, with the lanes used in front; empty when the child failed.
std::vector<std::int16_t> RenderInChild(const std::vector<std::uint8_t>& file, const char* lanes, bool oneCore) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        close(pipeFds[0]);
        if (oneCore) {
            cpu_set_t cpus;
            CPU_ZERO(&cpus);
            if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) _exit(3);
            int first = 0;
            while (first < CPU_SETSIZE && !CPU_ISSET(first, &cpus)) ++first;
            CPU_ZERO(&cpus);
            CPU_SET(first, &cpus);
            if (sched_setaffinity(0, sizeof cpus, &cpus) != 0) _exit(3);
        }
        setenv("ZP_EMU_LANES", lanes, 1);
        std::vector<std::int16_t> out;
        {
            Device device;
            const std::int32_t h = Mapi_Melody_Load(file.data(), static_cast<std::int32_t>(file.size()), 4, 1);
            if (h <= 0 || Mapi_Melody_Start(h) != 0) _exit(4);
            out.push_back(static_cast<std::int16_t>(Mapi_EmuGetInfo(MAPI_INFO_SYNTH_LANES)));
            // In pieces of a few thousand frames, as a host writing a file renders: many stretches.
            for (int done = 0; done < kRate * 7;) {
                const auto piece = Generate(4096);
                out.insert(out.end(), piece.begin(), piece.end());
                done += 4096;
            }
            Mapi_Melody_Unload(h);
        }
        const char* bytes = reinterpret_cast<const char*>(out.data());
        std::size_t left = out.size() * sizeof(std::int16_t);
        while (left > 0) {
            const ssize_t n = write(pipeFds[1], bytes, left);
            if (n <= 0) _exit(5);
            bytes += n;
            left -= static_cast<std::size_t>(n);
        }
        close(pipeFds[1]);
        std::exit(::testing::Test::HasFailure() ? 6 : 0);
    }
    close(pipeFds[1]);
    std::vector<std::int16_t> out;
    std::int16_t buffer[4096];
    for (;;) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        out.insert(out.end(), buffer, buffer + n / static_cast<ssize_t>(sizeof(std::int16_t)));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the rendering child failed: " << status;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::vector<std::int16_t>{};
}

}  // namespace

// A lane whose thread has not started on it is rendered by a thread that is free (the caller's
// among them), and the lanes select programs at the same time. Which thread renders which lane,
// and in what order the lanes' selections run, must not change a sample: on one core, where
// the caller renders most lanes itself, the output is the one the threads give on all cores,
// and it sounds as one synthesizer's.
TEST(EmulatorLanes, WhicheverThreadRendersALaneTheOutputIsTheSame) {
    // The children must start from a process without synthesizers: their threads do not survive
    // the fork.
    if (Mapi_EmuGetInfo(MAPI_INFO_SOUNDFONT_LOADS) > 0) GTEST_SKIP() << "needs a process of its own (ctest runs it so)";
    const auto file = DenseScore(12, true);
    const auto spread = RenderInChild(file, "12", false);
    const auto oneCore = RenderInChild(file, "12", true);
    const auto oneLane = RenderInChild(file, "1", false);
    ASSERT_FALSE(spread.empty());
    ASSERT_FALSE(oneCore.empty());
    ASSERT_FALSE(oneLane.empty());
    EXPECT_GE(spread[0], 6) << "the score should need most of the lanes";
    EXPECT_EQ(spread[0], oneCore[0]);
    EXPECT_EQ(oneLane[0], 1);
    // As one synthesizer sounds, but for the first frames of notes in other voice slots.
    EXPECT_GT(SnrDb(oneLane, oneCore), 35.0);
    EXPECT_GT(Rms(spread), 300.0);
    ASSERT_EQ(spread.size(), oneCore.size());
    std::size_t differing = 0, first = spread.size();
    for (std::size_t i = 0; i < spread.size(); ++i)
        if (spread[i] != oneCore[i]) {
            ++differing;
            first = std::min(first, i);
        }
    EXPECT_EQ(differing, 0u) << "first at sample " << first;
}
