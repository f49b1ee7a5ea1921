// The photo window: one still picture through extImage, fitted to the window or zoomed and
// dragged, rotated and flipped; an animated picture is handed to a CAniGIFViewCtrl child.
#pragma once

#include <afxwin.h>

#include <extImage.h>

class CAniGIFViewCtrl;

class CPhotoPlayWnd : public CWnd {
    DECLARE_DYNAMIC(CPhotoPlayWnd)

public:
    CPhotoPlayWnd();
    virtual ~CPhotoPlayWnd();

    // Loads a picture file; always 0 (the window shows black when the file cannot be loaded, and
    // m_dwErrorCode says why).
    int Open(const CString& strPath);
    int Play();
    int Stop();
    void SetViewMode(int nMode);
    int GetViewMode();
    // A factor that is not a positive finite number leaves the view as it is.
    void SetZoomScale(double dScale);
    // Zooms to a factor keeping the picture point under ptAnchor (client coordinates) where it is,
    // as far as the picture's edges allow; a picture smaller than the window stays centred.
    void ZoomAt(double dScale, CPoint ptAnchor);
    void RecalcView();
    int RotateView(int nDegrees);
    void FlipVert();
    void FlipHorz();
    // What is drawn behind a transparent picture (extImage::SetBackground); FALSE for a bad value.
    BOOL SetBackground(COLORREF clrBackground);
    // Fills a zorbel_photo_info record; 1 when filled, 0 without a record, a path or a picture.
    int GetPhotoInfo(void* pInfo);

    int m_nDrawPartFlag;       // the last argument of DrawPart: 1 smooth, 0 fast
    CString m_strFile;         // the path of the last open
    BOOL m_bAnimate;           // the picture is animated and shown by m_pGifCtrl
    extImage m_image;
    CAniGIFViewCtrl* m_pGifCtrl;
    BOOL m_bLoaded;
    int m_nPlayState;          // 0 stopped, 2 playing
    int m_nViewMode;           // 0 fit to the window, 2 zoom by m_dZoomScale
    double m_dZoomScale;
    int m_nImageWidth;         // the picture size as shown: at load, then turned by each rotation
    int m_nImageHeight;
    BOOL m_bFullScreen;
    CRect m_rcView;            // the area the whole scaled picture occupies
    BOOL m_bDragging;
    BOOL m_bScrollable;        // zoomed past the window: panning and hand cursors
    double m_dScale;           // the scale of the last geometry computation
    CPoint m_ptLast;           // the reference point of a drag
    CRect m_rcDest;            // where the whole scaled picture lies
    CRect m_rcSrc;             // the visible part of the picture, in picture pixels
    CRect m_rcImage;           // (0, 0, width, height)
    DWORD m_dwErrorCode;       // why the last open failed: a ZORBEL_PHOTO_ERROR_* code, 0 after a load

protected:
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnSetFocus(CWnd* pOldWnd);

    DECLARE_MESSAGE_MAP()

private:
    BOOL HasGifChild() const;
};
