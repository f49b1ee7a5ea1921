// The drawn right-click menu.
#include "ContextMenu.h"

namespace {
const COLORREF kBack = RGB(44, 44, 50);
const int kPad = 3;
}  // namespace

BEGIN_MESSAGE_MAP(CContextMenu, CDrawnWnd)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

BOOL CContextMenu::Create(CWnd* pParent, UINT nID) {
    // Hidden until opened.
    return CreateDrawn(pParent, u"Menu", 0, CRect(0, 0, Width(), ItemHeight()), nID);
}

CRect CContextMenu::ItemRect(size_t nIndex) const {
    if (nIndex >= m_items.size()) return CRect(0, 0, 0, 0);
    const int top = kPad + static_cast<int>(nIndex) * ItemHeight();
    return CRect(kPad, top, Width() - kPad, top + ItemHeight());
}

void CContextMenu::Open(const std::vector<Item>& items, CPoint ptParent) {
    if (!m_hWnd || items.empty()) return;
    m_items = items;
    m_nHot = -1;
    const int cy = 2 * kPad + static_cast<int>(m_items.size()) * ItemHeight();
    CRect rcParent;
    if (CWnd* pParent = GetParent()) pParent->GetClientRect(&rcParent);
    int x = ptParent.x, y = ptParent.y;
    if (x + Width() > rcParent.right) x = rcParent.right - Width();
    if (y + cy > rcParent.bottom) y = rcParent.bottom - cy;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    m_bOpen = true;
    OpenCaptured(x, y, Width(), cy);
}

void CContextMenu::Close() {
    if (!m_bOpen) return;
    m_bOpen = false;
    CloseCaptured();
}

int CContextMenu::HitItem(CPoint point) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (ItemRect(i).PtInRect(point)) return static_cast<int>(i);
    return -1;
}

void CContextMenu::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    PaintBox(dc, rc, kPanelEdge, kBack, kPanelInk);
    for (size_t i = 0; i < m_items.size(); ++i)
        DrawRow(dc, m_items[i].strText, ItemRect(i), static_cast<int>(i) == m_nHot, kPanelAccent);
}

void CContextMenu::OnMouseMove(UINT nFlags, CPoint point) {
    int nHot = HitItem(point);
    if (nHot != m_nHot) {
        m_nHot = nHot;
        Invalidate(FALSE);
    }
    CWnd::OnMouseMove(nFlags, point);
}

void CContextMenu::OnLButtonDown(UINT nFlags, CPoint point) {
    int nItem = HitItem(point);
    UINT nID = nItem >= 0 ? m_items[static_cast<size_t>(nItem)].nID : 0;
    Close();
    // Posted, so the command runs after the menu is gone (it may open a file or quit).
    if (nID != 0)
        if (CWnd* pParent = GetParent()) pParent->PostMessage(WM_COMMAND, nID, 0);
    CWnd::OnLButtonDown(nFlags, point);
}

void CContextMenu::OnRButtonDown(UINT nFlags, CPoint point) {
    // A second right click outside the menu only closes it.
    if (HitItem(point) < 0) Close();
    CWnd::OnRButtonDown(nFlags, point);
}

void CContextMenu::OnCaptureChanged(CWnd* pWnd) {
    if (pWnd != this) Close();
    CWnd::OnCaptureChanged(pWnd);
}
