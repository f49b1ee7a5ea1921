// The emulator library binding: the library is not linked at build time; CEmuLibrary binds it by
// file name, looks every known entry point up by name into a module-wide table and the forwarding
// functions below call through that table. An empty slot makes its forwarding function answer -1
// (or do nothing), so a missing library or function never keeps the module from starting.
#pragma once

#include <afxwin.h>

// Entry points of the emulator library, in table order.
enum EMU_ENTRY {
    // Emu
    EMU_EmuInitialize, EMU_EmuTerminate, EMU_EmuGenerate, EMU_EmuGetInfo, EMU_EmuSetPath, EMU_EmuSetDinInfo,
    EMU_EmuGetDinInfo,
    // Device-wide
    EMU_Initialize, EMU_Terminate, EMU_ResetMode, EMU_SetMode, EMU_GetMode, EMU_GetOpenMode, EMU_CheckLoad,
    EMU_CheckUnload, EMU_GetContentsData, EMU_GetPhraseList, EMU_GetKaraokeData, EMU_DeviceControl,
    EMU_DeviceControlEx,
    // Melody
    EMU_Melody_Load, EMU_Melody_Unload, EMU_Melody_OpenArgInit, EMU_Melody_Open, EMU_Melody_Close,
    EMU_Melody_Standby, EMU_Melody_Seek, EMU_Melody_Start, EMU_Melody_Stop, EMU_Melody_WaitReady,
    EMU_Melody_Control,
    // Phrase
    EMU_Phrase_GetInfo, EMU_Phrase_CheckData, EMU_Phrase_SetData, EMU_Phrase_Seek, EMU_Phrase_Play,
    EMU_Phrase_Stop, EMU_Phrase_Pause, EMU_Phrase_Restart, EMU_Phrase_GetPosition, EMU_Phrase_GetLength,
    EMU_Phrase_SetVolume, EMU_Phrase_GetVolume, EMU_Phrase_SetPanpot, EMU_Phrase_GetPanpot, EMU_Phrase_SetLink,
    EMU_Phrase_GetLink, EMU_Phrase_GetStatus, EMU_Phrase_SetEvHandler, EMU_Phrase_RemoveData, EMU_Phrase_Kill,
    // Phrase_Audio
    EMU_Phrase_AudioLoad, EMU_Phrase_AudioUnload, EMU_Phrase_AudioOpen, EMU_Phrase_AudioClose,
    EMU_Phrase_AudioControl, EMU_Phrase_AudioStandby, EMU_Phrase_AudioSeek, EMU_Phrase_AudioStart,
    EMU_Phrase_AudioStop,
    // Hvs
    EMU_Hvs_Load, EMU_Hvs_Unload, EMU_Hvs_Open, EMU_Hvs_Close, EMU_Hvs_Control, EMU_Hvs_Standby, EMU_Hvs_Seek,
    EMU_Hvs_Start, EMU_Hvs_Stop,
    // Stm
    EMU_Stm_Load, EMU_Stm_Unload, EMU_Stm_Open, EMU_Stm_Close, EMU_Stm_Control, EMU_Stm_Standby, EMU_Stm_Seek,
    EMU_Stm_Start, EMU_Stm_Stop,
    // Din
    EMU_Din_Open, EMU_Din_Close, EMU_Din_Control, EMU_Din_Standby, EMU_Din_Start, EMU_Din_Stop,
    // Dtmf
    EMU_Dtmf_Open, EMU_Dtmf_Close, EMU_Dtmf_Control, EMU_Dtmf_Standby, EMU_Dtmf_Start, EMU_Dtmf_Stop,
    // Rec
    EMU_Rec_Load, EMU_Rec_Unload, EMU_Rec_Open, EMU_Rec_Close, EMU_Rec_Control, EMU_Rec_Standby, EMU_Rec_Start,
    EMU_Rec_Stop,

    EMU_ENTRY_COUNT
};
static_assert(EMU_ENTRY_COUNT == 98, "the emulator binding knows 98 entry points");

// The entry points, by EMU_ENTRY; null when the function was not found or nothing is bound.
extern FARPROC g_pfnEmuEntries[EMU_ENTRY_COUNT];
// The library's name of each entry point, by EMU_ENTRY.
extern const char* const g_pszEmuEntryNames[EMU_ENTRY_COUNT];

