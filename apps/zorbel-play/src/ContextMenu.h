// The small menu that the right click opens over the media: a drawn child window of the main
// window that lists commands (a label, a check mark for a setting that is on, the key in a column
// of its own after a tab; an item with id 0 is a separator), reports the chosen one to its parent
// as WM_COMMAND and closes on a click outside it or on Esc.
#pragma once

#include <vector>

#include "DrawnWnd.h"

class CContextMenu : public CDrawnWnd {
public:
    struct Item {
        UINT nID;          // 0: a separator line
        CString strText;   // "label\tkey"
        int nCheck = -1;   // -1 no check box, 0 off, 1 on (a check mark)
    };
    static Item Separator() { return Item{0, CString()}; }

    BOOL Create(CWnd* pParent, UINT nID);
    // Shows the items with the menu's top-left corner at a point of the parent's client area
    // (moved inside the parent when it would stick out) and captures the mouse.
    void Open(const std::vector<Item>& items, CPoint ptParent);
    void Close();
    bool IsOpen() const { return m_bOpen; }
    const std::vector<Item>& Items() const { return m_items; }
    // The item rectangle in the menu's client coordinates, empty for a bad index.
    CRect ItemRect(size_t nIndex) const;

    static int ItemHeight() { return 22; }
    static int SeparatorHeight() { return 9; }
    static int Width() { return 250; }

protected:
    void OnPaint();
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnRButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnCaptureChanged(CWnd* pWnd);
    DECLARE_MESSAGE_MAP()

private:
    int HitItem(CPoint point) const;

    std::vector<Item> m_items;
    int m_nHot = -1;
    bool m_bOpen = false;
};
