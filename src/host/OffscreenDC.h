// A device context that stands in for a paint DC: drawing goes to an off-screen bitmap of the
// area being painted, and the finished picture reaches the target in one block transfer when the
// object goes. With a printing target it draws straight to the target and buffers nothing.
#pragma once

#include <afxwin.h>

class AFX_EXT_CLASS COffscreenDC : public CDC {
public:
    COffscreenDC(CDC* pDC, const CRect* pRect = nullptr, BOOL bCopyFirst = FALSE);
    virtual ~COffscreenDC();

protected:
    CBitmap m_bmpBuffer;
    CBitmap* m_pOldBitmap;
    CDC* m_pTargetDC;
    CRect m_rcArea;
    BOOL m_bOffscreen;
};
