/*
 * Shows a folder as a list over its parent window, moved through by keys, typed letters or mouse.
 * m_list holds the entries and m_names their display texts; both share one index, so each
 * successful change of folder is followed by Refill, which rebuilds the texts and the selection.
 * Choosing a file stores its path in m_strChosen, closes the list and posts WM_APP_LIST_CHOSEN to
 * the parent, after which TakeChosen hands the path out. m_strTyped serves both as a name being
 * searched for and as a path to go to.
 */
#include "FolderListWnd.h"

#include <zp/crt.h>

#include "FolderFiles.h"

namespace {
const COLORREF kBack = RGB(36, 36, 42);
const COLORREF kDim = RGB(150, 150, 160);
// The margin around the rows. Open, VisibleRows and ItemRect count with it in the same way and
// have to stay in step.
const int kPad = 4;
// A pause longer than this between typed letters starts a new name.
const DWORD kTypeAheadMs = 1000;

// For display only: files and folders are opened by the bytes kept in m_list, not by this text.
CString Shown(const std::string& bytes) { return CString(zp::PathFromNative(bytes).c_str()); }
}  // namespace

BEGIN_MESSAGE_MAP(CFolderListWnd, CDrawnWnd)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

BOOL CFolderListWnd::Create(CWnd* pParent, UINT nID) {
    // The size is a placeholder until Open works out the real one.
    return CreateDrawn(pParent, u"Files", 0, CRect(0, 0, 1, 1), nID);
}

void CFolderListWnd::Open(const std::string& folder, const std::string& strSelect, const CRect& rcArea,
                          COpenList::Files files) {
    if (!m_hWnd) return;
    m_list.SetFiles(files);
    // A folder that cannot be listed falls back to the current one; if that fails too, the list
    // does not open.
    if (!m_list.Browse(folder) && !m_list.Browse(".")) return;
    m_strTyped.clear();
    m_nLastClickRow = -1;
    Refill(strSelect);
    // Most of the area, a title row and as many rows as fit.
    int cx = rcArea.Width() * 3 / 4, cy = rcArea.Height() * 4 / 5;
    if (cx < 200) cx = rcArea.Width();
    // One row is taken off for the title. With a row height of 20, an area 500 high gives cy =
    // 400, then (400 - 8) / 20 - 1 = 18 rows, and cy shrinks to 8 + 19 * 20 = 388 so that no part
    // of a row is left over.
    const int rows = (cy - 2 * kPad) / RowHeight() - 1;
    cy = 2 * kPad + (rows + 1) * RowHeight();
    const int x = rcArea.left + (rcArea.Width() - cx) / 2, y = rcArea.top + (rcArea.Height() - cy) / 2;
    m_bOpen = true;
    OpenCaptured(x, y, cx, cy);
}

void CFolderListWnd::Refill(const std::string& strSelect) {
    m_names.clear();
    for (const COpenList::Entry& e : m_list.Entries()) m_names.push_back(Shown(e.name));
    m_nSel = 0;
    m_nTop = 0;
    // Into a folder the first file (or folder) is selected, not the way back.
    if (m_names.size() > 1 && m_list.Entries()[0].kind == COpenList::Entry::Parent) m_nSel = 1;
    // A name that is no longer in the folder gives a negative index, and the default selection
    // stays.
    const int found = strSelect.empty() ? -1 : m_list.IndexOfName(strSelect);
    if (found >= 0) Select(found);
    else Select(m_nSel);
    Invalidate(FALSE);
}

void CFolderListWnd::Close() {
    // The flag is cleared before the capture is given up, so a WM_CAPTURECHANGED that leads back
    // here returns at once.
    if (!m_bOpen) return;
    m_bOpen = false;
    CloseCaptured();
}

std::string CFolderListWnd::TakeChosen() {
    std::string s;
    // The swap empties m_strChosen, so a second call gives an empty string.
    s.swap(m_strChosen);
    return s;
}

int CFolderListWnd::VisibleRows() const {
    CRect rc;
    GetClientRect(&rc);
    int rows = (rc.Height() - 2 * kPad) / RowHeight() - 1;
    // Never less than one, even while the window is too small for a row: Select and Scroll count
    // on it.
    return rows < 1 ? 1 : rows;
}

