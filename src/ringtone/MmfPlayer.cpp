// The ringtone playback engine: device initialisation, loading by content kind and the control
// operations of each library family.
#include "MmfPlayer.h"

#include "EmuLibrary.h"

#include <climits>
#include <new>

// Shared by every engine in the module: the control operations pick their library family from this
// value, not from a member, so it must describe the content that m_hContent names for as long as
// that content is loaded.
std::atomic<int> g_nContentKind{MMF_KIND_NONE};
std::atomic<CWnd*> g_pNotifyWnd{nullptr};
// Read by InitDevice when it starts the emulator, so a new value has no effect on a device that is
// already up.
int g_nEmuMode = 0;
// Set once the emulator has first started. Shutdown leaves it set, so a later InitDevice goes
// through the terminate calls again before it starts the emulator.
BOOL g_bEmuInitialized = FALSE;
// Set by the Phrase event handler when the channel reports its end, and read by Start to decide
// whether to go back to 0. Seek and Pause clear it because they choose a new place. It is atomic
// because the handler may run on a thread of the library.
std::atomic<BOOL> g_bPhraseEnded{FALSE};
LONG g_nMelodyUserData = 0;

namespace {

// Control codes of the families' Control functions.
const int kCtrlKey = 0x11110030;
const int kCtrlVolume = 0x1111002C;
const int kCtrlRepeat = 0x11110034;
const int kCtrlTempo = 0x11110029;
// The position and length codes are sent with a null pointer and the answer is the return value of
// the Control call; the key, volume, repeat and tempo codes take a pointer to their value.
const int kCtrlPosition = 0x1111002B;
const int kCtrlHvsPosition = 0x11110050;
const int kCtrlLength = 0x10100005;

// Device-control commands made after every initialisation.
const int kDevReset = 0x10000;
const int kDevAttenuation = 0x10010;
const int kDevMaster = 0x10014;
const int kDevRoute = 0x10018;
const int kDevEffect = 0x1001A;

enum EMmfFamily { FAMILY_NONE, FAMILY_MELODY, FAMILY_PHRASE, FAMILY_AUDIO, FAMILY_HVS };

// The library family that plays a content kind.
EMmfFamily FamilyOf(int nKind)
{
    switch (nKind) {
    case MMF_KIND_MMF:
    case MMF_KIND_MLD:
    case MMF_KIND_MIDI:
    case MMF_KIND_XMF:
    case MMF_KIND_MIDI_ALT:
    case MMF_KIND_MLD_ALT:
    case MMF_KIND_JTS:
    case MMF_KIND_WAV:
    case MMF_KIND_3GP:
    case MMF_KIND_MP3:
    case MMF_KIND_NO_DATA:
        return FAMILY_MELODY;
    case MMF_KIND_PHRASE:
        return FAMILY_PHRASE;
    case MMF_KIND_AUDIO:
        return FAMILY_AUDIO;
    case MMF_KIND_HVS:
        return FAMILY_HVS;
    default:
        return FAMILY_NONE;
    }
}

// The library family that plays the module's current content kind.
EMmfFamily CurrentFamily()
{
    return FamilyOf(g_nContentKind);
}

// The Melody load mode of a Melody content kind.
int MelodyLoadMode(int nKind)
{
    // A kind outside the Melody family gives 0. MeasureLength relies on this for MMF_KIND_PHRASE,
    // whose image it loads as Melody content with mode 0.
    switch (nKind) {
    case MMF_KIND_MMF: return 1;
    case MMF_KIND_MLD: return 13;
    case MMF_KIND_MIDI: return 4;
    case MMF_KIND_XMF: return 12;
    case MMF_KIND_MIDI_ALT: return 5;
    case MMF_KIND_MLD_ALT: return 14;
    case MMF_KIND_JTS: return 8;
    case MMF_KIND_WAV: return 6;
    case MMF_KIND_3GP: return 11;
    case MMF_KIND_MP3: return 10;
    case MMF_KIND_NO_DATA: return 7;
    default: return 0;
    }
}

// The content kind of a lower-cased extension; MMF_KIND_NONE for one the engine does not play.
int ContentKindOf(const CString& strExt, BOOL bMmfAsAudio, BOOL bMldAlt, BOOL bMidAlt)
{
    // The flags choose between two ways to play the same extension. With bMidAlt TRUE, "mid"
    // becomes MMF_KIND_MIDI_ALT and loads with Melody mode 5, otherwise MMF_KIND_MIDI with mode 4;
    // with bMmfAsAudio TRUE, "mmf" leaves the Melody family and goes through LoadAudio.
    if (strExt == u"mmf")
        return bMmfAsAudio ? MMF_KIND_AUDIO : MMF_KIND_MMF;
    if (strExt == u"mld")
        return bMldAlt ? MMF_KIND_MLD_ALT : MMF_KIND_MLD;
    if (strExt == u"mid" || strExt == u"midi" || strExt == u"pmd")
        return bMidAlt ? MMF_KIND_MIDI_ALT : MMF_KIND_MIDI;
    if (strExt == u"xmf" || strExt == u"mxmf")
        return MMF_KIND_XMF;
    if (strExt == u"jts")
        return MMF_KIND_JTS;
    if (strExt == u"wav")
        return MMF_KIND_WAV;
    if (strExt == u"3gp" || strExt == u"3g2")
        return MMF_KIND_3GP;
    if (strExt == u"mp3")
        return MMF_KIND_MP3;
    if (strExt == u"spf")
        return MMF_KIND_PHRASE;
    if (strExt == u"saf")
        return MMF_KIND_AUDIO;
    if (strExt == u"hvs" || strExt == u"txt")
        return MMF_KIND_HVS;
    return MMF_KIND_NONE;
}

// The library variant the init record names: 2 for the second variant's file name, else 1.
LONG LibraryVariant()
{
    LPCWSTR pszPath = g_EmuLibrary.GetPath();
    // The comparison is case-sensitive and covers the whole bound name, so a name with a folder in
    // front counts as variant 1, as does the empty path before a successful bind.
    return (pszPath && lstrcmpW(pszPath, u"M7_EmuSmw7.dll") == 0) ? 2 : 1;
}

// The notify window's handle, taken on the window's own thread when the window is named: the
// library's threads post to the handle and never read the window object, which its thread may
// be destroying meanwhile (a handle that went stale makes the post fail).
std::atomic<HWND> g_hNotifyWnd{nullptr};

void SetNotifyWnd(CWnd* pWnd)
{
    // The handle is taken once, here: a window that is created after it was named gets no events
    // until it is named again.
    g_pNotifyWnd = pWnd;
    g_hNotifyWnd = pWnd ? pWnd->GetSafeHwnd() : nullptr;
}

// Posts an event to the notify window; nothing when there is none or it has no window (a null
// window handle would post to the library's own thread instead).
void PostEvent(LPARAM lCode)
{
    // The handle is loaded once into a local, so a change to null on another thread between the
    // test and the post cannot turn this into a post to a null handle.
    HWND hWnd = g_hNotifyWnd.load();
    if (hWnd)
        ::PostMessageW(hWnd, WM_MMF_EVENT, 0, lCode);
}

// Reads a whole file into a new buffer; FALSE when it cannot be opened or read completely.
BOOL ReadWholeFile(const CString& strPath, std::unique_ptr<BYTE[]>& pData, int& nSize)
{
    CFile file;
    // Open reports failure by its return value, while GetLength, Read and Close throw; that is why
    // those calls sit inside the try block.
    if (!file.Open(strPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary))
        return FALSE;
    try {
        ULONGLONG ullLength = file.GetLength();
        // The image size is a 32-bit signed count: larger files are refused, not cut.
        if (ullLength > static_cast<ULONGLONG>(INT_MAX)) {
            file.Abort();
            return FALSE;
        }
        const int nLength = static_cast<int>(ullLength);
        // An empty file still gets a one-byte buffer, so the loaders receive a valid pointer with
        // size 0. The nothrow form turns a lack of memory into a null pointer, which is handled as
        // a failed read.
        std::unique_ptr<BYTE[]> pBuffer(new (std::nothrow) BYTE[nLength > 0 ? nLength : 1]);
        if (!pBuffer) {
            file.Abort();
            return FALSE;
        }
        int nRead = 0;
        // A read may deliver less than was asked for, so the loop goes on from where the last one
        // ended: for 10 bytes, reads of 6 and 4 complete the image. A read of 0 bytes means the
        // end of the file.
        while (nRead < nLength) {
            UINT nGot = file.Read(pBuffer.get() + nRead, static_cast<UINT>(nLength - nRead));
            if (nGot == 0)
                break;
            nRead += static_cast<int>(nGot);
        }
        file.Close();
        // A file that shrank while it was read would leave part of the image undefined.
        if (nRead != nLength)
            return FALSE;
        // The caller's buffer and size are written on success alone; each failure path leaves them
        // as they were.
        pData = std::move(pBuffer);
        nSize = nLength;
        return TRUE;
    } catch (CException* pException) {
        pException->Delete();
        // Abort closes the file without throwing, which Close could do again inside this handler.
        file.Abort();
        return FALSE;
    }
}

}  // namespace

