// The ringtone engine against the recording emulator stand-in: the init record, the device
// controls, each family's calls, the state rules, extension choice and the events.
#include "EmuLibrary.h"
#include "MmfPlayer.h"
#include "RecordingEmuClient.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "WideString.h"

using Calls = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

// Drives CMmfPlayer through its operations and compares the library calls it makes, as text, with
// expected lists. The fixture binds the recorder, a test brings a player to some state, and
// TakeCalls hands over what was logged since the last take, so a list covers just the steps
// between two takes. Handles are fixed: 7 for Melody content, 8 for Phrase_Audio and 9 for Hvs,
// while Phrase works with number 0. Content kind, notify window, phrase-end flag, emulator mode
// and the bound library belong to the module, not to a player, so one player or test can change
// what the next one sees.
const Calls kDeviceControls = {
    "Mapi_DeviceControlEx(0x10000,0,null)",  "Mapi_DeviceControlEx(0x10010,2,{0,0})",
    "Mapi_DeviceControlEx(0x10010,1,{0,0})", "Mapi_DeviceControlEx(0x10010,0,{0,0})",
    "Mapi_DeviceControlEx(0x10018,0,{2})",   "Mapi_DeviceControlEx(0x1001A,0,{0})",
    "Mapi_DeviceControlEx(0x10018,1,{2})",   "Mapi_DeviceControlEx(0x1001A,1,{0})",
    "Mapi_DeviceControlEx(0x10014,2,{511})",
};

