// One bitmap of the visualization, drawn in parts with magenta as the transparent colour.
#pragma once

#include <afxwin.h>

class AFX_EXT_CLASS CVisualBitmap {
public:
    CVisualBitmap();
    virtual ~CVisualBitmap();

    BOOL Load(UINT nID);                 // a bitmap resource found through the resource search
    BOOL SetBitmap(HBITMAP hBitmap);     // takes ownership of the handle
    BOOL DrawTransparent(CDC* pDC, int x, int y, int nLeft, int nTop, int nRight, int nBottom);

    HBITMAP m_hBitmap;
    BITMAP m_bm;
    CBitmap m_bitmap;
    int m_nWidth;
    int m_nHeight;

private:
    BOOL Describe();
};
