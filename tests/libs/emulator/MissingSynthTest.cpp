// A plug-in that cannot open FluidSynth: contents still load and report their lengths, PCM
// contents still sound, and whatever needs the synthesizer fails with the resource error.
#include "midi_writer.h"
#include "zp/EmuMapi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using zp::test::MidiTrack;

namespace {

constexpr int kRate = 48000;

class Device {
public:
    Device() {
        MapiInitRecord r{};
        r.nVariant = 1;
        r.nRate = kRate;
        r.nMode = 0x01;
        r.nValue = 1;
        EXPECT_GE(Mapi_EmuInitialize(0, &r, nullptr, nullptr, nullptr, 0), 0);
        EXPECT_GE(Mapi_Initialize(), 0);
        EXPECT_EQ(Mapi_SetMode(1), 0);
    }
    ~Device() {
        Mapi_Terminate();
        Mapi_EmuTerminate();
    }
};

std::vector<std::uint8_t> OneNote(int ms) {
    MidiTrack t;
    t.Tempo(0, 500000).Program(0, 0, 73).NoteOn(0, 0, 69, 110).NoteOff(static_cast<std::uint32_t>(ms * 480 / 500), 0, 69).End(0);
    return zp::test::WriteMidiFile(0, 480, {t});
}

// Half a second of a 1 kHz tone, 22050 Hz mono 16-bit.
std::vector<std::uint8_t> Tone() {
    const int rate = 22050, frames = rate / 2;
    std::vector<std::uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                                     0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a'};
    const std::uint32_t bytes = frames * 2;
    for (int s = 0; s < 32; s += 8) wav.push_back(static_cast<std::uint8_t>(bytes >> s));
    for (int i = 0; i < frames; ++i) {
        auto v = static_cast<std::int16_t>(12000 * std::sin(2 * std::numbers::pi * 1000 * i / rate));
        wav.push_back(static_cast<std::uint8_t>(v));
        wav.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return wav;
}

double Rms(const std::vector<std::int16_t>& s) {
    double e = 0;
    for (auto v : s) e += double(v) * v;
    return s.empty() ? 0 : std::sqrt(e / double(s.size()));
}

}  // namespace

TEST(EmulatorWithoutSynth, LengthsWorkAndStartsFailWithTheResourceError) {
    Device device;
    auto file = OneNote(600);
    std::int32_t h = Mapi_Melody_Load(file.data(), static_cast<std::int32_t>(file.size()), 4, 1);
    ASSERT_GT(h, 0);
    EXPECT_EQ(Mapi_Melody_Control(h, MAPI_CTRL_LENGTH, nullptr), 600);
    // Every try fails the same way: a missing library is not a crash the second time either.
    EXPECT_EQ(Mapi_Melody_Start(h), MAPI_E_RESOURCE);
    EXPECT_EQ(Mapi_Melody_Start(h), MAPI_E_RESOURCE);
    EXPECT_EQ(Mapi_Melody_Control(h, MAPI_CTRL_POSITION, nullptr), 0);  // it never started
    EXPECT_EQ(Mapi_Melody_Control(h, MAPI_CTRL_LENGTH, nullptr), 600);
    EXPECT_EQ(Mapi_Melody_Unload(h), 0);

    ASSERT_EQ(Mapi_Phrase_SetData(0, file.data(), static_cast<std::int32_t>(file.size()), 0), 0);
    EXPECT_EQ(Mapi_Phrase_GetLength(0), 600);
    EXPECT_EQ(Mapi_Phrase_Play(0, 1), MAPI_E_RESOURCE);
    EXPECT_NE(Mapi_Phrase_GetStatus(0), 2);  // not playing
    EXPECT_EQ(Mapi_EmuGetInfo(MAPI_INFO_SOUNDFONT_LOADS), 0);

    // Nothing sounds, and rendering with no synthesizer is plain silence.
    std::vector<std::int16_t> out(2 * kRate / 10);
    ASSERT_EQ(Mapi_EmuGenerate(out.data(), kRate / 10), kRate / 10);
    EXPECT_EQ(Rms(out), 0.0);
}

TEST(EmulatorWithoutSynth, PcmContentStillSounds) {
    Device device;
    auto wav = Tone();
    std::int32_t h = Mapi_Phrase_AudioLoad(wav.data(), static_cast<std::int32_t>(wav.size()), 1);
    ASSERT_GT(h, 0);
    EXPECT_EQ(Mapi_Phrase_AudioControl(h, MAPI_CTRL_LENGTH, nullptr), 500);
    ASSERT_EQ(Mapi_Phrase_AudioStart(h, 0), 0);
    std::vector<std::int16_t> out(2 * kRate / 4);
    ASSERT_EQ(Mapi_EmuGenerate(out.data(), kRate / 4), kRate / 4);
    EXPECT_GT(Rms(out), 3000.0);
    EXPECT_EQ(Mapi_Phrase_AudioUnload(h), 0);
}
