// The host window: owns the players, the photo window and the visualization window, shows the one
// that the media type selects over its client area and routes the application's requests to it.
#include "ZorbelPlayWnd.h"

#include "EmuLibrary.h"
#include "MPPlayWnd.h"
#include "OffscreenDC.h"
#include "PhotoPlayWnd.h"
#include "VsualizationWnd.h"

#include <objbase.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <uuids.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

// The view mode saved on entering full screen; one for all host windows of the process.
int g_nSavedViewMode = 0;

namespace {

// Every medium starts threads of its own (streaming and decoding threads, renderer windows,
// visualization frames, the GIF play thread) that come and go by the thousand in a long session.
// With the C library's default of eight allocator arenas per core, what they free stays spread
// over many arenas whose free tops are never handed back, and resident memory climbs with every
// switch of media. Two arenas keep it flat while the streaming threads still do not queue behind
// the window thread's allocations. A host that chose the arena count itself (MALLOC_ARENA_MAX or
// the glibc.malloc.arena_max tunable) keeps its choice.
void BoundAllocatorArenas()
{
#if defined(__GLIBC__)
    // The initializer of the static runs once per process, when the first host window is
    // constructed. An empty MALLOC_ARENA_MAX counts as not set.
    static const bool bBounded = [] {
        const char* pszMax = std::getenv("MALLOC_ARENA_MAX");
        const char* pszTunables = std::getenv("GLIBC_TUNABLES");
        if ((pszMax && *pszMax) || (pszTunables && std::strstr(pszTunables, "glibc.malloc.arena_max")))
            return false;
        return mallopt(M_ARENA_MAX, 2) == 1;
    }();
    (void)bBounded;
#endif
}

// Hands the memory that a released medium freed back to the system, in every arena.
void ReleaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

const DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;  // 0x52000000

// The extension of the file name part of a path, with its leading dot, lower-cased; empty when the
// file name has no dot. A dot in a folder name does not count.
CString LowerExtension(const CString& strPath)
{
    // ReverseFind gives -1 when the character is absent, so a bare name without a dot compares -1
    // with -1 and yields the empty string. In C:\my.files\clip the last slash is at 11 and the dot
    // at 5, so the folder's dot is passed over.
    int nSlash = std::max(strPath.ReverseFind(u'\\'), strPath.ReverseFind(u'/'));
    int nDot = strPath.ReverseFind(u'.');
    if (nDot <= nSlash)
        return CString();
    CString strExt = strPath.Mid(nDot);
    strExt.MakeLower();
    return strExt;
}

// The comparison is exact, so the extension has to arrive lower-cased and with its dot, as
// LowerExtension returns it. An empty extension matches nothing.
bool IsRingtoneExtension(const CString& strExt)
{
    static const WCHAR* const kExts[] = {u".mid", u".midi", u".mmf", u".pmd"};
    for (const WCHAR* pszExt : kExts) {
        if (strExt == pszExt)
            return true;
    }
    return false;
}

// The zoom result: each of width and height multiplied in double precision, truncated toward zero.
CSize ScaledSize(LONG cx, LONG cy, double dScale)
{
    // A factor that is not a number gives nothing; a product beyond int is held at its end.
    auto scaled = [dScale](LONG v) {
        // Truncation drops the fraction: 333 * 0.5 = 166.5 gives 166, and -166.5 would give -166.
        const double d = std::trunc(v * dScale);
        if (std::isnan(d)) return 0;
        // The clamp has to come before the cast, because converting a double outside the range of
        // int is undefined. An infinite product ends at the same limits.
        return static_cast<int>(std::clamp(d, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
    };
    return CSize(scaled(cx), scaled(cy));
}

}  // namespace

IMPLEMENT_DYNAMIC(CZorbelPlayWnd, CWnd)

BEGIN_MESSAGE_MAP(CZorbelPlayWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_MOVE()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_KEYDOWN()
    ON_MESSAGE(UM_GRAPH_NOTIFY, OnGraphNotify)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CZorbelPlayWnd::CZorbelPlayWnd()
    : m_pPhotoWnd(nullptr),
      m_pVideoWnd(nullptr),
      m_pAudioWnd(nullptr),
      m_pVisualWnd(nullptr),
      m_bUseVMR9(FALSE),
      m_nAudioViewType(0),
      m_nMediaType(3),
      m_bMmfFormat(FALSE),
      m_rcMouseEvent(0, 0, 0, 0),
      m_bMouseInRect(FALSE),
      m_bFullScreen(FALSE),
      m_dSavedZoom(1.0),
      m_dZoomScale(1.0),
      m_nESCKeyMSGID(0),
      m_nVisualBackID(0),
      m_nVisualBarID(0),
      m_hVisualBack(nullptr),
      m_hVisualBar(nullptr),
      m_nVisualGridIndex(0),
      m_nVisualSampleIndex(1)
{
    // Done before OnCreate makes the players, so the limit is in place when their threads begin to
    // allocate.
    BoundAllocatorArenas();
    g_EmuLibrary.Load(u"M5_EmuMapi30.dll");
}

namespace {

// Deletes the children in the destructor's order: the audio player goes before the visualization
// window, which ends the sample deliveries that start its drawing threads.
void DeleteChildren(CMPPlayWnd*& pVideo, CMPPlayWnd*& pAudio, CPhotoPlayWnd*& pPhoto, CVsualizationWnd*& pVisual)
{
    // Each pointer is nulled after its delete because the methods of this class take a non-null
    // pointer to mean that the child exists. Deleting null does nothing, so this also serves an
    // object whose window was never created.
    delete pVideo;
    pVideo = nullptr;
    delete pAudio;
    pAudio = nullptr;
    delete pPhoto;
    pPhoto = nullptr;
    delete pVisual;
    pVisual = nullptr;
}

}  // namespace

CZorbelPlayWnd::~CZorbelPlayWnd()
{
    DeleteChildren(m_pVideoWnd, m_pAudioWnd, m_pPhotoWnd, m_pVisualWnd);
}

int CZorbelPlayWnd::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;

    // An object created again after its window was destroyed lets go of the last window's children.
    DeleteChildren(m_pVideoWnd, m_pAudioWnd, m_pPhotoWnd, m_pVisualWnd);
    m_pVideoWnd = new CMPPlayWnd;
    m_pAudioWnd = new CMPPlayWnd;
    m_pPhotoWnd = new CPhotoPlayWnd;
    // The children get the ids 0 to 2 here and CreateVisualWnd uses 3, so siblings stay distinct.
    // The video and photo windows start at a placeholder size that RecalcLayout replaces once the
    // host has a client area.
    m_pVideoWnd->Create(nullptr, nullptr, kChildStyle, CRect(0, 0, 100, 100), this, 0);
    m_pPhotoWnd->Create(nullptr, nullptr, kChildStyle, CRect(0, 0, 100, 100), this, 1);
    m_pAudioWnd->Create(nullptr, nullptr, kChildStyle, CRect(0, 0, 0, 0), this, 2);

    // Video Mixing Renderer 9 only on a system whose major version is exactly 6.
    OSVERSIONINFOEXW osvi{};
    // The size member tells the system which structure it was given. If the extended one is
    // refused, the call is repeated with the shorter size; both structures begin with the same
    // members, so dwMajorVersion is read from the same place.
    osvi.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
    BOOL bVersion = GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&osvi));
    if (!bVersion) {
        osvi.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
        bVersion = GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&osvi));
    }
    m_bUseVMR9 = FALSE;
    if (bVersion && osvi.dwMajorVersion == 6) {
        // The filter is created just to learn whether it is available and is released at once. COM
        // has to be initialized on this thread beforehand, otherwise the creation fails and the
        // flag stays FALSE.
        IBaseFilter* pVmr = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr,
                                      CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_IBaseFilter,
                                      reinterpret_cast<void**>(&pVmr));
        if (SUCCEEDED(hr) && pVmr) {
            pVmr->Release();
            m_bUseVMR9 = TRUE;
        }
    }
    // Has to be handed over before Initialize below, which may already open a file with it.
    m_pVideoWnd->m_bUseVMR9 = m_bUseVMR9;

    m_pVideoWnd->m_bEmuLoaded = TRUE;
    m_pAudioWnd->m_bEmuLoaded = TRUE;

    // Catches up with a SetMediaFile call made before the window existed, which kept just the type
    // and the path. For type 4 the visualization window is prepared here, so it takes the sample
    // index that SetMediaFile's later creation would not apply.
    if (m_nMediaType == 3 && m_pVideoWnd && !m_strMediaFile.IsEmpty()) {
        m_pVideoWnd->Initialize(m_strMediaFile);
    } else if (m_nMediaType == 4) {
        if (!m_pVisualWnd)
            CreateVisualWnd(true);
    }

    m_pAudioWnd->ShowWindow(SW_HIDE);
    return 0;
}