class CEmuLibrary {
public:
    CEmuLibrary();
    ~CEmuLibrary();

    // Binds the library of that file name anew; 1 when it was bound, 0 when it could not be.
    int Load(LPCWSTR pszFileName);
    // The file name of the last successful bind; empty when none.
    LPCWSTR GetPath();
    // Empties every slot of the entry-point table.
    void ClearTable();

public:
    HMODULE m_hModule;
    WCHAR m_szPath[260];

private:
    CEmuLibrary(const CEmuLibrary&) = delete;
    CEmuLibrary& operator=(const CEmuLibrary&) = delete;
};

// The module-wide binding.
extern CEmuLibrary g_EmuLibrary;

// Callbacks the library calls: content events (handle, event code, user value) and Phrase events
// (a record whose second 32-bit field is the event code).
typedef int (*EMU_EVENT_CALLBACK)(int hContent, int nEvent, void* pUser);
typedef void (*EMU_PHRASE_HANDLER)(void* pEvent);

// Forwarding functions, one per entry point the ringtone engine calls: the arguments go on
// unchanged and the library's result comes back; -1 when the entry point is missing.
int Mapi_EmuInitialize(int nMode, void* pInitRecord, void* pfnCallback1, void* pfnCallback2, void* pfnCallback3,
                       int nReserved);
int Mapi_EmuTerminate();
int Mapi_EmuGetInfo(int nWhat);
int Mapi_Initialize();
int Mapi_Terminate();
int Mapi_SetMode(int nMode);
int Mapi_DeviceControlEx(int nCommand, int nIndex, void* pValue);

int Mapi_Melody_Load(const void* pImage, int nSize, int nLoadMode, int nFlags);
int Mapi_Melody_Unload(int hContent);
void Mapi_Melody_OpenArgInit(void* pOpenArg);
int Mapi_Melody_Open(int hContent, void* pOpenArg);
int Mapi_Melody_Close(int hContent);
int Mapi_Melody_Standby(int hContent, int nReserved1, int nReserved2);
int Mapi_Melody_Seek(int hContent, int nMilliseconds);
int Mapi_Melody_Start(int hContent);
int Mapi_Melody_Stop(int hContent);
int Mapi_Melody_WaitReady(int hContent, int nTimeout);
int Mapi_Melody_Control(int hContent, int nCode, int* pValue);

int Mapi_Phrase_SetData(int nChannel, const void* pImage, int nSize, int nFlags);
int Mapi_Phrase_Seek(int nChannel, int nMilliseconds);
int Mapi_Phrase_Play(int nChannel, int nRepeat);
int Mapi_Phrase_Stop(int nChannel);
int Mapi_Phrase_GetPosition(int nChannel);
int Mapi_Phrase_GetLength(int nChannel);
void Mapi_Phrase_SetVolume(int nChannel, int nVolume);
int Mapi_Phrase_SetEvHandler(EMU_PHRASE_HANDLER pfnHandler);
int Mapi_Phrase_Kill();

int Mapi_Phrase_AudioLoad(const void* pImage, int nSize, int nFlags);
int Mapi_Phrase_AudioUnload(int hContent);
int Mapi_Phrase_AudioOpen(int hContent, int nReserved, EMU_EVENT_CALLBACK pfnEvent);
int Mapi_Phrase_AudioClose(int hContent);
int Mapi_Phrase_AudioControl(int hContent, int nCode, int* pValue);
int Mapi_Phrase_AudioStandby(int hContent);
int Mapi_Phrase_AudioSeek(int hContent, int nMilliseconds, int nReserved);
int Mapi_Phrase_AudioStart(int hContent, int nReserved);
int Mapi_Phrase_AudioStop(int hContent);

int Mapi_Hvs_Load(const void* pImage, int nSize, int nFlags);
int Mapi_Hvs_Unload(int hContent);
int Mapi_Hvs_Open(int hContent, int nReserved, EMU_EVENT_CALLBACK pfnEvent);
int Mapi_Hvs_Close(int hContent);
int Mapi_Hvs_Control(int hContent, int nCode, int* pValue);
int Mapi_Hvs_Standby(int hContent);
int Mapi_Hvs_Seek(int hContent, int nMilliseconds, int nReserved);
int Mapi_Hvs_Start(int hContent, int nReserved);
int Mapi_Hvs_Stop(int hContent);