CMmfPlayer::CMmfPlayer()
    : m_nState(MMF_STATE_EMPTY),
      m_pData(),
      m_nDataSize(0),
      m_hContent(0),
      m_nKey(0),
      m_nVolume(100),
      m_nEvents(0),
      m_bDeviceReady(FALSE)
{
    // Both values are module-wide, so constructing an engine also takes the content kind and the
    // notify window away from an engine that is in use. Code that needs a length beside a running
    // player calls MeasureLength, which constructs none.
    g_nContentKind = MMF_KIND_UNSET;
    SetNotifyWnd(nullptr);
}

CMmfPlayer::~CMmfPlayer()
{
    // An engine whose InitDevice did not succeed makes no terminate calls here, since the device
    // may belong to another engine. The order is the reverse of the start: content, device,
    // emulator.
    if (m_bDeviceReady) {
        Unload();
        Mapi_Terminate();
        Mapi_EmuTerminate();
    }
}

int CMmfPlayer::GetEmuInfo(int nValue)
{
    int nResult = Mapi_EmuGetInfo(nValue);
    // Negative answers, including the -1 of an entry point that is not bound, become 0, so callers
    // cannot tell a failure from a true 0.
    return nResult < 0 ? 0 : nResult;
}

void CMmfPlayer::SetEmuMode(int nMode)
{
    g_nEmuMode = nMode;
}