void CZorbelPlayWnd::CreateVisualWnd(bool bFromCreate)
{
    // Callers check that m_pVisualWnd is null first; a window already there would be lost, since
    // the pointer is overwritten. OnCreate passes true and SetMediaFile false, and the flag
    // decides which of the settings at the end are applied.
    m_pVisualWnd = new CVsualizationWnd;
    CRect rcClient;
    GetClientRect(&rcClient);
    m_pVisualWnd->Create(nullptr, nullptr, kChildStyle, rcClient, this, 3);
    // Bitmap handles the host gave come first, however the window comes to be created; without
    // them the resource ids.
    if (m_hVisualBack)
        m_pVisualWnd->SetImages(m_hVisualBack, m_hVisualBar);
    else
        m_pVisualWnd->SetImages(m_nVisualBackID, m_nVisualBarID);
    m_pVisualWnd->m_nGridIndex = m_nVisualGridIndex;
    if (bFromCreate) {
        m_pVisualWnd->m_nSampleIndex = m_nVisualSampleIndex;
    } else {
        // Created from SetMediaFile: margins are on, and grid index 1 also turns the peaks off.
        // The stored sample index is not used on this path.
        if (m_nVisualGridIndex == 1)
            m_pVisualWnd->m_bShowPeaks = FALSE;
        m_pVisualWnd->m_bUseMargins = TRUE;
    }
}

