/*
 * Gives derived windows their creation, placement, showing and drawing steps. OpenCaptured pairs
 * with CloseCaptured, and both ShowFocused and CloseCaptured hide through HideAndUncover, so the
 * parent repaints whatever lay beneath.
 */
#include "DrawnWnd.h"

BEGIN_MESSAGE_MAP(CDrawnWnd, CWnd)
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CDrawnWnd::CreateDrawn(CWnd* pParent, LPCWSTR lpszName, DWORD dwStyle, const CRect& rc, UINT nID) {
    return CWnd::Create(nullptr, lpszName, WS_CHILD | WS_CLIPSIBLINGS | dwStyle, rc, pParent, nID);
}

void CDrawnWnd::HideAndUncover() {
    ShowWindow(SW_HIDE);
    // RDW_ALLCHILDREN is needed because the uncovered area may belong to sibling windows, not just
    // the parent.
    if (CWnd* pParent = GetParent()) pParent->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void CDrawnWnd::PlaceIn(const CRect&) {}

void CDrawnWnd::ShowFocused(bool bShow, CWnd* pNext) {
    if (bShow) {
        CRect rc;
        if (CWnd* pParent = GetParent()) pParent->GetClientRect(&rc);
        ShowWindow(SW_SHOW);
        PlaceIn(rc);
        Invalidate(FALSE);
        SetFocus();
    } else {
        HideAndUncover();
        if (pNext && pNext->GetSafeHwnd()) pNext->SetFocus();
    }
}

void CDrawnWnd::OpenCaptured(int x, int y, int cx, int cy) {
    SetWindowPos(&CWnd::wndTop, x, y, cx, cy, SWP_SHOWWINDOW);
    Invalidate(FALSE);
    SetCapture();
}

void CDrawnWnd::CloseCaptured() {
    // Releases the capture only if this window still holds it, so one that has passed to another
    // window is left alone.
    if (GetCapture() == this) ReleaseCapture();
    HideAndUncover();
}

void CDrawnWnd::PlaceAtTop(const CRect& rcParent, int x, CSize size) {
    if (x < rcParent.left) x = rcParent.left;
    // SWP_SHOWWINDOW is passed only when the window is already visible, so placing a hidden panel
    // does not reveal it.
    const UINT flags = SWP_NOACTIVATE | (IsWindowVisible() ? SWP_SHOWWINDOW : 0);
    SetWindowPos(&CWnd::wndTop, x, rcParent.top + 8, size.cx, size.cy, flags);
}

void CDrawnWnd::PaintBox(CDC& dc, const CRect& rc, COLORREF edge, COLORREF face, COLORREF ink) {
    // Filling all of rc first and the inset face second leaves the edge as a one-pixel frame.
    dc.FillSolidRect(&rc, edge);
    CRect rcFace = rc;
    rcFace.DeflateRect(1, 1);
    dc.FillSolidRect(&rcFace, face);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(ink);
}

void CDrawnWnd::DrawLine(CDC& dc, const CString& strText, CRect rc, UINT nAlign) {
    dc.DrawText(strText, &rc, nAlign | DT_VCENTER | DT_SINGLELINE);
}

void CDrawnWnd::DrawRow(CDC& dc, const CString& strText, const CRect& rcRow, bool bSelected, COLORREF highlight) {
    if (bSelected) dc.FillSolidRect(&rcRow, highlight);
    CRect rcText = rcRow;
    rcText.left += 8;
    DrawLine(dc, strText, rcText);
}

BOOL CDrawnWnd::OnEraseBkgnd(CDC*) { return TRUE; }
