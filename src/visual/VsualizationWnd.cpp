#include "VsualizationWnd.h"

#include "MPPlayWnd.h"
#include "OffscreenDC.h"
#include "SampleHandover.h"

#include <cstring>

namespace {

struct VisualLockInit {
    VisualLockInit() { InitializeCriticalSection(&g_csVisual); }
    ~VisualLockInit() { DeleteCriticalSection(&g_csVisual); }
};

// Passes a mouse message on to the parent with the point in this window's client coordinates.
LPARAM PointParam(CPoint point)
{
    return static_cast<LPARAM>((static_cast<DWORD>(point.y) << 16) | (static_cast<DWORD>(point.x) & 0xFFFF));
}

}  // namespace

CRITICAL_SECTION g_csVisual;
int g_nPeaks[128] = {};
static VisualLockInit s_visualLockInit;

IMPLEMENT_DYNAMIC(CVsualizationWnd, CWnd)

BEGIN_MESSAGE_MAP(CVsualizationWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

CVsualizationWnd::CVsualizationWnd()
    : m_pPlayer(nullptr),
      m_hDrawThread(nullptr),
      m_bRunning(FALSE),
      m_nSampleIndex(1),
      m_nGridIndex(0),
      m_bShowPeaks(TRUE),
      m_bUseMargins(FALSE),
      m_bFullScreen(FALSE),
      m_nBackID(0),
      m_nBarID(0),
      m_nFrameSamples(64)
{
    std::memset(m_cLeft, 0, sizeof(m_cLeft));
    std::memset(m_cRight, 0, sizeof(m_cRight));
    visual::CCriticalSectionLock lock(visual::HandoverLock());
    visual::AddLiveWindow(this);
}

CVsualizationWnd::~CVsualizationWnd()
{
    // The owner may delete the window while samples still arrive or a frame draws: from here on
    // the callback ignores it, and the frame started last is waited for before anything goes.
    {
        visual::CCriticalSectionLock lock(visual::HandoverLock());
        visual::RemoveLiveWindow(this);
    }
    EndDrawing();
}

void CVsualizationWnd::EndDrawing()
{
    m_bRunning = FALSE;
    HANDLE hThread;
    {
        visual::CCriticalSectionLock lock(visual::HandoverLock());
        hThread = m_hDrawThread;
        m_hDrawThread = nullptr;
    }
    // Any frame before it had ended when this one was started.
    if (hThread) {
        WaitForSingleObject(hThread, INFINITE);
        CloseHandle(hThread);
    }
}

void CVsualizationWnd::SetImages(UINT nBackID, UINT nBarID)
{
    // Not while a frame draws with the bitmaps being replaced.
    visual::CCriticalSectionLock lock(&g_csVisual);
    m_nBackID = nBackID;
    m_nBarID = nBarID;
    m_bmpBar.Load(nBarID);
    m_bmpBack.Load(nBackID);
}

void CVsualizationWnd::SetImages(HBITMAP hBack, HBITMAP hBar)
{
    visual::CCriticalSectionLock lock(&g_csVisual);
    m_bmpBar.SetBitmap(hBar);
    m_bmpBack.SetBitmap(hBack);
}

void CVsualizationWnd::SetFullScreen(int bFullScreen) { m_bFullScreen = bFullScreen; }

int CVsualizationWnd::InitVisualization(CPlayWnd* pPlayer)
{
    {
        visual::CCriticalSectionLock lock(visual::HandoverLock());
        m_pPlayer = pPlayer;
    }
    // A new file starts from peaks at 0, also when the host opened it without stopping first.
    {
        visual::CCriticalSectionLock lock(&g_csVisual);
        std::memset(g_nPeaks, 0, sizeof(g_nPeaks));
    }
    // Outside the hand-over lock: the tap holds its own lock while it calls the callback.
    if (pPlayer && pPlayer->IsKindOf(RUNTIME_CLASS(CMPPlayWnd)))
        static_cast<CMPPlayWnd*>(pPlayer)->SetSampleCallback(&VisualSampleCallback, this);
    return 0;
}

int CVsualizationWnd::Stop()
{
    EndDrawing();
    {
        visual::CCriticalSectionLock lock(&g_csVisual);
        std::memset(g_nPeaks, 0, sizeof(g_nPeaks));
    }
    if (GetSafeHwnd())
        Invalidate(TRUE);
    return 0;
}

int CVsualizationWnd::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    return 0;
}

void CVsualizationWnd::OnDestroy()
{
    // The window handle goes after this: no frame may still draw with it.
    EndDrawing();
    CWnd::OnDestroy();
}

void CVsualizationWnd::OnSize(UINT nType, int cx, int cy)
{
    EnterCriticalSection(&g_csVisual);
    Invalidate(TRUE);
    CWnd::OnSize(nType, cx, cy);
    LeaveCriticalSection(&g_csVisual);
    Invalidate(TRUE);
}

void CVsualizationWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect rcClient;
    GetClientRect(&rcClient);
    // A frame selects the background bitmap too, and a bitmap is selected into one DC at a time.
    visual::CCriticalSectionLock lock(&g_csVisual);
    {
        COffscreenDC memDC(&dc, nullptr, FALSE);
        memDC.FillSolidRect(&rcClient, RGB(0, 0, 0));
        int x = rcClient.left + (rcClient.Width() - m_bmpBack.m_nWidth) / 2;
        int y = rcClient.top + (rcClient.Height() - m_bmpBack.m_nHeight) / 2;
        m_bmpBack.DrawTransparent(&memDC, x, y, 0, 0, m_bmpBack.m_nWidth, m_bmpBack.m_nHeight);
    }
}

void CVsualizationWnd::OnMouseMove(UINT nFlags, CPoint point)
{
    if (CWnd* pParent = GetParent())
        pParent->PostMessage(WM_MOUSEMOVE, nFlags, PointParam(point));
    CWnd::OnMouseMove(nFlags, point);
}

void CVsualizationWnd::OnRButtonDown(UINT nFlags, CPoint point)
{
    if (CWnd* pParent = GetParent())
        pParent->SendMessage(WM_RBUTTONDOWN, nFlags, PointParam(point));
    CWnd::OnRButtonDown(nFlags, point);
}