int CZorbelPlayWnd::SetMediaFile(CString strPath, int nMediaType)
{
    // Changing media runs in a fixed order: hide the windows, stop and clean both players, return
    // freed memory, open the new file, lay out, then show one window. The type is stored first
    // because RecalcLayout and the control methods choose their target by it.
    m_nMediaType = nMediaType;
    // Cleared on each call, so IsMmfFormat is TRUE just when the last file opened had one of the
    // ringtone extensions.
    m_bMmfFormat = FALSE;
    if (!m_pVideoWnd && !m_pAudioWnd && !m_pPhotoWnd) {
        // Before the window exists only the type and the path are kept.
        m_strMediaFile = strPath;
        return 0;
    }

    if (m_pPhotoWnd)
        m_pPhotoWnd->ShowWindow(SW_HIDE);
    if (m_pVideoWnd)
        m_pVideoWnd->ShowWindow(SW_HIDE);
    if (m_pVisualWnd)
        m_pVisualWnd->ShowWindow(SW_HIDE);

    // Both players are stopped whatever the new type is, because an audio file can have been using
    // the two at once: its sound in the audio player and m_strAudioViewFile in the video window.
    if (m_pVideoWnd) {
        m_pVideoWnd->Stop();
        m_pVideoWnd->Cleannup();
    }
    if (m_pAudioWnd) {
        m_pAudioWnd->Stop();
        m_pAudioWnd->Cleannup();
    }
    // Comes after both players were cleaned up, when their blocks are free; trimming earlier would
    // find little to give back.
    ReleaseFreedMemory();

    m_strMediaFile = strPath;
    const bool bPathSet = !m_strMediaFile.IsEmpty();
    // Stays null for an empty path or a type that has no branch below. The windows hidden above
    // then remain hidden and the host's black background shows.
    CWnd* pShow = nullptr;

    if (nMediaType == 3 && m_pVideoWnd && bPathSet) {
        m_pVideoWnd->Open(m_strMediaFile, 1);
        // A new video starts at its natural size in a normal window. In full screen it takes view
        // mode 0, the same mode FullScreenView sets on entering.
        if (!m_bFullScreen)
            m_pVideoWnd->SetZoomScale(1.0);
        else
            m_pVideoWnd->SetViewMode(0);
        pShow = m_pVideoWnd;
    } else if (nMediaType == 4 && m_pAudioWnd && bPathSet) {
        // The second argument of Open is 3 for a ringtone extension and 2 for other audio:
        // Song.MID gives .mid, matches and is opened with 3.
        if (IsRingtoneExtension(LowerExtension(m_strMediaFile))) {
            m_pAudioWnd->Open(m_strMediaFile, 3);
            m_bMmfFormat = TRUE;
        } else {
            m_pAudioWnd->Open(m_strMediaFile, 2);
        }
        // View type 0 pictures the sound in the visualization window, created on first use. Other
        // values show the video window instead, which can play a separate view file beside the
        // audio.
        if (m_nAudioViewType == 0) {
            if (!m_pVisualWnd)
                CreateVisualWnd(false);
            m_pVisualWnd->InitVisualization(m_pAudioWnd);
            m_pVisualWnd->InvalidateRect(nullptr, FALSE);
            pShow = m_pVisualWnd;
        } else if (m_pVideoWnd) {
            pShow = m_pVideoWnd;
            if (!m_bFullScreen)
                m_pVideoWnd->SetZoomScale(1.0);
            if (!m_strAudioViewFile.IsEmpty() && m_strAudioViewFile != m_pVideoWnd->m_strFile)
                m_pVideoWnd->Open(m_strAudioViewFile, 1);
        }
    } else if (nMediaType == 2 && m_pPhotoWnd && bPathSet) {
        m_pPhotoWnd->Open(m_strMediaFile);
        if (!m_bFullScreen)
            m_pPhotoWnd->SetViewMode(0);
        pShow = m_pPhotoWnd;
    }

    // Laid out before it is shown, so the window appears at its final size and does not jump there
    // from its old one.
    RecalcLayout();
    if (pShow)
        pShow->ShowWindow(SW_SHOW);
    return 0;
}

// Changes the type and nothing else: no file is opened and no window is hidden. Set before
// creation, it decides what OnCreate prepares.
void CZorbelPlayWnd::SetDefaultType(int nMediaType) { m_nMediaType = nMediaType; }
void CZorbelPlayWnd::SetAudioViewType(int nType) { m_nAudioViewType = nType; }
void CZorbelPlayWnd::SetAudioViewFile(CString strPath) { m_strAudioViewFile = strPath; }