int CMmfPlayer::InitDevice(int nRate, int nValue, BYTE nMode, CWnd* pNotifyWnd)
{
    // Every initialisation after the module's first one restarts the emulator.
    if (g_bEmuInitialized) {
        // The content has to go while the device that holds it is still up, so Unload precedes the
        // two terminate calls.
        Unload();
        Mapi_Terminate();
        Mapi_EmuTerminate();
    }

    MMF_INIT_RECORD record;
    // Fields that are not assigned below reach the library as 0.
    memset(&record, 0, sizeof(record));
    record.nVariant = LibraryVariant();
    record.nRate = nRate;
    record.nMode = nMode;
    record.nValue = nValue;
    record.nParam16 = 15;
    record.nParam20 = 1;
    record.nParam24 = 1;
    for (WORD& w : record.awParam28) w = 120;
    for (WORD& w : record.awParam36) w = 240;
    for (WORD& w : record.awParam44) w = 12;
    for (WORD& w : record.awParam52) w = 16;
    for (WORD& w : record.awParam56) w = 24;
    record.nParam60 = 0;
    record.nParam64 = 3549;
    record.byParam68 = 1;

    // Modes 0 to 3 and 0x81 are accepted; 4, for example, is refused. The duration query uses
    // 0x81.
    if (nMode > 3 && nMode != 0x81)
        return 0;
    // With no library bound the forwarding function answers -1, so initialisation ends here.
    if (Mapi_EmuInitialize(g_nEmuMode, &record, nullptr, nullptr, nullptr, 0) < 0)
        return 0;
    // Set before the device itself is initialised: if that next step fails, the following
    // InitDevice still terminates the emulator started here.
    g_bEmuInitialized = TRUE;
    if (Mapi_Initialize() < 0)
        return 0;

    BYTE abyAttenuation[2] = {0, 0};
    int nRoute = 2;
    int nEffect = 0;
    int nMaster = 511;
    // The results of these commands are not checked, so a library that lacks this entry point can
    // still bring its device up.
    Mapi_DeviceControlEx(kDevReset, 0, nullptr);
    Mapi_DeviceControlEx(kDevAttenuation, 2, abyAttenuation);
    Mapi_DeviceControlEx(kDevAttenuation, 1, abyAttenuation);
    Mapi_DeviceControlEx(kDevAttenuation, 0, abyAttenuation);
    Mapi_DeviceControlEx(kDevRoute, 0, &nRoute);
    Mapi_DeviceControlEx(kDevEffect, 0, &nEffect);
    Mapi_DeviceControlEx(kDevRoute, 1, &nRoute);
    Mapi_DeviceControlEx(kDevEffect, 1, &nEffect);
    Mapi_DeviceControlEx(kDevMaster, 2, &nMaster);

    // The window is named after the device is up; a failed initialisation returns earlier and
    // leaves the previous window in place.
    SetNotifyWnd(pNotifyWnd);
    m_bDeviceReady = TRUE;
    return 1;
}

