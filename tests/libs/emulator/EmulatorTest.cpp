/*
 * Checks the Mapi calls from outside: it builds small MIDI, mmf and wave images in memory, loads
 * them, and compares the reported lengths, positions, events and rendered sound with values worked
 * out by hand. A typical test holds a Device for its whole body, loads an image to get a positive
 * handle, sets controls, starts it, and pulls sound with Generate, which is what moves the playing
 * position on. Sound is judged by level and strongest frequency, not by exact samples. One test
 * runs on the clock of a null audio device instead and has to sleep. Events reach callbacks that
 * may lag behind the rendering, so those tests poll for them with a time limit.
 */
#include "EmulatorTestDevice.h"
#include "midi_writer.h"
#include "zp/AudioDevice.h"
#include "zp/EmuMapi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using zp::test::MidiTrack;

namespace {

using zp::test::emu::Device;
using zp::test::emu::Generate;
using zp::test::emu::kRate;
using zp::test::emu::OneNote;
using zp::test::emu::Record;
using zp::test::emu::Rms;
using zp::test::emu::SnrDb;
using zp::test::emu::ToneWave;

// Strongest frequency (1 Hz steps) of the left channel between lo and hi.
double DominantFrequency(const std::vector<std::int16_t>& stereo, double lo, double hi) {
    // The samples are interleaved, so half their number is the frame count and index 2 * i below
    // is the left channel. The cap of 9600 frames bounds the work, since every candidate frequency
    // walks the whole window again.
    const std::size_t n = std::min<std::size_t>(stereo.size() / 2, 9600);
    double best = 0, bestF = 0;
    // Each candidate is correlated with a cosine and a sine; using both makes the result
    // independent of the phase at which the sound starts.
    for (double f = lo; f <= hi; f += 1) {
        double re = 0, im = 0;
        const double w = 2 * std::numbers::pi * f / kRate;
        for (std::size_t i = 0; i < n; ++i) {
            re += stereo[2 * i] * std::cos(w * i);
            im += stereo[2 * i] * std::sin(w * i);
        }
        // Squared magnitudes are enough to rank the candidates, so no root is taken. The strict
        // comparison keeps the lower frequency on a tie, and silent or empty input returns 0,
        // which fails the callers' pitch checks.
        if (re * re + im * im > best) { best = re * re + im * im; bestF = f; }
    }
    return bestF;
}

std::int32_t Length(std::int32_t h) { return Mapi_Melody_Control(h, MAPI_CTRL_LENGTH, nullptr); }
std::int32_t Position(std::int32_t h) { return Mapi_Melody_Control(h, MAPI_CTRL_POSITION, nullptr); }
// The control takes its value through a pointer; the by-value parameter v serves as the storage,
// which lives until the call returns. The result is the call's own status, 0 when the value is
// accepted.
std::int32_t Set(std::int32_t h, std::int32_t code, std::int32_t v) { return Mapi_Melody_Control(h, code, &v); }

}  // namespace

// Puts the tempo changes in one track and the notes in another, so the length is right only if the
// conductor's tempos govern ticks of the other track.
TEST(EmulatorLength, FollowsTheTempoMapOfAFormatOneFile) {
    Device device;
    // The count may already be above zero from an earlier test in the same process, so the check
    // at the end compares with this value and not with zero.
    const int before = Mapi_EmuGetInfo(MAPI_INFO_SOUNDFONT_LOADS);
    // Conductor: 120 bpm, 200 bpm at beat 2, 60 bpm at beat 4; notes run to beat 6 + 100 ticks.
    MidiTrack conductor;
    // The first argument of each event is the distance from the previous one, so the third tempo
    // falls at tick 1920.
    conductor.TimeSignature(0, 3, 2).Tempo(0, 500000).Tempo(960, 300000).Tempo(960, 1000000).End(0);
    MidiTrack notes;
    notes.Program(0, 0, 0).NoteOn(0, 0, 60, 100).NoteOff(2000, 0, 60).SysEx(10, {0x7E, 0x7F, 0x09, 0x01, 0xF7})
        .NoteOn(0, 9, 36, 100).NoteOff(970, 9, 36).End(0);
    auto file = zp::test::WriteMidiFile(1, 480, {conductor, notes});
    // The notes end at tick 2000 + 10 + 970 = 2980. The three tempo stretches give 1000 ms + 600
    // ms + 1060 ticks at 1000 ms a beat, about 2208 ms: 3808 ms in all.
    const double expectedMs = 960 * 500.0 / 480 + 960 * 300.0 / 480 + (2980 - 1920) * 1000.0 / 480;
    std::int32_t h = Mapi_Melody_Load(file.data(), static_cast<std::int32_t>(file.size()), 4, 1);
    ASSERT_GT(h, 0);
    EXPECT_NEAR(Length(h), expectedMs, 1.0);
    EXPECT_EQ(Mapi_Melody_Unload(h), 0);
    // A length query never needs the synthesizer.
    EXPECT_EQ(Mapi_EmuGetInfo(MAPI_INFO_SOUNDFONT_LOADS), before);
}