void CZorbelPlayWnd::SetVisualImages(HBITMAP hBack, HBITMAP hBar)
{
    // Kept as well as passed on, because CreateVisualWnd reads them when the visualization window
    // is made later.
    m_hVisualBack = hBack;
    m_hVisualBar = hBar;
    // A window made already takes them now (and owns them, as one made later would).
    if (m_pVisualWnd && hBack)
        m_pVisualWnd->SetImages(hBack, hBar);
}

void CZorbelPlayWnd::SetVisualImages(UINT nBackID, UINT nBarID)
{
    // The ids are read in CreateVisualWnd alone, and there only while no background handle is set.
    // A visualization window that already exists keeps its images.
    m_nVisualBackID = nBackID;
    m_nVisualBarID = nBarID;
}

// This index and the sample index below are read when the visualization window is created, so they
// have to be set before that; later changes do not reach a window already made.
void CZorbelPlayWnd::SetVisualGridIndex(int nIndex) { m_nVisualGridIndex = nIndex; }
void CZorbelPlayWnd::SetVisualSampleIndex(int nIndex) { m_nVisualSampleIndex = nIndex; }

int CZorbelPlayWnd::MediaPlay()
{
    switch (m_nMediaType) {
    // Types 3 and 5 both drive the video player, here as in MediaStop, IsPlaying and the zoom
    // methods.
    case 3:
    case 5:
        if (m_pVideoWnd)
            m_pVideoWnd->PlayPause();
        break;
    case 4:
        if (m_pAudioWnd) {
            m_pAudioWnd->PlayPause();
            if (m_nAudioViewType == 0 && m_pVisualWnd) {
                // Read after the toggle, so 2, the value IsPlaying counts as playing, means that
                // playback has just begun or resumed. Otherwise the drawing is stopped and
                // UpdateWindow repaints at once instead of waiting for the message queue.
                if (m_pAudioWnd->GetState() == 2) {
                    m_pVisualWnd->m_bRunning = TRUE;
                } else {
                    m_pVisualWnd->m_bRunning = FALSE;
                    m_pVisualWnd->Stop();
                    m_pVisualWnd->Invalidate(TRUE);
                    m_pVisualWnd->UpdateWindow();
                }
            }
        }
        break;
    case 2:
        if (m_pPhotoWnd)
            m_pPhotoWnd->Play();
        break;
    default:
        break;
    }
    return 0;
}

int CZorbelPlayWnd::MediaStop()
{
    switch (m_nMediaType) {
    case 3:
    case 5:
        if (m_pVideoWnd)
            m_pVideoWnd->Stop();
        break;
    case 4:
        if (m_pAudioWnd) {
            // The player stops first because its sample deliveries start the drawing threads.
            // Stopping the visualization first would leave time for another delivery to start a
            // new one.
            m_pAudioWnd->Stop();
            if (m_nAudioViewType == 0 && m_pVisualWnd) {
                m_pVisualWnd->Stop();
                m_pVisualWnd->Invalidate(TRUE);
            }
        }
        break;
    case 2:
        if (m_pPhotoWnd)
            m_pPhotoWnd->Stop();
        break;
    default:
        break;
    }
    return 0;
}

int CZorbelPlayWnd::CleanMedia()
{
    // Opening an empty path with 0 empties the player of the current type. The type itself is
    // kept, so a following call still addresses the same player.
    if (m_nMediaType == 3 && m_pVideoWnd)
        m_pVideoWnd->Open(CString(), 0);
    else if (m_nMediaType == 4 && m_pAudioWnd)
        m_pAudioWnd->Open(CString(), 0);
    m_strMediaFile.Empty();
    ReleaseFreedMemory();
    return 1;
}

int CZorbelPlayWnd::IsPlaying()
{
    // State 2 is the playing state. Types without a player here, such as a photo, give 0.
    if ((m_nMediaType == 3 || m_nMediaType == 5) && m_pVideoWnd)
        return m_pVideoWnd->GetState() == 2 ? 1 : 0;
    if (m_nMediaType == 4 && m_pAudioWnd)
        return m_pAudioWnd->GetState() == 2 ? 1 : 0;
    return 0;
}

unsigned long CZorbelPlayWnd::GetErrorCode()
{
    if (m_nMediaType == 3 && m_pVideoWnd)
        return m_pVideoWnd->m_dwErrorCode;
    if (m_nMediaType == 4 && m_pAudioWnd)
        return m_pAudioWnd->m_dwErrorCode;
    if (m_nMediaType == 2 && m_pPhotoWnd)
        return m_pPhotoWnd->m_dwErrorCode;
    return 0;
}

LONGLONG CZorbelPlayWnd::GetDuration()
{
    // Each type other than 4 falls to the video player, so SetCurrentPos and this method address
    // the same object. Without a player the duration is 0.
    CMPPlayWnd* pPlayer = m_nMediaType == 4 ? m_pAudioWnd : m_pVideoWnd;
    return pPlayer ? pPlayer->GetDuration() : 0;
}

int CZorbelPlayWnd::SetCurrentPos(LONGLONG llPos)
{
    CMPPlayWnd* pPlayer = m_nMediaType == 4 ? m_pAudioWnd : m_pVideoWnd;
    if (pPlayer)
        pPlayer->SetCurrentPos(llPos);
    return 0;
}

