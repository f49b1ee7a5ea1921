// The built-in file list that O shows when the desktop has no file chooser: the media files of the
// current folder in name order, over the media. Up, Down, PageUp, PageDown, Home and End move the
// selection, Enter or a click opens, Esc or a click outside closes; the wheel scrolls. The choice
// is posted to the parent as WM_APP_LIST_CHOSEN with the index in wParam.
#pragma once

#include <string>
#include <vector>

#include "DrawnWnd.h"

#define WM_APP_LIST_CHOSEN (WM_APP + 42)

class CFolderListWnd : public CDrawnWnd {
public:
    BOOL Create(CWnd* pParent, UINT nID);
    // Shows the names (already in order) centred in an area of the parent's client coordinates.
    void Open(const CString& strTitle, const std::vector<CString>& names, const CRect& rcArea);
    void Close();
    bool IsOpen() const { return m_bOpen; }
    // A key while open; true when the list used it.
    bool HandleKey(UINT nKey);
    void Scroll(int nRows);
    void Select(int nIndex);
    int Selection() const { return m_nSel; }
    const std::vector<CString>& Names() const { return m_names; }
    // The row of an item in client coordinates (empty when it is scrolled out of sight).
    CRect ItemRect(int nIndex) const;

    static int RowHeight() { return 22; }

protected:
    void OnPaint();
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnCaptureChanged(CWnd* pWnd);
    DECLARE_MESSAGE_MAP()

private:
    int VisibleRows() const;
    void Choose(int nIndex);

    CString m_strTitle;
    std::vector<CString> m_names;
    int m_nSel = 0;
    int m_nTop = 0;
    bool m_bOpen = false;
};