CRect CFolderListWnd::ItemRect(int nIndex) const {
    // Rows scrolled out of view or past the last name get an empty rectangle, which no click can
    // hit.
    if (nIndex < m_nTop || nIndex >= m_nTop + VisibleRows() || nIndex >= static_cast<int>(m_names.size()))
        return CRect(0, 0, 0, 0);
    CRect rc;
    GetClientRect(&rc);
    // The added 1 leaves room for the title row.
    const int top = kPad + (nIndex - m_nTop + 1) * RowHeight();
    return CRect(kPad, top, rc.right - kPad, top + RowHeight());
}

void CFolderListWnd::Select(int nIndex) {
    if (m_names.empty()) return;
    // Out-of-range values are allowed and clamped, so the keys can pass m_nSel - 1 or a whole page
    // without checking.
    if (nIndex < 0) nIndex = 0;
    if (nIndex >= static_cast<int>(m_names.size())) nIndex = static_cast<int>(m_names.size()) - 1;
    m_nSel = nIndex;
    // Scrolls just far enough: with 10 rows from 0 and index 12 selected, m_nTop becomes 3.
    if (m_nSel < m_nTop) m_nTop = m_nSel;
    if (m_nSel >= m_nTop + VisibleRows()) m_nTop = m_nSel - VisibleRows() + 1;
    Invalidate(FALSE);
}

void CFolderListWnd::Scroll(int nRows) {
    int top = m_nTop + nRows;
    const int most = static_cast<int>(m_names.size()) - VisibleRows();
    // The order of the two limits matters: with fewer names than rows, most is negative and the
    // second test brings top back to 0.
    if (top > most) top = most;
    if (top < 0) top = 0;
    m_nTop = top;
    // The selection is pulled along so that it stays among the visible rows.
    if (m_nSel < m_nTop) m_nSel = m_nTop;
    if (m_nSel >= m_nTop + VisibleRows()) m_nSel = m_nTop + VisibleRows() - 1;
    Invalidate(FALSE);
}

void CFolderListWnd::GoUp() {
    // The folder left behind is the one selected in its parent.
    const std::string from = NameOf(m_list.Folder());
    if (m_list.Up()) Refill(from);
}

void CFolderListWnd::Activate(int nIndex) {
    if (nIndex < 0 || nIndex >= static_cast<int>(m_list.Entries().size())) return;
    // A copy, so that the entry does not depend on the list while Browse changes it.
    const COpenList::Entry entry = m_list.Entries()[static_cast<size_t>(nIndex)];
    // Typed letters belong to the folder being left.
    m_strTyped.clear();
    switch (entry.kind) {
    case COpenList::Entry::Parent: GoUp(); return;
    case COpenList::Entry::Folder:
        if (m_list.Browse(entry.path)) Refill(std::string());
        return;
    case COpenList::Entry::File:
        m_strChosen = entry.path;
        Close();
        // Posted, so the file opens after the list is gone.
        if (CWnd* pParent = GetParent()) pParent->PostMessage(WM_APP_LIST_CHOSEN, 0, 0);
        return;
    }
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
    case VK_RETURN:
        if (IsPathTyped()) {
            std::string file;
            const std::string typed = m_strTyped;
            // Go reports a file through its second argument; if that stays empty, the path was a
            // folder and the list now shows it. On failure the typed text is kept, so it can be
            // corrected.
            if (!m_list.Go(typed, file)) {
                MessageBeep(MB_ICONWARNING);
                return true;
            }
            m_strTyped.clear();
            if (file.empty()) {
                Refill(std::string());
            } else {
                m_strChosen = file;
                Close();
                if (CWnd* pParent = GetParent()) pParent->PostMessage(WM_APP_LIST_CHOSEN, 0, 0);
            }
            return true;
        }
        Activate(m_nSel);
        return true;
    case VK_RIGHT:
        if (m_nSel >= 0 && m_nSel < static_cast<int>(m_list.Entries().size()) &&
            m_list.Entries()[static_cast<size_t>(m_nSel)].kind == COpenList::Entry::Folder)
            Activate(m_nSel);
        return true;
    case VK_BACK:
        // While text is typed, Backspace and Escape edit or drop it first; only with none left do
        // they go up or close the list.
        if (!m_strTyped.empty()) {
            m_strTyped.pop_back();
            Invalidate(FALSE);
        } else {
            GoUp();
        }
        return true;
    case VK_LEFT:
        // Typed text blocks this, so Left does not leave the folder in the middle of a name or
        // path.
        if (m_strTyped.empty()) GoUp();
        return true;
    case VK_ESCAPE:
        if (!m_strTyped.empty()) {
            m_strTyped.clear();
            Invalidate(FALSE);
        } else {
            Close();
        }
        return true;
    default: return false;  // a character: it comes back as WM_CHAR
    }
}