int CMmfPlayer::Load(BOOL bMmfAsAudio, BOOL bMldAlt, BOOL bMidAlt, const CString* pstrPath)
{
    // The old content must be released before anything else, because Unload picks the family from
    // g_nContentKind, which is overwritten below. It also means that a failed load leaves the
    // engine empty rather than with its former content.
    Unload();

    // An empty path loads no file: the Melody family with no data.
    if (!pstrPath || pstrPath->IsEmpty()) {
        // The kind is set before the loader runs, because LoadMelody derives its load mode from
        // it, here 7.
        g_nContentKind = MMF_KIND_NO_DATA;
        if (LoadMelody(nullptr, 0) != 0) {
            g_nContentKind = MMF_KIND_NONE;
            return -1;
        }
        m_nState = MMF_STATE_READY;
        m_nKey = 0;
        m_pData.reset();
        m_nDataSize = 0;
        return 0;
    }

    std::unique_ptr<BYTE[]> pBuffer;
    int nSize = 0;
    if (!ReadWholeFile(*pstrPath, pBuffer, nSize))
        return -1;

    // The extension is the text after the last '.' of the whole path.
    int nDot = pstrPath->ReverseFind(u'.');
    // A dot in a folder name counts too: "C:\a.b\song" yields the extension "b\song", which
    // matches no kind, so the load fails. A path without a dot fails here.
    if (nDot < 0)
        return -1;
    CString strExt = pstrPath->Mid(nDot + 1);
    strExt.MakeLower();
    int nKind = ContentKindOf(strExt, bMmfAsAudio, bMldAlt, bMidAlt);
    if (nKind == MMF_KIND_NONE)
        return -1;
    g_nContentKind = nKind;

    m_nEvents = 0;

    int nResult;
    switch (CurrentFamily()) {
    case FAMILY_MELODY: nResult = LoadMelody(pBuffer.get(), nSize); break;
    case FAMILY_PHRASE: nResult = LoadPhrase(pBuffer.get(), nSize); break;
    case FAMILY_AUDIO: nResult = LoadAudio(pBuffer.get(), nSize); break;
    case FAMILY_HVS: nResult = LoadHvs(pBuffer.get(), nSize); break;
    default: nResult = -1; break;
    }
    if (nResult != 0) {
        // A failed load leaves no content behind, in this engine or in the module.
        g_nContentKind = MMF_KIND_NONE;
        return -1;
    }

    m_nState = MMF_STATE_READY;
    m_nKey = 0;
    // Moving the pointer keeps the buffer at the same address, so the image passed to the library
    // stays valid until Unload frees it.
    m_pData = std::move(pBuffer);
    m_nDataSize = nSize;
    return 0;
}