CString CZorbelPlayWnd::GetMediaFilePath() { return m_strMediaFile; }
int CZorbelPlayWnd::IsMmfFormat() { return m_bMmfFormat; }

// ---- Layout, zoom and full screen ----

void CZorbelPlayWnd::RecalcLayout()
{
    CRect rcClient;
    GetClientRect(&rcClient);
    // A minimized host has an empty client area; returning here leaves the children at their last
    // size instead of shrinking them to nothing.
    if (rcClient.IsRectEmpty())
        return;
    // The video and photo windows follow the host even while hidden, so they fit when SetMediaFile
    // or the host shows them. The visualization window is moved just while it is the audio view.
    if (m_pVideoWnd)
        m_pVideoWnd->MoveWindow(&rcClient, TRUE);
    if (m_pPhotoWnd)
        m_pPhotoWnd->MoveWindow(&rcClient, TRUE);
    if (m_nMediaType == 4 && m_nAudioViewType == 0 && m_pVisualWnd) {
        m_pVisualWnd->MoveWindow(&rcClient, TRUE);
        return;
    }
    // Follows MoveWindow, so that the picture is placed for the window's new size and not for the
    // old one.
    if (m_nMediaType == 3 && m_pVideoWnd)
        m_pVideoWnd->SetVideoPosition();
}

void CZorbelPlayWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    RecalcLayout();
}

void CZorbelPlayWnd::OnMove(int x, int y)
{
    CWnd::OnMove(x, y);
    // Moving the host does not change a child's position within it, so the video window gets no
    // move message of its own and has to be told here.
    if (m_pVideoWnd)
        m_pVideoWnd->SetVideoPosition();
}

int CZorbelPlayWnd::FitWindow(bool /*bFit*/)
{
    // The parameter is ignored: true and false both select view mode 0. m_dZoomScale is left as it
    // was.
    if (m_nMediaType == 2) {
        if (m_pPhotoWnd)
            m_pPhotoWnd->SetViewMode(0);
    } else if (m_nMediaType == 3 || m_nMediaType == 5) {
        if (m_pVideoWnd)
            m_pVideoWnd->SetViewMode(0);
    }
    return 0;
}

CSize CZorbelPlayWnd::SetZoomScale(double dScale)
{
    // Stored before the type is looked at, so GetZoomScale returns the last factor asked for even
    // when nothing could be zoomed. The result is the unscaled size times the factor: 1920 x 1080
    // at 0.75 gives 1440 x 810.
    m_dZoomScale = dScale;
    if ((m_nMediaType == 3 || m_nMediaType == 5) && m_pVideoWnd) {
        m_pVideoWnd->SetZoomScale(dScale);
        CSize szVideo = m_pVideoWnd->GetVideoSize();
        return ScaledSize(szVideo.cx, szVideo.cy, dScale);
    }
    if (m_nMediaType == 2 && m_pPhotoWnd) {
        m_pPhotoWnd->SetZoomScale(dScale);
        return ScaledSize(m_pPhotoWnd->m_nImageWidth, m_pPhotoWnd->m_nImageHeight, dScale);
    }
    // Nothing zoomable: an empty size.
    return CSize(0, 0);
}

double CZorbelPlayWnd::GetZoomScale() { return m_dZoomScale; }

CSize CZorbelPlayWnd::ZoomAtPoint(double dScale, CPoint ptAnchor)
{
    // The anchor has a meaning for a created photo window alone; in other cases this is a plain
    // zoom and the point is dropped.
    if (m_nMediaType != 2 || !m_pPhotoWnd || !m_pPhotoWnd->GetSafeHwnd())
        return SetZoomScale(dScale);
    // Checked before the factor is stored, so a zero, negative or non-finite one changes neither
    // the photo nor m_dZoomScale.
    if (!std::isfinite(dScale) || dScale <= 0)
        return CSize(0, 0);
    m_dZoomScale = dScale;
    // The anchor in the photo window's own coordinates.
    ::MapWindowPoints(m_hWnd, m_pPhotoWnd->GetSafeHwnd(), &ptAnchor, 1);
    m_pPhotoWnd->ZoomAt(dScale, ptAnchor);
    return ScaledSize(m_pPhotoWnd->m_nImageWidth, m_pPhotoWnd->m_nImageHeight, dScale);
}

double CZorbelPlayWnd::GetViewScale()
{
    // FitWindow changes the view without touching m_dZoomScale, so a loaded photo's own scale is
    // preferred. The stored factor serves the other types and a photo that has no positive scale
    // yet.
    if (m_nMediaType == 2 && m_pPhotoWnd && m_pPhotoWnd->m_bLoaded && m_pPhotoWnd->m_dScale > 0)
        return m_pPhotoWnd->m_dScale;
    return m_dZoomScale;
}

