// The subtitle menu: a drawn panel over the video with the rows on/off, the language (one of the
// classes the subtitle file holds), font size, colour and outline, and the subtitle file given to
// the player (activating that row asks the main window, with ID_CTRL_SUBTITLE_FILE, to choose one). The style reaches the library as
// SetSubtitleFont with the file given (by --subtitle-file or a dropped ".smi"), or with none for
// the file found beside the video; on/off goes to the main window as ID_CTRL_SUBTITLES.
// A click on a row or Enter, Space or Right takes its next value, Left the one before; Up and
// Down choose the row; Esc hides the menu.
#pragma once

#include <ZorbelPlayWnd.h>

#include "DrawnWnd.h"

class CSubtitleMenu : public CDrawnWnd {
public:
    enum Row { kRowShown, kRowLanguage, kRowSize, kRowColour, kRowOutline, kRowFile, kRowCount };

    BOOL Create(CWnd* pParent, UINT nID, CZorbelPlayWnd* pPlayer);
    void ShowMenu(bool bShow, CWnd* pNext = nullptr);
    bool IsShown() const { return m_hWnd && IsWindowVisible(); }
    void PlaceIn(const CRect& rcParent) override;
    bool HandleKey(UINT nKey);

    // The main window's subtitle switch, shown in the first row.
    void SetShown(bool bShown);
    // A subtitle file for the video playing: applied at once unless bApply is false (a new open
    // forgets the file of the last one).
    void SetSource(const CString& strSource, bool bApply = true);
    const CString& Source() const { return m_strSource; }
    // The video now open (empty: none): whether it has subtitles at all is told from it.
    void SetVideo(const CString& strVideo);
    // A subtitle file is in use: one given, or one beside the video.
    bool HasSubtitles() const;
    // Hands the current style (and source) to the library.
    void Apply();

    // What the rows hold now.
    int FontSize() const;           // pixels; 0: the filter's own size
    COLORREF Colour() const;
    int Outline() const;            // pixels
    CString RowText(int nRow) const;
    CRect RowRect(int nRow) const;  // in client coordinates
    int SelectedRow() const { return m_nSelected; }

    static int Width() { return 300; }
    static int RowHeight() { return 24; }

protected:
    void OnPaint();
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    void Step(int nRow, int nDelta);

    CZorbelPlayWnd* m_pPlayer = nullptr;
    CString m_strSource;
    CString m_strVideo;
    bool m_bBeside = false;  // a subtitle file lies beside the video
    bool m_bShown = true;
    int m_nSize = 0;     // index into the sizes
    int m_nColour = 0;   // index into the colours
    int m_nOutline = 1;  // index into the outlines
    int m_nSelected = 0;
};
