// The emulator binding: the table binds every known name in order, the forwarding functions pass
// arguments and results through unchanged, and missing libraries or names answer -1.
#include "EmuLibrary.h"
#include "RecordingEmuClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// The library's entry points, family by family, in the order the table keeps them.
const char* const kTableOrder[] = {
    "Mapi_EmuInitialize", "Mapi_EmuTerminate", "Mapi_EmuGenerate", "Mapi_EmuGetInfo", "Mapi_EmuSetPath",
    "Mapi_EmuSetDinInfo", "Mapi_EmuGetDinInfo",
    "Mapi_Initialize", "Mapi_Terminate", "Mapi_ResetMode", "Mapi_SetMode", "Mapi_GetMode", "Mapi_GetOpenMode",
    "Mapi_CheckLoad", "Mapi_CheckUnload", "Mapi_GetContentsData", "Mapi_GetPhraseList", "Mapi_GetKaraokeData",
    "Mapi_DeviceControl", "Mapi_DeviceControlEx",
    "Mapi_Melody_Load", "Mapi_Melody_Unload", "Mapi_Melody_OpenArgInit", "Mapi_Melody_Open", "Mapi_Melody_Close",
    "Mapi_Melody_Standby", "Mapi_Melody_Seek", "Mapi_Melody_Start", "Mapi_Melody_Stop", "Mapi_Melody_WaitReady",
    "Mapi_Melody_Control",
    "Mapi_Phrase_GetInfo", "Mapi_Phrase_CheckData", "Mapi_Phrase_SetData", "Mapi_Phrase_Seek", "Mapi_Phrase_Play",
    "Mapi_Phrase_Stop", "Mapi_Phrase_Pause", "Mapi_Phrase_Restart", "Mapi_Phrase_GetPosition",
    "Mapi_Phrase_GetLength", "Mapi_Phrase_SetVolume", "Mapi_Phrase_GetVolume", "Mapi_Phrase_SetPanpot",
    "Mapi_Phrase_GetPanpot", "Mapi_Phrase_SetLink", "Mapi_Phrase_GetLink", "Mapi_Phrase_GetStatus",
    "Mapi_Phrase_SetEvHandler", "Mapi_Phrase_RemoveData", "Mapi_Phrase_Kill",
    "Mapi_Phrase_AudioLoad", "Mapi_Phrase_AudioUnload", "Mapi_Phrase_AudioOpen", "Mapi_Phrase_AudioClose",
    "Mapi_Phrase_AudioControl", "Mapi_Phrase_AudioStandby", "Mapi_Phrase_AudioSeek", "Mapi_Phrase_AudioStart",
    "Mapi_Phrase_AudioStop",
    "Mapi_Hvs_Load", "Mapi_Hvs_Unload", "Mapi_Hvs_Open", "Mapi_Hvs_Close", "Mapi_Hvs_Control", "Mapi_Hvs_Standby",
    "Mapi_Hvs_Seek", "Mapi_Hvs_Start", "Mapi_Hvs_Stop",
    "Mapi_Stm_Load", "Mapi_Stm_Unload", "Mapi_Stm_Open", "Mapi_Stm_Close", "Mapi_Stm_Control", "Mapi_Stm_Standby",
    "Mapi_Stm_Seek", "Mapi_Stm_Start", "Mapi_Stm_Stop",
    "Mapi_Din_Open", "Mapi_Din_Close", "Mapi_Din_Control", "Mapi_Din_Standby", "Mapi_Din_Start", "Mapi_Din_Stop",
    "Mapi_Dtmf_Open", "Mapi_Dtmf_Close", "Mapi_Dtmf_Control", "Mapi_Dtmf_Standby", "Mapi_Dtmf_Start",
    "Mapi_Dtmf_Stop",
    "Mapi_Rec_Load", "Mapi_Rec_Unload", "Mapi_Rec_Open", "Mapi_Rec_Close", "Mapi_Rec_Control", "Mapi_Rec_Standby",
    "Mapi_Rec_Start", "Mapi_Rec_Stop",
};
// The tests walk this list by index up to EMU_ENTRY_COUNT, so its length must match the table's. A
// name added or dropped by mistake stops the build here.
static_assert(sizeof(kTableOrder) / sizeof(kTableOrder[0]) == 98);

