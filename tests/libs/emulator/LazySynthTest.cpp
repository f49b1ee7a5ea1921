// The plug-in opens FluidSynth only when something first has to sound: loading contents and
// asking their lengths leave it closed, and the first start opens it and sounds. FFmpeg, which
// only an audio track needs, stays closed throughout.
#include "EmulatorTestDevice.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

extern "C" {
#include <libavcodec/version_major.h>
#include <libavformat/version_major.h>
}
#define ZP_STR2(x) #x
#define ZP_STR(x) ZP_STR2(x)

#include <cmath>
#include <vector>

using zp::test::emu::kRate;
using zp::test::emu::OneNote;
using zp::test::emu::Record;
using zp::test::emu::Rms;

namespace {

constexpr const char* kFluidSynthFile = "libfluidsynth.so.3";

// Asks the loader whether a library is in the process, without opening it.
bool IsLoaded(const char* file) {
    void* handle = ::dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);  // drops only the reference this query took
    return handle != nullptr;
}
bool FluidSynthIsLoaded() { return IsLoaded(kFluidSynthFile); }
bool FfmpegIsLoaded() { return IsLoaded("libavformat.so." ZP_STR(LIBAVFORMAT_VERSION_MAJOR)) || IsLoaded("libavcodec.so." ZP_STR(LIBAVCODEC_VERSION_MAJOR)); }

}  // namespace

TEST(EmulatorLazySynth, LengthQueriesLeaveFluidSynthClosedAndTheFirstStartOpensIt) {
    ASSERT_FALSE(FluidSynthIsLoaded()) << "the plug-in must not bring FluidSynth in at load time";
    ASSERT_FALSE(FfmpegIsLoaded()) << "the plug-in must not bring FFmpeg in at load time";

    MapiInitRecord r = Record(0x01);  // offline: the sound is pulled with Mapi_EmuGenerate
    ASSERT_GE(Mapi_EmuInitialize(0, &r, nullptr, nullptr, nullptr, 0), 0);
    ASSERT_GE(Mapi_Initialize(), 0);
    ASSERT_EQ(Mapi_SetMode(1), 0);

    // A duration query as the player makes it: load, ask the length, unload; both channels.
    auto melody = OneNote(69, 700);
    std::int32_t h = Mapi_Melody_Load(melody.data(), static_cast<std::int32_t>(melody.size()), 4, 1);
    ASSERT_GT(h, 0);
    EXPECT_EQ(Mapi_Melody_Control(h, MAPI_CTRL_LENGTH, nullptr), 700);
    EXPECT_EQ(Mapi_Melody_Control(h, MAPI_CTRL_POSITION, nullptr), 0);
    EXPECT_EQ(Mapi_Melody_Seek(h, 300), 0);
    EXPECT_EQ(Mapi_Melody_Stop(h), 0);  // stopping what never sounded needs no synthesizer
    EXPECT_EQ(Mapi_Melody_Unload(h), 0);
    auto phrase = OneNote(72, 400);
    ASSERT_EQ(Mapi_Phrase_SetData(0, phrase.data(), static_cast<std::int32_t>(phrase.size()), 0), 0);
    EXPECT_EQ(Mapi_Phrase_GetLength(0), 400);
    EXPECT_EQ(Mapi_Phrase_RemoveData(0), 0);
    EXPECT_FALSE(FluidSynthIsLoaded());
    EXPECT_EQ(Mapi_EmuGetInfo(MAPI_INFO_SOUNDFONT_LOADS), 0);

    // Generating with nothing playing is silence and still needs no synthesizer.
    std::vector<std::int16_t> silence(2 * kRate / 20);
    ASSERT_EQ(Mapi_EmuGenerate(silence.data(), kRate / 20), kRate / 20);
    EXPECT_EQ(Rms(silence), 0.0);
    EXPECT_FALSE(FluidSynthIsLoaded());

    // The first start opens FluidSynth and the note sounds.
    h = Mapi_Melody_Load(melody.data(), static_cast<std::int32_t>(melody.size()), 4, 1);
    ASSERT_GT(h, 0);
    ASSERT_EQ(Mapi_Melody_Start(h), 0);
    EXPECT_TRUE(FluidSynthIsLoaded());
    EXPECT_EQ(Mapi_EmuGetInfo(MAPI_INFO_SOUNDFONT_LOADS), 1);
    std::vector<std::int16_t> out(2 * kRate / 4);
    ASSERT_EQ(Mapi_EmuGenerate(out.data(), kRate / 4), kRate / 4);
    EXPECT_GT(Rms(out), 1000.0);
    EXPECT_EQ(Mapi_Melody_Stop(h), 0);
    EXPECT_EQ(Mapi_Melody_Unload(h), 0);

    // A second content starts on the synthesizer already open.
    ASSERT_EQ(Mapi_Phrase_SetData(0, phrase.data(), static_cast<std::int32_t>(phrase.size()), 0), 0);
    ASSERT_EQ(Mapi_Phrase_Play(0, 1), 0);
    ASSERT_EQ(Mapi_EmuGenerate(out.data(), kRate / 4), kRate / 4);
    EXPECT_GT(Rms(out), 1000.0);
    EXPECT_EQ(Mapi_EmuGetInfo(MAPI_INFO_SOUNDFONT_LOADS), 1);
    EXPECT_FALSE(FfmpegIsLoaded());

    Mapi_Terminate();
    Mapi_EmuTerminate();
}
