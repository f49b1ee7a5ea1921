// A tooltip: one line of text in a small box, a child of the main window so it can show over the
// media above the control bar. It takes no input.
#pragma once

#include "DrawnWnd.h"

class CTipWnd : public CDrawnWnd {
public:
    BOOL Create(CWnd* pParent);
    // Shows the text with the box's bottom-left corner just above a point of the parent.
    void ShowAt(const CString& strText, CPoint ptParent);
    void Hide();
    bool IsShown() const { return m_bShown; }
    const CString& Text() const { return m_strText; }

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    CString m_strText;
    bool m_bShown = false;
};
