#include "PhotoPlayWnd.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "AniGIFViewCtrl.h"
#include "OffscreenDC.h"
#include "PhotoCursors.h"
#include "PhotoGeometry.h"
#include "PhotoInfoText.h"
#include "ZorbelTypes.h"

#include <zp/crt.h>

namespace {

// Far beyond any useful zoom, and keeps the zoomed picture's size within the integers of the view.
constexpr double kMaxZoomScale = 256.0;

// The lParam of a passed-on mouse message: the point in this window's client coordinates.
LPARAM PointParam(CPoint point) { return MAKELPARAM(point.x, point.y); }

// The host's code for why the picture library refused a file.
DWORD PhotoErrorCode(int nLoadError)
{
    switch (nLoadError) {
    case extImage::LOAD_OK: return ZORBEL_PHOTO_ERROR_NONE;
    case extImage::LOAD_ERROR_FILE: return ZORBEL_PHOTO_ERROR_FILE;
    case extImage::LOAD_ERROR_FORMAT: return ZORBEL_PHOTO_ERROR_FORMAT;
    case extImage::LOAD_ERROR_TOO_LARGE: return ZORBEL_PHOTO_ERROR_TOO_LARGE;
    default: return ZORBEL_PHOTO_ERROR_DAMAGED;
    }
}

CString TimeText(const CTime& time)
{
    const __time64_t t = time.GetTime();
    return CString(CPhotoInfoText::DateTime(_localtime64(&t)));
}

}  // namespace

IMPLEMENT_DYNAMIC(CPhotoPlayWnd, CWnd)

