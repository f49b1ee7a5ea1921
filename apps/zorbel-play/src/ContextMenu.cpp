// The drawn right-click menu.
#include "ContextMenu.h"

namespace {
const COLORREF kBack = RGB(44, 44, 50);
const COLORREF kDim = RGB(160, 160, 170);
const int kPad = 3;
const int kCheckColumn = 22;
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

// Walks the items from the top, since commands and separators differ in height. With a command, a
// separator and a command, the third item starts at 3 + 22 + 9 = 34 and ends at 56. Painting and
// hit testing both use this, so they cannot disagree.
CRect CContextMenu::ItemRect(size_t nIndex) const {
    if (nIndex >= m_items.size()) return CRect(0, 0, 0, 0);
    int top = kPad;
    for (size_t i = 0; i < nIndex; ++i) top += m_items[i].nID ? ItemHeight() : SeparatorHeight();
    return CRect(kPad, top, Width() - kPad, top + (m_items[nIndex].nID ? ItemHeight() : SeparatorHeight()));
}

// Does nothing without a window or without items; the height below needs a last item.
void CContextMenu::Open(const std::vector<Item>& items, CPoint ptParent) {
    if (!m_hWnd || items.empty()) return;
    m_items = items;
    m_nHot = -1;
    // The last item's bottom plus the padding: 56 + 3 = 59 for two commands with a separator
    // between them.
    const int cy = ItemRect(m_items.size() - 1).bottom + kPad;
    CRect rcParent;
    if (CWnd* pParent = GetParent()) pParent->GetClientRect(&rcParent);
    int x = ptParent.x, y = ptParent.y;
    // The right and bottom edges are handled before the left and top. In a parent smaller than the
    // menu the second pair wins, so the first items stay in view.
    if (x + Width() > rcParent.right) x = rcParent.right - Width();
    if (y + cy > rcParent.bottom) y = rcParent.bottom - cy;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    m_bOpen = true;
    OpenCaptured(x, y, Width(), cy);
}

void CContextMenu::Close() {
    if (!m_bOpen) return;
    // Cleared before the capture is given up, so that a capture change arriving during the close
    // returns at the check above.
    m_bOpen = false;
    CloseCaptured();
}

// Separators are skipped, so a result of 0 or more is an item with a command id, and -1 covers
// separators, padding and points outside.
int CContextMenu::HitItem(CPoint point) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].nID && ItemRect(i).PtInRect(point)) return static_cast<int>(i);
    return -1;
}

void CContextMenu::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    PaintBox(dc, rc, kPanelEdge, kBack, kPanelInk);
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        const CRect rcItem = ItemRect(i);
        if (!item.nID) {
            dc.FillSolidRect(rcItem.left + 6, rcItem.CenterPoint().y, rcItem.Width() - 12, 1, kPanelEdge);
            continue;
        }
        if (static_cast<int>(i) == m_nHot) dc.FillSolidRect(&rcItem, kPanelAccent);
        // The check mark: a short and a long stroke.
        if (item.nCheck == 1) {
            // Both strokes meet at (x + 3, y + 2): the short one comes down to it from the left,
            // the long one rises from it to (x + 9, y - 4).
            const int x = rcItem.left + 6, y = rcItem.CenterPoint().y;
            for (int k = 0; k < 4; ++k) dc.FillSolidRect(x + k, y + k - 1, 2, 2, kPanelInk);
            for (int k = 0; k < 7; ++k) dc.FillSolidRect(x + 3 + k, y + 2 - k, 2, 2, kPanelInk);
        }
        // The text before the tab is the label and the rest is the key, drawn right-aligned in the
        // same rectangle. Without a tab the whole text is the label.
        const int tab = item.strText.Find(u'\t');
        CRect rcText = rcItem;
        rcText.left += kCheckColumn;
        rcText.right -= 8;
        dc.SetTextColor(kPanelInk);
        DrawLine(dc, tab < 0 ? item.strText : item.strText.Left(tab), rcText);
        if (tab >= 0) {
            dc.SetTextColor(static_cast<int>(i) == m_nHot ? kPanelInk : kDim);
            DrawLine(dc, item.strText.Mid(tab + 1), rcText, DT_RIGHT);
        }
    }
}

void CContextMenu::OnMouseMove(UINT nFlags, CPoint point) {
    int nHot = HitItem(point);
    // Repaints only when the highlighted row changes, not on each mouse move.
    if (nHot != m_nHot) {
        m_nHot = nHot;
        Invalidate(FALSE);
    }
    CWnd::OnMouseMove(nFlags, point);
}

void CContextMenu::OnLButtonDown(UINT nFlags, CPoint point) {
    int nItem = HitItem(point);
    // An id of 0 stands for a click on no command; the menu then closes without telling the
    // parent.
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
    // Losing the mouse to another window closes the menu, since clicks outside it would no longer
    // arrive here. Close also returns early if the menu is already shut.
    if (pWnd != this) Close();
    CWnd::OnCaptureChanged(pWnd);
}