// Loads the same kind of content in four encodings and checks only the length, so a failure points
// at the parsing of time and not at the synthesizer.
TEST(EmulatorLength, TableOfEncodings) {
    Device device;
    MidiTrack running;
    running.UseRunningStatus(true).Tempo(0, 400000).NoteOn(0, 0, 60, 90).NoteOn(0, 0, 64, 90).NoteOff(960, 0, 60).NoteOff(0, 0, 64).End(240);
    MidiTrack plain;
    plain.NoteOn(0, 0, 60, 90).NoteOff(1000, 0, 60).End(0);
    auto smpte = zp::test::WriteMidiFile(0, 480, {plain});
    // Bytes 12 and 13 of a MIDI file are the header's division field. A negative first byte
    // selects SMPTE timing, in which tempo plays no part: 25 * 40 = 1000 ticks a second, so the
    // 1000 ticks of the track last 1000 ms.
    smpte[12] = static_cast<std::uint8_t>(-25);  // 25 frames per second,
    smpte[13] = 40;                              // 40 ticks per frame: 1 ms per tick
    // An ".mmf" score: duration, note with gate time; 1 ms ticks.
    std::vector<std::uint8_t> seq = {0x00, 0xC0, 40, 0x00, 0xB0, 7, 100, 0x00, 0x90, 60, 100, 0x83, 0x74 /* 500 */,
                                     0x83, 0x74, 0x80, 64, 0x81, 0x48 /* 200 */, 0x00, 0xE0, 0, 64, 0x00, 0xFF, 0x2F, 0x00};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> image;
        double ms;
    } cases[] = {
        {"format 0, running status", zp::test::WriteMidiFile(0, 480, {running}), 1200 * 400.0 / 480},
        {"default tempo", zp::test::WriteMidiFile(0, 480, {plain}), 1000 * 500.0 / 480},
        {"SMPTE division", smpte, 1000},
        {"mmf score", zp::test::WriteMmfScore(seq), 700},
    };
    // By hand: 960 + 240 = 1200 ticks at 400 ms a beat is 1000 ms; 1000 ticks without a tempo
    // event use 500 ms a beat, about 1041.7 ms. In the mmf score the second note starts at 500 and
    // its gate time is 200, so the length is 700 although the last event comes at 500.
    for (const auto& c : cases) {
        std::int32_t h = Mapi_Melody_Load(c.image.data(), static_cast<std::int32_t>(c.image.size()), 4, 1);
        ASSERT_GT(h, 0) << c.name;
        EXPECT_NEAR(Length(h), c.ms, 1.0) << c.name;
        Mapi_Melody_Unload(h);
    }
}

