// The panels of the main window.
#include "Panels.h"

namespace {
// Routes placement, keys and commands to the equaliser, effects and subtitle panels. Create comes
// first, since it makes the child windows and stores the player that Command passes on. After that
// no open or closed state is kept here: key routing, the toggles and the menu flags ask IsShown
// each time, and keys also depend on the current focus.
constexpr UINT kEqID = 110;
constexpr UINT kEffectsID = 111;
constexpr UINT kSubtitlesID = 112;
}  // namespace

BOOL CPanels::Create(CWnd* pParent, CZorbelPlayWnd* pPlayer) {
    m_pParent = pParent;
    m_pPlayer = pPlayer;
    // Creation stops at the first failure, so after FALSE the later panels have no window.
    return m_wndEq.Create(pParent, kEqID, pPlayer) && m_wndEffects.Create(pParent, kEffectsID, pPlayer) &&
           m_wndSubtitles.Create(pParent, kSubtitlesID, pPlayer);
}

void CPanels::Place(const CRect& rcMedia) {
    m_wndEq.PlaceIn(rcMedia);
    m_wndEffects.PlaceIn(rcMedia);
    m_wndSubtitles.PlaceIn(rcMedia);
}

bool CPanels::PreTranslateKey(const MSG* pMsg) {
    if (!pMsg || pMsg->message != WM_KEYDOWN) return false;
    const HWND hFocus = ::GetFocus();
    const UINT nKey = static_cast<UINT>(pMsg->wParam);
    // The focused panel's answer is final: a key it refuses returns false at once and does not
    // reach the Esc handling below.
    if (m_wndEq.IsShown() && hFocus == m_wndEq.GetSafeHwnd()) return m_wndEq.HandleKey(nKey);
    if (m_wndEffects.IsShown() && hFocus == m_wndEffects.GetSafeHwnd()) return m_wndEffects.HandleKey(nKey);
    if (m_wndSubtitles.IsShown() && hFocus == m_wndSubtitles.GetSafeHwnd()) return m_wndSubtitles.HandleKey(nKey);
    // Esc with panels open that lost the keyboard (another panel closed, a click on the video)
    // closes them, before it means anything to the window.
    if (nKey == VK_ESCAPE && (m_wndEq.IsShown() || m_wndEffects.IsShown() || m_wndSubtitles.IsShown())) {
        if (m_wndEq.IsShown()) m_wndEq.ShowPanel(false);
        if (m_wndEffects.IsShown()) m_wndEffects.ShowPanel(false);
        if (m_wndSubtitles.IsShown()) m_wndSubtitles.ShowMenu(false);
        return true;
    }
    return false;
}

bool CPanels::Command(UINT nID) {
    switch (nID) {
    case ID_PANEL_EQ: m_wndEq.ShowPanel(!m_wndEq.IsShown(), m_pPlayer); return true;
    case ID_PANEL_EFFECTS: m_wndEffects.ShowPanel(!m_wndEffects.IsShown(), m_pPlayer); return true;
    case ID_PANEL_SUBTITLES: m_wndSubtitles.ShowMenu(!m_wndSubtitles.IsShown(), m_pPlayer); return true;
    default: return false;
    }
}

std::vector<CContextMenu::Item> CPanels::MenuItems(int nMediaType) const {
    // The library applies the equaliser to sound files only, effects and subtitles to videos.
    std::vector<CContextMenu::Item> items;
    auto add = [&](UINT nID, const char16_t* label, bool bShown) {
        items.push_back({nID, CString(MenuItemText(label, nID).c_str()), bShown ? 1 : 0});
    };
    // A photo (2) matches neither test and gets an empty list.
    if (nMediaType == 4) add(ID_PANEL_EQ, u"Equaliser...", m_wndEq.IsShown());
    if (nMediaType == 3) {
        add(ID_PANEL_EFFECTS, u"Video effects...", m_wndEffects.IsShown());
        add(ID_PANEL_SUBTITLES, u"Subtitle menu...", m_wndSubtitles.IsShown());
    }
    return items;
}

bool CPanels::IsSubtitleFile(const CString& strPath) {
    const int dot = strPath.ReverseFind(u'.');
    // Only the text from the last dot counts: "a.SMI" passes, "a.smi.txt" does not, and a name
    // without a dot gives -1 and stops before Mid.
    return dot >= 0 && strPath.Mid(dot).CompareNoCase(u".smi") == 0;
}