// Only its address matters: it gives the open calls a non-null callback of the right type, which
// the log writes as "callback".
int CallbackStandIn(int, int, void*) { return 0; }
// The same for the phrase event handler, logged as "handler".
void PhraseStandIn(void*) {}

// One forwarding function: the call, the line the library logs for it, and the entry point it reaches.
struct Forward {
    // Also the key under which the recording library is given the result to return, so it must be
    // the exact entry point name.
    const char* name;
    std::function<int()> call;
    // Compared as a whole with what the library recorded, so a swapped, dropped or altered
    // argument shows up as a different line.
    const char* logged;
    // False for functions returning void. Their lambdas return 0 only to fit the std::function
    // type, so that value must not be compared.
    bool hasResult = true;
};

// Builds one entry for each forwarding function, used by the full, the missing and the partial
// library tests alike. A new forward needs an entry here and a new count in the test that checks
// the total.
std::vector<Forward> AllForwards() {
    // Static, so the lambdas can use these without capturing them and the pointers stay valid
    // after this function returns. The array's four bytes match the size of 4 passed with it.
    static unsigned char image[4] = {1, 2, 3, 4};
    static unsigned char record[72];
    // The log shows the number behind the pointer, so a 5 in the expected line proves that the
    // pointer arrived and still led here.
    static int value = 5;
    return {
        {"Mapi_EmuInitialize", [] { return Mapi_EmuInitialize(3, record, nullptr, nullptr, nullptr, 9); },
         "Mapi_EmuInitialize(3,record,null,null,null,9)"},
        {"Mapi_EmuTerminate", [] { return Mapi_EmuTerminate(); }, "Mapi_EmuTerminate()"},
        {"Mapi_EmuGetInfo", [] { return Mapi_EmuGetInfo(2); }, "Mapi_EmuGetInfo(2)"},
        {"Mapi_Initialize", [] { return Mapi_Initialize(); }, "Mapi_Initialize()"},
        {"Mapi_Terminate", [] { return Mapi_Terminate(); }, "Mapi_Terminate()"},
        {"Mapi_SetMode", [] { return Mapi_SetMode(2); }, "Mapi_SetMode(2)"},
        {"Mapi_DeviceControlEx", [] { return Mapi_DeviceControlEx(0x10014, 2, &value); },
         "Mapi_DeviceControlEx(0x10014,2,{5})"},
        {"Mapi_Melody_Load", [] { return Mapi_Melody_Load(image, 4, 13, 1); }, "Mapi_Melody_Load(image,4,13,1)"},
        {"Mapi_Melody_Unload", [] { return Mapi_Melody_Unload(11); }, "Mapi_Melody_Unload(11)"},
        {"Mapi_Melody_OpenArgInit",
         [] {
             // A local block is enough, since the pointer is used only during the call. The log
             // writes "arg" in place of its address.
             unsigned char arg[64] = {};
             Mapi_Melody_OpenArgInit(arg);
             return 0;
         },
         "Mapi_Melody_OpenArgInit(arg)", false},
        {"Mapi_Melody_Open",
         [] {
             unsigned char arg[64] = {};
             return Mapi_Melody_Open(11, arg);
         },
         "Mapi_Melody_Open(11,arg)"},
        {"Mapi_Melody_Close", [] { return Mapi_Melody_Close(11); }, "Mapi_Melody_Close(11)"},
        {"Mapi_Melody_Standby", [] { return Mapi_Melody_Standby(11, 2, 3); }, "Mapi_Melody_Standby(11,2,3)"},
        {"Mapi_Melody_Seek", [] { return Mapi_Melody_Seek(11, 1500); }, "Mapi_Melody_Seek(11,1500)"},
        {"Mapi_Melody_Start", [] { return Mapi_Melody_Start(11); }, "Mapi_Melody_Start(11)"},
        {"Mapi_Melody_Stop", [] { return Mapi_Melody_Stop(11); }, "Mapi_Melody_Stop(11)"},
        {"Mapi_Melody_WaitReady", [] { return Mapi_Melody_WaitReady(11, -1); }, "Mapi_Melody_WaitReady(11,-1)"},
        {"Mapi_Melody_Control", [] { return Mapi_Melody_Control(11, 0x11110030, &value); },
         "Mapi_Melody_Control(11,0x11110030,5)"},
        {"Mapi_Phrase_SetData", [] { return Mapi_Phrase_SetData(0, image, 4, 1); }, "Mapi_Phrase_SetData(0,image,4,1)"},
        {"Mapi_Phrase_Seek", [] { return Mapi_Phrase_Seek(0, 250); }, "Mapi_Phrase_Seek(0,250)"},
        {"Mapi_Phrase_Play", [] { return Mapi_Phrase_Play(0, 1); }, "Mapi_Phrase_Play(0,1)"},
        {"Mapi_Phrase_Stop", [] { return Mapi_Phrase_Stop(0); }, "Mapi_Phrase_Stop(0)"},
        {"Mapi_Phrase_GetPosition", [] { return Mapi_Phrase_GetPosition(0); }, "Mapi_Phrase_GetPosition(0)"},
        {"Mapi_Phrase_GetLength", [] { return Mapi_Phrase_GetLength(0); }, "Mapi_Phrase_GetLength(0)"},
        {"Mapi_Phrase_SetVolume",
         [] {
             Mapi_Phrase_SetVolume(0, 99);
             return 0;
         },
         "Mapi_Phrase_SetVolume(0,99)", false},
        {"Mapi_Phrase_SetEvHandler", [] { return Mapi_Phrase_SetEvHandler(&PhraseStandIn); },
         "Mapi_Phrase_SetEvHandler(handler)"},
        {"Mapi_Phrase_Kill", [] { return Mapi_Phrase_Kill(); }, "Mapi_Phrase_Kill()"},
        {"Mapi_Phrase_AudioLoad", [] { return Mapi_Phrase_AudioLoad(image, 4, 1); }, "Mapi_Phrase_AudioLoad(image,4,1)"},
        {"Mapi_Phrase_AudioUnload", [] { return Mapi_Phrase_AudioUnload(12); }, "Mapi_Phrase_AudioUnload(12)"},
        {"Mapi_Phrase_AudioOpen", [] { return Mapi_Phrase_AudioOpen(12, 0, &CallbackStandIn); },
         "Mapi_Phrase_AudioOpen(12,0,callback)"},
        {"Mapi_Phrase_AudioClose", [] { return Mapi_Phrase_AudioClose(12); }, "Mapi_Phrase_AudioClose(12)"},
        {"Mapi_Phrase_AudioControl", [] { return Mapi_Phrase_AudioControl(12, 0x10100005, nullptr); },
         "Mapi_Phrase_AudioControl(12,0x10100005,null)"},
        {"Mapi_Phrase_AudioStandby", [] { return Mapi_Phrase_AudioStandby(12); }, "Mapi_Phrase_AudioStandby(12)"},
        {"Mapi_Phrase_AudioSeek", [] { return Mapi_Phrase_AudioSeek(12, 700, 0); }, "Mapi_Phrase_AudioSeek(12,700,0)"},
        {"Mapi_Phrase_AudioStart", [] { return Mapi_Phrase_AudioStart(12, 0); }, "Mapi_Phrase_AudioStart(12,0)"},
        {"Mapi_Phrase_AudioStop", [] { return Mapi_Phrase_AudioStop(12); }, "Mapi_Phrase_AudioStop(12)"},
        {"Mapi_Hvs_Load", [] { return Mapi_Hvs_Load(image, 4, 1); }, "Mapi_Hvs_Load(image,4,1)"},
        {"Mapi_Hvs_Unload", [] { return Mapi_Hvs_Unload(13); }, "Mapi_Hvs_Unload(13)"},
        {"Mapi_Hvs_Open", [] { return Mapi_Hvs_Open(13, 0, &CallbackStandIn); }, "Mapi_Hvs_Open(13,0,callback)"},
        {"Mapi_Hvs_Close", [] { return Mapi_Hvs_Close(13); }, "Mapi_Hvs_Close(13)"},
        {"Mapi_Hvs_Control", [] { return Mapi_Hvs_Control(13, 0x11110050, nullptr); },
         "Mapi_Hvs_Control(13,0x11110050,null)"},
        {"Mapi_Hvs_Standby", [] { return Mapi_Hvs_Standby(13); }, "Mapi_Hvs_Standby(13)"},
        {"Mapi_Hvs_Seek", [] { return Mapi_Hvs_Seek(13, 900, 0); }, "Mapi_Hvs_Seek(13,900,0)"},
        {"Mapi_Hvs_Start", [] { return Mapi_Hvs_Start(13, 0); }, "Mapi_Hvs_Start(13,0)"},
        {"Mapi_Hvs_Stop", [] { return Mapi_Hvs_Stop(13); }, "Mapi_Hvs_Stop(13)"},
    };
}