BEGIN_MESSAGE_MAP(CPhotoPlayWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONDOWN()
    ON_WM_SETCURSOR()
    ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CPhotoPlayWnd::CPhotoPlayWnd()
    : m_nDrawPartFlag(0),
      m_bAnimate(FALSE),
      m_pGifCtrl(nullptr),
      m_bLoaded(FALSE),
      m_nPlayState(0),
      m_nViewMode(0),
      m_dZoomScale(1.0),
      m_nImageWidth(0),
      m_nImageHeight(0),
      m_bFullScreen(FALSE),
      m_rcView(0, 0, 0, 0),
      m_bDragging(FALSE),
      m_bScrollable(FALSE),
      m_dScale(1.0),
      m_ptLast(0, 0),
      m_rcDest(0, 0, 0, 0),
      m_rcSrc(0, 0, 0, 0),
      m_rcImage(0, 0, 0, 0),
      m_dwErrorCode(ZORBEL_PHOTO_ERROR_NONE)
{
    CPhotoCursors::RegisterResources();
}

CPhotoPlayWnd::~CPhotoPlayWnd()
{
    delete m_pGifCtrl;  // stops its play thread; its window goes with it
    m_pGifCtrl = nullptr;
    m_image.Delete();
    m_strFile.Empty();
}

BOOL CPhotoPlayWnd::HasGifChild() const { return m_bAnimate && m_pGifCtrl; }

int CPhotoPlayWnd::Open(const CString& strPath)
{
    m_strFile = strPath;
    m_image.Delete();
    m_image.InitDataGroup();
    // The picture is first shown fitted into this window: a large JPEG can load at that scale.
    CRect rcView(0, 0, 0, 0);
    if (GetSafeHwnd()) GetClientRect(&rcView);
    m_image.SetViewSizeHint(rcView.Width(), rcView.Height());
    if (!m_image.loadFile(m_strFile, 0)) {
        m_bLoaded = FALSE;
        m_dwErrorCode = PhotoErrorCode(m_image.GetLoadError());
        Invalidate(TRUE);
        return 0;
    }
    m_bLoaded = TRUE;
    m_dwErrorCode = ZORBEL_PHOTO_ERROR_NONE;
    int nWidth = 0, nHeight = 0;
    const int nKind = m_image.GetImageInfo(&nWidth, &nHeight);
    m_rcImage.SetRect(0, 0, nWidth, nHeight);
    m_rcSrc = m_rcImage;

    CRect rcClient;
    GetClientRect(&rcClient);
    // Animated GIFs, PNGs and WebPs play in the animation child; their first frame is the picture.
    const BOOL bAnimated = nKind == extImage::KIND_GIF ? m_image.IsAnimate()
                           : nKind == extImage::KIND_PNG || nKind == extImage::KIND_WEBP
                               ? extImage::IsAnimatedFile(m_strFile)
                               : FALSE;
    if (bAnimated) {
        m_bAnimate = TRUE;
        delete m_pGifCtrl;
        m_pGifCtrl = new CAniGIFViewCtrl;
        m_pGifCtrl->Create(this, 1, RGB(0, 0, 0));
        m_pGifCtrl->MoveWindow(&rcClient, TRUE);
        m_pGifCtrl->ShowWindow(SW_SHOW);
        if (!m_pGifCtrl->Load(m_strFile)) {
            // An animation the kit refuses (beyond its memory bound, damaged after the first
            // frame the picture library read) is shown as the still picture it loaded.
            m_bAnimate = FALSE;
            m_pGifCtrl->ShowWindow(SW_HIDE);
        }
    } else {
        m_bAnimate = FALSE;
        if (m_pGifCtrl) {
            m_pGifCtrl->MoveWindow(&rcClient, TRUE);
            m_pGifCtrl->ShowWindow(SW_HIDE);
            m_pGifCtrl->Stop();
        }
    }
    m_nImageWidth = nWidth;
    m_nImageHeight = nHeight;
    RecalcView();
    Invalidate(TRUE);
    return 0;
}

int CPhotoPlayWnd::Play()
{
    if (m_nPlayState != 2) {
        m_nPlayState = 2;
        if (HasGifChild())
            m_pGifCtrl->Play();
    }
    return 0;
}

int CPhotoPlayWnd::Stop()
{
    if (m_nPlayState != 0) {
        if (HasGifChild())
            m_pGifCtrl->Stop();
        m_nPlayState = 0;
    }
    return 0;
}

void CPhotoPlayWnd::SetViewMode(int nMode)
{
    m_nViewMode = nMode;
    RecalcView();
    Invalidate(TRUE);
}

int CPhotoPlayWnd::GetViewMode() { return m_nViewMode; }

void CPhotoPlayWnd::SetZoomScale(double dScale)
{
    // The geometry divides by the factor: zero, a negative or a non-finite factor is refused.
    if (!std::isfinite(dScale) || dScale <= 0)
        return;
    m_dZoomScale = std::min(dScale, kMaxZoomScale);
    m_nViewMode = 2;
    RecalcView();
    Invalidate(TRUE);
}

void CPhotoPlayWnd::ZoomAt(double dScale, CPoint ptAnchor)
{
    if (!std::isfinite(dScale) || dScale <= 0)
        return;
    const double dOld = m_dScale;
    const CRect rcOld = m_rcDest;
    m_dZoomScale = std::min(dScale, kMaxZoomScale);
    m_nViewMode = 2;
    if (m_bLoaded && std::isfinite(dOld) && dOld > 0) {
        // The picture point under the anchor, then the destination that puts it there at the new
        // factor; the source rectangle is made to agree, so the geometry keeps that place (it only
        // clamps it to the window's edges).
        const double u = (ptAnchor.x - rcOld.left) / dOld;
        const double v = (ptAnchor.y - rcOld.top) / dOld;
        const LONG left = CPhotoGeometry::Trunc(ptAnchor.x - u * dScale);
        const LONG top = CPhotoGeometry::Trunc(ptAnchor.y - v * dScale);
        m_rcDest = CRect(left, top, left + CPhotoGeometry::Trunc(m_rcImage.Width() * dScale),
                         top + CPhotoGeometry::Trunc(m_rcImage.Height() * dScale));
        m_rcSrc.left = left < 0 ? CPhotoGeometry::Trunc(-left / dScale) : 0;
        m_rcSrc.top = top < 0 ? CPhotoGeometry::Trunc(-top / dScale) : 0;
    }
    RecalcView();
    Invalidate(TRUE);
}

void CPhotoPlayWnd::RecalcView()
{
    CRect rcClient;
    GetClientRect(&rcClient);
    CPhotoGeometry::VIEWSTATE st{m_nViewMode, m_dZoomScale, m_bLoaded, m_rcImage, m_rcView,
                                 m_rcDest,    m_rcSrc,      m_bScrollable, m_dScale};
    const BOOL bInvalidate = CPhotoGeometry::Recalc(st, rcClient);
    m_rcView = st.rcView;
    m_rcDest = st.rcDest;
    m_rcSrc = st.rcSrc;
    m_bScrollable = st.bScrollable;
    m_dScale = st.dScale;
    if (bInvalidate)
        Invalidate(TRUE);
    if (HasGifChild())
        m_pGifCtrl->MoveWindow(m_rcView.left, m_rcView.top, m_rcView.Width(), m_rcView.Height(), TRUE);
}

void CPhotoPlayWnd::OnPaint()
{
    CPaintDC dc(this);
    {
        COffscreenDC memDC(&dc);
        CRect rcClient;
        GetClientRect(&rcClient);
        memDC.FillSolidRect(&rcClient, RGB(0, 0, 0));
        if (!HasGifChild()) {
            CRect rcDraw;
            rcDraw.IntersectRect(&rcClient, &m_rcDest);
            m_image.DrawPart(memDC.GetSafeHdc(), m_rcSrc, rcDraw, m_nDrawPartFlag);
        }
        m_nDrawPartFlag = m_bFullScreen ? 1 : 0;
    }  // the memory DC copies itself to the window here, before painting ends
}

void CPhotoPlayWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    m_nDrawPartFlag = 1;
    RecalcView();
}