void CFolderListWnd::HandleChar(char16_t ch) {
    // Control characters are dropped, as keys such as Enter, Escape and Backspace are dealt with
    // in HandleKey.
    if (!m_bOpen || ch < 32 || ch == 127) return;
    const DWORD now = GetTickCount();
    // A new name begins after a pause, unless a path is being typed.
    if (!IsPathTyped() && now - m_dwLastChar > kTypeAheadMs) m_strTyped.clear();
    m_dwLastChar = now;
    m_strTyped += zp::NativePath(CString(std::u16string(1, ch).c_str()));
    if (!IsPathTyped()) {
        // From the selection on, so typing the same letter again goes to the next name with it.
        const bool again = m_strTyped.size() == 1 || m_strTyped.find_first_not_of(m_strTyped[0]) == std::string::npos;
        // Typing "a" and again "a" searches for "a" from the row after the selection. Typing "ab"
        // searches from the selection itself, so a row that still fits is kept, and then once more
        // from the top.
        int found = m_list.FindPrefix(again ? m_strTyped.substr(0, 1) : m_strTyped, again ? m_nSel + 1 : m_nSel);
        if (found < 0 && !again) found = m_list.FindPrefix(m_strTyped, 0);
        if (found >= 0) Select(found);
    }
    Invalidate(FALSE);
}

void CFolderListWnd::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    PaintBox(dc, rc, kPanelEdge, kBack, kDim);
    CString strTitle = Shown(m_list.Folder());
    // A path being typed replaces the title, a name being searched for is added to it, and the
    // hint about an empty folder shows only when nothing is typed.
    if (IsPathTyped()) strTitle = u"Go to: " + Shown(m_strTyped) + u"_   (Enter)";
    else if (!m_strTyped.empty()) strTitle += u"   find: " + Shown(m_strTyped);
    else if (!m_list.HasFiles())
        strTitle += m_list.ShownFiles() == COpenList::kSubtitleFiles ? u"  (no subtitle files here: Backspace goes up)"
                                                                      : u"  (no media files here: Backspace goes up)";
    DrawLine(dc, strTitle, CRect(kPad + 6, kPad, rc.right - kPad, kPad + RowHeight()));
    dc.SetTextColor(kPanelInk);
    for (int i = m_nTop; i < static_cast<int>(m_names.size()) && i < m_nTop + VisibleRows(); ++i)
        DrawRow(dc, m_names[static_cast<size_t>(i)], ItemRect(i), i == m_nSel, kPanelAccent);
}

void CFolderListWnd::OnLButtonDown(UINT nFlags, CPoint point) {
    CRect rc;
    GetClientRect(&rc);
    // A click outside the window still arrives here while the mouse is captured, and it closes the
    // list.
    if (!rc.PtInRect(point)) {
        Close();
    } else {
        // A click selects; a second click on the same row soon after opens it.
        for (int i = m_nTop; i < m_nTop + VisibleRows(); ++i)
            if (ItemRect(i).PtInRect(point)) {
                const DWORD now = GetTickCount();
                // The row must match as well as the time, so two quick clicks on different rows
                // only move the selection.
                const bool bDouble = i == m_nLastClickRow && now - m_dwLastClick <= GetDoubleClickTime();
                Select(i);
                // Forgotten after a double click, so a third quick click does not open whatever
                // then stands in that row.
                m_nLastClickRow = bDouble ? -1 : i;
                m_dwLastClick = now;
                if (bDouble) Activate(i);
                break;
            }
    }
    CWnd::OnLButtonDown(nFlags, point);
}

// The second press of a double click: the row it is on opens.
void CFolderListWnd::OnLButtonDblClk(UINT nFlags, CPoint point) { OnLButtonDown(nFlags, point); }

void CFolderListWnd::OnCaptureChanged(CWnd* pWnd) {
    // Without the capture, clicks outside would no longer be seen, so the list closes when another
    // window takes it.
    if (pWnd != this) Close();
    CWnd::OnCaptureChanged(pWnd);
}
