// CPlayWnd: a window that owns one filter graph, places its video and keeps volume and mute.
#include "PlayWnd.h"

#include <algorithm>
#include <cmath>

#include "Graph.h"

namespace {
// Private message through which the graph reports its events to the window.
constexpr UINT WM_PLAYWND_GRAPHEVENT = WM_APP + 0x0100;
constexpr long kSilence = -10000;
}  // namespace

IMPLEMENT_DYNAMIC(CPlayWnd, CWnd)

BEGIN_MESSAGE_MAP(CPlayWnd, CWnd)
    ON_WM_SIZE()
    ON_MESSAGE(WM_PLAYWND_GRAPHEVENT, OnGraphEvent)
END_MESSAGE_MAP()

CPlayWnd::CPlayWnd()
    : m_llDuration(0),
      m_FilterState(State_Stopped),
      m_uTimerRes(10),
      m_uTimerID(0),
      m_bMute(FALSE),
      m_bSeekable(TRUE),
      m_lVolume(0),
      m_lBalance(0),
      m_dZoomScale(1.0),
      m_szVideo(0, 0),
      m_bFullScreen(FALSE),
      m_bSmi(FALSE),
      m_ViewMode(VIEW_MODE_FIT) {}

CPlayWnd::~CPlayWnd() { Cleannup(); }

HRESULT CPlayWnd::Initialize(IGraphBuilder* pBuilder) {
    if (!pBuilder) return E_POINTER;
    if (m_pGraph != pBuilder) m_pGraph = pBuilder;

    m_pMediaControl = nullptr;
    m_pSeeking = nullptr;
    HRESULT hr = pBuilder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pMediaControl));
    if (FAILED(hr)) return hr;
    hr = pBuilder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&m_pSeeking));
    if (FAILED(hr)) return hr;

    m_llDuration = 0;
    LONGLONG llDuration = 0;
    if (SUCCEEDED(m_pSeeking->GetDuration(&llDuration))) m_llDuration = llDuration;
    DWORD dwCaps = 0;
    m_bSeekable = SUCCEEDED(m_pSeeking->GetCapabilities(&dwCaps)) && (dwCaps & AM_SEEKING_CanSeekAbsolute);

    // Audio and events are optional: a file without sound still plays.
    m_pBasicAudio = nullptr;
    pBuilder->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&m_pBasicAudio));
    m_pMediaEvent = nullptr;
    if (SUCCEEDED(pBuilder->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&m_pMediaEvent))) &&
        m_pMediaEvent && m_hWnd)
        m_pMediaEvent->SetNotifyWindow(reinterpret_cast<OAHWND>(m_hWnd), WM_PLAYWND_GRAPHEVENT, 0);

    // The native video size, read through a passing reference: the window interfaces belong to
    // whoever attaches the video window.
    m_szVideo = CSize(0, 0);
    CComQIPtr<IBasicVideo> pBasicVideo(pBuilder);
    LONG cx = 0, cy = 0;
    if (pBasicVideo && SUCCEEDED(pBasicVideo->GetVideoSize(&cx, &cy))) m_szVideo = CSize(cx, cy);

    if (m_pBasicAudio) {
        m_pBasicAudio->put_Volume(m_bMute ? kSilence : m_lVolume);
        m_pBasicAudio->put_Balance(m_lBalance);
    }
    m_FilterState = State_Stopped;
    return S_OK;
}

HRESULT CPlayWnd::Initialize(LPCWSTR pszFile) {
    Cleannup();
    if (!pszFile || !*pszFile) return E_INVALIDARG;
    CGraph graph;
    graph.m_strFile = pszFile;
    HRESULT hr = graph.Load();
    if (FAILED(hr)) return hr;
    m_pGraph = graph.m_pBuilder;
    hr = Initialize(m_pGraph);
    if (FAILED(hr)) return hr;

    // Give the video, if any, this window.
    CComPtr<IVideoWindow> pVideoWindow;
    if (SUCCEEDED(m_pGraph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&pVideoWindow))) &&
        pVideoWindow && m_hWnd) {
        if (pVideoWindow->put_Owner(reinterpret_cast<OAHWND>(m_hWnd)) != E_NOINTERFACE) {
            pVideoWindow->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
            CWnd* pParent = GetParent();
            pVideoWindow->put_MessageDrain(reinterpret_cast<OAHWND>(pParent ? pParent->m_hWnd : nullptr));
            m_pVideoWindow = pVideoWindow;
            m_pGraph->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&m_pBasicVideo));
            SetVideoPosition();
        }
    }
    return hr;
}

void CPlayWnd::Cleannup() {
    if (m_pMediaControl) m_pMediaControl->Stop();
    if (m_pMediaEvent) m_pMediaEvent->SetNotifyWindow(0, 0, 0);
    if (m_pVideoWindow) {
        m_pVideoWindow->put_Visible(OAFALSE);
        m_pVideoWindow->put_Owner(0);
    }
    m_pMediaEvent = nullptr;
    m_pBasicAudio = nullptr;
    m_pBasicVideo = nullptr;
    m_pVideoWindow = nullptr;
    m_pSeeking = nullptr;
    m_pMediaControl = nullptr;
    m_pGraph = nullptr;
    m_llDuration = 0;
    m_szVideo = CSize(0, 0);
    m_FilterState = State_Stopped;
}

