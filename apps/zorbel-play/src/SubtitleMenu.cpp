// The subtitle menu.
#include "SubtitleMenu.h"

#include "ControlBar.h"

#include <zp/crt.h>

#include <algorithm>

#include "FolderFiles.h"

namespace {

const COLORREF kBack = RGB(32, 32, 38);
const int kPad = 6;
const int kTitle = 22;

// 0 leaves the size to the filter (a sixteenth of the picture's height).
const int kSizes[] = {0, 16, 20, 24, 32, 40, 48};
// One entry serves both uses: the name goes into the row's text, the colour into the style and the
// swatch.
struct NamedColour {
    const char16_t* name;
    COLORREF colour;
};
const NamedColour kColours[] = {{u"white", RGB(255, 255, 255)}, {u"yellow", RGB(255, 230, 0)},
                                {u"cyan", RGB(0, 230, 255)},    {u"green", RGB(60, 230, 60)},
                                {u"orange", RGB(255, 140, 0)}};
// The filter takes 0 as its default outline, so the narrowest offered is one pixel.
const int kOutlines[] = {1, 2, 3, 4, 6};

// The length comes from the array's type, so the wrap in Step follows a table when entries are
// added or removed.
template <class T, size_t N>
int Count(const T (&)[N]) {
    return static_cast<int>(N);
}

// Takes what follows the last separator of either kind: "a/b\c.smi" has them at 1 and 3, giving
// "c.smi". With neither, both searches return -1 and Mid(0) keeps the whole string.
CString FileName(const CString& strPath) {
    int slash = strPath.ReverseFind(u'/');
    int back = strPath.ReverseFind(u'\\');
    if (back > slash) slash = back;
    return strPath.Mid(slash + 1);
}

}  // namespace

BEGIN_MESSAGE_MAP(CSubtitleMenu, CDrawnWnd)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

BOOL CSubtitleMenu::Create(CWnd* pParent, UINT nID, CZorbelPlayWnd* pPlayer) {
    m_pPlayer = pPlayer;
    // Two pads, the title and six rows: 12 + 22 + 6 * 24 = 178 pixels. PlaceIn and RowRect build
    // on the same sum, so a change here must be made there too.
    const int cy = 2 * kPad + kTitle + kRowCount * RowHeight();
    return CreateDrawn(pParent, u"Subtitles", 0, CRect(0, 0, Width(), cy), nID);
}

void CSubtitleMenu::PlaceIn(const CRect& rcParent) {
    if (!m_hWnd) return;
    const int cy = 2 * kPad + kTitle + kRowCount * RowHeight();
    // Centred across the parent: in one 800 wide the 300 wide menu starts 250 from its left edge.
    PlaceAtTop(rcParent, rcParent.left + (rcParent.Width() - Width()) / 2, CSize(Width(), cy));
}

void CSubtitleMenu::ShowMenu(bool bShow, CWnd* pNext) {
    if (m_hWnd) ShowFocused(bShow, pNext);
}

// The three indices change only in Step, which wraps them, so these lookups need no range check.
int CSubtitleMenu::FontSize() const { return kSizes[m_nSize]; }
COLORREF CSubtitleMenu::Colour() const { return kColours[m_nColour].colour; }
int CSubtitleMenu::Outline() const { return kOutlines[m_nOutline]; }

// Only records the state for the first row. It sends no command, so the main window can call it
// while answering the one from Step.
void CSubtitleMenu::SetShown(bool bShown) {
    m_bShown = bShown;
    if (m_hWnd) Invalidate(FALSE);
}

void CSubtitleMenu::SetVideo(const CString& strVideo) {
    m_strVideo = strVideo;
    // Looked up once per video and kept, since HasSubtitles is asked again each time the rows are
    // painted.
    m_bBeside = !strVideo.IsEmpty() && HasSubtitleFileBeside(zp::NativePath(strVideo));
    if (m_hWnd) Invalidate(FALSE);
}

// A given file or one beside the video is enough; otherwise the classes the player reports decide.
bool CSubtitleMenu::HasSubtitles() const {
    if (!m_strSource.IsEmpty() || m_bBeside) return true;
    return m_pPlayer && m_pPlayer->GetSubtitleClassCount() > 0;
}

void CSubtitleMenu::SetSource(const CString& strSource, bool bApply) {
    m_strSource = strSource;
    // The member is set first because Apply reads it. Without bApply the player keeps its former
    // style until the next Apply.
    if (bApply) Apply();
    if (m_hWnd) Invalidate(FALSE);
}

void CSubtitleMenu::Apply() {
    if (!m_pPlayer) return;
    // The style is handed over whole, so a change of size, colour or outline sends the current
    // source along with it.
    zorbel_subtitle_style style{};
    style.strSource = m_strSource;
    style.nParam1 = FontSize();
    style.nParam2 = 0;
    const COLORREF c = Colour();
    // Red, green, blue in that order: yellow goes out as 255, 230, 0.
    style.abyParam[0] = GetRValue(c);
    style.abyParam[1] = GetGValue(c);
    style.abyParam[2] = GetBValue(c);
    style.nParam3 = Outline();
    style.nParam4 = 0;
    m_pPlayer->SetSubtitleFont(&style);
}