void CZorbelPlayWnd::FullScreenView(int nFullScreen)
{
    m_bFullScreen = nFullScreen;
    if (m_nMediaType == 3 && m_pVideoWnd) {
        if (nFullScreen) {
            // Entering saves the view mode, and for mode 2 the zoom factor too, then switches to
            // mode 0. Entries and exits have to alternate with the same media type: a second entry
            // would save mode 0 as the one to go back to.
            g_nSavedViewMode = m_pVideoWnd->m_ViewMode;
            if (g_nSavedViewMode == 2)
                m_dSavedZoom = m_pVideoWnd->GetZoomScale();
            m_pVideoWnd->SetViewMode(0);
        } else {
            // The mode is restored before the factor, the reverse of neither step being optional:
            // mode 2 alone would not bring back the saved zoom.
            m_pVideoWnd->SetViewMode(g_nSavedViewMode);
            if (g_nSavedViewMode == 2)
                m_pVideoWnd->SetZoomScale(m_dSavedZoom);
        }
    } else if (m_nMediaType == 4) {
        if (m_nAudioViewType == 0 && m_pVisualWnd)
            m_pVisualWnd->m_bFullScreen = nFullScreen;
    } else if (m_nMediaType == 2 && m_pPhotoWnd) {
        if (nFullScreen) {
            g_nSavedViewMode = m_pPhotoWnd->GetViewMode();
            if (g_nSavedViewMode == 2)
                m_dSavedZoom = m_pPhotoWnd->m_dZoomScale;
            m_pPhotoWnd->SetViewMode(0);
        } else {
            m_pPhotoWnd->SetViewMode(g_nSavedViewMode);
            if (g_nSavedViewMode == 2)
                m_pPhotoWnd->SetZoomScale(m_dSavedZoom);
        }
        m_pPhotoWnd->m_bFullScreen = m_bFullScreen;
        // Gives the host the keyboard, so that its OnKeyDown receives Escape and can ask the main
        // window to leave full screen.
        SetFocus();
    }
}

// ---- Input and notifications ----

int CZorbelPlayWnd::SetESCKeyMSGID(UINT nID)
{
    m_nESCKeyMSGID = nID;
    return 0;
}

// The rectangle is in the host's client coordinates, the ones TrackMouseRect compares with, and
// takes effect in full screen.
void CZorbelPlayWnd::SetMouseEventRect(CRect rc) { m_rcMouseEvent = rc; }

void CZorbelPlayWnd::SetControlWnd(CWnd* pWnd)
{
    // The window goes to the player of the current type, so the type has to be set and the players
    // created before this call.
    if (m_nMediaType != 4 && m_pVideoWnd)
        m_pVideoWnd->SetControlWnd(pWnd);
    else if (m_nMediaType == 4 && m_pAudioWnd)
        m_pAudioWnd->SetControlWnd(pWnd);
}

void CZorbelPlayWnd::OnRButtonDown(UINT nFlags, CPoint point)
{
    if (CWnd* pParent = GetParent())
        pParent->SendMessage(UM_RBUTTON_NOTIFY, 2, 0);
    CWnd::OnRButtonDown(nFlags, point);
}

void CZorbelPlayWnd::OnLButtonDown(UINT nFlags, CPoint point)
{
    // Outside full screen a press on the picture is reported to the main window as a press on its
    // caption, which lets the user drag the window by the picture.
    if (!m_bFullScreen) {
        if (CWnd* pMain = AfxGetMainWnd()) {
            // Packs y into the high word and x into the low one: (10, 20) becomes 0x0014000A. The
            // mask keeps the sign bits of a negative x from overwriting y.
            LPARAM lParam = static_cast<LPARAM>((static_cast<DWORD>(point.y) << 16) |
                                                (static_cast<DWORD>(point.x) & 0xFFFF));
            pMain->SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, lParam);
        }
    }
    CWnd::OnLButtonDown(nFlags, point);
}

void CZorbelPlayWnd::OnLButtonUp(UINT nFlags, CPoint point) { CWnd::OnLButtonUp(nFlags, point); }

void CZorbelPlayWnd::OnMouseMove(UINT nFlags, CPoint point)
{
    TrackMouseRect(point);
    CWnd::OnMouseMove(nFlags, point);
}

void CZorbelPlayWnd::TrackMouseRect(CPoint point)
{
    // Reports crossings, not moves: m_bMouseInRect remembers the last side, so the parent hears 1
    // on entering and 0 on leaving. PtInRect leaves out the right and bottom edges; with a
    // rectangle of 0, 0, 800, 60 a point at y = 59 is inside and one at 60 is not.
    if (m_bFullScreen) {
        CWnd* pParent = GetParent();
        if (m_rcMouseEvent.PtInRect(point)) {
            if (!m_bMouseInRect) {
                if (pParent)
                    pParent->SendMessage(UM_MOUSE_RECT, 1, 0);
                m_bMouseInRect = TRUE;
            }
        } else if (m_bMouseInRect) {
            if (pParent)
                pParent->SendMessage(UM_MOUSE_RECT, 0, 0);
            m_bMouseInRect = FALSE;
        }
    }
}