// Appends the parts in argument order. The tests use it to put a varying start, such as the
// terminate pair and the initialise calls, in front of the fixed kDeviceControls.
Calls Concat(std::initializer_list<Calls> parts) {
    Calls out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

using zp::test::Wide;

// The bytes of each test file: ten of them, so that sizes show in the log as 10.
const std::string kImage = "0123456789";

// Gives a test a bound recorder and a folder of its own. Players are locals of the test bodies, so
// they are destroyed, with the library calls this makes, while m_emu still exists.
class MmfPlayerTest : public ::testing::Test {
protected:
    // With g_bEmuInitialized TRUE, the first InitDevice of a test logs Mapi_Terminate and
    // Mapi_EmuTerminate before it initialises. A test that expects no such pair has to set the
    // flag to FALSE itself.
    void SetUp() override {
        // Module-wide engine state as a module that has initialised the emulator before.
        g_bEmuInitialized = TRUE;
        // A test may end with this flag TRUE. Left so, the next Phrase start from ready would log
        // an additional Mapi_Phrase_Seek(0,0) and its expected list would no longer match.
        g_bPhraseEnded = FALSE;
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // library that was not bound.
        ASSERT_TRUE(m_emu.Bind());
        // The process id keeps test processes that run at the same time out of each other's
        // folder, which TearDown removes as a whole.
        m_dir = fs::path(::testing::TempDir()) / ("zp_ringtone_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        // With an error code, remove_all reports a failure instead of throwing, so a file that
        // can't be deleted does not fail the test.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // Writes the file and returns its full path. The name may hold a folder, as in
    // "folder.mid/file", so the parent is created first. The stream is a temporary that closes at
    // the end of its statement, so the bytes are on disk before a caller hands the path to Load.
    CString File(const std::string& name, const std::string& bytes = kImage) {
        fs::path p = m_dir / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return Wide(p.string());
    }

    // An engine with a ready device and `name` loaded; the log is cleared afterwards.
    void Ready(CMmfPlayer& player, const std::string& name) {
        // The device comes before the content, since InitDevice unloads whatever is loaded. A
        // failing ASSERT leaves this helper only, not the calling test, which then goes on with a
        // player that is not ready.
        ASSERT_EQ(player.InitDevice(48000, 1, 0x81, nullptr), 1);
        CString path = File(name);
        ASSERT_EQ(player.Load(FALSE, TRUE, TRUE, &path), 0) << name;
        m_emu.TakeCalls();
    }

    zp::test::RecordingEmu m_emu;
    fs::path m_dir;
};

}  // namespace

// Checks a first initialisation byte by byte, then a second one with other arguments for the parts
// that have to change.
TEST_F(MmfPlayerTest, InitDeviceHandsOverTheRecordAndMakesTheNineDeviceControls) {
    g_bEmuInitialized = FALSE;  // as in a module that never initialised the emulator
    CMmfPlayer player;
    player.SetEmuMode(0);
    EXPECT_EQ(player.GetEmuInfo(0), 0x300);
    // Empties the log so that the list below starts with the calls of InitDevice.
    m_emu.TakeCalls();
    ASSERT_EQ(player.InitDevice(48000, 1, 0x81, nullptr), 1);
    EXPECT_TRUE(player.m_bDeviceReady);
    EXPECT_TRUE(g_bEmuInitialized);
    // No terminate pair comes first here, because the module flag was FALSE when InitDevice ran.
    // The call itself sets the flag, which is why the second initialisation below does log the
    // pair.
    EXPECT_EQ(m_emu.TakeCalls(),
              Concat({{"Mapi_EmuInitialize(0,record,null,null,null,0)", "Mapi_Initialize()"}, kDeviceControls}));

    std::array<unsigned char, 72> record{};
    ASSERT_TRUE(m_emu.InitRecord(record));
    // Numbers lie in the record with the low byte first: 48000 is 0xBB80 and appears as 0x80,
    // 0xBB, and 3549 is 0x0DDD and appears as 0xDD, 0x0D. The rate starts at byte 4, the mode at
    // byte 8 and the second argument of InitDevice at byte 12. The rows add up to the full 72
    // bytes, so padding is compared as well.
    const std::array<unsigned char, 72> expected = {
        1, 0, 0, 0,                   // library variant
        0x80, 0xBB, 0, 0,             // 48000
        0x81, 0, 0, 0,                // mode, padding
        1, 0, 0, 0,                   // value
        15, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
        120, 0, 120, 0, 120, 0, 120, 0,
        240, 0, 240, 0, 240, 0, 240, 0,
        12, 0, 12, 0, 12, 0, 12, 0,
        16, 0, 16, 0,
        24, 0, 24, 0,
        0, 0, 0, 0,
        0xDD, 0x0D, 0, 0,             // 3549
        1, 0, 0, 0,
    };
    for (std::size_t i = 0; i < record.size(); ++i) EXPECT_EQ(record[i], expected[i]) << "byte " << i;

    // Every later initialisation restarts the emulator first, and the emulator mode is the module's.
    player.SetEmuMode(5);
    // The three arguments all differ from the first call, so a record kept from before would show.
    // 22050 is 0x5622: byte 4 holds 0x22, byte 5 holds 0x56, and 0x22 | 0x56 << 8 gives the rate
    // back, as the shift binds tighter than the OR.
    ASSERT_EQ(player.InitDevice(22050, 0, 2, nullptr), 1);
    EXPECT_EQ(m_emu.TakeCalls(), Concat({{"Mapi_Terminate()", "Mapi_EmuTerminate()",
                                          "Mapi_EmuInitialize(5,record,null,null,null,0)", "Mapi_Initialize()"},
                                         kDeviceControls}));
    ASSERT_TRUE(m_emu.InitRecord(record));
    EXPECT_EQ(record[4] | record[5] << 8, 22050);
    EXPECT_EQ(record[8], 2);
    EXPECT_EQ(record[12], 0);
    // The mode outlives this player. Left at 5, it would turn up as the first argument of
    // Mapi_EmuInitialize in later tests of the same process, which expect 0.
    player.SetEmuMode(0);
}

// Shows where an initialisation stops. A refused mode ends it after the terminate pair and before
// Mapi_EmuInitialize, so the old device is already gone by then. A refusal by the emulator keeps
// Mapi_Initialize from being called, and a refusal by the device keeps the device controls from
// being sent. Of the modes tried, 0, 3 and 0x81 pass while 4 and 0x80 do not.
TEST_F(MmfPlayerTest, InitDeviceFailures) {
    struct Case {
        const char* name;
        const char* failing;  // entry point answering -1, or null
        BYTE mode;
        int expected;
        // Compared for failing cases only; rows that expect success leave it empty.
        Calls calls;
    } cases[] = {
        {"emulator refuses", "Mapi_EmuInitialize", 0x81, 0,
         {"Mapi_Terminate()", "Mapi_EmuTerminate()", "Mapi_EmuInitialize(0,record,null,null,null,0)"}},
        {"device refuses", "Mapi_Initialize", 0x81, 0,
         {"Mapi_Terminate()", "Mapi_EmuTerminate()", "Mapi_EmuInitialize(0,record,null,null,null,0)",
          "Mapi_Initialize()"}},
        {"mode 4", nullptr, 4, 0, {"Mapi_Terminate()", "Mapi_EmuTerminate()"}},
        {"mode 0x80", nullptr, 0x80, 0, {"Mapi_Terminate()", "Mapi_EmuTerminate()"}},
        {"mode 0", nullptr, 0, 1, {}},
        {"mode 3", nullptr, 3, 1, {}},
        {"a positive answer is success", "Mapi_EmuInitialize", 0x81, 1, {}},
    };
    // Set once, before the loop. As every failing row expects the terminate pair, the flag has to
    // stay TRUE through a refused initialisation too.
    g_bEmuInitialized = TRUE;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMmfPlayer player;
        // Clears the answers set by earlier rows as well as the log. Otherwise the -1 given to
        // Mapi_Initialize in "device refuses" would still hold in "mode 0", which expects success.
        m_emu.Reset();
        // Rows that expect success but name an entry point get 3 as its answer: a positive value
        // must not be taken for an error, while -1 must be.
        if (c.failing) m_emu.SetResult(c.failing, c.expected ? 3 : -1);
        EXPECT_EQ(player.InitDevice(48000, 1, c.mode, nullptr), c.expected);
        EXPECT_EQ(player.m_bDeviceReady, c.expected);
        if (!c.expected) {
            EXPECT_EQ(m_emu.TakeCalls(), c.calls);
        }
        player.m_bDeviceReady = FALSE;  // no teardown in the log of the next case
    }
}

// Byte 0 of the record depends on the file name of the bound library: 2 for M7_EmuSmw7.dll and 1
// for the recorder's usual name. The library is bound again before each player is made, so each
// InitDevice sees the new name.
TEST_F(MmfPlayerTest, RecordNamesTheSecondVariantByItsFileName) {
    for (const char16_t* name : {u"M7_EmuSmw7.dll", u"ZpRecordingEmu.dll"}) {
        ASSERT_TRUE(m_emu.Bind(name));
        CMmfPlayer player;
        ASSERT_EQ(player.InitDevice(48000, 1, 0x81, nullptr), 1);
        std::array<unsigned char, 72> record{};
        ASSERT_TRUE(m_emu.InitRecord(record));
        // The name is wrapped in a u16string so that the characters are compared; two char16_t
        // pointers would be compared as addresses.
        EXPECT_EQ(record[0], std::u16string(name) == u"M7_EmuSmw7.dll" ? 2 : 1);
        // With the flag down, the destructor makes no terminate calls, so the library is bound
        // anew without a teardown in between.
        player.m_bDeviceReady = FALSE;
    }
}

// Loads one file per row through a single player and checks the calls, the content kind and the
// fields that a load resets. The rows come in pairs where a flag decides: a .mld file gives kind 2
// and mode 13 without mldAlt, but kind 7 and mode 14 with it.
TEST_F(MmfPlayerTest, LoadChoosesTheFamilyAndModeFromTheExtension) {
    // Melody formats share one call sequence and differ in the mode number alone. The content is
    // loaded, opened and put on standby, and the load then waits until it is ready.
    auto melody = [](int mode) {
        return Calls{"Mapi_SetMode(1)", "Mapi_Melody_Load(image,10," + std::to_string(mode) + ",1)",
                     "Mapi_Melody_OpenArgInit(arg)", "Mapi_Melody_Open(7,arg)", "Mapi_Melody_Standby(7,0,0)",
                     "Mapi_Melody_WaitReady(7,-1)"};
    };
    // Phrase data gets no handle and no open or standby step; setting the data and the event
    // handler is enough. Both Phrase families switch to mode 2 first, Melody switches to 1, and
    // Hvs loads without any switch.
    const Calls phrase = {"Mapi_SetMode(2)", "Mapi_Phrase_SetData(0,image,10,1)", "Mapi_Phrase_SetEvHandler(handler)"};
    const Calls audio = {"Mapi_SetMode(2)", "Mapi_Phrase_AudioLoad(image,10,1)", "Mapi_Phrase_AudioOpen(8,0,callback)",
                         "Mapi_Phrase_AudioStandby(8)"};
    const Calls hvs = {"Mapi_Hvs_Load(image,10,1)", "Mapi_Hvs_Open(9,0,callback)", "Mapi_Hvs_Standby(9)"};
    struct Case {
        std::string file;
        // The first three arguments of Load. mmfAsAudio sends a .mmf file to Phrase_Audio instead
        // of Melody, mldAlt selects the mode for .mld, and midAlt does so for .mid, .midi and
        // .pmd.
        BOOL mmfAsAudio, mldAlt, midAlt;
        int kind;
        int handle;
        Calls calls;
    } cases[] = {
        {"a.mmf", FALSE, TRUE, TRUE, 1, 7, melody(1)},
        {"b.mmf", TRUE, TRUE, TRUE, 14, 8, audio},
        {"a.mld", FALSE, FALSE, FALSE, 2, 7, melody(13)},
        {"b.mld", FALSE, TRUE, TRUE, 7, 7, melody(14)},
        {"a.mid", FALSE, FALSE, FALSE, 3, 7, melody(4)},
        {"b.mid", FALSE, TRUE, TRUE, 5, 7, melody(5)},
        {"a.midi", FALSE, TRUE, TRUE, 5, 7, melody(5)},
        {"a.pmd", FALSE, FALSE, FALSE, 3, 7, melody(4)},
        {"b.pmd", FALSE, TRUE, TRUE, 5, 7, melody(5)},
        {"a.xmf", FALSE, TRUE, TRUE, 4, 7, melody(12)},
        {"a.mxmf", FALSE, TRUE, TRUE, 4, 7, melody(12)},
        {"a.jts", FALSE, TRUE, TRUE, 8, 7, melody(8)},
        {"a.wav", FALSE, TRUE, TRUE, 9, 7, melody(6)},
        {"a.3gp", FALSE, TRUE, TRUE, 10, 7, melody(11)},
        {"a.3g2", FALSE, TRUE, TRUE, 10, 7, melody(11)},
        {"a.mp3", FALSE, TRUE, TRUE, 11, 7, melody(10)},
        {"a.spf", FALSE, TRUE, TRUE, 13, 0, phrase},
        {"a.saf", FALSE, TRUE, TRUE, 14, 8, audio},
        {"a.hvs", FALSE, TRUE, TRUE, 15, 9, hvs},
        {"a.txt", FALSE, TRUE, TRUE, 15, 9, hvs},
        // Capitals and mixed case load like the lower-case form.
        {"UPPER.MMF", FALSE, TRUE, TRUE, 1, 7, melody(1)},
        {"Mixed.Mid", FALSE, TRUE, TRUE, 5, 7, melody(5)},
        {"dots.in.name.mid", FALSE, TRUE, TRUE, 5, 7, melody(5)},
    };
    CMmfPlayer player;
    ASSERT_EQ(player.InitDevice(48000, 1, 0x81, nullptr), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CString path = File(c.file);
        // Unloading before the log is emptied takes the closing calls of the previous row out of
        // the comparison. Without this step Load would unload by itself, and those calls would
        // stand in front of the expected ones.
        player.Unload();
        m_emu.TakeCalls();
        // Sets all three event bits, so that the 0 expected after the load shows that Load clears
        // them and not that they were never set.
        player.m_nEvents = 0x70;
        ASSERT_EQ(player.Load(c.mmfAsAudio, c.mldAlt, c.midAlt, &path), 0);
        EXPECT_EQ(m_emu.TakeCalls(), c.calls);
        EXPECT_EQ(g_nContentKind, c.kind);
        EXPECT_EQ(player.m_nState, MMF_STATE_READY);
        EXPECT_EQ(player.m_nKey, 0);
        EXPECT_EQ(player.m_nEvents, 0);
        EXPECT_EQ(player.m_nDataSize, 10);
        // Kind 13 is the Phrase family, which has no content handle; the 0 in its row is a filler.
        if (c.kind != 13) {
            EXPECT_EQ(player.m_hContent, c.handle);
        }
        // The library reads the engine's own image, which stays intact while loaded.
        std::int32_t size = 0;
        EXPECT_EQ(m_emu.LastImage(&size), player.m_pData.get());
        EXPECT_EQ(size, 10);
        EXPECT_TRUE(m_emu.LastImageIntact());
    }
}

// The library fills the record in Mapi_Melody_OpenArgInit and reads it in Mapi_Melody_Open, so the
// engine has to put its callback and user pointer in between the two. The first two fields must
// keep the library's values, which shows that the engine does not clear the whole record after
// that.
TEST_F(MmfPlayerTest, MelodyOpenRecordCarriesTheCallbackAndUserValue) {
    CMmfPlayer player;
    Ready(player, "tone.mid");
    MMF_MELODY_OPEN_ARG arg;
    m_emu.MelodyOpenArg(&arg, sizeof arg);
    EXPECT_EQ(arg.nField0, 0x1234);  // filled by the library
    EXPECT_EQ(arg.nField1, 0x5678);
    EXPECT_EQ(arg.pfnEvent, &CMmfPlayer::MmfEventCallback);
    EXPECT_EQ(arg.pUser, &g_nMelodyUserData);
    EXPECT_EQ(arg.nField4, 0);
    EXPECT_EQ(arg.nField5, 0);
    EXPECT_EQ(g_nMelodyUserData, 0);
}

// Whatever the reason, a failed load answers -1 and leaves the player empty. The rows without
// calls fail before the library is reached. In the others a content handle of 0 or below counts as
// a failure, and that same value is still passed to the family's unload call.
TEST_F(MmfPlayerTest, LoadFailures) {
    // Serves two rows: a path whose only '.' is in the folder part and so has no extension, and a
    // path that has a known extension but names a folder.
    fs::create_directories(m_dir / "folder.mid");
    struct Case {
        const char* name;
        std::string path;  // relative to the test folder; created when `create` is set
        bool create;
        const char* failing;
        int result;
        Calls calls;
    } cases[] = {
        {"'.' only in a folder name", "folder.mid/file", true, nullptr, 0, {}},
        {"no '.' at all", "plainfile", true, nullptr, 0, {}},
        {"unknown extension", "song.ogg", true, nullptr, 0, {}},
        {"missing file", "missing.mid", false, nullptr, 0, {}},
        {"a folder", "folder.mid", false, nullptr, 0, {}},
        {"Melody handle 0", "a.mid", true, "Mapi_Melody_Load", 0,
         {"Mapi_SetMode(1)", "Mapi_Melody_Load(image,10,5,1)", "Mapi_Melody_Unload(0)"}},
        {"Melody handle negative", "a.mid", true, "Mapi_Melody_Load", -3,
         {"Mapi_SetMode(1)", "Mapi_Melody_Load(image,10,5,1)", "Mapi_Melody_Unload(-3)"}},
        {"mode switch refused", "a.mid", true, "Mapi_SetMode", 1, {"Mapi_SetMode(1)"}},
        {"Phrase data refused", "a.spf", true, "Mapi_Phrase_SetData", -1,
         {"Mapi_SetMode(2)", "Mapi_Phrase_SetData(0,image,10,1)", "Mapi_Phrase_Kill()"}},
        {"Phrase_Audio handle 0", "a.saf", true, "Mapi_Phrase_AudioLoad", 0,
         {"Mapi_SetMode(2)", "Mapi_Phrase_AudioLoad(image,10,1)", "Mapi_Phrase_AudioUnload(0)"}},
        {"Hvs handle 0", "a.hvs", true, "Mapi_Hvs_Load", 0, {"Mapi_Hvs_Load(image,10,1)", "Mapi_Hvs_Unload(0)"}},
    };
    CMmfPlayer player;
    ASSERT_EQ(player.InitDevice(48000, 1, 0x81, nullptr), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CString path = c.create ? File(c.path) : Wide((m_dir / c.path).string());
        // Drops the answer set for the previous row, so that one failure at a time is in play.
        m_emu.Reset();
        if (c.failing) m_emu.SetResult(c.failing, c.result);
        EXPECT_EQ(player.Load(FALSE, TRUE, TRUE, &path), -1);
        EXPECT_EQ(m_emu.TakeCalls(), c.calls);
        EXPECT_EQ(player.m_nState, MMF_STATE_EMPTY);
        EXPECT_EQ(player.m_pData, nullptr);
        EXPECT_EQ(player.m_nDataSize, 0);
        // Accepts 0 as well as a negative kind, since both mean that no family is selected.
        EXPECT_LE(g_nContentKind, 0);
        EXPECT_EQ(player.Start(FALSE), 0);
    }
    // A failed load after a good one leaves nothing of the good one behind.
    m_emu.Reset();
    CString good = File("good.mid");
    ASSERT_EQ(player.Load(FALSE, TRUE, TRUE, &good), 0);
    // The second load of the same path fails only at the library, when the first content has
    // already been given up. The player therefore ends empty and does not fall back to what it
    // had.
    m_emu.SetResult("Mapi_Melody_Load", 0);
    EXPECT_EQ(player.Load(FALSE, TRUE, TRUE, &good), -1);
    EXPECT_EQ(player.m_nState, MMF_STATE_EMPTY);
    EXPECT_EQ(player.m_pData, nullptr);
}

// An empty path is not an error, unlike a path without an extension. It selects Melody with a null
// image, size 0 and mode 7, and then passes through the same open, standby and wait steps as a
// file.
TEST_F(MmfPlayerTest, EmptyPathLoadsTheMelodyFamilyWithoutData) {
    CMmfPlayer player;
    ASSERT_EQ(player.InitDevice(48000, 1, 0x81, nullptr), 1);
    m_emu.TakeCalls();
    CString empty;
    ASSERT_EQ(player.Load(FALSE, TRUE, TRUE, &empty), 0);
    EXPECT_EQ(m_emu.TakeCalls(), (Calls{"Mapi_SetMode(1)", "Mapi_Melody_Load(null,0,7,1)", "Mapi_Melody_OpenArgInit(arg)",
                                        "Mapi_Melody_Open(7,arg)", "Mapi_Melody_Standby(7,0,0)",
                                        "Mapi_Melody_WaitReady(7,-1)"}));
    EXPECT_EQ(player.m_nState, MMF_STATE_READY);
    EXPECT_EQ(g_nContentKind, 12);
    EXPECT_EQ(player.m_pData, nullptr);
    EXPECT_EQ(player.m_nDataSize, 0);

    // The old content on handle 7 is stopped, closed and unloaded before the new load is tried, so
    // the refusal with -5 can't bring it back. The unload that follows gets the refused value, -5,
    // not 7.
    m_emu.SetResult("Mapi_Melody_Load", -5);
    EXPECT_EQ(player.Load(FALSE, TRUE, TRUE, &empty), -1);
    EXPECT_EQ(m_emu.TakeCalls(), (Calls{"Mapi_Melody_Stop(7)", "Mapi_Melody_Close(7)", "Mapi_Melody_Unload(7)",
                                        "Mapi_SetMode(1)", "Mapi_Melody_Load(null,0,7,1)", "Mapi_Melody_Unload(-5)"}));
    EXPECT_EQ(player.m_nState, MMF_STATE_EMPTY);
}

namespace {

// Every operation of one family, as the engine makes its calls.
struct FamilyScript {
    const char* name;
    const char* file;
    // An empty list means that the operation makes no library call in that family, not that it is
    // left unchecked.
    Calls startFromReady, position, pause, startFromPaused, stop, seek, key, volume, tempo, length, unload;
    int keyResult;    // SetKey(3)
    int lengthAnswer; // GetLength with the library answering 4321
};

// The families differ in more than names. Phrase has no pause of its own: the engine reads the
// position, stops and seeks to what it read, here 4321. Melody follows every seek with a wait. A
// stop rewinds to 0 in all families but Phrase. A start from pause sends no key or volume again,
// as the content keeps them.
std::vector<FamilyScript> Scripts() {
    return {
        {"Melody", "tone.mid",
         {"Mapi_Melody_Control(7,0x11110030,0)", "Mapi_Melody_Control(7,0x1111002C,100)",
          "Mapi_Melody_Control(7,0x11110034,1)", "Mapi_Melody_Start(7)"},
         {"Mapi_Melody_Control(7,0x1111002B,null)"},
         {"Mapi_Melody_Stop(7)"},
         {"Mapi_Melody_Control(7,0x11110034,1)", "Mapi_Melody_Start(7)"},
         {"Mapi_Melody_Stop(7)", "Mapi_Melody_Seek(7,0)", "Mapi_Melody_WaitReady(7,-1)"},
         {"Mapi_Melody_Seek(7,1500)", "Mapi_Melody_WaitReady(7,-1)"},
         {"Mapi_Melody_Control(7,0x11110030,3)"},
         {"Mapi_Melody_Control(7,0x1111002C,90)"},
         {"Mapi_Melody_Control(7,0x11110029,120)"},
         {"Mapi_Melody_Control(7,0x10100005,null)"},
         {"Mapi_Melody_Stop(7)", "Mapi_Melody_Close(7)", "Mapi_Melody_Unload(7)"},
         1, 4321},
        {"Phrase", "tone.spf",
         {"Mapi_Phrase_SetVolume(0,100)", "Mapi_Phrase_Play(0,1)"},
         {"Mapi_Phrase_GetPosition(0)"},
         {"Mapi_Phrase_GetPosition(0)", "Mapi_Phrase_Stop(0)", "Mapi_Phrase_Seek(0,4321)"},
         {"Mapi_Phrase_Play(0,1)"},
         {"Mapi_Phrase_Stop(0)"},
         {"Mapi_Phrase_Seek(0,1500)"},
         {},
         {"Mapi_Phrase_SetVolume(0,90)"},
         {},
         {"Mapi_Phrase_GetLength(0)"},
         {"Mapi_Phrase_Kill()"},
         0, 4321},
        {"Phrase_Audio", "tone.saf",
         {"Mapi_Phrase_AudioControl(8,0x1111002C,100)", "Mapi_Phrase_AudioControl(8,0x11110034,1)",
          "Mapi_Phrase_AudioStart(8,0)"},
         {"Mapi_Phrase_AudioControl(8,0x1111002B,null)"},
         {"Mapi_Phrase_AudioStop(8)"},
         {"Mapi_Phrase_AudioControl(8,0x11110034,1)", "Mapi_Phrase_AudioStart(8,0)"},
         {"Mapi_Phrase_AudioStop(8)", "Mapi_Phrase_AudioSeek(8,0,0)"},
         {"Mapi_Phrase_AudioSeek(8,1500,0)"},
         {},
         {"Mapi_Phrase_AudioControl(8,0x1111002C,90)"},
         {},
         {"Mapi_Phrase_AudioControl(8,0x10100005,null)"},
         {"Mapi_Phrase_AudioStop(8)", "Mapi_Phrase_AudioClose(8)", "Mapi_Phrase_AudioUnload(8)"},
         0, 4321},
        {"Hvs", "tone.hvs",
         {"Mapi_Hvs_Control(9,0x11110030,0)", "Mapi_Hvs_Control(9,0x1111002C,100)",
          "Mapi_Hvs_Control(9,0x11110034,1)", "Mapi_Hvs_Start(9,0)"},
         {"Mapi_Hvs_Control(9,0x11110050,null)"},
         {"Mapi_Hvs_Stop(9)"},
         {"Mapi_Hvs_Control(9,0x11110034,1)", "Mapi_Hvs_Start(9,0)"},
         {"Mapi_Hvs_Stop(9)", "Mapi_Hvs_Seek(9,0,0)"},
         {"Mapi_Hvs_Seek(9,1500,0)"},
         {"Mapi_Hvs_Control(9,0x11110030,3)"},
         {"Mapi_Hvs_Control(9,0x1111002C,90)"},
         {"Mapi_Hvs_Control(9,0x11110029,120)"},
         {},
         {"Mapi_Hvs_Stop(9)", "Mapi_Hvs_Close(9)", "Mapi_Hvs_Unload(9)"},
         1, 10},  // Hvs content answers its size in bytes
    };
}

}  // namespace

// Takes each family along one path: ready, playing, paused, playing again, back to ready, then the
// settings and the unload. The order matters because an operation is accepted only in certain
// states, and the log is taken after each step so that a wrong call is tied to the step that made
// it.
TEST_F(MmfPlayerTest, EachFamilyMakesItsCallsForEveryOperation) {
    for (const auto& s : Scripts()) {
        SCOPED_TRACE(s.name);
        CMmfPlayer player;
        Ready(player, s.file);
        // Position and length queries answer what the library answers.
        for (const char* key : {"Mapi_Melody_Control/0x1111002B", "Mapi_Melody_Control/0x10100005",
                                "Mapi_Phrase_GetPosition", "Mapi_Phrase_GetLength", "Mapi_Phrase_AudioControl/0x1111002B",
                                "Mapi_Phrase_AudioControl/0x10100005", "Mapi_Hvs_Control/0x11110050"})
            m_emu.SetResult(key, 4321);

        EXPECT_EQ(player.Start(FALSE), 1);
        EXPECT_EQ(player.m_nState, MMF_STATE_PLAYING);
        EXPECT_EQ(m_emu.TakeCalls(), s.startFromReady);
        EXPECT_EQ(player.GetPosition(), 4321);
        EXPECT_EQ(m_emu.TakeCalls(), s.position);
        EXPECT_EQ(player.Pause(), 1);
        EXPECT_EQ(player.m_nState, MMF_STATE_PAUSED);
        EXPECT_EQ(m_emu.TakeCalls(), s.pause);
        // This start comes from pause, so it sends the repeat count where the family needs one and
        // then plays; key and volume went out with the first start.
        EXPECT_EQ(player.Start(FALSE), 1);
        EXPECT_EQ(m_emu.TakeCalls(), s.startFromPaused);
        // Stop passes on the library's answers, which are 0 here; its 0 is therefore no sign of
        // refusal, and the state check below tells that it took effect.
        EXPECT_EQ(player.Stop(), 0);
        EXPECT_EQ(player.m_nState, MMF_STATE_READY);
        EXPECT_EQ(m_emu.TakeCalls(), s.stop);
        EXPECT_EQ(player.Seek(1500), 1);
        EXPECT_EQ(player.m_nState, MMF_STATE_READY);
        EXPECT_EQ(m_emu.TakeCalls(), s.seek);
        EXPECT_EQ(player.SetKey(3), s.keyResult);
        EXPECT_EQ(m_emu.TakeCalls(), s.key);
        EXPECT_EQ(player.SetVolume(90), 1);
        EXPECT_EQ(m_emu.TakeCalls(), s.volume);
        // Answers 1 in all families, even in Phrase and Phrase_Audio, where no tempo call is made.
        EXPECT_EQ(player.SetTempo(120), 1);
        EXPECT_EQ(m_emu.TakeCalls(), s.tempo);
        EXPECT_EQ(player.GetLength(), s.lengthAnswer);
        EXPECT_EQ(m_emu.TakeCalls(), s.length);
        player.Unload();
        EXPECT_EQ(m_emu.TakeCalls(), s.unload);
        EXPECT_EQ(player.m_nState, MMF_STATE_EMPTY);
        EXPECT_EQ(player.m_pData, nullptr);
        EXPECT_EQ(player.m_nDataSize, 0);
        // An unloaded player holds -1 as its handle and sets the module's kind to -1, while a
        // newly constructed one sets that kind to 0.
        EXPECT_EQ(player.m_hContent, -1);
        EXPECT_EQ(g_nContentKind, -1);
        player.Unload();  // nothing left to unload
        EXPECT_TRUE(m_emu.TakeCalls().empty());
    }
}

// Endless play is coded in two ways: the repeat control takes -1, but Mapi_Phrase_Play takes 0 as
// its second argument. Playing once is 1 in both.
TEST_F(MmfPlayerTest, LoopingStartAsksForEndlessRepeat) {
    struct Case {
        const char* file;
        Calls calls;
    } cases[] = {
        {"loop.mid", {"Mapi_Melody_Control(7,0x11110030,0)", "Mapi_Melody_Control(7,0x1111002C,100)",
                      "Mapi_Melody_Control(7,0x11110034,-1)", "Mapi_Melody_Start(7)"}},
        {"loop.spf", {"Mapi_Phrase_SetVolume(0,100)", "Mapi_Phrase_Play(0,0)"}},
        {"loop.saf", {"Mapi_Phrase_AudioControl(8,0x1111002C,100)", "Mapi_Phrase_AudioControl(8,0x11110034,-1)",
                      "Mapi_Phrase_AudioStart(8,0)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CMmfPlayer player;
        Ready(player, c.file);
        EXPECT_EQ(player.Start(TRUE), 1);
        EXPECT_EQ(m_emu.TakeCalls(), c.calls);
    }
}

// Covers answers other than 0 from the library, and what a player keeps after a refusal.
TEST_F(MmfPlayerTest, ResultsOfSeekStopAndKey) {
    CMmfPlayer player;
    Ready(player, "tone.mid");
    // Stop answers the OR of the stop and the rewind.
    player.Start(FALSE);
    // The two answers use different bits, 1 and 4, so that 1 | 4 = 5 proves that both calls count
    // in the result.
    m_emu.SetResult("Mapi_Melody_Stop", 1);
    m_emu.SetResult("Mapi_Melody_Seek", 4);
    EXPECT_EQ(player.Stop(), 5);
    EXPECT_EQ(player.m_nState, MMF_STATE_READY);
    // A failing seek still waits for the content and answers 0.
    m_emu.SetResult("Mapi_Melody_Seek", -1);
    m_emu.TakeCalls();
    EXPECT_EQ(player.Seek(700), 0);
    EXPECT_EQ(m_emu.TakeCalls(), (Calls{"Mapi_Melody_Seek(7,700)", "Mapi_Melody_WaitReady(7,-1)"}));
    // The key shift is kept even when the library refuses it, and sent again at the next start.
    m_emu.SetResult("Mapi_Melody_Control/0x11110030", -2);
    EXPECT_EQ(player.SetKey(-12), 0);
    EXPECT_EQ(player.m_nKey, -12);
    m_emu.SetResult("Mapi_Melody_Control/0x11110030", 0);
    EXPECT_EQ(player.SetKey(12), 1);
    // The key range is -12 to 12 with both ends allowed. Values outside it are turned away before
    // the library is called, and the key stored before, 12, remains.
    for (int bad : {13, -13, 100}) {
        m_emu.TakeCalls();
        EXPECT_EQ(player.SetKey(bad), 0) << bad;
        EXPECT_EQ(player.m_nKey, 12);
        EXPECT_TRUE(m_emu.TakeCalls().empty());
    }
    // A start from ready sends the key first, so entry 0 of the log shows the stored 12.
    player.Start(FALSE);
    EXPECT_EQ(m_emu.TakeCalls().at(0), "Mapi_Melody_Control(7,0x11110030,12)");
    // The Phrase stop answers its own result alone.
    CMmfPlayer phrase;
    Ready(phrase, "tone.spf");
    phrase.Start(FALSE);
    // The seek answer is set only to show that it is not used: stopping a Phrase makes no seek, so
    // the result is 2 and not 2 | 8 = 10.
    m_emu.SetResult("Mapi_Phrase_Stop", 2);
    m_emu.SetResult("Mapi_Phrase_Seek", 8);
    EXPECT_EQ(phrase.Stop(), 2);
}

// Goes through empty, ready, playing and paused in turn. In each state the refused operations must
// leave both the state and the log as they were.
TEST_F(MmfPlayerTest, OperationsOutsideTheirStatesDoNothing) {
    CMmfPlayer player;
    ASSERT_EQ(player.InitDevice(48000, 1, 0x81, nullptr), 1);
    m_emu.TakeCalls();
    // Empty.
    EXPECT_EQ(player.Start(FALSE), 0);
    EXPECT_EQ(player.Pause(), 0);
    EXPECT_EQ(player.Stop(), 0);
    EXPECT_EQ(player.Seek(10), 0);
    EXPECT_EQ(player.SetKey(1), 0);
    EXPECT_EQ(player.GetPosition(), -1);
    EXPECT_EQ(player.GetLength(), -1);
    // Tempo and volume answer 1 even with nothing loaded, because the setting is accepted without
    // a library call.
    EXPECT_EQ(player.SetTempo(120), 1);
    EXPECT_EQ(player.SetVolume(200), 1);
    // 200 is 128 + 72, and the mask removes the 128. The value is kept in the player and turns up
    // again in the first start below.
    EXPECT_EQ(player.m_nVolume, 72);  // masked to 0..127
    EXPECT_EQ(player.m_nState, MMF_STATE_EMPTY);
    EXPECT_TRUE(m_emu.TakeCalls().empty());

    // Ready: no pause, stop or position; the volume set while empty goes out at the start.
    CString path = File("state.mid");
    ASSERT_EQ(player.Load(FALSE, TRUE, TRUE, &path), 0);
    m_emu.TakeCalls();
    EXPECT_EQ(player.Pause(), 0);
    EXPECT_EQ(player.Stop(), 0);
    EXPECT_EQ(player.GetPosition(), -1);
    EXPECT_EQ(player.m_nState, MMF_STATE_READY);
    EXPECT_TRUE(m_emu.TakeCalls().empty());
    EXPECT_EQ(player.Start(FALSE), 1);
    // Entry 0 is the key shift and entry 1 the volume, by the order in which a start from ready
    // sends them.
    EXPECT_EQ(m_emu.TakeCalls().at(1), "Mapi_Melody_Control(7,0x1111002C,72)");

    // Playing: a second start and a seek are refused without a call.
    EXPECT_EQ(player.Start(FALSE), 0);
    EXPECT_EQ(player.Seek(100), 0);
    EXPECT_EQ(player.m_nState, MMF_STATE_PLAYING);
    EXPECT_TRUE(m_emu.TakeCalls().empty());

    // Paused: seek allowed, pause refused.
    EXPECT_EQ(player.Pause(), 1);
    m_emu.TakeCalls();
    EXPECT_EQ(player.Pause(), 0);
    EXPECT_TRUE(m_emu.TakeCalls().empty());
    // Seeking while paused moves the position but does not resume play or go back to ready, as the
    // state check shows.
    EXPECT_EQ(player.Seek(100), 1);
    EXPECT_EQ(player.m_nState, MMF_STATE_PAUSED);
    EXPECT_EQ(player.Stop(), 0);
    EXPECT_EQ(player.m_nState, MMF_STATE_READY);
}

// The player picks the library family from the module's content kind, not from a copy of its own.
// Once another constructor has set it to 0, the state still moves on, but no call goes out. Start
// and Pause thus answer 1, while the queries answer -1 and Seek and SetKey answer 0.
TEST_F(MmfPlayerTest, AnotherEngineTakingTheDeviceMakesThisOneSkipTheLibrary) {
    CMmfPlayer player;
    Ready(player, "first.mid");
    CMmfPlayer other;  // a construction resets the module's content kind
    EXPECT_EQ(g_nContentKind, 0);
    EXPECT_EQ(player.Start(FALSE), 1);
    EXPECT_EQ(player.m_nState, MMF_STATE_PLAYING);
    EXPECT_EQ(player.GetPosition(), -1);
    EXPECT_EQ(player.Pause(), 1);
    EXPECT_EQ(player.m_nState, MMF_STATE_PAUSED);
    EXPECT_EQ(player.Seek(10), 0);
    EXPECT_EQ(player.SetKey(2), 0);
    EXPECT_EQ(player.GetLength(), -1);
    EXPECT_EQ(player.SetVolume(50), 1);
    EXPECT_EQ(player.SetTempo(90), 1);
    EXPECT_EQ(player.Stop(), 0);
    EXPECT_EQ(player.m_nState, MMF_STATE_READY);
    // Ready emptied the log, so this one check covers all operations above.
    EXPECT_TRUE(m_emu.TakeCalls().empty());
}

// Content always goes before the device: stop, close and unload first, then the terminate pair.
// The blocks end the life of a player at a known point, so that the calls of its destructor can be
// read from the log.
TEST_F(MmfPlayerTest, TeardownOfTheDevice) {
    {
        CMmfPlayer player;
        Ready(player, "down.mid");
        player.Shutdown();
        EXPECT_EQ(m_emu.TakeCalls(), (Calls{"Mapi_Melody_Stop(7)", "Mapi_Melody_Close(7)", "Mapi_Melody_Unload(7)",
                                            "Mapi_Terminate()", "Mapi_EmuTerminate()"}));
        EXPECT_EQ(player.m_nState, MMF_STATE_EMPTY);
    }
    // The destruction after a shutdown tears the device down again: the library tolerates it.
    EXPECT_EQ(m_emu.TakeCalls(), (Calls{"Mapi_Terminate()", "Mapi_EmuTerminate()"}));
    {
        // Here the destructor alone does the work: it unloads the Hvs content and then takes the
        // device down, without a call to Shutdown.
        CMmfPlayer player;
        Ready(player, "down.hvs");
    }
    EXPECT_EQ(m_emu.TakeCalls(), (Calls{"Mapi_Hvs_Stop(9)", "Mapi_Hvs_Close(9)", "Mapi_Hvs_Unload(9)",
                                        "Mapi_Terminate()", "Mapi_EmuTerminate()"}));
    {
        CMmfPlayer neverReady;  // no device: its destruction calls nothing
        neverReady.SetVolume(3);
    }
    EXPECT_TRUE(m_emu.TakeCalls().empty());
    // A re-initialisation unloads the content first.
    CMmfPlayer player;
    Ready(player, "again.saf");
    ASSERT_EQ(player.InitDevice(48000, 1, 0x81, nullptr), 1);
    EXPECT_EQ(m_emu.TakeCalls(), Concat({{"Mapi_Phrase_AudioStop(8)", "Mapi_Phrase_AudioClose(8)",
                                          "Mapi_Phrase_AudioUnload(8)", "Mapi_Terminate()", "Mapi_EmuTerminate()",
                                          "Mapi_EmuInitialize(0,record,null,null,null,0)", "Mapi_Initialize()"},
                                         kDeviceControls}));
    EXPECT_EQ(player.m_nState, MMF_STATE_EMPTY);
}

// Codes 1, 2 and 3 set 0x20, 0x40 and 0x10; other codes change nothing. No device is needed, since
// OnEvent works on the player's own field.
TEST_F(MmfPlayerTest, EventsRecordTheirBits) {
    struct Case {
        int code;
        int bits;
    } cases[] = {{1, 0x20}, {2, 0x40}, {3, 0x10}, {0, 0}, {4, 0}, {-1, 0}, {16, 0}};
    for (const auto& c : cases) {
        // A new player per row, because the bits add up and would carry over.
        CMmfPlayer player;
        player.OnEvent(c.code);
        EXPECT_EQ(player.m_nEvents, c.bits) << c.code;
    }
    CMmfPlayer player;
    // The bits are joined by OR: 0x20 | 0x40 | 0x10 = 0x70, and the second 2 adds nothing.
    for (int code : {1, 2, 3, 2}) player.OnEvent(code);
    EXPECT_EQ(player.m_nEvents, 0x70);
}

// Code -1 marks the end of play in g_bPhraseEnded. The stop that follows does not clear it; the
// next start from ready does, after it has put a seek to 0 between volume and play.
TEST_F(MmfPlayerTest, PhraseEndMakesTheNextStartFromReadyBeginAtZero) {
    CMmfPlayer player;
    Ready(player, "end.spf");
    player.Start(FALSE);
    player.Stop();
    m_emu.TakeCalls();
    // Without an end of play, a start after a stop plays without a seek.
    player.Start(FALSE);
    EXPECT_EQ(m_emu.TakeCalls(), (Calls{"Mapi_Phrase_SetVolume(0,100)", "Mapi_Phrase_Play(0,1)"}));
    ASSERT_TRUE(m_emu.FirePhraseEvent(-1));
    EXPECT_TRUE(g_bPhraseEnded);
    player.Stop();
    m_emu.TakeCalls();
    player.Start(FALSE);
    EXPECT_EQ(m_emu.TakeCalls(), (Calls{"Mapi_Phrase_SetVolume(0,100)", "Mapi_Phrase_Seek(0,0)", "Mapi_Phrase_Play(0,1)"}));
    EXPECT_FALSE(g_bPhraseEnded);
    // A successful seek clears the flag as well; a failed one does not.
    ASSERT_TRUE(m_emu.FirePhraseEvent(-1));
    // Seek is refused while playing, and that would answer 0 as well. Stopping first makes sure
    // that the 0 below comes from the library's refusal.
    player.Stop();
    m_emu.SetResult("Mapi_Phrase_Seek", -1);
    EXPECT_EQ(player.Seek(20), 0);
    EXPECT_TRUE(g_bPhraseEnded);
    m_emu.SetResult("Mapi_Phrase_Seek", 0);
    EXPECT_EQ(player.Seek(20), 1);
    EXPECT_FALSE(g_bPhraseEnded);
}

namespace {

// Does nothing with the events itself: the test takes them from the queue by PeekMessageW before
// they would be dispatched here.
LRESULT CALLBACK PlainWndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// A window of this thread with a CWnd attached, which the callbacks post to.
class EventWindow {
public:
    // The results of the two calls are not checked here. A window that could not be created shows
    // as a null handle, which the test asserts against before it goes on.
    EventWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &PlainWndProc;
        wc.lpszClassName = u"ZpRingtoneEventWindow";
        RegisterClassW(&wc);
        m_wnd.Attach(CreateWindowExW(0, u"ZpRingtoneEventWindow", u"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                     nullptr, nullptr));
    }
    // Detaching first leaves m_wnd without a window when it is destroyed, so the window is ended
    // once, by the call here.
    ~EventWindow() {
        HWND hWnd = m_wnd.Detach();
        if (hWnd) DestroyWindow(hWnd);
    }
    // The engine keeps this pointer itself in g_pNotifyWnd, so the EventWindow has to live as long
    // as callbacks may arrive.
    CWnd* Wnd() { return &m_wnd; }
    // The lParam of every WM_MMF_EVENT waiting in the queue, and that each had wParam 0.
    std::vector<LPARAM> Take() {
        std::vector<LPARAM> codes;
        MSG msg;
        // The filter names this window and this message, so other messages stay in the queue. It
        // has to run on the thread that made the window, as PeekMessageW reads the queue of the
        // calling thread.
        while (PeekMessageW(&msg, m_wnd.GetSafeHwnd(), WM_MMF_EVENT, WM_MMF_EVENT, PM_REMOVE)) {
            EXPECT_EQ(msg.wParam, 0u);
            codes.push_back(msg.lParam);
        }
        return codes;
    }

private:
    CWnd m_wnd;
};

}  // namespace

// The two callbacks treat codes differently: the Melody one posts a code as it comes, the Phrase
// one translates it first. Both are called on another thread and have to reach the window's queue
// on this one.
TEST_F(MmfPlayerTest, CallbacksPostTheEventsToTheNotifyWindowFromAnyThread) {
    // Declared before the player, so it is destroyed after it.
    EventWindow window;
    ASSERT_NE(window.Wnd()->GetSafeHwnd(), nullptr);
    CMmfPlayer player;
    ASSERT_EQ(player.InitDevice(48000, 1, 0x81, window.Wnd()), 1);
    EXPECT_EQ(g_pNotifyWnd.load(), window.Wnd());
    CString path = File("events.mid");
    ASSERT_EQ(player.Load(FALSE, TRUE, TRUE, &path), 0);
    // The join comes before Take, so all posts are in the queue when it is read and their order is
    // that of the loop.
    std::thread([&] {
        for (int code : {1, 2, 3, 77}) EXPECT_EQ(m_emu.FireEvent(code), 0);
    }).join();
    EXPECT_EQ(window.Take(), (std::vector<LPARAM>{1, 2, 3, 77}));  // the code unchanged

    // Loading a .spf file is what registers the Phrase handler that FirePhraseEvent goes through.
    CString phrase = File("events.spf");
    ASSERT_EQ(player.Load(FALSE, TRUE, TRUE, &phrase), 0);
    g_bPhraseEnded = FALSE;
    std::thread([&] {
        // Code by code: -2 is posted as 1, 0 and 15 go through unchanged, 16 and -3 are dropped,
        // and -1 is posted as 2 and also sets the end flag.
        for (int code : {-2, 0, 15, 16, -3, -1}) EXPECT_TRUE(m_emu.FirePhraseEvent(code));
    }).join();
    EXPECT_EQ(window.Take(), (std::vector<LPARAM>{1, 0, 15, 2}));
    EXPECT_TRUE(g_bPhraseEnded);
    CMmfPlayer::PhraseEventHandler(nullptr);  // no record: nothing
    EXPECT_TRUE(window.Take().empty());

    // Without a notify window nothing is posted, and the end still marks the channel.
    CMmfPlayer quiet;
    EXPECT_EQ(g_pNotifyWnd.load(), nullptr);
    g_bPhraseEnded = FALSE;
    EXPECT_EQ(CMmfPlayer::MmfEventCallback(1, 2, nullptr), 0);
    // The handler reads the event code from the second int of the record, here the -1 that marks
    // the end.
    int record[3] = {0, -1, 0};
    CMmfPlayer::PhraseEventHandler(record);
    EXPECT_TRUE(g_bPhraseEnded);
    EXPECT_TRUE(window.Take().empty());
    MSG msg;
    // With a null window handle the search covers all windows of this thread, so an event posted
    // anywhere else on it would be found too.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_MMF_EVENT, WM_MMF_EVENT, PM_REMOVE));
}

// A failed library load also gives up the library bound in SetUp: GetEmuInfo answers 0 here, where
// a bound recorder answers 0x300. The next test is not affected, because SetUp binds again.
TEST_F(MmfPlayerTest, MissingLibraryFailsTheDeviceAndEveryOperation) {
    EXPECT_EQ(g_EmuLibrary.Load(u"ZpNoSuchEmulator.dll"), 0);
    CMmfPlayer player;
    EXPECT_EQ(player.GetEmuInfo(0), 0);
    EXPECT_EQ(player.InitDevice(48000, 1, 0x81, nullptr), 0);
    EXPECT_FALSE(player.m_bDeviceReady);
    CString path = File("nolib.mid");
    EXPECT_EQ(player.Load(FALSE, TRUE, TRUE, &path), -1);  // the mode switch answers -1
    EXPECT_EQ(player.m_nState, MMF_STATE_EMPTY);
    CString text = File("nolib.txt");
    EXPECT_EQ(player.Load(FALSE, TRUE, TRUE, &text), -1);  // the Hvs load answers -1
}

// Entry points are looked at one by one: a library that lacks a family still works for the ones it
// has.
TEST_F(MmfPlayerTest, LibraryWithOnlySomeEntryPoints) {
    // The partial stand-in has the device calls and the Hvs family only.
    ASSERT_TRUE(m_emu.Bind(u"ZpPartialEmu.dll"));
    CMmfPlayer player;
    ASSERT_EQ(player.InitDevice(48000, 1, 0x81, nullptr), 1);  // device controls missing: ignored
    EXPECT_EQ(m_emu.TakeCalls(), (Calls{"Mapi_Terminate()", "Mapi_EmuTerminate()",
                                        "Mapi_EmuInitialize(0,record,null,null,null,0)", "Mapi_Initialize()"}));
    CString midi = File("partial.mid");
    // Fails without a line in the log, which is why the list at the end can start directly with
    // Mapi_Hvs_Load.
    EXPECT_EQ(player.Load(FALSE, TRUE, TRUE, &midi), -1);
    CString text = File("partial.txt");
    ASSERT_EQ(player.Load(FALSE, TRUE, TRUE, &text), 0);
    // The Hvs length is the size of the data, so it is answered without a library call and leaves
    // no entry between the standby and the start.
    EXPECT_EQ(player.GetLength(), 10);
    EXPECT_EQ(player.Start(FALSE), 1);
    EXPECT_EQ(m_emu.TakeCalls(), (Calls{"Mapi_Hvs_Load(image,10,1)", "Mapi_Hvs_Open(9,0,callback)", "Mapi_Hvs_Standby(9)",
                                        "Mapi_Hvs_Control(9,0x11110030,0)", "Mapi_Hvs_Control(9,0x1111002C,100)",
                                        "Mapi_Hvs_Control(9,0x11110034,1)", "Mapi_Hvs_Start(9,0)"}));
}