// Feeds each loader data that is malformed or stops too early. Loaders report failure by a result
// of zero or less, so a positive value alone means a usable handle.
TEST(EmulatorLoad, RefusesWhatIsNotContent) {
    Device device;
    std::string text = "This is a text file, not a ringtone.\n";
    std::vector<std::uint8_t> garbage(512);
    // A fixed formula keeps the bytes the same on every run. As 7919 is odd, each stretch of 256
    // bytes holds every byte value once, so control characters and zero bytes are among them.
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 7919 + 13);
    // A complete 14-byte header that promises one track and then ends.
    std::vector<std::uint8_t> headerOnly = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0};
    std::vector<std::uint8_t> riffNoData = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    // The sizes agree with each other: 15 bytes are the inner chunk's 8-byte header, its 5 bytes
    // of content and 2 more. What remains to refuse is the absence of a track.
    std::vector<std::uint8_t> mmfNoTracks = {'M', 'M', 'M', 'D', 0, 0, 0, 15, 'C', 'N', 'T', 'I', 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        const void* data;
        std::size_t size;
    } cases[] = {
        {"text", text.data(), text.size()}, {"garbage", garbage.data(), garbage.size()},
        {"MIDI header, no track", headerOnly.data(), headerOnly.size()}, {"WAV without data", riffNoData.data(), riffNoData.size()},
        {"mmf without tracks", mmfNoTracks.data(), mmfNoTracks.size()}, {"null image", nullptr, 100},
        {"empty image", text.data(), 0},
    };
    // The null image comes with a size of 100 and the empty one with a valid pointer, so the
    // pointer and the size each have to be checked by themselves.
    for (const auto& c : cases) {
        EXPECT_LE(Mapi_Melody_Load(c.data, static_cast<std::int32_t>(c.size), 4, 1), 0) << c.name;
        EXPECT_LE(Mapi_Phrase_AudioLoad(c.data, static_cast<std::int32_t>(c.size), 1), 0) << c.name;
    }
    // Hvs content is text: it loads, garbage does not.
    std::int32_t h = Mapi_Hvs_Load(text.data(), static_cast<std::int32_t>(text.size()), 1);
    // The handle is kept after its unload on purpose: the melody call further down uses it as a
    // stale one.
    EXPECT_GT(h, 0);
    EXPECT_EQ(Mapi_Hvs_Unload(h), 0);
    EXPECT_LE(Mapi_Hvs_Load(garbage.data(), static_cast<std::int32_t>(garbage.size()), 1), 0);
    // Stale and null handles answer an error.
    EXPECT_EQ(Mapi_Melody_Control(h, MAPI_CTRL_LENGTH, nullptr), MAPI_E_HANDLE);
    EXPECT_EQ(Mapi_Melody_Start(0), MAPI_E_HANDLE);
    EXPECT_EQ(Mapi_Melody_Stop(-1), MAPI_E_HANDLE);
}

// Cuts one file at places that fall inside different structures: within the file header, just
// after it, within the track header, within the tempo event and within the program change.
TEST(EmulatorLoad, TruncatedMidiNeverCrashes) {
    Device device;
    MidiTrack t;
    t.UseRunningStatus(true).Tempo(0, 500000).Program(0, 0, 10).SysEx(0, {1, 2, 3, 0xF7});
    for (int i = 0; i < 20; ++i) t.NoteOn(30, 0, 60 + i, 100).NoteOff(30, 0, 60 + i);
    t.End(0);
    // The same track is written twice, so half the file size falls 7 bytes before the end of the
    // first track, and the second is then missing altogether.
    const auto file = zp::test::WriteMidiFile(1, 96, {t, t});
    for (std::size_t cut : {std::size_t(0), std::size_t(3), std::size_t(13), std::size_t(14), std::size_t(21), std::size_t(22),
                            std::size_t(25), std::size_t(30), file.size() / 2, file.size() - 1}) {
        // An exact-size copy, so a read past the end is caught by the sanitizers.
        std::vector<std::uint8_t> image(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
        // An empty vector's data() may or may not be null, so null is passed explicitly to make
        // the zero cut the same everywhere.
        std::int32_t h = Mapi_Melody_Load(image.empty() ? nullptr : image.data(), static_cast<std::int32_t>(cut), 4, 1);
        // Before 22 bytes no track header is complete; before 32 the first channel message
        // (after the tempo and the program change's two bytes) is not: nothing to play.
        if (cut < 32) {
            EXPECT_LE(h, 0) << "cut at " << cut;
            continue;
        }
        ASSERT_GT(h, 0) << "cut at " << cut;
        EXPECT_GE(Length(h), 0);
        // The uncut score lasts 1200 ticks at 96 a beat, 6250 ms, so this target lies past the end
        // of every cut. The seek has to run through whatever events are left and still succeed.
        EXPECT_EQ(Mapi_Melody_Seek(h, 100000), 0);
        Mapi_Melody_Unload(h);
    }
}

// Content with nothing to play would never reach an end: every family refuses it, and a track
// cut by the end of the file keeps what it holds before the cut.
TEST(EmulatorLoad, RefusesScoresWithoutEventsOrLength) {
    Device device;
    const std::vector<std::uint8_t> onlyEnd = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0,
                                               'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
    // The track claims 65535 bytes and the file ends right after that claim.
    const std::vector<std::uint8_t> lengthPastEnd = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 1, 0xE0,
                                                     'M', 'T', 'r', 'k', 0, 0, 0xFF, 0xFF};
    MidiTrack metaOnly;  // a tempo and an end a beat later: time passes, nothing sounds
    metaOnly.Tempo(0, 500000).End(480);
    MidiTrack atZero;    // channel messages, all at tick 0: no length
    atZero.Program(0, 0, 10).NoteOn(0, 0, 60, 100).NoteOff(0, 0, 60).End(0);
    const std::vector<std::uint8_t> mmfEmptyScore =
        zp::test::WriteMmfScore({0x00, 0xFF, 0x2F, 0x00});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> image;
    } cases[] = {
        {"only end of track", onlyEnd},
        {"track length past the file, no body", lengthPastEnd},
        {"meta events only", zp::test::WriteMidiFile(0, 480, {metaOnly})},
        {"events at tick 0 only", zp::test::WriteMidiFile(0, 480, {atZero})},
        {"mmf score with only its end", mmfEmptyScore},
    };
    // Three ways into the library are tried with each image, so that none of them accepts what the
    // others refuse.
    for (const auto& c : cases) {
        const auto size = static_cast<std::int32_t>(c.image.size());
        EXPECT_EQ(Mapi_Melody_Load(c.image.data(), size, 4, 1), MAPI_E_DATA) << c.name;
        EXPECT_EQ(Mapi_Phrase_AudioLoad(c.image.data(), size, 1), MAPI_E_DATA) << c.name;
        EXPECT_LT(Mapi_Phrase_SetData(0, c.image.data(), size, 1), 0) << c.name;
    }

    // A track whose length field runs past the file but holds a note before the cut plays that note.
    MidiTrack note;
    note.NoteOn(0, 0, 60, 100).NoteOff(480, 0, 60);  // no end of track: the file is cut here
    auto cut = zp::test::WriteMidiFile(0, 480, {note});
    // The track header begins at byte 14 with its four-letter tag; byte 18 is the highest byte of
    // the big-endian length that follows.
    cut[18] = 0x7F;  // the track's length field now claims far more than the file holds
    std::int32_t h = Mapi_Melody_Load(cut.data(), static_cast<std::int32_t>(cut.size()), 4, 1);
    ASSERT_GT(h, 0);
    // One beat at the default tempo: 480 ticks are 500 ms.
    EXPECT_EQ(Length(h), 500);
    Mapi_Melody_Unload(h);
}

