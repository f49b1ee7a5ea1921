// The main window's panels over the media: the equaliser (E), the video effects (C) and the
// subtitle menu (T). Each opens from its key or the right-click menu and takes the keyboard while
// it has the focus; the main window hands them its keys, commands and drops through this class.
#pragma once

#include <afxwin.h>

#include <ZorbelPlayWnd.h>

#include <vector>

#include "ContextMenu.h"
#include "EffectsPanel.h"
#include "EqPanel.h"
#include "KeyBindings.h"
#include "SubtitleMenu.h"

class CPanels {
public:
    BOOL Create(CWnd* pParent, CZorbelPlayWnd* pPlayer);
    // Keeps the panels inside the media area.
    void Place(const CRect& rcMedia);
    // A key for the panel that has the focus; true when it took the key.
    bool PreTranslateKey(const MSG* pMsg);
    // The panels' commands (from the right-click menu); true when the id was one of them.
    bool Command(UINT nID);
    std::vector<CContextMenu::Item> MenuItems(int nMediaType) const;
    // A ".smi" file, in any case.
    static bool IsSubtitleFile(const CString& strPath);

    CEqPanel& Eq() { return m_wndEq; }
    CEffectsPanel& Effects() { return m_wndEffects; }
    CSubtitleMenu& Subtitles() { return m_wndSubtitles; }

private:
    CWnd* m_pParent = nullptr;
    CZorbelPlayWnd* m_pPlayer = nullptr;
    CEqPanel m_wndEq;
    CEffectsPanel m_wndEffects;
    CSubtitleMenu m_wndSubtitles;
};
