#include "VsualizationWnd.h"

#include "OffscreenDC.h"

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
unsigned short g_nSampleCall = 0;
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
      m_nBarID(0)
{
    std::memset(m_cLeft, 0, sizeof(m_cLeft));
    std::memset(m_cRight, 0, sizeof(m_cRight));
}

CVsualizationWnd::~CVsualizationWnd()
{
    if (m_hDrawThread) {
        CloseHandle(m_hDrawThread);
        m_hDrawThread = nullptr;
    }
}

void CVsualizationWnd::SetImages(UINT nBackID, UINT nBarID)
{
    m_nBackID = nBackID;
    m_nBarID = nBarID;
    m_bmpBar.Load(nBarID);
    m_bmpBack.Load(nBackID);
}

void CVsualizationWnd::SetImages(HBITMAP hBack, HBITMAP hBar)
{
    m_bmpBar.SetBitmap(hBar);
    m_bmpBack.SetBitmap(hBack);
}

void CVsualizationWnd::SetFullScreen(int bFullScreen) { m_bFullScreen = bFullScreen; }

int CVsualizationWnd::InitVisualization(CPlayWnd* pPlayer)
{
    m_pPlayer = pPlayer;
    return 0;
}

int CVsualizationWnd::Stop()
{
    m_bRunning = FALSE;
    if (m_hDrawThread) {
        WaitForSingleObject(m_hDrawThread, INFINITE);
        CloseHandle(m_hDrawThread);
        m_hDrawThread = nullptr;
    }
    std::memset(g_nPeaks, 0, sizeof(g_nPeaks));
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

void CVsualizationWnd::OnDestroy() { CWnd::OnDestroy(); }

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
