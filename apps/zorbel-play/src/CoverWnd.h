// The cover of the sound file playing, above the spectrum: the picture fitted into the window less
// a margin (never enlarged past twice its size, its shape kept) and centred on black. A child of the main
// window beside the host, hidden while there is no cover. The mouse does over it what it does over
// the host: a press drags the window (not in full screen), a right press opens the menu, and in
// full screen a move tells the host where the pointer is, so the control bar shows and hides.
#pragma once

#include "CoverArt.h"
#include "DrawnWnd.h"

class CCoverWnd : public CDrawnWnd {
public:
    BOOL Create(CWnd* pParent, UINT nID);
    // The picture to show, or an empty one for none.
    void SetPicture(CoverPicture picture);
    bool HasPicture() const { return !m_picture.Empty(); }
    const CoverPicture& Picture() const { return m_picture; }
    // The host, which is told of the pointer's moves over the cover.
    void SetHost(CWnd* pHost) { m_pHost = pHost; }
    // In full screen a press does not drag the window.
    void SetFullScreen(bool bFullScreen) { m_bFullScreen = bFullScreen; }
    // Where the picture is drawn in this window's client area (empty without one).
    CRect PictureRect() const;

protected:
    void OnPaint();
    void OnSize(UINT nType, int cx, int cy);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnRButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    CoverPicture m_picture;
    // The picture scaled to PictureRect's size, made when that size changes.
    std::vector<std::uint32_t> m_scaled;
    CSize m_szScaled;
    CWnd* m_pHost = nullptr;
    bool m_bFullScreen = false;
};