// Whatever the rounding of its length, content that plays to its end says so twice: the end
// event, and a position equal to its length.
TEST(EmulatorPlay, PlayingToTheEndReportsTheLengthAsPosition) {
    Device device;
    // The callback is a plain function pointer, so its lambda can capture nothing and has to reach
    // the counter through a static. It is atomic because the event may arrive on another thread,
    // and it is set to 0 again in case the test runs more than once in a process.
    static std::atomic<int> ends{0};
    ends = 0;
    MapiEventCallback callback = [](std::int32_t, std::int32_t code, void*) -> std::int32_t {
        if (code == MAPI_EVENT_END) ++ends;
        return 0;
    };
    for (std::uint32_t ticks : {1u, 7u, 479u}) {
        // 500 ms per quarter at 480 ticks: lengths of 1.04, 7.3 and 499 ms.
        MidiTrack t;
        t.NoteOn(0, 0, 60, 100).NoteOff(ticks, 0, 60).End(0);
        auto file = zp::test::WriteMidiFile(0, 480, {t});
        std::int32_t h = Mapi_Melody_Load(file.data(), static_cast<std::int32_t>(file.size()), 4, 1);
        ASSERT_GT(h, 0) << ticks;
        MapiMelodyOpenArg arg;
        Mapi_Melody_OpenArgInit(&arg);
        arg.pfnEvent = callback;
        ASSERT_EQ(Mapi_Melody_Open(h, &arg), 0);
        // Taken before the start, so an end event that arrives early still counts for this pass.
        const int before = ends;
        ASSERT_EQ(Mapi_Melody_Start(h), 0);
        Generate(kRate);  // a second: past every one of these ends
        // Waits at most 5 seconds, and leaves as soon as the end event is seen.
        for (int i = 0; i < 500 && ends == before; ++i) std::this_thread::sleep_for(10ms);
        EXPECT_EQ(ends, before + 1) << ticks;
        EXPECT_GT(Length(h), 0) << ticks;
        EXPECT_EQ(Position(h), Length(h)) << ticks;
        Mapi_Melody_Unload(h);
    }
}

