// The ringtone playback engine: plays one ringtone file through the emulator library, reached only
// through the binding's forwarding functions. Positions and lengths are milliseconds.
#pragma once

#include <afxwin.h>

#include <atomic>
#include <cstddef>
#include <memory>

#include "ZorbelTypes.h"  // WM_MMF_EVENT carries the library's events to the player window

// Content kinds: which library family plays the loaded content (and with which load mode).
enum {
    MMF_KIND_NONE = -1,
    MMF_KIND_UNSET = 0,        // set by every engine construction; handled by nothing
    MMF_KIND_MMF = 1,
    MMF_KIND_MLD = 2,
    MMF_KIND_MIDI = 3,
    MMF_KIND_XMF = 4,
    MMF_KIND_MIDI_ALT = 5,
    MMF_KIND_MLD_ALT = 7,
    MMF_KIND_JTS = 8,
    MMF_KIND_WAV = 9,
    MMF_KIND_3GP = 10,
    MMF_KIND_MP3 = 11,
    MMF_KIND_NO_DATA = 12,
    MMF_KIND_PHRASE = 13,
    MMF_KIND_AUDIO = 14,
    MMF_KIND_HVS = 15,
};

// Engine states.
enum { MMF_STATE_EMPTY = 0, MMF_STATE_READY = 1, MMF_STATE_PLAYING = 2, MMF_STATE_PAUSED = 3 };

// The record handed to the library's initialisation: 72 bytes, fields at fixed offsets.
struct MMF_INIT_RECORD {
    LONG nVariant;        // 1, or 2 for the library's second variant
    LONG nRate;           // output sample rate
    BYTE nMode;
    BYTE abyPad0[3];
    LONG nValue;
    LONG nParam16;        // 15
    LONG nParam20;        // 1
    LONG nParam24;        // 1
    WORD awParam28[4];    // 120 each
    WORD awParam36[4];    // 240 each
    WORD awParam44[4];    // 12 each
    WORD awParam52[2];    // 16 each
    WORD awParam56[2];    // 24 each
    LONG nParam60;        // 0
    LONG nParam64;        // 3549
    BYTE byParam68;       // 1
    BYTE abyPad1[3];
};
static_assert(sizeof(MMF_INIT_RECORD) == 72, "the init record is 72 bytes");
static_assert(offsetof(MMF_INIT_RECORD, nValue) == 12 && offsetof(MMF_INIT_RECORD, awParam28) == 28 &&
                  offsetof(MMF_INIT_RECORD, nParam60) == 60 && offsetof(MMF_INIT_RECORD, byParam68) == 68,
              "the init record's fields lie at their fixed offsets");

// The Melody open record: filled by the library's OpenArgInit, then given the event callback and
// the user value. Six fields; the two pointers are pointer-sized.
struct MMF_MELODY_OPEN_ARG {
    LONG nField0;
    LONG nField1;
    int (*pfnEvent)(int hContent, int nEvent, void* pUser);
    void* pUser;
    LONG nField4;
    LONG nField5;
};

class CMmfPlayer {
public:
    CMmfPlayer();
    virtual ~CMmfPlayer();

    int GetEmuInfo(int nValue);
    void SetEmuMode(int nMode);
    int InitDevice(int nRate, int nValue, BYTE nMode, CWnd* pNotifyWnd);
    int Load(BOOL bMmfAsAudio, BOOL bMldAlt, BOOL bMidAlt, const CString* pstrPath);
    void Unload();
    void Shutdown();

    int Start(BOOL bLoop);
    int Pause();
    int Stop();
    int Seek(int nMilliseconds);
    int SetKey(int nKey);
    int SetVolume(int nLevel);
    int SetTempo(int nPercent);
    int GetPosition();
    int GetLength();
    void OnEvent(int nCode);

    // The length of a ringtone file, read through content of its own on the device already
    // initialised: the device, the content it plays, the module's content kind and the notify
    // window stay as they are. Milliseconds (a negative answer of the library unchanged), the file
    // size for Hvs content, 0 when the file cannot be read or loaded.
    static int MeasureLength(const CString& strPath, BOOL bMmfAsAudio, BOOL bMldAlt, BOOL bMidAlt);

    // Callbacks given to the library; they reach the window through g_pNotifyWnd.
    static int MmfEventCallback(int hContent, int nEvent, void* pUser);
    static void PhraseEventHandler(void* pEvent);

public:
    // The state, the handle and the module's content kind are also read by the position query,
    // which the player calls from its timer thread: they are atomic.
    std::atomic<int> m_nState;
    std::unique_ptr<BYTE[]> m_pData;
    int m_nDataSize;
    std::atomic<int> m_hContent;
    int m_nKey;
    int m_nVolume;
    int m_nEvents;
    BOOL m_bDeviceReady;

private:
    int LoadMelody(const BYTE* pData, int nSize);
    int LoadPhrase(const BYTE* pData, int nSize);
    int LoadAudio(const BYTE* pData, int nSize);
    int LoadHvs(const BYTE* pData, int nSize);
    int FamilyControl(int nCode, int* pValue);

    CMmfPlayer(const CMmfPlayer&) = delete;
    CMmfPlayer& operator=(const CMmfPlayer&) = delete;
};

// Module-wide engine state, shared by every engine object.
extern std::atomic<int> g_nContentKind;
extern std::atomic<CWnd*> g_pNotifyWnd;     // read by the callbacks on the library's threads
extern int g_nEmuMode;
extern BOOL g_bEmuInitialized;
extern std::atomic<BOOL> g_bPhraseEnded;    // set by the Phrase handler on the library's threads
extern LONG g_nMelodyUserData;