HRESULT CPlayWnd::Pause() {
    if (!m_pMediaControl) return E_UNEXPECTED;
    HRESULT hr = m_pMediaControl->Pause();
    m_FilterState = State_Paused;
    return hr;
}

HRESULT CPlayWnd::SetCurrentPos(LONGLONG llPos) {
    if (!m_pSeeking) return E_UNEXPECTED;
    if (llPos < 0) llPos = 0;
    if (m_llDuration > 0 && llPos > m_llDuration) llPos = m_llDuration;
    return m_pSeeking->SetPositions(&llPos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

HRESULT CPlayWnd::SetVolumn(long lVolume) {
    if (lVolume < kSilence) lVolume = kSilence;
    if (lVolume > 0) lVolume = 0;
    m_lVolume = lVolume;
    if (!m_pBasicAudio) return S_OK;
    return m_pBasicAudio->put_Volume(m_bMute ? kSilence : m_lVolume);
}

HRESULT CPlayWnd::SetMute(BOOL bMute) {
    m_bMute = bMute ? TRUE : FALSE;
    if (!m_pBasicAudio) return S_OK;
    return m_pBasicAudio->put_Volume(m_bMute ? kSilence : m_lVolume);
}

HRESULT CPlayWnd::SetBalance(long lBalance) {
    if (lBalance < -10000) lBalance = -10000;
    if (lBalance > 10000) lBalance = 10000;
    m_lBalance = lBalance;
    if (!m_pBasicAudio) return S_OK;
    return m_pBasicAudio->put_Balance(m_lBalance);
}

HRESULT CPlayWnd::SetZoomScale(double dScale) {
    // A factor that is not a positive number leaves the view as it is.
    if (!(dScale > 0.0) || !std::isfinite(dScale)) return E_INVALIDARG;
    // Far beyond any useful zoom, and keeps the zoomed size within the integers of the layout.
    constexpr double kMaxZoomScale = 256.0;
    m_dZoomScale = std::min(dScale, kMaxZoomScale);
    m_ViewMode = VIEW_MODE_ZOOM;
    return SetVideoPosition();
}

HRESULT CPlayWnd::SetViewMode(int nMode) {
    m_ViewMode = nMode;
    return SetVideoPosition();
}

HRESULT CPlayWnd::SetVideoPosition() {
    if (!m_pVideoWindow || !m_hWnd) return S_OK;
    if (m_szVideo.cx <= 0 || m_szVideo.cy <= 0) {
        CComQIPtr<IBasicVideo> pBasicVideo(m_pGraph);
        LONG cx = 0, cy = 0;
        if (pBasicVideo && SUCCEEDED(pBasicVideo->GetVideoSize(&cx, &cy))) m_szVideo = CSize(cx, cy);
    }
    CRect rcClient;
    GetClientRect(&rcClient);
    const int cw = rcClient.Width(), ch = rcClient.Height();
    const int vw = m_szVideo.cx, vh = m_szVideo.cy;
    int w = cw, h = ch;
    if (vw > 0 && vh > 0) {
        switch (m_ViewMode) {
        case VIEW_MODE_FIT:
            // Largest size of the video's aspect ratio that fits the client area.
            if (static_cast<long long>(cw) * vh <= static_cast<long long>(ch) * vw) {
                w = cw;
                h = static_cast<int>(static_cast<long long>(cw) * vh / vw);
            } else {
                h = ch;
                w = static_cast<int>(static_cast<long long>(ch) * vw / vh);
            }
            break;
        case VIEW_MODE_ZOOM:
            w = static_cast<int>(vw * m_dZoomScale);
            h = static_cast<int>(vh * m_dZoomScale);
            break;
        default:
            w = vw;
            h = vh;
            break;
        }
    }
    const int x = (cw - w) / 2, y = (ch - h) / 2;
    HRESULT hr = m_pVideoWindow->SetWindowPosition(x, y, w, h);
    if (SUCCEEDED(hr)) m_pVideoWindow->put_Visible(OATRUE);
    return hr;
}

int CPlayWnd::BuildRenderChain() { return 0; }

void CPlayWnd::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    SetVideoPosition();
}

// Takes the graph's events off its queue. At the end of the stream the graph stays where it
// ended: the position remains at the end until someone stops or seeks. A stream that plays on
// past the length its file gave makes the duration follow it.
LRESULT CPlayWnd::OnGraphEvent(WPARAM, LPARAM) {
    if (!m_pMediaEvent) return 0;
    LONG lCode = 0;
    LONG_PTR lParam1 = 0, lParam2 = 0;
    while (m_pMediaEvent && SUCCEEDED(m_pMediaEvent->GetEvent(&lCode, &lParam1, &lParam2, 0))) {
        m_pMediaEvent->FreeEventParams(lCode, lParam1, lParam2);
        LONGLONG llDuration = 0;
        if (lCode == EC_LENGTH_CHANGED && m_pSeeking && SUCCEEDED(m_pSeeking->GetDuration(&llDuration)) &&
            llDuration > m_llDuration)
            m_llDuration = llDuration;
    }
    return 0;
}