void CPhotoPlayWnd::OnLButtonDown(UINT nFlags, CPoint point)
{
    SetFocus();
    SetCapture();
    if (m_bScrollable)
        ::SetCursor(CPhotoCursors::Load(IDC_PHOTO_HAND_GRAB));
    m_ptLast = point;
    m_bDragging = TRUE;
    CWnd::OnLButtonDown(nFlags, point);
}

void CPhotoPlayWnd::OnLButtonUp(UINT nFlags, CPoint point)
{
    ::ReleaseCapture();
    m_bDragging = FALSE;
    CWnd::OnLButtonUp(nFlags, point);
}

void CPhotoPlayWnd::OnMouseMove(UINT nFlags, CPoint point)
{
    if (!m_bDragging || !m_bScrollable) {
        if (CWnd* pParent = GetParent())
            pParent->PostMessage(WM_MOUSEMOVE, nFlags, PointParam(point));
        CWnd::OnMouseMove(nFlags, point);
        return;
    }
    CRect rcClient;
    GetClientRect(&rcClient);
    POINT pt = point;
    if (HasGifChild()) {
        // The press was taken in the child's coordinates: the point follows them.
        if (m_rcDest.top < 0)
            pt.y -= m_rcDest.top;
        if (m_rcDest.left < 0)
            pt.x -= m_rcDest.left;
        RECT rcDest = m_rcDest;
        CPhotoGeometry::Drag(pt, m_ptLast, m_dScale, rcClient, rcDest, nullptr);
        m_rcDest = rcDest;
        CRect rcChild;
        m_pGifCtrl->GetWindowRect(&rcChild);
        ScreenToClient(&rcChild);
        if (rcChild != m_rcDest)
            m_pGifCtrl->MoveWindow(&m_rcDest, TRUE);
        // The grab point is kept in the child's coordinates: unchanged while the child follows
        // the mouse, taken afresh where an edge held the child back.
        m_ptLast.x = point.x - (m_rcDest.left < 0 ? m_rcDest.left : 0);
        m_ptLast.y = point.y - (m_rcDest.top < 0 ? m_rcDest.top : 0);
        return;
    }
    RECT rcDest = m_rcDest;
    RECT rcSrc = m_rcSrc;
    CPhotoGeometry::Drag(pt, m_ptLast, m_dScale, rcClient, rcDest, &rcSrc);
    m_rcDest = rcDest;
    m_rcSrc = rcSrc;
    m_ptLast = point;
    Invalidate(FALSE);
    CWnd::OnMouseMove(nFlags, point);
}

