/// \file
/// One bitmap of the visualization, drawn in parts with magenta as the transparent colour.
#pragma once

#include <afxwin.h>

/// \brief One bitmap of the visualization (background or bars), drawn in parts with magenta as
/// the transparent colour.
class AFX_EXT_CLASS CVisualBitmap {
public:
    /// An empty bitmap.
    CVisualBitmap();
    /// Deletes the bitmap held.
    virtual ~CVisualBitmap();

    /// Loads a bitmap resource found through the resource search, replacing the one held.
    /// \return TRUE when loaded; FALSE, holding nothing, when there is no such resource.
    BOOL Load(UINT nID);                 // a bitmap resource found through the resource search
    /// Holds a bitmap handle, taking ownership of it and deleting the one held before.
    /// \return TRUE when the handle is a bitmap whose size could be read.
    BOOL SetBitmap(HBITMAP hBitmap);     // takes ownership of the handle
    /// Draws the part (nLeft, nTop)-(nRight, nBottom) of the bitmap at (x, y) of the DC, leaving
    /// magenta pixels out. \return FALSE without a DC or a bitmap, or when the drawing failed.
    BOOL DrawTransparent(CDC* pDC, int x, int y, int nLeft, int nTop, int nRight, int nBottom);

    /// The bitmap held, null when none.
    HBITMAP m_hBitmap;
    /// The bitmap's description.
    BITMAP m_bm;
    /// The bitmap object that owns m_hBitmap.
    CBitmap m_bitmap;
    /// Width in pixels, 0 when empty.
    int m_nWidth;
    /// Height in pixels, 0 when empty.
    int m_nHeight;

private:
    BOOL Describe();
};