// Reads the stored name from the member itself and makes a string of it, so that the comparison is
// by content and not by pointer.
std::u16string Path(const CEmuLibrary& library) { return std::u16string(library.m_szPath); }

class EmuLibraryTest : public ::testing::Test {
protected:
    // The table is global. Clearing it after each test keeps one test's library from answering the
    // calls of the next.
    void TearDown() override { g_EmuLibrary.ClearTable(); }
    // Made anew for each test, as the test framework builds a fresh fixture every time.
    zp::test::RecordingEmu m_emu;
};

}  // namespace

TEST_F(EmuLibraryTest, BindsEveryEntryPointInTableOrder) {
    // An ASSERT, because the lookups below need the loaded module.
    ASSERT_TRUE(m_emu.Bind());
    ASSERT_NE(g_EmuLibrary.m_hModule, nullptr);
    EXPECT_EQ(std::u16string(g_EmuLibrary.GetPath()), u"ZpRecordingEmu.dll");
    // A copy, because the second Load writes to the same global array and the two bindings are
    // compared afterwards.
    std::vector<FARPROC> first(g_pfnEmuEntries, g_pfnEmuEntries + EMU_ENTRY_COUNT);
    for (int i = 0; i < EMU_ENTRY_COUNT; ++i) {
        // Looks each name up directly in the module, apart from the binding code. Slot i must hold
        // the address of name i, so two swapped slots fail even though both are filled.
        FARPROC expected = GetProcAddress(g_EmuLibrary.m_hModule, kTableOrder[i]);
        // Without this a name missing from the library would pass, as an empty slot would equal a
        // null address.
        ASSERT_NE(expected, nullptr) << kTableOrder[i];
        EXPECT_EQ(g_pfnEmuEntries[i], expected) << "slot " << i << " should hold " << kTableOrder[i];
    }
    // Binding again with the same name gives the same usable table.
    ASSERT_EQ(g_EmuLibrary.Load(u"ZpRecordingEmu.dll"), 1);
    EXPECT_EQ(std::vector<FARPROC>(g_pfnEmuEntries, g_pfnEmuEntries + EMU_ENTRY_COUNT), first);
    // Drops what was recorded so far, so the one call below must be the whole log.
    m_emu.Reset();
    EXPECT_EQ(Mapi_Initialize(), 0);
    EXPECT_EQ(m_emu.Calls(), std::vector<std::string>{"Mapi_Initialize()"});

    // Clearing must null every slot, not only mark the library as unloaded, because the forwards
    // look at the slots.
    g_EmuLibrary.ClearTable();
    for (int i = 0; i < EMU_ENTRY_COUNT; ++i) EXPECT_EQ(g_pfnEmuEntries[i], nullptr) << kTableOrder[i];
}

