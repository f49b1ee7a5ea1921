// A plug-in that cannot open FluidSynth: contents still load and report their lengths, PCM
// contents still sound, and whatever needs the synthesizer fails with the resource error.
#include "EmulatorTestDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using zp::test::emu::Device;
using zp::test::emu::kRate;
using zp::test::emu::OneNote;
using zp::test::emu::Rms;
using zp::test::emu::ToneWave;

TEST(EmulatorWithoutSynth, LengthsWorkAndStartsFailWithTheResourceError) {
    Device device;
    auto file = OneNote(69, 600);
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
    auto wav = ToneWave();
    std::int32_t h = Mapi_Phrase_AudioLoad(wav.data(), static_cast<std::int32_t>(wav.size()), 1);
    ASSERT_GT(h, 0);
    EXPECT_EQ(Mapi_Phrase_AudioControl(h, MAPI_CTRL_LENGTH, nullptr), 500);
    ASSERT_EQ(Mapi_Phrase_AudioStart(h, 0), 0);
    std::vector<std::int16_t> out(2 * kRate / 4);
    ASSERT_EQ(Mapi_EmuGenerate(out.data(), kRate / 4), kRate / 4);
    EXPECT_GT(Rms(out), 3000.0);
    EXPECT_EQ(Mapi_Phrase_AudioUnload(h), 0);
}
