/*
 * Holds one GDI bitmap, loaded from a resource or handed in by the caller, and draws rectangles of
 * it with magenta left out. Load and SetBitmap attach the handle to m_bitmap, which owns it, and
 * keep a copy in m_hBitmap for drawing. Both end in Describe, so the recorded size follows the
 * handle and is 0 without one.
 */
#include "VisualBitmap.h"

#include <cstring>

CVisualBitmap::CVisualBitmap() : m_hBitmap(nullptr), m_nWidth(0), m_nHeight(0)
{
    std::memset(&m_bm, 0, sizeof(m_bm));
}

CVisualBitmap::~CVisualBitmap()
{
    m_bitmap.DeleteObject();
    m_hBitmap = nullptr;
}

BOOL CVisualBitmap::Describe()
{
    std::memset(&m_bm, 0, sizeof(m_bm));
    m_nWidth = 0;
    m_nHeight = 0;
    if (!m_hBitmap || ::GetObjectW(m_hBitmap, sizeof(BITMAP), &m_bm) == 0)
        return FALSE;
    m_nWidth = m_bm.bmWidth;
    m_nHeight = m_bm.bmHeight;
    return TRUE;
}

BOOL CVisualBitmap::Load(UINT nID)
{
    HINSTANCE hInst = AfxFindResourceHandle(MAKEINTRESOURCEW(nID), RT_BITMAP);
    HBITMAP hBitmap = ::LoadBitmapW(hInst, MAKEINTRESOURCEW(nID));
    if (!hBitmap) {
        m_hBitmap = nullptr;
        Describe();
        return FALSE;
    }
    // A second load replaces the bitmap held and deletes the replaced one.
    if (hBitmap != m_hBitmap)
        m_bitmap.DeleteObject();
    else
        m_bitmap.Detach();
    m_bitmap.Attach(hBitmap);
    m_hBitmap = hBitmap;
    return Describe();
}

BOOL CVisualBitmap::SetBitmap(HBITMAP hBitmap)
{
    // The same handle given again is only detached: deleting it would destroy the bitmap about to
    // be attached.
    if (hBitmap != m_hBitmap)
        m_bitmap.DeleteObject();
    else
        m_bitmap.Detach();
    if (hBitmap)
        m_bitmap.Attach(hBitmap);
    m_hBitmap = hBitmap;
    return Describe();
}

BOOL CVisualBitmap::DrawTransparent(CDC* pDC, int x, int y, int nLeft, int nTop, int nRight, int nBottom)
{
    if (!pDC || !m_hBitmap)
        return FALSE;
    HDC hMem = ::CreateCompatibleDC(pDC->m_hDC);
    if (!hMem)
        return FALSE;
    HGDIOBJ hOld = ::SelectObject(hMem, m_hBitmap);
    // Right and bottom are exclusive: 0 to 6 copies 6 pixels.
    int nWidth = nRight - nLeft;
    int nHeight = nBottom - nTop;
    BOOL bResult = ::TransparentBlt(pDC->m_hDC, x, y, nWidth, nHeight, hMem, nLeft, nTop, nWidth, nHeight,
                                    RGB(255, 0, 255));
    ::SelectObject(hMem, hOld);
    ::DeleteDC(hMem);
    return bResult;
}