void CZorbelPlayWnd::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // An id of 0, the constructor's value, turns this off. The command is posted, not sent, so
    // this key handler finishes before the main window acts on it.
    if (nChar == VK_ESCAPE && m_bFullScreen && m_nESCKeyMSGID != 0) {
        if (CWnd* pMain = AfxGetMainWnd())
            pMain->PostMessage(WM_COMMAND, m_nESCKeyMSGID, 0);
    }
    CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

BOOL CZorbelPlayWnd::PreTranslateMessage(MSG* pMsg)
{
    // Runs before dispatch and also sees messages meant for the host's child windows, which is how
    // the parent learns of input that a child would otherwise keep to itself.
    switch (pMsg->message) {
    case WM_KEYDOWN:
        if (pMsg->wParam == VK_ESCAPE) {
            if (CWnd* pParent = GetParent())
                pParent->SendMessage(pMsg->message, pMsg->wParam, pMsg->lParam);
        }
        // FALSE lets the key go on to its window as usual. The base class is skipped for key
        // messages, not just for Escape.
        return FALSE;
    case WM_SYSKEYDOWN:
        return FALSE;
    case WM_MOUSEMOVE:
        // A move over a window inside the host (the area around a letterboxed video, say)
        // counts for the mouse rectangle as well, at its place in the host.
        if (pMsg->hwnd != m_hWnd && ::IsChild(m_hWnd, pMsg->hwnd)) {
            // The words are read as signed because a captured mouse can lie left of or above the
            // window: without the cast -5 would become 65531.
            POINT pt{static_cast<SHORT>(LOWORD(pMsg->lParam)), static_cast<SHORT>(HIWORD(pMsg->lParam))};
            ::MapWindowPoints(pMsg->hwnd, m_hWnd, &pt, 1);
            TrackMouseRect(CPoint(pt));
        }
        [[fallthrough]];
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        // The parent gets lParam unchanged, so the point is still relative to the window in
        // pMsg->hwnd and not to the parent. Mouse moves arrive here too, through the fallthrough.
        if (CWnd* pParent = GetParent())
            pParent->SendMessage(pMsg->message, pMsg->wParam, pMsg->lParam);
        break;
    default:
        break;
    }
    return CWnd::PreTranslateMessage(pMsg);
}

LRESULT CZorbelPlayWnd::OnGraphNotify(WPARAM wParam, LPARAM lParam)
{
    // Just code 2 of an audio file is passed on, to the window given through SetControlWnd. The
    // answer is 1 whether or not it was passed.
    if (wParam == 2 && m_nMediaType == 4 && m_pAudioWnd && m_pAudioWnd->m_pControlWnd) {
        if (HWND hControl = m_pAudioWnd->m_pControlWnd->GetSafeHwnd())
            ::SendMessageW(hControl, UM_GRAPH_NOTIFY, 2, lParam);
    }
    return 1;
}

// ---- Painting ----

void CZorbelPlayWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect rcClient;
    GetClientRect(&rcClient);
    {
        // Without a rectangle the buffer covers the clip box, the part that needs painting. The
        // inner block ends its life before dc goes, so the finished black area is transferred
        // while the paint DC is still valid.
        COffscreenDC memDC(&dc, nullptr, FALSE);
        memDC.FillSolidRect(&rcClient, RGB(0, 0, 0));
    }
}

// Reports the background as erased without drawing. OnPaint fills the area itself, and an erase
// before it would flicker.
BOOL CZorbelPlayWnd::OnEraseBkgnd(CDC* /*pDC*/) { return TRUE; }

// ---- Control facade ----

int CZorbelPlayWnd::SetVolumn(long lVolume)
{
    // The volume goes to both players, so it holds across a change of media type. SetEQParam does
    // the same, while SetMute and SetSpeed address the player of the current type.
    if (m_pVideoWnd)
        m_pVideoWnd->SetVolumn(lVolume);
    if (m_pAudioWnd)
        m_pAudioWnd->SetVolumn(lVolume);
    return 0;
}

long CZorbelPlayWnd::GetVolumn()
{
    // Either player can answer, since SetVolumn gives both the same value; 0 is returned before
    // the players exist.
    if (m_pAudioWnd)
        return m_pAudioWnd->m_lVolume;
    if (m_pVideoWnd)
        return m_pVideoWnd->m_lVolume;
    return 0;
}

int CZorbelPlayWnd::SetMute(bool bMute)
{
    if (m_nMediaType == 3 && m_pVideoWnd)
        m_pVideoWnd->SetMute(bMute ? TRUE : FALSE);
    else if (m_nMediaType == 4 && m_pAudioWnd)
        m_pAudioWnd->SetMute(bMute ? TRUE : FALSE);
    return 1;
}

void CZorbelPlayWnd::SetSoundBalance(long lBalance)
{
    if (m_pVideoWnd)
        m_pVideoWnd->SetBalance(lBalance);
}