void CPhotoPlayWnd::OnRButtonDown(UINT nFlags, CPoint point)
{
    if (CWnd* pParent = GetParent())
        pParent->SendMessage(WM_RBUTTONDOWN, nFlags, PointParam(point));
    CWnd::OnRButtonDown(nFlags, point);
}

BOOL CPhotoPlayWnd::OnSetCursor(CWnd* /*pWnd*/, UINT /*nHitTest*/, UINT /*message*/)
{
    HCURSOR hCursor = m_bScrollable ? CPhotoCursors::Load(IDC_PHOTO_HAND_OPEN) : nullptr;
    if (!hCursor)
        hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    ::SetCursor(hCursor);
    return TRUE;
}

void CPhotoPlayWnd::OnSetFocus(CWnd* pOldWnd) { CWnd::OnSetFocus(pOldWnd); }

int CPhotoPlayWnd::RotateView(int nDegrees)
{
    if (!m_bLoaded)
        return 0;
    m_image.Rotate(nDegrees, FALSE);
    if (CPhotoGeometry::SwapsSides(nDegrees)) {
        std::swap(m_rcImage.right, m_rcImage.bottom);
        // The size the host reports for a zoom, and lays out by, is that of the turned picture.
        std::swap(m_nImageWidth, m_nImageHeight);
        RecalcView();
    }
    Invalidate(TRUE);
    return 0;
}

void CPhotoPlayWnd::FlipVert()
{
    if (!m_bLoaded)
        return;
    m_image.FlipVert();
    Invalidate(TRUE);
}

void CPhotoPlayWnd::FlipHorz()
{
    if (!m_bLoaded)
        return;
    m_image.FlipHorz();
    Invalidate(TRUE);
}

static_assert(ZORBEL_PHOTO_BACKGROUND_CHECKERBOARD == extImage::BACKGROUND_CHECKERBOARD);

BOOL CPhotoPlayWnd::SetBackground(COLORREF clrBackground)
{
    if (!m_image.SetBackground(clrBackground))
        return FALSE;
    if (GetSafeHwnd())
        Invalidate(FALSE);
    return TRUE;
}

int CPhotoPlayWnd::GetPhotoInfo(void* pInfo)
{
    if (!pInfo || m_strFile.IsEmpty() || !m_bLoaded)
        return 0;
    zorbel_photo_info* pRecord = static_cast<zorbel_photo_info*>(pInfo);
    CFileStatus status{};
    if (!CFile::GetStatus(m_strFile, status)) {
        // An unreadable status counts as an empty file written at the start of 1970.
        status.m_ctime = CTime(static_cast<__time64_t>(0));
        status.m_mtime = CTime(static_cast<__time64_t>(0));
        status.m_size = 0;
    }
    int nWidth = 0, nHeight = 0;
    m_image.GetImageInfo(&nWidth, &nHeight);
    pRecord->strPath = m_strFile;
    pRecord->strPixelSize = CString(CPhotoInfoText::PixelSize(nWidth, nHeight));
    pRecord->strFileSize = CString(CPhotoInfoText::Kilobytes(status.m_size));
    pRecord->strModified = TimeText(status.m_mtime);
    pRecord->strCreated = TimeText(status.m_ctime);
    return 1;
}