TEST_F(EmuLibraryTest, ForwardingFunctionsPassArgumentsAndResultsUnchanged) {
    ASSERT_TRUE(m_emu.Bind());
    // Raised before each call, so the 45 functions expect 41 to 85. A result left from the call
    // before, or a fixed one, cannot match.
    int nResult = 40;
    for (const auto& f : AllForwards()) {
        SCOPED_TRACE(f.name);
        // Comes before each call so the log holds that call alone; a forward that reached its
        // entry point twice would fail too.
        m_emu.Reset();
        m_emu.SetResult(f.name, ++nResult);
        int got = f.call();
        if (f.hasResult) {
            EXPECT_EQ(got, nResult);
        }
        EXPECT_EQ(m_emu.Calls(), std::vector<std::string>{f.logged});
    }
    // The engine calls exactly these 45 entry points.
    EXPECT_EQ(AllForwards().size(), 45u);
}

TEST_F(EmuLibraryTest, MissingLibraryAnswersMinusOneEverywhereAndKeepsThePath) {
    // A full table is bound first, so that the failed Load has something to clear. Starting empty,
    // the null checks below would prove nothing.
    ASSERT_TRUE(m_emu.Bind());
    EXPECT_EQ(g_EmuLibrary.Load(u"ZpNoSuchEmulator.dll"), 0);
    EXPECT_EQ(g_EmuLibrary.m_hModule, nullptr);
    EXPECT_EQ(Path(g_EmuLibrary), u"ZpRecordingEmu.dll");  // only a successful bind writes the name
    // A failed Load must not leave slots of the earlier library behind, or calls would go on into
    // a library no longer held.
    for (int i = 0; i < EMU_ENTRY_COUNT; ++i) EXPECT_EQ(g_pfnEmuEntries[i], nullptr) << kTableOrder[i];
    for (const auto& f : AllForwards()) {
        SCOPED_TRACE(f.name);
        // Each forward has to test its own slot, as calling through a null pointer would crash
        // here.
        int got = f.call();  // the two without a result simply do nothing
        if (f.hasResult) {
            EXPECT_EQ(got, -1);
        }
    }
    // A null name is answered like a library that does not exist, with 0.
    EXPECT_EQ(g_EmuLibrary.Load(nullptr), 0);
}

