// The MIDI reader against an independent one: files with every kind of event a keyboard or a
// tracker writes (one-data-byte messages amid notes, running status across them, pressure, pitch
// bend, SysEx sent in several packets, meta events between channel messages), whose length in
// milliseconds must equal the one computed from midicsv's listing of the same file, exactly,
// including lengths whose tick arithmetic leaves half a millisecond or more.
#include "EmulatorTestDevice.h"
#include "midi_writer.h"
#include "zp/EmuMapi.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using zp::test::MidiTrack;

namespace {

// The length of a file in milliseconds as midicsv lists it: the latest tick of any track (its
// end-of-track event included) through the tempo map, rounded to the nearest millisecond with
// halves up. -1 when midicsv is missing or does not read the file.
long long MidicsvLengthMs(const std::vector<std::uint8_t>& file, std::string& listing) {
    char path[] = "/tmp/zp-midicsv-XXXXXX.mid";
    const int fd = ::mkstemps(path, 4);
    if (fd < 0) return -1;
    const bool written = ::write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size());
    ::close(fd);
    if (!written) return -1;
    const std::string command = std::string("midicsv '") + path + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    long long division = 0, lastTick = 0;
    std::map<long long, long long> tempos;  // tick -> microseconds per quarter
    char line[4096];
    while (pipe && std::fgets(line, sizeof line, pipe.get())) {
        listing += line;
        std::stringstream in(line);
        std::string track, tick, type;
        std::getline(in, track, ',');
        std::getline(in, tick, ',');
        std::getline(in, type, ',');
        type.erase(0, type.find_first_not_of(' '));
        const long long t = std::stoll(tick);
        if (type == "Header") {
            std::string format, tracks, div;
            std::getline(in, format, ',');
            std::getline(in, tracks, ',');
            std::getline(in, div, ',');
            division = std::stoll(div);
        } else if (type == "Tempo") {
            std::string us;
            std::getline(in, us, ',');
            tempos[t] = std::stoll(us);
        } else if (type != "End_of_file" && type != "Start_track") {
            lastTick = std::max(lastTick, t);
        }
    }
    pipe.reset();
    ::unlink(path);
    if (division <= 0) return -1;
    // Microseconds times the division, summed exactly over the tempo map's segments.
    long long usTimesDivision = 0, segmentTick = 0, usPerQuarter = 500000;
    for (const auto& [tick, us] : tempos) {
        if (tick >= lastTick) break;
        usTimesDivision += (tick - segmentTick) * usPerQuarter;
        segmentTick = tick;
        usPerQuarter = us;
    }
    usTimesDivision += (lastTick - segmentTick) * usPerQuarter;
    return (2 * usTimesDivision + 1000 * division) / (2000 * division);
}

struct Case {
    const char* name;
    int format;
    int division;
    std::vector<MidiTrack> tracks;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    {
        // A keyboard's take: channel pressure streams between the notes, running status through
        // the one-byte messages, a program change mid-phrase. 500.1 ms a quarter: 2500.5 ms.
        MidiTrack t;
        t.UseRunningStatus(true).Tempo(0, 500100).Program(0, 0, 4).NoteOn(0, 0, 60, 100);
        for (int i = 0; i < 6; ++i) t.ChannelPressure(10, 0, 20 + i);
        t.NoteOn(20, 0, 64, 90).ChannelPressure(5, 0, 90).ChannelPressure(5, 0, 91).NoteOff(100, 0, 60);
        t.Program(15, 0, 5).NoteOn(0, 0, 67, 80).NoteOff(200, 0, 64).NoteOff(0, 0, 67).End(75);
        cases.push_back({"channel pressure and programs amid notes, running status", 0, 96, {t}});
    }
    {
        // A tracker's export: pitch bend and poly pressure with running status, a SysEx in three
        // packets (F0 without its F7, then F7 continuations), a marker meta event between
        // messages of one status; a tempo change on an odd tick.
        MidiTrack conductor;
        conductor.Tempo(0, 437500).Tempo(333, 612345).End(400);
        MidiTrack t;
        t.UseRunningStatus(true).SysEx(0, {0x43, 0x10, 0x4C})
            .SysExPacket(3, {0x00, 0x00, 0x7E})
            .SysExPacket(3, {0x00, 0xF7})
            .NoteOn(2, 1, 50, 70).PitchBend(7, 1, 8192).PitchBend(7, 1, 9000).PitchBend(7, 1, 10000);
        t.PolyPressure(11, 1, 50, 33).PolyPressure(3, 1, 50, 44).NoteOff(50, 1, 50)
            .Controller(1, 1, 64, 127).Controller(1, 1, 64, 0).NoteOn(100, 1, 52, 60).NoteOff(481, 1, 52).End(17);
        cases.push_back({"pitch bend, poly pressure, SysEx in packets, two tracks", 1, 480, {conductor, t}});
    }
    {
        // Notes end before the end-of-track event, which sets the length; 0.5 ms exactly.
        MidiTrack t;
        t.Tempo(0, 100100).NoteOn(0, 9, 36, 100).ChannelPressure(1, 9, 10).NoteOff(23, 9, 36).End(476);
        cases.push_back({"end of track after the last note, half a millisecond", 0, 100, {t}});
    }
    {
        // Several tracks, the longest not the last; channel pressure on several channels
        // without running status.
        MidiTrack conductor;
        conductor.Tempo(0, 750001).End(0);
        MidiTrack a, b;
        a.NoteOn(0, 2, 70, 80).ChannelPressure(40, 2, 50).NoteOff(1700, 2, 70).End(3);
        b.Program(0, 3, 30).NoteOn(0, 3, 40, 80).ChannelPressure(40, 3, 60).NoteOff(100, 3, 40).End(0);
        cases.push_back({"longest track first", 1, 120, {conductor, a, b}});
    }
    return cases;
}

}  // namespace

TEST(MidiReaderReference, LengthsEqualMidicsvsToTheMillisecond) {
    if (std::system("command -v midicsv >/dev/null 2>&1") != 0) GTEST_SKIP() << "midicsv is not installed";
    zp::test::emu::Device device;
    for (const Case& c : Cases()) {
        const std::vector<std::uint8_t> file = zp::test::WriteMidiFile(c.format, c.division, c.tracks);
        std::string listing;
        const long long expected = MidicsvLengthMs(file, listing);
        ASSERT_GT(expected, 0) << c.name << ": midicsv did not read the file";
        const std::int32_t h = Mapi_Melody_Load(file.data(), static_cast<std::int32_t>(file.size()), 4, 1);
        ASSERT_GT(h, 0) << c.name;
        EXPECT_EQ(Mapi_Melody_Control(h, MAPI_CTRL_LENGTH, nullptr), expected) << c.name << "\n" << listing;
        Mapi_Melody_Unload(h);
    }
}

// Without the peer: the keyboard take's length worked out by hand, 480 ticks of 96 a quarter.
TEST(MidiReaderReference, KeyboardTakeLengthByHand) {
    zp::test::emu::Device device;
    const Case c = Cases().front();
    const std::vector<std::uint8_t> file = zp::test::WriteMidiFile(c.format, c.division, c.tracks);
    const std::int32_t h = Mapi_Melody_Load(file.data(), static_cast<std::int32_t>(file.size()), 4, 1);
    ASSERT_GT(h, 0);
    // 5 quarters of 500.1 ms.
    EXPECT_EQ(Mapi_Melody_Control(h, MAPI_CTRL_LENGTH, nullptr), 2501);
    Mapi_Melody_Unload(h);
}