// Works beside a loaded engine because it changes neither g_nContentKind nor the library mode and
// keeps its handle and image to itself. An unreadable file, an unknown extension or a refused
// image gives 0.
int CMmfPlayer::MeasureLength(const CString& strPath, BOOL bMmfAsAudio, BOOL bMldAlt, BOOL bMidAlt)
{
    std::unique_ptr<BYTE[]> pBuffer;
    int nSize = 0;
    if (strPath.IsEmpty() || !ReadWholeFile(strPath, pBuffer, nSize))
        return 0;
    int nDot = strPath.ReverseFind(u'.');
    if (nDot < 0)
        return 0;
    CString strExt = strPath.Mid(nDot + 1);
    strExt.MakeLower();
    const int nKind = ContentKindOf(strExt, bMmfAsAudio, bMldAlt, bMidAlt);
    // Loads the image as content of its own, asks its length, unloads it.
    auto lengthOf = [&](int hContent, int (*control)(int, int, int*), int (*unload)(int)) {
        if (hContent <= 0)
            return 0;
        // A negative answer is passed on to the caller as it is, after the content has been
        // unloaded.
        const int nLength = control(hContent, kCtrlLength, nullptr);
        unload(hContent);
        return nLength;
    };
    switch (FamilyOf(nKind)) {
    case FAMILY_MELODY:
    case FAMILY_PHRASE:
        // The Phrase family's one channel may be playing: its content is measured as Melody
        // content, which the library reads from the same image.
        return lengthOf(Mapi_Melody_Load(pBuffer.get(), nSize, MelodyLoadMode(nKind), 1), Mapi_Melody_Control,
                        Mapi_Melody_Unload);
    case FAMILY_AUDIO:
        return lengthOf(Mapi_Phrase_AudioLoad(pBuffer.get(), nSize, 1), Mapi_Phrase_AudioControl,
                        Mapi_Phrase_AudioUnload);
    case FAMILY_HVS:
        return nSize;
    default:
        return 0;
    }
}

int CMmfPlayer::LoadMelody(const BYTE* pData, int nSize)
{
    // Melody content needs mode 1, the Phrase and audio loaders set mode 2, and LoadHvs leaves the
    // mode alone. A missing library answers -1 and fails the load at this point.
    if (Mapi_SetMode(1) != 0)
        return -1;
    m_hContent = Mapi_Melody_Load(pData, nSize, MelodyLoadMode(g_nContentKind), 1);
    if (m_hContent <= 0) {
        Mapi_Melody_Unload(m_hContent);
        g_nContentKind = MMF_KIND_NONE;
        return -1;
    }
    MMF_MELODY_OPEN_ARG arg;
    memset(&arg, 0, sizeof(arg));
    // The library fills in its defaults first and the engine's own fields follow; in the other
    // order the defaults could overwrite the callback.
    Mapi_Melody_OpenArgInit(&arg);
    arg.pfnEvent = &CMmfPlayer::MmfEventCallback;
    arg.pUser = &g_nMelodyUserData;
    arg.nField4 = 0;
    arg.nField5 = 0;
    Mapi_Melody_Open(m_hContent, &arg);
    Mapi_Melody_Standby(m_hContent, 0, 0);
    Mapi_Melody_WaitReady(m_hContent, -1);
    return 0;
}

int CMmfPlayer::LoadPhrase(const BYTE* pData, int nSize)
{
    if (Mapi_SetMode(2) != 0)
        return -1;
    // This family has no content handle: everything goes through channel 0 and m_hContent is not
    // set. Failure is a negative result here, whereas the handle-based loaders also treat 0 as
    // failure.
    if (Mapi_Phrase_SetData(0, pData, nSize, 1) < 0) {
        Mapi_Phrase_Kill();
        g_nContentKind = MMF_KIND_NONE;
        return -1;
    }
    Mapi_Phrase_SetEvHandler(&CMmfPlayer::PhraseEventHandler);
    return 0;
}

int CMmfPlayer::LoadAudio(const BYTE* pData, int nSize)
{
    if (Mapi_SetMode(2) != 0)
        return -1;
    m_hContent = Mapi_Phrase_AudioLoad(pData, nSize, 1);
    if (m_hContent <= 0) {
        Mapi_Phrase_AudioUnload(m_hContent);
        g_nContentKind = MMF_KIND_NONE;
        return -1;
    }
    Mapi_Phrase_AudioOpen(m_hContent, 0, &CMmfPlayer::MmfEventCallback);
    Mapi_Phrase_AudioStandby(m_hContent);
    return 0;
}

