// The viewer's frame: what the host window reports becomes viewer events.
#include "ViewerFrame.h"

#include <atomic>

#include "Viewer.h"

BEGIN_MESSAGE_MAP(CViewerFrame, CWnd)
    ON_WM_SIZE()
    ON_MESSAGE(UM_GRAPH_NOTIFY, OnGraphNotify)
    ON_MESSAGE(UM_RBUTTON_NOTIFY, OnRButtonNotify)
    ON_MESSAGE(UM_MOUSE_RECT, OnMouseRect)
    ON_MESSAGE(UM_VIEWER_CALL, OnViewerCall)
    ON_MESSAGE(WM_NCLBUTTONDOWN, OnNcLButtonDown)
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_KEYDOWN()
    ON_WM_SYSCOMMAND()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CViewerFrame::MediaOpened(LONGLONG llLength)
{
    m_llLength = llLength;
    m_nRingtoneSilentTicks = 0;
}

void CViewerFrame::MediaStopped() { m_nRingtoneSilentTicks = 0; }

void CViewerFrame::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // The host window covers the frame, which follows the native window it is shown in.
    if (m_host.GetSafeHwnd())
        m_host.MoveWindow(0, 0, cx, cy, TRUE);
}

BOOL CViewerFrame::OnEraseBkgnd(CDC*) { return TRUE; }  // the host window paints everything

LRESULT CViewerFrame::OnGraphNotify(WPARAM wParam, LPARAM lParam)
{
    if (wParam != 1 || !lParam)
        return 1;  // the open notification: the open itself reports it
    // A player's position report: the address of the position its timer keeps writing.
    const LONGLONG llPos = reinterpret_cast<const std::atomic<LONGLONG>*>(lParam)->load();
    m_pViewer->m_llPosition = llPos;
    // Read each time: a stream may play on past the length its file gave.
    const LONGLONG llLength = m_host.GetDuration();
    if (llLength != m_llLength && llLength > 0) {
        m_llLength = llLength;
        zorbel_event ev{};
        ev.id = ZORBEL_EVENT_LENGTH_CHANGED;
        ev.length = llLength;
        m_pViewer->PushEvent(ev);
    }
    zorbel_event ev{};
    ev.id = ZORBEL_EVENT_POSITION;
    ev.position = llPos;
    ev.length = m_llLength;
    m_pViewer->PushEvent(ev);
    // The end of a medium shows only as the position reaching the length (a ringtone engine that
    // stopped reports -10000 twice): the viewer stops there and says so.
    bool bEnd = m_llLength > 0 && llPos >= m_llLength;
    if (llPos == -10000)
        bEnd = ++m_nRingtoneSilentTicks >= 2;
    if (bEnd && m_host.IsPlaying()) {
        m_host.MediaStop();
        m_nRingtoneSilentTicks = 0;
        zorbel_event end{};
        end.id = ZORBEL_EVENT_END;
        end.position = llPos < 0 ? m_llLength : llPos;
        m_pViewer->m_llPosition = 0;
        m_pViewer->PushEvent(end);
    }
    return 1;
}

LRESULT CViewerFrame::OnRButtonNotify(WPARAM, LPARAM)
{
    // The right press itself is not passed on: it happened where the pointer last was.
    MouseEvent(ZORBEL_MOUSE_DOWN, ZORBEL_BUTTON_RIGHT, m_ptLast);
    return 0;
}

LRESULT CViewerFrame::OnMouseRect(WPARAM wParam, LPARAM)
{
    zorbel_event ev{};
    ev.id = ZORBEL_EVENT_MOUSE_RECT;
    ev.inside = wParam != 0;
    m_pViewer->PushEvent(ev);
    return 0;
}

LRESULT CViewerFrame::OnViewerCall(WPARAM, LPARAM)
{
    m_pViewer->RunCalls();
    return 0;
}

LRESULT CViewerFrame::OnNcLButtonDown(WPARAM wParam, LPARAM lParam)
{
    // The host asks its application's main window to follow a drag on the picture: only a
    // viewer's own top-level window moves; a host's window is the host's to move.
    if (m_bTopLevel)
        return DefWindowProc(WM_NCLBUTTONDOWN, wParam, lParam);
    return 0;
}

void CViewerFrame::MouseEvent(int action, int button, CPoint point)
{
    zorbel_event ev{};
    ev.id = ZORBEL_EVENT_MOUSE;
    ev.action = action;
    ev.button = button;
    ev.x = point.x;
    ev.y = point.y;
    m_pViewer->PushEvent(ev);
}

void CViewerFrame::OnMouseMove(UINT nFlags, CPoint point)
{
    // A move over the spectrum reaches the frame twice (the host passes on the copy the spectrum
    // window hands it as well): one event for it.
    if (point != m_ptLast || m_nLastAction != ZORBEL_MOUSE_MOVE)
        MouseEvent(ZORBEL_MOUSE_MOVE, ZORBEL_BUTTON_NONE, point);
    m_ptLast = point;
    m_nLastAction = ZORBEL_MOUSE_MOVE;
    CWnd::OnMouseMove(nFlags, point);
}

void CViewerFrame::OnLButtonDown(UINT nFlags, CPoint point)
{
    MouseEvent(ZORBEL_MOUSE_DOWN, ZORBEL_BUTTON_LEFT, point);
    m_nLastAction = ZORBEL_MOUSE_DOWN;
    m_ptLast = point;
    // Two presses within the double-click time and distance of the platform make a double click.
    const auto now = std::chrono::steady_clock::now();
    const auto limit = std::chrono::milliseconds(::GetDoubleClickTime());
    const int dx = ::GetSystemMetrics(SM_CXDOUBLECLK) / 2, dy = ::GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    if (now - m_tLastDown <= limit && std::abs(point.x - m_ptLastDown.x) <= dx &&
        std::abs(point.y - m_ptLastDown.y) <= dy) {
        zorbel_event ev{};
        ev.id = ZORBEL_EVENT_DOUBLE_CLICK;
        ev.x = point.x;
        ev.y = point.y;
        m_pViewer->PushEvent(ev);
        m_tLastDown = {};
    } else {
        m_tLastDown = now;
        m_ptLastDown = point;
    }
    CWnd::OnLButtonDown(nFlags, point);
}

void CViewerFrame::OnLButtonUp(UINT nFlags, CPoint point)
{
    MouseEvent(ZORBEL_MOUSE_UP, ZORBEL_BUTTON_LEFT, point);
    m_nLastAction = ZORBEL_MOUSE_UP;
    m_ptLast = point;
    CWnd::OnLButtonUp(nFlags, point);
}

void CViewerFrame::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // The host passes on ESC only.
    if (nChar == VK_ESCAPE) {
        zorbel_event ev{};
        ev.id = ZORBEL_EVENT_ESCAPE;
        m_pViewer->PushEvent(ev);
    }
    CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CViewerFrame::OnSysCommand(UINT nID, LPARAM lParam)
{
    // The close button of a viewer's own window: the host decides (it destroys the viewer).
    if ((nID & 0xFFF0) == SC_CLOSE) {
        zorbel_event ev{};
        ev.id = ZORBEL_EVENT_CLOSE;
        m_pViewer->PushEvent(ev);
        return;
    }
    CWnd::OnSysCommand(nID, lParam);
}
