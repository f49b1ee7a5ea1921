// The on-screen display: short text drawn over the media, in a box of its own at the top left of
// the media area (seek, volume, speed, zoom, subtitles, equaliser), fading out about a second after
// the last change; or a panel of lines centred over the media (the list of keys) that stays until
// it is closed. A child of the main window above the host, like the menu.
#pragma once

#include <vector>

#include "DrawnWnd.h"

class COsdWnd : public CDrawnWnd {
public:
    // The display counts timer ticks, not clock time: kShowTicks ticks at full strength, then
    // kFadeTicks ticks of fading, then it hides.
    static constexpr UINT_PTR kTimerID = 1;
    static constexpr UINT kTickMs = 100;
    static constexpr int kShowTicks = 10;
    static constexpr int kFadeTicks = 4;

    BOOL Create(CWnd* pParent, UINT nID);
    // The media area in the parent's client coordinates; the text is placed in it.
    void SetArea(const CRect& rcArea);
    // One line of text that fades (the display's timer runs while it shows).
    void Show(const CString& strText);
    // Lines centred in the area until Hide; no fading. A tab in a line starts a second column,
    // aligned over all lines.
    void ShowPanel(const std::vector<CString>& lines);
    void Hide();
    bool IsShown() const { return m_bShown; }
    bool IsPanel() const { return m_bPanel; }
    const std::vector<CString>& Lines() const { return m_lines; }
    // 0 hidden, kFadeTicks + 1 at full strength, less while fading.
    int Strength() const;

protected:
    void OnPaint();
    void OnTimer(UINT_PTR nIDEvent);
    void OnLButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void Place();
    int FirstColumnWidth(CDC& dc) const;
    int LineHeight() const;

    CRect m_rcArea;
    CFont m_font;           // the short text's large letters
    int m_nTextHeight = 0;  // their height in pixels (0: the panel's default font)
    std::vector<CString> m_lines;
    bool m_bShown = false;
    bool m_bPanel = false;
    int m_nTicks = 0;
};