int CMmfPlayer::LoadHvs(const BYTE* pData, int nSize)
{
    m_hContent = Mapi_Hvs_Load(pData, nSize, 1);
    if (m_hContent <= 0) {
        Mapi_Hvs_Unload(m_hContent);
        g_nContentKind = MMF_KIND_NONE;
        return -1;
    }
    Mapi_Hvs_Open(m_hContent, 0, &CMmfPlayer::MmfEventCallback);
    Mapi_Hvs_Standby(m_hContent);
    return 0;
}

void CMmfPlayer::Unload()
{
    // This guard makes repeated calls harmless, so Load, InitDevice, Shutdown and the destructor
    // can call Unload without checking the state.
    if (m_nState == MMF_STATE_EMPTY)
        return;
    switch (CurrentFamily()) {
    case FAMILY_MELODY:
        Mapi_Melody_Stop(m_hContent);
        Mapi_Melody_Close(m_hContent);
        Mapi_Melody_Unload(m_hContent);
        break;
    case FAMILY_PHRASE:
        Mapi_Phrase_Kill();
        break;
    case FAMILY_AUDIO:
        Mapi_Phrase_AudioStop(m_hContent);
        Mapi_Phrase_AudioClose(m_hContent);
        Mapi_Phrase_AudioUnload(m_hContent);
        break;
    case FAMILY_HVS:
        Mapi_Hvs_Stop(m_hContent);
        Mapi_Hvs_Close(m_hContent);
        Mapi_Hvs_Unload(m_hContent);
        break;
    default:
        break;
    }
    // The image is freed after the library has unloaded the content that was made from it.
    m_pData.reset();
    m_nDataSize = 0;
    m_nState = MMF_STATE_EMPTY;
    g_nContentKind = MMF_KIND_NONE;
    m_hContent = -1;
}

void CMmfPlayer::Shutdown()
{
    Unload();
    Mapi_Terminate();
    Mapi_EmuTerminate();
}

// The family's Control call on the loaded content; -1 for families without one.
int CMmfPlayer::FamilyControl(int nCode, int* pValue)
{
    switch (CurrentFamily()) {
    case FAMILY_MELODY: return Mapi_Melody_Control(m_hContent, nCode, pValue);
    case FAMILY_AUDIO: return Mapi_Phrase_AudioControl(m_hContent, nCode, pValue);
    case FAMILY_HVS: return Mapi_Hvs_Control(m_hContent, nCode, pValue);
    default: return -1;
    }
}

int CMmfPlayer::Start(BOOL bLoop)
{
    // Reaching the end of the content does not change the state, because the callbacks merely post
    // a message. The owner has to call Stop, or Pause, before Start is accepted again.
    if (m_nState != MMF_STATE_READY && m_nState != MMF_STATE_PAUSED)
        return 0;
    // Key and volume are sent when playback begins from the ready state, which is how a volume set
    // before loading takes effect. Resuming from a pause does not send them again.
    const BOOL bFromReady = m_nState == MMF_STATE_READY ? TRUE : FALSE;
    int nRepeat = bLoop ? -1 : 1;
    switch (CurrentFamily()) {
    case FAMILY_MELODY:
        if (bFromReady) {
            FamilyControl(kCtrlKey, &m_nKey);
            FamilyControl(kCtrlVolume, &m_nVolume);
        }
        FamilyControl(kCtrlRepeat, &nRepeat);
        Mapi_Melody_Start(m_hContent);
        break;
    case FAMILY_PHRASE:
        if (bFromReady) {
            Mapi_Phrase_SetVolume(0, m_nVolume);
            // Content that played to its end begins again at 0.
            if (g_bPhraseEnded)
                Mapi_Phrase_Seek(0, 0);
            g_bPhraseEnded = FALSE;
        }
        // Endless repetition is 0 for the Phrase channel but -1 for the other families; playing
        // once is 1 for all of them.
        Mapi_Phrase_Play(0, bLoop ? 0 : 1);
        break;
    case FAMILY_AUDIO:
        if (bFromReady)
            FamilyControl(kCtrlVolume, &m_nVolume);
        FamilyControl(kCtrlRepeat, &nRepeat);
        Mapi_Phrase_AudioStart(m_hContent, 0);
        break;
    case FAMILY_HVS:
        if (bFromReady) {
            FamilyControl(kCtrlKey, &m_nKey);
            FamilyControl(kCtrlVolume, &m_nVolume);
        }
        FamilyControl(kCtrlRepeat, &nRepeat);
        Mapi_Hvs_Start(m_hContent, 0);
        break;
    default:
        break;
    }
    m_nState = MMF_STATE_PLAYING;
    return 1;
}