int CZorbelPlayWnd::SetSpeed(float fSpeed)
{
    if (m_nMediaType == 3 && m_pVideoWnd)
        m_pVideoWnd->SetSpeed(fSpeed);
    else if (m_nMediaType == 4 && m_pAudioWnd)
        m_pAudioWnd->SetSpeed(fSpeed);
    return 0;
}

int CZorbelPlayWnd::CanSpeedUp()
{
    // Answers for the current type's player; a photo or a missing player gives 0.
    if (m_nMediaType == 3 && m_pVideoWnd)
        return m_pVideoWnd->m_bCanSpeedUp;
    if (m_nMediaType == 4 && m_pAudioWnd)
        return m_pAudioWnd->m_bCanSpeedUp;
    return 0;
}

int CZorbelPlayWnd::SetEQParam(float* pfFreq, float* pfGain, int nCount)
{
    if (m_pVideoWnd)
        m_pVideoWnd->SetEQParam(pfFreq, pfGain, nCount);
    if (m_pAudioWnd)
        m_pAudioWnd->SetEQParam(pfFreq, pfGain, nCount);
    return 0;
}

int CZorbelPlayWnd::SetEnableSubtitle(bool bShow)
{
    if (m_pVideoWnd)
        m_pVideoWnd->SetEnableSubtitle(bShow ? TRUE : FALSE);
    return 0;
}

int CZorbelPlayWnd::SetSubtitleFont(zorbel_subtitle_style* pStyle)
{
    if (m_pVideoWnd)
        m_pVideoWnd->SetSubtitleFont(pStyle);
    return 0;
}

int CZorbelPlayWnd::GetSubtitleClassCount()
{
    return m_pVideoWnd ? m_pVideoWnd->GetSubtitleClassCount() : 0;
}

BOOL CZorbelPlayWnd::GetSubtitleClassInfo(int nIndex, CString& strName, CString& strLang)
{
    return m_pVideoWnd ? m_pVideoWnd->GetSubtitleClassInfo(nIndex, strName, strLang) : FALSE;
}

int CZorbelPlayWnd::GetSubtitleClass()
{
    // -1 stands for no player, because 0 would be a usable index.
    return m_pVideoWnd ? m_pVideoWnd->GetSubtitleClass() : -1;
}

int CZorbelPlayWnd::SetSubtitleClass(int nIndex)
{
    if (m_pVideoWnd)
        m_pVideoWnd->SetSubtitleClass(nIndex);
    return 0;
}

int CZorbelPlayWnd::SetMusicCaption(bool bShow)
{
    if (m_pAudioWnd)
        m_pAudioWnd->m_bMusicCaption = bShow ? TRUE : FALSE;
    return 1;
}

int CZorbelPlayWnd::SetVideoEffect(int* pnValues, int nCount)
{
    // Needs an array of at least three values; further ones are ignored. Fewer values, a null
    // array or a type other than 3 change nothing.
    if (pnValues && nCount >= 3 && m_nMediaType == 3 && m_pVideoWnd)
        m_pVideoWnd->SetVideoEffect(pnValues[0], pnValues[1], pnValues[2]);
    return 0;
}

int CZorbelPlayWnd::RotateView(int nDegree)
{
    // Rotating and flipping apply while a photo is the current medium; for other types the call
    // does nothing and still returns 0.
    if (m_nMediaType == 2 && m_pPhotoWnd)
        m_pPhotoWnd->RotateView(nDegree);
    return 0;
}

int CZorbelPlayWnd::FlipVert()
{
    if (m_nMediaType == 2 && m_pPhotoWnd)
        m_pPhotoWnd->FlipVert();
    return 0;
}

int CZorbelPlayWnd::FlipHorz()
{
    if (m_nMediaType == 2 && m_pPhotoWnd)
        m_pPhotoWnd->FlipHorz();
    return 0;
}

int CZorbelPlayWnd::SetPhotoBackground(COLORREF clrBackground)
{
    // Independent of the media type, so the colour can be set before a photo is opened. The result
    // is 1 when the photo window exists and accepts the colour.
    return m_pPhotoWnd && m_pPhotoWnd->SetBackground(clrBackground) ? 1 : 0;
}

int CZorbelPlayWnd::GetPhotoInfo(void* pInfo)
{
    // The buffer is passed on untyped, so the caller has to supply the layout that the photo
    // window fills in.
    if (m_nMediaType == 2 && m_pPhotoWnd)
        return m_pPhotoWnd->GetPhotoInfo(pInfo);
    return 0;
}

int CZorbelPlayWnd::IsAnimate()
{
    if (m_nMediaType == 2 && m_pPhotoWnd)
        return m_pPhotoWnd->m_bAnimate;
    return 0;
}

void CZorbelPlayWnd::SetRedraw(bool bRedraw)
{
    // Sets a flag in the photo window and paints nothing itself. It hides CWnd::SetRedraw, so
    // calling it on this class does not send WM_SETREDRAW.
    if (m_pPhotoWnd)
        m_pPhotoWnd->m_nDrawPartFlag = bRedraw ? 1 : 0;
}
