// The duration query with the real emulator plug-in: MIDI lengths from the tempo map, ".mmf"
// files (a score written here and one written by ffmpeg), text files by size, and failures as 0.
#include "EmuLibrary.h"
#include "ZorbelPlayWnd.h"
#include "midi_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using zp::test::MidiTrack;

namespace {

class MmfDurationTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::path(::testing::TempDir()) / ("zp_duration_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::string path = (m_dir / name).string();
        EXPECT_TRUE(zp::test::WriteFile(path, bytes));
        return path;
    }
    static long Duration(const std::string& path) { return CZorbelPlayWnd::GetMmfDuration(CString(path.c_str())); }

    fs::path m_dir;
};

// A format 1 file: a conductor track with tempo and time-signature changes and a note track with
// running status, a SysEx and drums; its length in milliseconds from the tempo map.
std::vector<std::uint8_t> TempoChangingMidi(double& expectedMs) {
    MidiTrack conductor;
    conductor.TimeSignature(0, 4, 2).Tempo(0, 600000).Tempo(480, 250000).TimeSignature(480, 3, 3).Tempo(960, 1200000).End(0);
    MidiTrack notes;
    notes.UseRunningStatus(true).Program(0, 0, 19).NoteOn(0, 0, 60, 100).NoteOn(0, 0, 67, 100)
        .SysEx(100, {0x41, 0x10, 0x42, 0x12, 0xF7}).NoteOff(380, 0, 60).NoteOff(0, 0, 67)
        .NoteOn(0, 9, 38, 90).NoteOff(1500, 9, 38).End(20);
    // 600000 us per quarter for ticks 0-480, 250000 for 480-1920, 1200000 from 1920 to the end at 2000.
    expectedMs = 480 * 600.0 / 480 + 1440 * 250.0 / 480 + 80 * 1200.0 / 480;
    return zp::test::WriteMidiFile(1, 480, {conductor, notes});
}

}  // namespace

TEST_F(MmfDurationTest, MidiLengthFollowsTheTempoMap) {
    double expectedMs = 0;
    auto file = TempoChangingMidi(expectedMs);
    for (const char* name : {"tempo.mid", "tempo.midi", "TEMPO.MID", "tempo.pmd"}) {
        long ms = Duration(Write(name, file));
        EXPECT_NEAR(ms, expectedMs, 1.0) << name;
    }
    EXPECT_EQ(std::u16string(g_EmuLibrary.GetPath()), u"M5_EmuMapi30.dll");
    // A query never needs the synthesizer, and leaves the emulator terminated.
    EXPECT_EQ(Mapi_EmuGetInfo(1), 0);
    EXPECT_EQ(Mapi_EmuGetInfo(2), 0);
}

TEST_F(MmfDurationTest, TwoQueriesInARowGiveTheSameAnswer) {
    MidiTrack t;
    t.Tempo(0, 750000).NoteOn(0, 0, 72, 100).NoteOff(1234, 0, 72).End(0);
    std::string path = Write("twice.mid", zp::test::WriteMidiFile(0, 96, {t}));
    const long first = Duration(path);
    EXPECT_NEAR(first, 1234 * 750.0 / 96, 1.0);
    EXPECT_EQ(Duration(path), first);
}

TEST_F(MmfDurationTest, MmfScoreLength) {
    // Program, volume, a 500 ms note after 0, a note after 500 ms with a 200 ms gate, pitch bend.
    std::vector<std::uint8_t> seq = {0x00, 0xC0, 40, 0x00, 0xB0, 7, 100, 0x00, 0x90, 60, 100, 0x83, 0x74,
                                     0x83, 0x74, 0x80, 64, 0x81, 0x48, 0x00, 0xE0, 0, 64, 0x00, 0xFF, 0x2F, 0x00};
    EXPECT_NEAR(Duration(Write("score.mmf", zp::test::WriteMmfScore(seq))), 700, 1.0);
}

TEST_F(MmfDurationTest, MmfWrittenByFfmpeg) {
    const std::string path = (m_dir / "peer.mmf").string();
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=f=660:d=1.5 -ar 8000 -ac 1 -f mmf '" +
                           path + "'").c_str()),
              0);
    // The peer's own decode tells the length of what it wrote (the encoder pads its last block).
    const std::string raw = path + ".raw";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -i '" + path + "' -f s16le -ac 1 -ar 8000 '" + raw + "'")
                              .c_str()),
              0);
    const double peerMs = double(fs::file_size(raw)) / 2 / 8000 * 1000;
    EXPECT_GE(peerMs, 1500.0);
    EXPECT_NEAR(Duration(path), peerMs, 1.0);
}

TEST_F(MmfDurationTest, TextGivesItsSizeInBytes) {
    std::string text = "A plain text file.\nIts length is what the query answers.\n";
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    EXPECT_EQ(Duration(Write("notes.txt", bytes)), static_cast<long>(bytes.size()));
    EXPECT_EQ(Duration(Write("notes.hvs", bytes)), static_cast<long>(bytes.size()));
}

TEST_F(MmfDurationTest, FailuresGiveZero) {
    std::vector<std::uint8_t> garbage(300);
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 37 + 11);
    MidiTrack t;
    t.NoteOn(0, 0, 60, 100).NoteOff(480, 0, 60).End(0);
    auto midi = zp::test::WriteMidiFile(0, 480, {t});
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"missing file", (m_dir / "missing.mid").string()},
        {"extension outside the table", Write("song.ogg", midi)},
        {"no extension", Write("song", midi)},
        {"not MIDI inside", Write("garbage.mid", garbage)},
        {"truncated header", Write("short.mid", std::vector<std::uint8_t>(midi.begin(), midi.begin() + 10))},
        {"empty path: no data to load", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Duration(c.path), 0) << c.name;
    // The query still works afterwards.
    EXPECT_NEAR(Duration(Write("after.mid", midi)), 500, 1.0);
}