int CMmfPlayer::Pause()
{
    if (m_nState != MMF_STATE_PLAYING)
        return 0;
    switch (CurrentFamily()) {
    case FAMILY_MELODY:
        Mapi_Melody_Stop(m_hContent);
        break;
    case FAMILY_PHRASE: {
        // The channel's stop forgets the place: seek back to it so the next start continues there.
        int nPosition = Mapi_Phrase_GetPosition(0);
        Mapi_Phrase_Stop(0);
        Mapi_Phrase_Seek(0, nPosition);
        g_bPhraseEnded = FALSE;
        break;
    }
    case FAMILY_AUDIO:
        Mapi_Phrase_AudioStop(m_hContent);
        break;
    case FAMILY_HVS:
        Mapi_Hvs_Stop(m_hContent);
        break;
    default:
        break;
    }
    m_nState = MMF_STATE_PAUSED;
    return 1;
}

int CMmfPlayer::Stop()
{
    if (m_nState != MMF_STATE_PLAYING && m_nState != MMF_STATE_PAUSED)
        return 0;
    int nResult = 0;
    switch (CurrentFamily()) {
    case FAMILY_MELODY:
        nResult = Mapi_Melody_Stop(m_hContent);
        // Results are combined by OR: the sum is 0 only if both calls gave 0, and a negative
        // result from either keeps it negative, for example 0 | -1 = -1. The 0 returned for a
        // wrong state looks the same as success.
        nResult |= Mapi_Melody_Seek(m_hContent, 0);
        Mapi_Melody_WaitReady(m_hContent, -1);
        break;
    case FAMILY_PHRASE:
        nResult = Mapi_Phrase_Stop(0);
        break;
    case FAMILY_AUDIO:
        nResult = Mapi_Phrase_AudioStop(m_hContent);
        nResult |= Mapi_Phrase_AudioSeek(m_hContent, 0, 0);
        break;
    case FAMILY_HVS:
        nResult = Mapi_Hvs_Stop(m_hContent);
        nResult |= Mapi_Hvs_Seek(m_hContent, 0, 0);
        break;
    default:
        break;
    }
    m_nState = MMF_STATE_READY;
    return nResult;
}

int CMmfPlayer::Seek(int nMilliseconds)
{
    if (m_nState != MMF_STATE_READY && m_nState != MMF_STATE_PAUSED)
        return 0;
    int nResult;
    switch (CurrentFamily()) {
    case FAMILY_MELODY:
        nResult = Mapi_Melody_Seek(m_hContent, nMilliseconds);
        Mapi_Melody_WaitReady(m_hContent, -1);
        break;
    case FAMILY_PHRASE:
        nResult = Mapi_Phrase_Seek(0, nMilliseconds);
        // Without this, content that had ended would lose the new place: after Stop and
        // Seek(5000), Start would find the flag set and go back to 0.
        if (nResult >= 0)
            g_bPhraseEnded = FALSE;
        break;
    case FAMILY_AUDIO:
        nResult = Mapi_Phrase_AudioSeek(m_hContent, nMilliseconds, 0);
        break;
    case FAMILY_HVS:
        nResult = Mapi_Hvs_Seek(m_hContent, nMilliseconds, 0);
        break;
    default:
        return 0;
    }
    return nResult >= 0 ? 1 : 0;
}

int CMmfPlayer::SetKey(int nKey)
{
    if (m_nState == MMF_STATE_EMPTY)
        return 0;
    // Values outside -12 to 12 are refused, not clamped. Load resets the key to 0, so it has to be
    // set after loading.
    if (nKey < -12 || nKey > 12)
        return 0;
    switch (CurrentFamily()) {
    case FAMILY_MELODY:
    case FAMILY_HVS:
        // The key is stored before the library is asked, so the next Start from the ready state
        // sends it again even if this call fails.
        m_nKey = nKey;
        return FamilyControl(kCtrlKey, &m_nKey) == 0 ? 1 : 0;
    default:
        return 0;
    }
}

