/*
 * The constructor picks the area and either gives this DC a memory bitmap of that size or borrows
 * the target's handles. Callers then draw in the target's logical coordinates. The destructor
 * copies the area back, so the target must outlive this object.
 */
#include "OffscreenDC.h"

COffscreenDC::COffscreenDC(CDC* pDC, const CRect* pRect, BOOL bCopyFirst)
    : CDC(), m_pOldBitmap(nullptr), m_pTargetDC(pDC), m_bOffscreen(FALSE)
{
    m_bOffscreen = !pDC->IsPrinting();
    if (pRect)
        m_rcArea = *pRect;
    else
        pDC->GetClipBox(&m_rcArea);

    if (m_bOffscreen) {
        CreateCompatibleDC(pDC);
        // Made from the target, not from this DC: a fresh memory DC holds a monochrome bitmap, and
        // a compatible one would have no colours.
        m_bmpBuffer.CreateCompatibleBitmap(pDC, m_rcArea.Width(), m_rcArea.Height());
        m_pOldBitmap = SelectObject(&m_bmpBuffer);

        HDC hAttrib = pDC->m_hAttribDC ? pDC->m_hAttribDC : pDC->m_hDC;
        SetMapMode(::GetMapMode(hAttrib));
        SIZE sz;
        ::GetWindowExtEx(hAttrib, &sz);
        SetWindowExt(sz.cx, sz.cy);
        ::GetViewportExtEx(hAttrib, &sz);
        SetViewportExt(sz.cx, sz.cy);
        // Shifts the origin so target coordinates still fit: with left at 40, x = 40 lands in
        // bitmap column 0.
        SetWindowOrg(m_rcArea.left, m_rcArea.top);
    } else {
        m_bPrinting = pDC->m_bPrinting;
        m_hDC = pDC->m_hDC;
        m_hAttribDC = pDC->m_hAttribDC;
    }

    if (bCopyFirst) {
        BitBlt(m_rcArea.left, m_rcArea.top, m_rcArea.Width(), m_rcArea.Height(), pDC, m_rcArea.left,
               m_rcArea.top, SRCCOPY);
    } else {
        HDC hAttrib = pDC->m_hAttribDC ? pDC->m_hAttribDC : pDC->m_hDC;
        FillSolidRect(&m_rcArea, ::GetBkColor(hAttrib));
    }
}

COffscreenDC::~COffscreenDC()
{
    if (m_bOffscreen) {
        m_pTargetDC->BitBlt(m_rcArea.left, m_rcArea.top, m_rcArea.Width(), m_rcArea.Height(), this,
                            m_rcArea.left, m_rcArea.top, SRCCOPY);
        ::SelectObject(m_hDC, m_pOldBitmap ? m_pOldBitmap->GetSafeHandle() : nullptr);
    } else {
        // The printer DC is borrowed: neither deleted nor released here.
        m_hDC = nullptr;
        m_hAttribDC = nullptr;
    }
    m_bmpBuffer.DeleteObject();
}
