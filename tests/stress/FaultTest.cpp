// Faults around the library: the file under a playing medium removed or cut short, the emulator
// plug-in missing or missing functions, an in-house filter class unregistered, no sound device.
// Each gives its documented result and the host goes on playing the next file.
#include "StressSupport.h"

#include <zp/Automation.h>
#include <zp/com/ClassRegistry.h>


#include "EmuLibrary.h"
#include "ZorbelFilters.h"

namespace fs = std::filesystem;
using namespace zp::stress;

namespace {

class FaultTest : public HostFixture {
protected:
    MediaFiles m_files;
};

}  // namespace

// Removing a playing file leaves the open file to the player (it plays on to its end); cutting it
// short ends playback where the data ends. Either way the position comes to rest.
TEST_F(FaultTest, FileRemovedOrTruncatedWhilePlaying) {
    struct Case {
        const char* name;
        std::string source;
        int type;
        bool truncate;
    } const cases[] = {
        {"video removed", m_files.Video(2.0), 3, false},
        {"video truncated", m_files.Video(4.0), 3, true},
        {"audio removed", m_files.Audio(2.0), 4, false},
        {"audio truncated", m_files.Audio(4.0), 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_files.CopyOf(c.source, std::string("playing") + (c.type == 3 ? ".mp4" : ".m4a"));
        Open(path, c.type);
        ASSERT_EQ(0u, m_pHost->GetErrorCode());
        m_pHost->MediaPlay();
        ASSERT_TRUE(WaitForPositionPast(2000000)) << "it does not play";
        if (c.truncate)
            fs::resize_file(path, fs::file_size(path) / 3);
        else
            fs::remove(path);
        EXPECT_TRUE(PositionSettles(800)) << "the position keeps moving";
        m_pHost->MediaStop();
        m_pHost->CleanMedia();
    }
    ExpectHostStillPlays(m_files);
}

TEST_F(FaultTest, EmulatorPluginMissingOrIncomplete) {
    const std::string ringtone = m_files.Ringtone();
    // No plug-in: the ringtone open shows its one message box and plays nothing.
    ASSERT_EQ(0, g_EmuLibrary.Load(u"ZpNoSuchEmulator.dll"));
    const int boxes = zp::win::LastMessageBox().count;
    Open(ringtone, 4);
    EXPECT_EQ(boxes + 1, zp::win::LastMessageBox().count);
    EXPECT_EQ(std::u16string(zp::win::LastMessageBox().text), u"Error : Can not initialize device.");
    m_pHost->MediaPlay();
    Pump(400);
    EXPECT_LE(m_control.m_llLast.load(), 0);
    m_pHost->MediaStop();
    // A plug-in without the Melody functions: the device starts, the file does not load.
    ASSERT_NE(0, g_EmuLibrary.Load(u"ZpPartialEmu.dll"));
    Open(ringtone, 4);
    EXPECT_EQ(2u, m_pHost->GetErrorCode());
    m_pHost->MediaPlay();
    Pump(400);
    EXPECT_LE(m_control.m_llLast.load(), 0);
    m_pHost->MediaStop();
    // Videos never needed it; with the real plug-in bound again ringtones play.
    ASSERT_NE(0, g_EmuLibrary.Load(u"M5_EmuMapi30.dll"));
    ExpectHostStillPlays(m_files);
}

// Without the subtitle filter a video plays without subtitles. Without the EQ filter (the sample
// tap) the audio plays without the tap: the insertion gives the renderer its input back.
TEST_F(FaultTest, InHouseFilterClassUnregistered) {
    {
        std::optional<zp::com::ClassEntry> saved = zp::com::UnregisterClassFactory(CLSID_ZorbelSubTitleFilter);
        ASSERT_TRUE(saved.has_value());
        Open(m_files.Video(), 3);
        EXPECT_EQ(0u, m_pHost->GetErrorCode());
        m_pHost->MediaPlay();
        EXPECT_TRUE(WaitForPositionPast(0)) << "a video without the subtitle filter does not play";
        m_pHost->MediaStop();
        ASSERT_TRUE(zp::com::RegisterClassEntry(*saved));
    }
    {
        std::optional<zp::com::ClassEntry> saved = zp::com::UnregisterClassFactory(CLSID_ZorbelAudioEQFilter);
        ASSERT_TRUE(saved.has_value());
        Open(m_files.Audio(), 4);
        m_pHost->MediaPlay();
        EXPECT_TRUE(WaitForPositionPast(0)) << "audio without the sample tap does not play";
        m_pHost->MediaStop();
        ASSERT_TRUE(zp::com::RegisterClassEntry(*saved));
    }
    ExpectHostStillPlays(m_files);
}

// A sound device asked for that cannot open: the player falls back to the silent device that
// keeps real time, so audio, video and ringtones still play and report their positions.
TEST_F(FaultTest, NoSoundDevice) {
    setenv("SDL_AUDIODRIVER", "zp-no-such-driver", 1);
    setenv("ZP_AUDIO", "sdl", 1);
    Open(m_files.Audio(), 4);
    EXPECT_EQ(0u, m_pHost->GetErrorCode());
    m_pHost->MediaPlay();
    EXPECT_TRUE(WaitForPositionPast(2000000)) << "audio does not play without a device";
    m_pHost->MediaStop();
    ExpectHostStillPlays(m_files);
}