int CMmfPlayer::SetVolume(int nLevel)
{
    // Keeps the low seven bits, so callers should stay within 0 to 127: 128 becomes 0 and 200
    // becomes 72. The value is stored even with no content loaded and outlives Load, unlike the
    // key.
    m_nVolume = nLevel & 0x7F;
    if (m_nState == MMF_STATE_EMPTY)
        return 1;
    switch (CurrentFamily()) {
    case FAMILY_MELODY:
    case FAMILY_AUDIO:
    case FAMILY_HVS:
        FamilyControl(kCtrlVolume, &m_nVolume);
        break;
    case FAMILY_PHRASE:
        Mapi_Phrase_SetVolume(0, m_nVolume);
        break;
    default:
        break;
    }
    return 1;
}

int CMmfPlayer::SetTempo(int nPercent)
{
    // The tempo is not stored: a call with no content loaded has no effect, and Start does not
    // send it again as it does the volume.
    if (m_nState == MMF_STATE_EMPTY)
        return 1;
    switch (CurrentFamily()) {
    case FAMILY_MELODY:
    case FAMILY_HVS:
        FamilyControl(kCtrlTempo, &nPercent);
        break;
    default:
        break;
    }
    return 1;
}

int CMmfPlayer::GetPosition()
{
    // A ready engine has no position, so this gives -1 after Stop as well as before the first
    // Start.
    if (m_nState != MMF_STATE_PLAYING && m_nState != MMF_STATE_PAUSED)
        return -1;
    switch (CurrentFamily()) {
    case FAMILY_MELODY:
    case FAMILY_AUDIO:
        return FamilyControl(kCtrlPosition, nullptr);
    case FAMILY_PHRASE:
        return Mapi_Phrase_GetPosition(0);
    case FAMILY_HVS:
        return FamilyControl(kCtrlHvsPosition, nullptr);
    default:
        return -1;
    }
}

int CMmfPlayer::GetLength()
{
    if (m_nState == MMF_STATE_EMPTY)
        return -1;
    switch (CurrentFamily()) {
    case FAMILY_MELODY:
    case FAMILY_AUDIO:
        return FamilyControl(kCtrlLength, nullptr);
    case FAMILY_PHRASE:
        return Mapi_Phrase_GetLength(0);
    case FAMILY_HVS:
        // For this family the length is the size of the image in bytes, the same measure that
        // MeasureLength returns.
        return m_nDataSize;
    default:
        return -1;
    }
}

void CMmfPlayer::OnEvent(int nCode)
{
    // The bits accumulate: code 3 followed by code 2 gives 0x10 | 0x40 = 0x50. Other codes change
    // nothing, and loading another file clears the bits.
    switch (nCode) {
    case 1: m_nEvents |= 0x20; break;
    case 2: m_nEvents |= 0x40; break;
    case 3: m_nEvents |= 0x10; break;
    default: break;
    }
}

int CMmfPlayer::MmfEventCallback(int /*hContent*/, int nEvent, void* /*pUser*/)
{
    // The event goes to the window as a message and no engine is touched, so the callback does not
    // depend on an engine still existing.
    PostEvent(static_cast<LPARAM>(nEvent));
    return 0;
}

void CMmfPlayer::PhraseEventHandler(void* pEvent)
{
    if (!pEvent)
        return;
    const LONG* pnFields = static_cast<const LONG*>(pEvent);
    const LONG nCode = pnFields[1];
    if (nCode == -1) {
        // The flag is set before the message is posted, so a window that answers with Stop and
        // Start finds it set and playback begins at 0.
        g_bPhraseEnded = TRUE;
        PostEvent(2);
    } else if (nCode == -2) {
        PostEvent(1);
    } else if (nCode >= 0 && nCode <= 15) {
        // Codes 0 to 15 are passed on unchanged; others, such as 16 or -3, are dropped.
        PostEvent(nCode);
    }
}