CString CSubtitleMenu::RowText(int nRow) const {
    CString s;
    switch (nRow) {
    case kRowShown:
        if (!HasSubtitles())
            s = u"Subtitles: none for this video";
        else
            s = m_bShown ? u"Subtitles: on" : u"Subtitles: off";
        break;
    case kRowLanguage: {
        const int nCount = m_pPlayer ? m_pPlayer->GetSubtitleClassCount() : 0;
        CString strName, strLang;
        // Without a player the count is 0, and the test stops before the pointer is used. A
        // negative class index is taken as the first class.
        if (nCount <= 0 || !m_pPlayer->GetSubtitleClassInfo(std::max(0, m_pPlayer->GetSubtitleClass()), strName, strLang)) {
            s = HasSubtitles() ? u"Language: the file names none" : u"Language: -";
            break;
        }
        s = u"Language: " + strName;
        if (!strLang.IsEmpty()) s += u" (" + strLang + u")";
        if (nCount > 1) {
            CString strOf;
            // Classes count from 0 but are shown from 1: index 1 of three reads "2 of 3".
            strOf.Format(u"   %d of %d", std::max(0, m_pPlayer->GetSubtitleClass()) + 1, nCount);
            s += strOf;
        }
        break;
    }
    case kRowSize:
        if (FontSize() == 0)
            s = u"Font size: auto";
        else
            s.Format(u"Font size: %d px", FontSize());
        break;
    case kRowColour: s = CString(u"Colour: ") + kColours[m_nColour].name; break;
    case kRowOutline: s.Format(u"Outline: %d px", Outline()); break;
    case kRowFile:
        if (!m_strSource.IsEmpty())
            s = u"File: " + FileName(m_strSource);
        else
            s = m_bBeside ? u"File: beside the video (choose...)" : u"File: choose a .smi file...";
        break;
    default: break;
    }
    return s;
}

CRect CSubtitleMenu::RowRect(int nRow) const {
    // An unknown row gets an empty rectangle, which contains no point and so cannot be hit.
    if (nRow < 0 || nRow >= kRowCount) return CRect(0, 0, 0, 0);
    // Row 2 starts at 6 + 22 + 2 * 24 = 76 and ends at 100, where row 3 begins.
    const int top = kPad + kTitle + nRow * RowHeight();
    return CRect(kPad, top, Width() - kPad, top + RowHeight());
}

void CSubtitleMenu::Step(int nRow, int nDelta) {
    // The remainder of a negative number is negative in C++, hence the second step: -1 of 7 gives
    // -1, then 6, the last entry.
    auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
    switch (nRow) {
    // A switch has two states, so nDelta plays no part and Left does the same as Right.
    case kRowShown:
        // The main window owns the switch and tells the menu back.
        if (CWnd* pParent = GetParent()) pParent->SendMessage(WM_COMMAND, ID_CTRL_SUBTITLES, 0);
        break;
    case kRowSize:
        m_nSize = wrap(m_nSize + nDelta, Count(kSizes));
        Apply();
        break;
    case kRowColour:
        m_nColour = wrap(m_nColour + nDelta, Count(kColours));
        Apply();
        break;
    case kRowOutline:
        m_nOutline = wrap(m_nOutline + nDelta, Count(kOutlines));
        Apply();
        break;
    case kRowLanguage: {
        // The next class the file holds; the subtitle filter shows its cues from now on.
        const int nCount = m_pPlayer ? m_pPlayer->GetSubtitleClassCount() : 0;
        // Goes straight to the player, as the class is no part of the style that Apply sends.
        if (nCount > 0) m_pPlayer->SetSubtitleClass(wrap(std::max(0, m_pPlayer->GetSubtitleClass()) + nDelta, nCount));
        break;
    }
    case kRowFile:
        // The main window has the file choosers.
        if (CWnd* pParent = GetParent()) pParent->PostMessage(WM_COMMAND, ID_CTRL_SUBTITLE_FILE, 0);
        break;
    default: break;
    }
    Invalidate(FALSE);
}

bool CSubtitleMenu::HandleKey(UINT nKey) {
    switch (nKey) {
    case VK_UP:
    case VK_DOWN:
        // Adding the count keeps Up from row 0 in range: -1 becomes 5, the last row.
        m_nSelected = ((m_nSelected + (nKey == VK_DOWN ? 1 : -1)) % kRowCount + kRowCount) % kRowCount;
        Invalidate(FALSE);
        return true;
    case VK_RIGHT:
    case VK_RETURN:
    case VK_SPACE: Step(m_nSelected, 1); return true;
    case VK_LEFT: Step(m_nSelected, -1); return true;
    case VK_ESCAPE: ShowMenu(false, GetParent()); return true;
    // False leaves the key to the caller.
    default: return false;
    }
}

void CSubtitleMenu::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    PaintBox(dc, rc, kPanelEdge, kBack, kPanelInk);
    DrawLine(dc, u"Subtitles", CRect(kPad + 4, kPad, rc.right - kPad, kPad + kTitle));
    for (int i = 0; i < kRowCount; ++i) {
        const CRect rcRow = RowRect(i);
        // Drawn in the same rectangle the mouse is tested against, so what is seen is what is hit.
        DrawRow(dc, RowText(i), rcRow, i == m_nSelected, kPanelAccent);
        // A swatch of the colour at the row's end, clear of the text.
        if (i == kRowColour) dc.FillSolidRect(rcRow.right - 28, rcRow.top + 5, 20, rcRow.Height() - 10, Colour());
    }
}

void CSubtitleMenu::OnLButtonDown(UINT nFlags, CPoint point) {
    // Takes the focus so that the keys work on the menu after a click.
    SetFocus();
    for (int i = 0; i < kRowCount; ++i) {
        if (RowRect(i).PtInRect(point)) {
            m_nSelected = i;
            Step(i, 1);
            break;
        }
    }
    CWnd::OnLButtonDown(nFlags, point);
}

// Windows sends the second press of a quick pair as a double click; passing it on lets two fast
// clicks step twice.
void CSubtitleMenu::OnLButtonDblClk(UINT nFlags, CPoint point) { OnLButtonDown(nFlags, point); }