// Initialization has an order, the emulator first and then the interface, but teardown may come
// before any initialization, or more often than it, and still answers 0.
TEST(EmulatorDevice, ToleratesAnyOrderOfInitAndTeardown) {
    auto r = Record(0x01);
    EXPECT_EQ(Mapi_Terminate(), 0);
    EXPECT_EQ(Mapi_EmuTerminate(), 0);
    EXPECT_LT(Mapi_Initialize(), 0);  // no emulator yet
    auto file = OneNote(60, 100);
    // With nothing initialized even valid content is refused; the same file loads a few lines
    // further on.
    EXPECT_LE(Mapi_Melody_Load(file.data(), static_cast<std::int32_t>(file.size()), 4, 1), 0);
    EXPECT_GE(Mapi_EmuInitialize(0, &r, nullptr, nullptr, nullptr, 0), 0);
    // Initializing again without a teardown in between is accepted, and the pair of teardowns in
    // the loop below still brings the state to 0.
    EXPECT_GE(Mapi_EmuInitialize(0, &r, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_GE(Mapi_Initialize(), 0);
    EXPECT_GT(Mapi_Melody_Load(file.data(), static_cast<std::int32_t>(file.size()), 4, 1), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Mapi_Terminate(), 0);
        EXPECT_EQ(Mapi_EmuTerminate(), 0);
    }
    EXPECT_EQ(Mapi_EmuGetInfo(MAPI_INFO_DEVICE_STATE), 0);
    // Copies the record that was accepted above and changes only its mode, so the refusal can come
    // from nothing else.
    auto bad = r;
    bad.nMode = 0x84;
    EXPECT_LT(Mapi_EmuInitialize(0, &bad, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_LT(Mapi_EmuInitialize(0, nullptr, nullptr, nullptr, nullptr, 0), 0);
    // The engine's nine device controls are accepted; unknown ones are not.
    Device device;
    std::uint8_t zeros[2] = {0, 0};
    std::int32_t two = 2, zero = 0, full = 511;
    EXPECT_EQ(Mapi_DeviceControlEx(0x10000, 0, nullptr), 0);
    for (int index : {2, 1, 0}) EXPECT_EQ(Mapi_DeviceControlEx(0x10010, index, zeros), 0);
    EXPECT_EQ(Mapi_DeviceControlEx(0x10018, 0, &two), 0);
    EXPECT_EQ(Mapi_DeviceControlEx(0x1001A, 0, &zero), 0);
    EXPECT_EQ(Mapi_DeviceControlEx(0x10018, 1, &two), 0);
    EXPECT_EQ(Mapi_DeviceControlEx(0x1001A, 1, &zero), 0);
    EXPECT_EQ(Mapi_DeviceControlEx(0x10014, 2, &full), 0);
    EXPECT_LT(Mapi_DeviceControlEx(0x12345, 0, &zero), 0);
}

// Plays key 69 (A, 440 Hz) unshifted and then 12 semitones up, which should give 880 Hz. The
// search range of 200 to 1400 Hz holds both.
TEST(EmulatorPlay, KeyShiftOfTwelveDoublesThePitch) {
    Device device;
    auto file = OneNote(69, 2000);
    double freq[2];
    for (int i = 0; i < 2; ++i) {
        std::int32_t h = Mapi_Melody_Load(file.data(), static_cast<std::int32_t>(file.size()), 4, 1);
        ASSERT_GT(h, 0);
        EXPECT_EQ(Set(h, MAPI_CTRL_KEY, i == 0 ? 0 : 12), 0);
        ASSERT_EQ(Mapi_Melody_Start(h), 0);
        Generate(kRate / 5);  // past the attack
        auto sound = Generate(kRate / 5);
        EXPECT_GT(Rms(sound), 300.0);
        freq[i] = DominantFrequency(sound, 200, 1400);
        Mapi_Melody_Unload(h);
    }
    EXPECT_NEAR(freq[0], 440.0, 5.0);
    // The ratio is checked apart from the absolute pitch. Its tolerance is well below a semitone:
    // a shift of 11 would give about 1.89 and one of 13 about 2.12.
    EXPECT_NEAR(freq[1] / freq[0], 2.0, 0.03);
    EXPECT_EQ(Set(1, MAPI_CTRL_KEY, 13), MAPI_E_HANDLE);
}

TEST(EmulatorPlay, SeekLandsAndChasesControllers) {
    Device device;
    // Volume 0 at 1 s, a note from 3 s to 4 s: after a seek to 2 s the note must stay silent.
    auto build = [](bool mute) {
        MidiTrack t;
        // At 480 ticks to 500 ms, the second volume event is at tick 960 (1 s), the note runs from
        // tick 2880 (3 s) to 3840 (4 s), and the track ends at 4800 (5 s). The reported length of
        // 5000 therefore includes the silent last second.
        t.Tempo(0, 500000).Program(0, 0, 73).Controller(0, 0, 7, 127).Controller(960, 0, 7, mute ? 0 : 127)
            .NoteOn(1920, 0, 69, 110).NoteOff(960, 0, 69).End(960);
        return zp::test::WriteMidiFile(0, 480, {t});
    };
    // The pass without muting is the control: it shows that the note sounds after the seek, so
    // silence in the other pass can only come from the volume event that the seek jumped over.
    for (bool mute : {false, true}) {
        auto file = build(mute);
        std::int32_t h = Mapi_Melody_Load(file.data(), static_cast<std::int32_t>(file.size()), 4, 1);
        ASSERT_GT(h, 0);
        EXPECT_EQ(Length(h), 5000);
        EXPECT_EQ(Mapi_Melody_Seek(h, 2000), 0);
        EXPECT_EQ(Position(h), 2000);
        ASSERT_EQ(Mapi_Melody_Start(h), 0);
        Generate(kRate);  // 2 s .. 3 s
        EXPECT_NEAR(Position(h), 3000, 2);
        auto note = Generate(kRate / 2);
        if (mute)
            EXPECT_LT(Rms(note), 5.0);
        else
            EXPECT_GT(Rms(note), 300.0);
        Mapi_Melody_Unload(h);
    }
}

// A repeat count of 2 means two passes in total. The change of pass raises one repeat event, and
// only the last pass raises the end event.
TEST(EmulatorPlay, RepeatTwicePlaysTwoPassesAndEndsOnce) {
    Device device;
    static std::mutex mutex;
    static std::vector<std::int32_t> events;
    static std::atomic<std::int32_t> endPosition{-1};
    events.clear();
    MapiEventCallback callback = [](std::int32_t h, std::int32_t code, void*) -> std::int32_t {
        std::lock_guard lock(mutex);
        events.push_back(code);
        // Reads the position from inside the callback, so the library must allow its own calls
        // there; holding a lock over the callback that the control call also needs would hang this
        // test.
        if (code == MAPI_EVENT_END) endPosition = Mapi_Melody_Control(h, MAPI_CTRL_POSITION, nullptr);
        return 0;
    };
    auto file = OneNote(72, 300);
    std::int32_t h = Mapi_Melody_Load(file.data(), static_cast<std::int32_t>(file.size()), 4, 1);
    ASSERT_GT(h, 0);
    MapiMelodyOpenArg arg;
    Mapi_Melody_OpenArgInit(&arg);
    arg.pfnEvent = callback;
    ASSERT_EQ(Mapi_Melody_Open(h, &arg), 0);
    EXPECT_EQ(Set(h, MAPI_CTRL_REPEAT, 2), 0);
    ASSERT_EQ(Mapi_Melody_Start(h), 0);
    Generate(kRate * 450 / 1000);  // into the second pass
    // 450 ms into passes of 300 ms each is 150 ms into the second: the position counts within the
    // pass and starts again with it.
    EXPECT_NEAR(Position(h), 150, 2);
    auto second = Generate(kRate / 10);
    EXPECT_GT(Rms(second), 300.0) << "the second pass sounds";
    Generate(kRate / 2);  // past the end
    for (int i = 0; i < 100 && endPosition < 0; ++i) std::this_thread::sleep_for(10ms);
    // A little more time after the end event, so that a surplus event would still reach the list
    // before it is compared.
    std::this_thread::sleep_for(20ms);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(events, (std::vector<std::int32_t>{MAPI_EVENT_REPEAT, MAPI_EVENT_END}));
    }
    // The end is reported at the length of the content, 300, and not at the 600 ms played.
    EXPECT_EQ(endPosition.load(), 300);
    Mapi_Melody_Unload(h);
}

TEST(EmulatorPlay, TempoAndVolumeControls) {
    Device device;
    auto file = OneNote(69, 2000);
    std::int32_t h = Mapi_Melody_Load(file.data(), static_cast<std::int32_t>(file.size()), 4, 1);
    ASSERT_GT(h, 0);
    EXPECT_EQ(Set(h, MAPI_CTRL_TEMPO, 200), 0);
    EXPECT_EQ(Set(h, MAPI_CTRL_VOLUME, 0), 0);
    // Both calls must fail and leave the earlier settings alone: the position and the silence
    // measured below still follow tempo 200 and volume 0.
    EXPECT_LT(Set(h, MAPI_CTRL_VOLUME, 128), 0);
    EXPECT_LT(Set(h, MAPI_CTRL_TEMPO, 0), 0);
    ASSERT_EQ(Mapi_Melody_Start(h), 0);
    auto silent = Generate(kRate / 4);
    // Tempo is a percentage, so 250 ms of output at 200 moves the melody by 500 ms; the second
    // quarter second brings it to 1000.
    EXPECT_NEAR(Position(h), 500, 2);
    EXPECT_EQ(Rms(silent), 0.0);
    EXPECT_EQ(Set(h, MAPI_CTRL_VOLUME, 127), 0);
    // The volume is raised while the melody plays, and the note that was silent becomes audible
    // without a new start.
    EXPECT_GT(Rms(Generate(kRate / 4)), 300.0);
    EXPECT_EQ(Mapi_Melody_Stop(h), 0);
    EXPECT_NEAR(Position(h), 1000, 2);  // a stop keeps the place; the caller seeks back
    Mapi_Melody_Unload(h);
}

// Plays a wave image through the phrase calls. A wrong sample rate would show twice: the tone
// would leave 1000 Hz, and the length would not be 500 ms.
TEST(EmulatorPlay, PcmWaveContentPlaysAtItsOwnRate) {
    Device device;
    const auto wav = ToneWave();
    std::int32_t h = Mapi_Phrase_AudioLoad(wav.data(), static_cast<std::int32_t>(wav.size()), 1);
    ASSERT_GT(h, 0);
    EXPECT_EQ(Mapi_Phrase_AudioControl(h, MAPI_CTRL_LENGTH, nullptr), 500);
    ASSERT_EQ(Mapi_Phrase_AudioStart(h, 0), 0);
    auto out = Generate(kRate / 4);
    EXPECT_NEAR(DominantFrequency(out, 500, 1500), 1000.0, 3.0);
    EXPECT_GT(Rms(out), 3000.0);
    Mapi_Phrase_AudioUnload(h);
}

// Uses an mmf file made by an independent encoder, so the reader is not checked only against this
// program's own writer. It needs the ffmpeg program on the path.
TEST(EmulatorPlay, MmfWrittenByFfmpegLoadsAndSounds) {
    Device device;
    const std::string path = ::testing::TempDir() + "zp_emu_peer.mmf";
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=f=440:d=1 -ar 8000 -ac 1 -f mmf '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The peer's own decode of the file tells its length (the encoder pads its last block).
    const std::string raw = path + ".raw";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -i '" + path + "' -f s16le -ac 1 -ar 8000 '" + raw + "'").c_str()), 0);
    std::ifstream rawIn(raw, std::ios::binary | std::ios::ate);
    // The file was opened at its end, so tellg gives its size. Two bytes a sample at 8000 samples
    // a second: 16000 bytes are 1000 ms.
    const double peerMs = double(rawIn.tellg()) / 2 / 8000 * 1000;
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), {});
    std::remove(path.c_str());
    std::remove(raw.c_str());
    ASSERT_GT(image.size(), 100u);
    std::int32_t h = Mapi_Melody_Load(image.data(), static_cast<std::int32_t>(image.size()), 1, 1);
    ASSERT_GT(h, 0);
    // Guards the comparison that follows: an empty decode would make the expected length
    // meaningless.
    EXPECT_GE(peerMs, 1000.0);
    EXPECT_NEAR(Length(h), peerMs, 1.0);
    ASSERT_EQ(Mapi_Melody_Start(h), 0);
    Generate(kRate / 10);
    auto out = Generate(kRate / 4);
    EXPECT_GT(Rms(out), 1000.0);
    EXPECT_NEAR(DominantFrequency(out, 200, 1000), 440.0, 4.0);
    Mapi_Melody_Unload(h);
}