TEST_F(EmuLibraryTest, LibraryExportingOnlySomeNamesWorksForThose) {
    // Binding succeeds although most names are missing: a missing name empties its own slot and
    // does not fail the load.
    ASSERT_TRUE(m_emu.Bind(u"ZpPartialEmu.dll"));
    // These 14 names all have a forward in the list above, so 14 calls must reach the library and
    // the other 31 must not.
    const std::set<std::string> exported = {
        "Mapi_EmuInitialize", "Mapi_EmuTerminate", "Mapi_EmuGetInfo", "Mapi_Initialize", "Mapi_Terminate",
        "Mapi_Hvs_Load", "Mapi_Hvs_Unload", "Mapi_Hvs_Open", "Mapi_Hvs_Close", "Mapi_Hvs_Control",
        "Mapi_Hvs_Standby", "Mapi_Hvs_Seek", "Mapi_Hvs_Start", "Mapi_Hvs_Stop"};
    // Checked both ways: a name the library has must be bound, and one it lacks must be null, not
    // left over or taken from a neighbouring slot.
    for (int i = 0; i < EMU_ENTRY_COUNT; ++i) {
        if (exported.count(kTableOrder[i]))
            EXPECT_NE(g_pfnEmuEntries[i], nullptr) << kTableOrder[i];
        else
            EXPECT_EQ(g_pfnEmuEntries[i], nullptr) << kTableOrder[i];
    }
    for (const auto& f : AllForwards()) {
        SCOPED_TRACE(f.name);
        m_emu.Reset();
        // Set for missing names as well, so that their -1 can come only from the forwarding
        // function and not from a result prepared in the library.
        m_emu.SetResult(f.name, 77);
        int got = f.call();
        if (exported.count(f.name)) {
            EXPECT_EQ(got, 77);
            EXPECT_EQ(m_emu.Calls(), std::vector<std::string>{f.logged});
        } else {
            if (f.hasResult) {
                EXPECT_EQ(got, -1);
            }
            // Holds for the functions without a result too, and is the only check on them here:
            // nothing may arrive under another name.
            EXPECT_TRUE(m_emu.Calls().empty());
        }
    }
}
