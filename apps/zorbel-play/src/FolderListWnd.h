// The built-in Open list that O shows when the desktop has no file chooser: a folder's parent, its
// subfolders and its media files (COpenList), over the media. Up, Down, PageUp, PageDown, Home and
// End move the selection; Enter or a double click opens a file or goes into a folder; Backspace
// or Left goes to the parent; typing jumps to the first name that starts with what was typed,
// and a typed path (starting with / or ~) is gone to with Enter; Esc or a click outside closes;
// the wheel scrolls. A chosen file is posted to the parent as WM_APP_LIST_CHOSEN (TakeChosen
// gives its path).
#pragma once

#include <string>
#include <vector>

#include "DrawnWnd.h"
#include "OpenList.h"

#define WM_APP_LIST_CHOSEN (WM_APP + 42)

class CFolderListWnd : public CDrawnWnd {
public:
    BOOL Create(CWnd* pParent, UINT nID);
    // Lists a folder (the operating system's bytes) centred in an area of the parent's client
    // coordinates, with the entry of strSelect (a file's name) selected when it is there.
    void Open(const std::string& folder, const std::string& strSelect, const CRect& rcArea,
              COpenList::Files files = COpenList::kMediaFiles);
    // The kind of file the list was opened for (and a chosen file is).
    COpenList::Files ShownFiles() const { return m_list.ShownFiles(); }
    void Close();
    bool IsOpen() const { return m_bOpen; }
    // A key while open; true when the list used it. Keys it does not use give characters
    // (WM_CHAR), which go to HandleChar.
    bool HandleKey(UINT nKey);
    void HandleChar(char16_t ch);
    void Scroll(int nRows);
    void Select(int nIndex);
    int Selection() const { return m_nSel; }
    // The names as shown, in order: "..", folders with a slash after them, files.
    const std::vector<CString>& Names() const { return m_names; }
    const std::string& Folder() const { return m_list.Folder(); }
    // What was typed (a name's beginning or a path).
    const std::string& Typed() const { return m_strTyped; }
    // The file last chosen (posted with WM_APP_LIST_CHOSEN); empties it.
    std::string TakeChosen();
    // The row of an item in client coordinates (empty when it is scrolled out of sight).
    CRect ItemRect(int nIndex) const;

    static int RowHeight() { return 22; }

protected:
    void OnPaint();
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnCaptureChanged(CWnd* pWnd);
    DECLARE_MESSAGE_MAP()

private:
    int VisibleRows() const;
    // Shows the list's entries with the entry of strSelect selected (the first when it is not there).
    void Refill(const std::string& strSelect);
    // Enter or a double click on an entry: into a folder, up, or the file chosen.
    void Activate(int nIndex);
    void GoUp();
    bool IsPathTyped() const { return !m_strTyped.empty() && (m_strTyped[0] == '/' || m_strTyped[0] == '~'); }

    COpenList m_list;
    std::vector<CString> m_names;
    std::string m_strTyped;
    std::string m_strChosen;
    DWORD m_dwLastChar = 0;
    DWORD m_dwLastClick = 0;
    int m_nLastClickRow = -1;
    int m_nSel = 0;
    int m_nTop = 0;
    bool m_bOpen = false;
};