TEST(EmulatorPlay, LengthQueryLeavesTheSoundFontAloneAndPlayingLoadsIt) {
    Device device;
    const int before = Mapi_EmuGetInfo(MAPI_INFO_SOUNDFONT_LOADS);
    auto file = OneNote(60, 500);
    std::int32_t h = Mapi_Melody_Load(file.data(), static_cast<std::int32_t>(file.size()), 4, 1);
    ASSERT_GT(h, 0);
    EXPECT_EQ(Length(h), 500);
    Mapi_Melody_Unload(h);
    EXPECT_EQ(Mapi_EmuGetInfo(MAPI_INFO_SOUNDFONT_LOADS), before);
    h = Mapi_Melody_Load(file.data(), static_cast<std::int32_t>(file.size()), 4, 1);
    // No sound is generated between this call and the count below, so the sound font has to be
    // loaded by the start itself and not by the first rendered block.
    ASSERT_EQ(Mapi_Melody_Start(h), 0);
    EXPECT_EQ(Mapi_EmuGetInfo(MAPI_INFO_SOUNDFONT_LOADS), 1);  // once per process
}

TEST(EmulatorPlay, SoundsThroughTheNullDeviceAndStopsSilent) {
    // The kind of device is chosen before the Device is built, so that it is in place when the
    // engine starts; the last line puts the automatic choice back for later tests.
    zp::audio::SetDeviceKind("null");
    Device device(0x81);
    auto file = OneNote(69, 5000);
    std::int32_t h = Mapi_Melody_Load(file.data(), static_cast<std::int32_t>(file.size()), 4, 1);
    ASSERT_GT(h, 0);
    // In this mode the audio device draws the sound, so a caller's request to generate is refused.
    EXPECT_LT(Mapi_EmuGenerate(nullptr, 0), 0);
    zp::audio::StartCapture(zp::audio::Format{kRate, 2});
    ASSERT_EQ(Mapi_Melody_Start(h), 0);
    std::this_thread::sleep_for(500ms);
    // Time is real here, so the bound is loose: 500 ms of sleep must yield more than 200 ms of
    // playing.
    EXPECT_GT(Position(h), 200);
    auto playing = zp::audio::StopCapture();
    ASSERT_GT(playing.size(), 2u * kRate / 5);
    // A second of stereo is 2 * kRate samples, so only the last 200 ms are measured, clear of the
    // silence and attack at the start of the capture.
    EXPECT_GT(Rms(playing, playing.size() - 2 * kRate / 5), 300.0);
    EXPECT_EQ(Mapi_Melody_Stop(h), 0);
    zp::audio::StartCapture(zp::audio::Format{kRate, 2});
    std::this_thread::sleep_for(200ms);
    auto stopped = zp::audio::StopCapture();
    ASSERT_GT(stopped.size(), 2u * kRate / 10);
    // Measures the last 100 ms of a fresh capture, which leaves the note time to die away after
    // the stop.
    EXPECT_LT(Rms(stopped, stopped.size() - 2 * kRate / 10), 5.0);
    zp::audio::SetDeviceKind("auto");
}

