// The base of the program's drawn child windows (the menus, the file list, the panels, the tip,
// the on-screen display and the control bar): a child of the main window that clips its siblings,
// so the media under it never draws over it, and paints all of its client area itself. It also
// holds the few drawing steps these windows share: a box with a one-pixel edge, a line of text and
// a selectable row.
#pragma once

#include <afxwin.h>

// The colours the menus, the file list and the slider panels share.
inline constexpr COLORREF kPanelEdge = RGB(120, 120, 130);
inline constexpr COLORREF kPanelInk = RGB(235, 235, 235);
inline constexpr COLORREF kPanelAccent = RGB(64, 160, 255);  // the selected row, a slider's filled part

class CDrawnWnd : public CWnd {
public:
    // Where the window goes in the parent's client area (the panels that ShowFocused shows).
    virtual void PlaceIn(const CRect& rcParent);

protected:
    // Creates the window as a child of pParent with WS_CHILD | WS_CLIPSIBLINGS and dwStyle (hidden
    // unless dwStyle has WS_VISIBLE).
    BOOL CreateDrawn(CWnd* pParent, LPCWSTR lpszName, DWORD dwStyle, const CRect& rc, UINT nID);
    // Hides the window and has the parent paint what it covered again.
    void HideAndUncover();
    // A panel that takes the keyboard: shown, it is placed by PlaceIn and gets the focus; hidden,
    // it uncovers what it covered and the focus goes to pNext.
    void ShowFocused(bool bShow, CWnd* pNext);
    // A popup that has the mouse while it is open, so a click outside it reaches it too: shown
    // over its siblings at x, y (parent coordinates) with the capture; closed, the capture goes
    // back and what it covered is uncovered.
    void OpenCaptured(int x, int y, int cx, int cy);
    void CloseCaptured();
    // Moves the window to x (at least the parent's left) 8 pixels below the parent's top, over
    // its siblings, without showing or hiding it.
    void PlaceAtTop(const CRect& rcParent, int x, CSize size);

    // A box: rc filled with the edge colour, a face one pixel inside it, and dc set for text in
    // ink over the face.
    static void PaintBox(CDC& dc, const CRect& rc, COLORREF edge, COLORREF face, COLORREF ink);
    // One line of text in rc, centred vertically; nAlign is DT_LEFT, DT_CENTER or DT_RIGHT.
    static void DrawLine(CDC& dc, const CString& strText, CRect rc, UINT nAlign = DT_LEFT);
    // A row of a list: filled with the highlight when selected, its text 8 pixels in.
    static void DrawRow(CDC& dc, const CString& strText, const CRect& rcRow, bool bSelected, COLORREF highlight);

    // OnPaint covers the whole client area, so nothing is erased first (no flicker).
    BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};
