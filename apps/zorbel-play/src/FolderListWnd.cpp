#include "FolderListWnd.h"

namespace {
const COLORREF kBack = RGB(36, 36, 42);
const COLORREF kDim = RGB(150, 150, 160);
const int kPad = 4;
}  // namespace

BEGIN_MESSAGE_MAP(CFolderListWnd, CDrawnWnd)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

BOOL CFolderListWnd::Create(CWnd* pParent, UINT nID) {
    return CreateDrawn(pParent, u"Files", 0, CRect(0, 0, 1, 1), nID);
}

void CFolderListWnd::Open(const CString& strTitle, const std::vector<CString>& names, const CRect& rcArea) {
    if (!m_hWnd) return;
    m_strTitle = strTitle;
    m_names = names;
    m_nSel = 0;
    m_nTop = 0;
    // Most of the area, a title row and as many rows as fit.
    int cx = rcArea.Width() * 3 / 4, cy = rcArea.Height() * 4 / 5;
    if (cx < 200) cx = rcArea.Width();
    const int rows = (cy - 2 * kPad) / RowHeight() - 1;
    cy = 2 * kPad + (rows + 1) * RowHeight();
    const int x = rcArea.left + (rcArea.Width() - cx) / 2, y = rcArea.top + (rcArea.Height() - cy) / 2;
    m_bOpen = true;
    OpenCaptured(x, y, cx, cy);
}

void CFolderListWnd::Close() {
    if (!m_bOpen) return;
    m_bOpen = false;
    CloseCaptured();
}

int CFolderListWnd::VisibleRows() const {
    CRect rc;
    GetClientRect(&rc);
    int rows = (rc.Height() - 2 * kPad) / RowHeight() - 1;
    return rows < 1 ? 1 : rows;
}

CRect CFolderListWnd::ItemRect(int nIndex) const {
    if (nIndex < m_nTop || nIndex >= m_nTop + VisibleRows() || nIndex >= static_cast<int>(m_names.size()))
        return CRect(0, 0, 0, 0);
    CRect rc;
    GetClientRect(&rc);
    const int top = kPad + (nIndex - m_nTop + 1) * RowHeight();
    return CRect(kPad, top, rc.right - kPad, top + RowHeight());
}

void CFolderListWnd::Select(int nIndex) {
    if (m_names.empty()) return;
    if (nIndex < 0) nIndex = 0;
    if (nIndex >= static_cast<int>(m_names.size())) nIndex = static_cast<int>(m_names.size()) - 1;
    m_nSel = nIndex;
    if (m_nSel < m_nTop) m_nTop = m_nSel;
    if (m_nSel >= m_nTop + VisibleRows()) m_nTop = m_nSel - VisibleRows() + 1;
    Invalidate(FALSE);
}

void CFolderListWnd::Scroll(int nRows) {
    int top = m_nTop + nRows;
    const int most = static_cast<int>(m_names.size()) - VisibleRows();
    if (top > most) top = most;
    if (top < 0) top = 0;
    m_nTop = top;
    if (m_nSel < m_nTop) m_nSel = m_nTop;
    if (m_nSel >= m_nTop + VisibleRows()) m_nSel = m_nTop + VisibleRows() - 1;
    Invalidate(FALSE);
}

void CFolderListWnd::Choose(int nIndex) {
    Close();
    // Posted, so the file opens after the list is gone.
    if (nIndex >= 0 && nIndex < static_cast<int>(m_names.size()))
        if (CWnd* pParent = GetParent()) pParent->PostMessage(WM_APP_LIST_CHOSEN, static_cast<WPARAM>(nIndex), 0);
}

bool CFolderListWnd::HandleKey(UINT nKey) {
    if (!m_bOpen) return false;
    switch (nKey) {
    case VK_UP: Select(m_nSel - 1); return true;
    case VK_DOWN: Select(m_nSel + 1); return true;
    case VK_PRIOR: Select(m_nSel - VisibleRows()); return true;
    case VK_NEXT: Select(m_nSel + VisibleRows()); return true;
    case VK_HOME: Select(0); return true;
    case VK_END: Select(static_cast<int>(m_names.size()) - 1); return true;
    case VK_RETURN: Choose(m_names.empty() ? -1 : m_nSel); return true;
    case VK_ESCAPE: Close(); return true;
    default: return true;  // the list has the keyboard while it is open
    }
}

void CFolderListWnd::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    PaintBox(dc, rc, kPanelEdge, kBack, kDim);
    DrawLine(dc, m_names.empty() ? m_strTitle + u"  (no media files here)" : m_strTitle,
             CRect(kPad + 6, kPad, rc.right - kPad, kPad + RowHeight()));
    dc.SetTextColor(kPanelInk);
    for (int i = m_nTop; i < static_cast<int>(m_names.size()) && i < m_nTop + VisibleRows(); ++i)
        DrawRow(dc, m_names[static_cast<size_t>(i)], ItemRect(i), i == m_nSel, kPanelAccent);
}

void CFolderListWnd::OnLButtonDown(UINT nFlags, CPoint point) {
    CRect rc;
    GetClientRect(&rc);
    if (!rc.PtInRect(point)) {
        Close();
    } else {
        for (int i = m_nTop; i < m_nTop + VisibleRows(); ++i)
            if (ItemRect(i).PtInRect(point)) {
                Choose(i);
                break;
            }
    }
    CWnd::OnLButtonDown(nFlags, point);
}

void CFolderListWnd::OnCaptureChanged(CWnd* pWnd) {
    if (pWnd != this) Close();
    CWnd::OnCaptureChanged(pWnd);
}