// The synthesizer renders whole blocks of 64 frames whatever the caller asks for at a time, so
// the score's events fall where they belong: pulled in pieces of 1000 frames, a tune sounds as
// pulled in one piece. (A note's first 64 frames may differ with the voice slot it gets.)
TEST(EmulatorPlay, GenerateInAnyPieceSizeSoundsTheSame) {
    MidiTrack t;
    t.Tempo(0, 500000).Program(0, 0, 73);
    // Eight notes of 233 ticks, about 243 ms each, make 1942 ms, so the whole tune fits into the
    // two seconds rendered below.
    for (int i = 0; i < 8; ++i) t.NoteOn(0, 0, 64 + (i % 4) * 3, 100).NoteOff(233, 0, 64 + (i % 4) * 3);
    t.End(0);
    const auto file = zp::test::WriteMidiFile(0, 480, {t});
    auto render = [&](int piece) {
        // Each rendering gets its own Device, so the second does not start with voices left over
        // from the first.
        Device device;
        std::int32_t h = Mapi_Melody_Load(file.data(), static_cast<std::int32_t>(file.size()), 4, 1);
        EXPECT_GT(h, 0);
        EXPECT_EQ(Mapi_Melody_Start(h), 0);
        std::vector<std::int16_t> out;
        for (int done = 0; done < 2 * kRate; done += piece) {
            // The last piece is shortened to what remains, so both renderings have the same number
            // of samples whatever the piece size.
            auto part = Generate(std::min(piece, 2 * kRate - done));
            out.insert(out.end(), part.begin(), part.end());
        }
        Mapi_Melody_Unload(h);
        return out;
    };
    const auto whole = render(2 * kRate);
    // 1000 frames are 15 blocks of 64 and 40 frames more, so requests end in the middle of a block
    // and the rest of it has to be carried over to the next call.
    const auto pieces = render(1000);
    ASSERT_EQ(whole.size(), pieces.size());
    // Two silent renderings would agree as well, so the tune must first be shown to sound.
    EXPECT_GT(Rms(whole), 300.0);
    // The bound of 20 dB allows a difference of a tenth of the signal's amplitude, as the voice
    // slots may differ; exact equality would be too strict.
    EXPECT_GT(SnrDb(whole, pieces), 20.0);  // about 3.5 dB when events drift
}
