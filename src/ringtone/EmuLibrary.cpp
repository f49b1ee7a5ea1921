// The emulator library binding: the entry-point table, CEmuLibrary and the forwarding functions.
#include "EmuLibrary.h"

// One slot per entry point, indexed by EMU_ENTRY and shared by the whole program. Load fills it,
// ClearTable empties it and the forwarding functions read it on each call. As a global it starts
// zeroed, so a call made before Load answers -1. It has no lock, so loading must not overlap with
// calls from other threads.
FARPROC g_pfnEmuEntries[EMU_ENTRY_COUNT];

// The position in this list is the slot number: Load stores the address of name n in slot n, so
// the order must match EMU_ENTRY exactly. A name inserted without its enumerator at the same place
// would make later functions call the wrong export. Too many names do not compile, but too few
// only leave null pointers at the end.
const char* const g_pszEmuEntryNames[EMU_ENTRY_COUNT] = {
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

// The instance that OpenRingtone loads through. Its destructor runs at program exit, or when the
// module holding it is unloaded.
CEmuLibrary g_EmuLibrary;

CEmuLibrary::CEmuLibrary()
    : m_hModule(nullptr)
{
    // GetPath can be called before any Load and then returns an empty string.
    m_szPath[0] = 0;
}

// Gives the library back and empties the table with it, because the stored addresses point into
// the unloaded module. Forwarding functions called later answer -1 instead of jumping there.
// Without a loaded module there is nothing to undo.
CEmuLibrary::~CEmuLibrary()
{
    if (m_hModule) {
        FreeLibrary(m_hModule);
        m_hModule = nullptr;
        m_szPath[0] = 0;
        ClearTable();
    }
}

// Returns 1 once the library is loaded and 0 for a null name or a library that cannot be loaded.
// The table is cleared first, so after a failed call no address from an earlier library remains
// and the forwarding functions answer -1.
int CEmuLibrary::Load(LPCWSTR pszFileName)
{
    ClearTable();
    if (!pszFileName)
        return 0;

    // A bare file name: the system's library search order finds it.
    m_hModule = LoadLibraryW(pszFileName);
    if (!m_hModule)
        return 0;

    // The name is a literal file name; a longer one is cut to the buffer.
    int i = 0;
    // The bound is the buffer's length in characters, less one for the terminator.
    // "M5_EmuMapi30.dll" has 16 characters, so in a buffer of at least 17 the loop ends with i =
    // 16 and the zero goes to index 16.
    for (; i < static_cast<int>(sizeof(m_szPath) / sizeof(m_szPath[0])) - 1 && pszFileName[i]; ++i)
        m_szPath[i] = pszFileName[i];
    m_szPath[i] = 0;

    // An export that the library lacks leaves null in its slot and does not fail the load: Load
    // still returns 1, and only the function belonging to that slot reports -1.
    for (int nEntry = 0; nEntry < EMU_ENTRY_COUNT; ++nEntry)
        g_pfnEmuEntries[nEntry] = GetProcAddress(m_hModule, g_pszEmuEntryNames[nEntry]);
    return 1;
}

// Points into the object's own buffer: it is valid as long as the object lives, and a later
// successful Load rewrites the text behind it.
LPCWSTR CEmuLibrary::GetPath()
{
    return m_szPath;
}

// Touches only the shared table, not the module handle or the path.
void CEmuLibrary::ClearTable()
{
    for (FARPROC& pfn : g_pfnEmuEntries)
        pfn = nullptr;
}

// ---- Forwarding functions ----------------------------------------------------------------------

namespace {

// The slot of an entry point as the function type the library gives it.
template <typename Fn>
Fn EmuEntry(EMU_ENTRY nEntry)
{
    // Through the generic function type, which converts to and from every other one.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(g_pfnEmuEntries[nEntry]));
}

// Calls the entry point with the arguments unchanged, or answers -1 when its slot is empty.
template <typename... Args>
int CallEmu(EMU_ENTRY nEntry, Args... args)
{
    // The function type is built from the argument types at the call, so Mapi_Melody_Seek with two
    // ints calls through int (*)(int, int). The parameter types of each forwarding function
    // therefore have to match the library's exactly; a changed type still compiles, but calls the
    // export with the wrong signature.
    auto pfn = EmuEntry<int (*)(Args...)>(nEntry);
    // A -1 that the library itself returns looks the same to the caller as an empty slot.
    return pfn ? pfn(args...) : -1;
}

}  // namespace

// From here on each function passes its arguments on unchanged under the slot of the same name.
// None checks a handle, pointer or range, and none keeps state, so they all work as soon as Load
// has filled the table.
int Mapi_EmuInitialize(int nMode, void* pInitRecord, void* pfnCallback1, void* pfnCallback2, void* pfnCallback3,
                       int nReserved)
{
    return CallEmu(EMU_EmuInitialize, nMode, pInitRecord, pfnCallback1, pfnCallback2, pfnCallback3, nReserved);
}

int Mapi_EmuTerminate() { return CallEmu(EMU_EmuTerminate); }
int Mapi_EmuGetInfo(int nWhat) { return CallEmu(EMU_EmuGetInfo, nWhat); }
int Mapi_Initialize() { return CallEmu(EMU_Initialize); }
int Mapi_Terminate() { return CallEmu(EMU_Terminate); }
int Mapi_SetMode(int nMode) { return CallEmu(EMU_SetMode, nMode); }
int Mapi_DeviceControlEx(int nCommand, int nIndex, void* pValue)
{
    return CallEmu(EMU_DeviceControlEx, nCommand, nIndex, pValue);
}

// The image is passed by pointer and not copied on this side; nSize is its only length
// information.
int Mapi_Melody_Load(const void* pImage, int nSize, int nLoadMode, int nFlags)
{
    return CallEmu(EMU_Melody_Load, pImage, nSize, nLoadMode, nFlags);
}
int Mapi_Melody_Unload(int hContent) { return CallEmu(EMU_Melody_Unload, hContent); }
// Bypasses CallEmu because this entry point returns nothing, while CallEmu calls through a type
// returning int. With an empty slot the record stays as the caller left it, and no result reports
// that.
void Mapi_Melody_OpenArgInit(void* pOpenArg)
{
    if (auto pfn = EmuEntry<void (*)(void*)>(EMU_Melody_OpenArgInit))
        pfn(pOpenArg);
}
int Mapi_Melody_Open(int hContent, void* pOpenArg) { return CallEmu(EMU_Melody_Open, hContent, pOpenArg); }
int Mapi_Melody_Close(int hContent) { return CallEmu(EMU_Melody_Close, hContent); }
// Takes two more values than the AudioStandby and Hvs_Standby functions, so the three are not
// interchangeable.
int Mapi_Melody_Standby(int hContent, int nReserved1, int nReserved2)
{
    return CallEmu(EMU_Melody_Standby, hContent, nReserved1, nReserved2);
}
int Mapi_Melody_Seek(int hContent, int nMilliseconds) { return CallEmu(EMU_Melody_Seek, hContent, nMilliseconds); }
int Mapi_Melody_Start(int hContent) { return CallEmu(EMU_Melody_Start, hContent); }
int Mapi_Melody_Stop(int hContent) { return CallEmu(EMU_Melody_Stop, hContent); }
int Mapi_Melody_WaitReady(int hContent, int nTimeout) { return CallEmu(EMU_Melody_WaitReady, hContent, nTimeout); }
int Mapi_Melody_Control(int hContent, int nCode, int* pValue)
{
    return CallEmu(EMU_Melody_Control, hContent, nCode, pValue);
}

int Mapi_Phrase_SetData(int nChannel, const void* pImage, int nSize, int nFlags)
{
    return CallEmu(EMU_Phrase_SetData, nChannel, pImage, nSize, nFlags);
}
int Mapi_Phrase_Seek(int nChannel, int nMilliseconds) { return CallEmu(EMU_Phrase_Seek, nChannel, nMilliseconds); }
int Mapi_Phrase_Play(int nChannel, int nRepeat) { return CallEmu(EMU_Phrase_Play, nChannel, nRepeat); }
int Mapi_Phrase_Stop(int nChannel) { return CallEmu(EMU_Phrase_Stop, nChannel); }
int Mapi_Phrase_GetPosition(int nChannel) { return CallEmu(EMU_Phrase_GetPosition, nChannel); }
int Mapi_Phrase_GetLength(int nChannel) { return CallEmu(EMU_Phrase_GetLength, nChannel); }
// Since the result is dropped, an empty slot goes unnoticed here as well.
void Mapi_Phrase_SetVolume(int nChannel, int nVolume)
{
    // The library answers a result; callers of this entry point never use it.
    CallEmu(EMU_Phrase_SetVolume, nChannel, nVolume);
}
// The handler is handed straight to the library and not remembered here, so the function must stay
// valid for as long as the library may call it.
int Mapi_Phrase_SetEvHandler(EMU_PHRASE_HANDLER pfnHandler) { return CallEmu(EMU_Phrase_SetEvHandler, pfnHandler); }
int Mapi_Phrase_Kill() { return CallEmu(EMU_Phrase_Kill); }

int Mapi_Phrase_AudioLoad(const void* pImage, int nSize, int nFlags)
{
    return CallEmu(EMU_Phrase_AudioLoad, pImage, nSize, nFlags);
}
int Mapi_Phrase_AudioUnload(int hContent) { return CallEmu(EMU_Phrase_AudioUnload, hContent); }
// The event callback is given at open, per content, whereas the phrase handler above is set by a
// call of its own.
int Mapi_Phrase_AudioOpen(int hContent, int nReserved, EMU_EVENT_CALLBACK pfnEvent)
{
    return CallEmu(EMU_Phrase_AudioOpen, hContent, nReserved, pfnEvent);
}
int Mapi_Phrase_AudioClose(int hContent) { return CallEmu(EMU_Phrase_AudioClose, hContent); }
int Mapi_Phrase_AudioControl(int hContent, int nCode, int* pValue)
{
    return CallEmu(EMU_Phrase_AudioControl, hContent, nCode, pValue);
}
int Mapi_Phrase_AudioStandby(int hContent) { return CallEmu(EMU_Phrase_AudioStandby, hContent); }
int Mapi_Phrase_AudioSeek(int hContent, int nMilliseconds, int nReserved)
{
    return CallEmu(EMU_Phrase_AudioSeek, hContent, nMilliseconds, nReserved);
}
int Mapi_Phrase_AudioStart(int hContent, int nReserved) { return CallEmu(EMU_Phrase_AudioStart, hContent, nReserved); }
int Mapi_Phrase_AudioStop(int hContent) { return CallEmu(EMU_Phrase_AudioStop, hContent); }

// The Hvs functions have the same parameter lists as the Phrase_Audio ones. The compiler therefore
// cannot notice a slot constant taken from the wrong family, for example EMU_Phrase_AudioSeek in
// Mapi_Hvs_Seek; check the constant by eye when copying a function.
int Mapi_Hvs_Load(const void* pImage, int nSize, int nFlags) { return CallEmu(EMU_Hvs_Load, pImage, nSize, nFlags); }
int Mapi_Hvs_Unload(int hContent) { return CallEmu(EMU_Hvs_Unload, hContent); }
int Mapi_Hvs_Open(int hContent, int nReserved, EMU_EVENT_CALLBACK pfnEvent)
{
    return CallEmu(EMU_Hvs_Open, hContent, nReserved, pfnEvent);
}
int Mapi_Hvs_Close(int hContent) { return CallEmu(EMU_Hvs_Close, hContent); }
int Mapi_Hvs_Control(int hContent, int nCode, int* pValue) { return CallEmu(EMU_Hvs_Control, hContent, nCode, pValue); }
int Mapi_Hvs_Standby(int hContent) { return CallEmu(EMU_Hvs_Standby, hContent); }
int Mapi_Hvs_Seek(int hContent, int nMilliseconds, int nReserved)
{
    return CallEmu(EMU_Hvs_Seek, hContent, nMilliseconds, nReserved);
}
int Mapi_Hvs_Start(int hContent, int nReserved) { return CallEmu(EMU_Hvs_Start, hContent, nReserved); }
int Mapi_Hvs_Stop(int hContent) { return CallEmu(EMU_Hvs_Stop, hContent); }
