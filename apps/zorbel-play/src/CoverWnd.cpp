#include "CoverWnd.h"

#include <ZorbelPlayWnd.h>  // UM_RBUTTON_NOTIFY
#include <zp/PixelScaler.h>

#include <algorithm>
#include <cmath>

namespace {
// A small cover is shown larger, but not so much that its pixels turn to blocks.
constexpr double kMaxEnlargement = 2.0;
// Black between the picture and the window's edges (the spectrum's strip has its own below).
constexpr int kMargin = 12;
}  // namespace

BEGIN_MESSAGE_MAP(CCoverWnd, CDrawnWnd)
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

BOOL CCoverWnd::Create(CWnd* pParent, UINT nID) { return CreateDrawn(pParent, u"Cover", 0, CRect(0, 0, 1, 1), nID); }

void CCoverWnd::SetPicture(CoverPicture picture) {
    m_picture = std::move(picture);
    m_scaled.clear();
    m_szScaled = CSize(0, 0);
    Invalidate(FALSE);
}

CRect CCoverWnd::PictureRect() const {
    if (m_picture.Empty() || !GetSafeHwnd()) return CRect();
    CRect rc;
    GetClientRect(&rc);
    rc.DeflateRect(kMargin, kMargin, kMargin, 0);
    if (rc.Width() <= 0 || rc.Height() <= 0) return CRect();
    const double scale = std::min({static_cast<double>(rc.Width()) / m_picture.width,
                                   static_cast<double>(rc.Height()) / m_picture.height, kMaxEnlargement});
    const int w = std::max(1, static_cast<int>(std::lround(m_picture.width * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(m_picture.height * scale)));
    const int x = rc.left + (rc.Width() - w) / 2, y = rc.top + (rc.Height() - h) / 2;
    return CRect(x, y, x + w, y + h);
}

void CCoverWnd::OnSize(UINT nType, int cx, int cy) {
    CDrawnWnd::OnSize(nType, cx, cy);
    Invalidate(FALSE);
}

void CCoverWnd::OnPaint() {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    const CRect rcPicture = PictureRect();
    if (rcPicture.IsRectEmpty()) {
        dc.FillSolidRect(&rc, RGB(0, 0, 0));
        return;
    }
    // Black around the picture, as the spectrum's window has around its skin.
    dc.FillSolidRect(CRect(rc.left, rc.top, rc.right, rcPicture.top), RGB(0, 0, 0));
    dc.FillSolidRect(CRect(rc.left, rcPicture.bottom, rc.right, rc.bottom), RGB(0, 0, 0));
    dc.FillSolidRect(CRect(rc.left, rcPicture.top, rcPicture.left, rcPicture.bottom), RGB(0, 0, 0));
    dc.FillSolidRect(CRect(rcPicture.right, rcPicture.top, rc.right, rcPicture.bottom), RGB(0, 0, 0));
    const CSize size(rcPicture.Width(), rcPicture.Height());
    if (size != m_szScaled) {
        // Scaled once per size with the picture library's smooth filter, so a repaint is a copy.
        m_scaled.assign(static_cast<size_t>(size.cx) * static_cast<size_t>(size.cy), 0);
        zp::pict::PixelBlock src{reinterpret_cast<std::uint8_t*>(m_picture.pixels.data()), m_picture.width,
                                 m_picture.height, static_cast<std::ptrdiff_t>(m_picture.width) * 4, 4};
        zp::pict::PixelBlock dst{reinterpret_cast<std::uint8_t*>(m_scaled.data()), size.cx, size.cy,
                                 static_cast<std::ptrdiff_t>(size.cx) * 4, 4};
        const RECT whole{0, 0, m_picture.width, m_picture.height};
        zp::pict::ScalePixels(src, whole, dst, zp::pict::ScaleFilter::Smooth);
        m_szScaled = size;
    }
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = size.cx;
    bmi.bmiHeader.biHeight = -size.cy;  // top row first
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    ::SetDIBitsToDevice(dc.GetSafeHdc(), rcPicture.left, rcPicture.top, static_cast<DWORD>(size.cx),
                        static_cast<DWORD>(size.cy), 0, 0, 0, static_cast<UINT>(size.cy), m_scaled.data(), &bmi,
                        DIB_RGB_COLORS);
}

void CCoverWnd::OnLButtonDown(UINT nFlags, CPoint point) {
    // The window moves with the pointer from a press on the cover, as from one on the host.
    if (CWnd* pParent = GetParent(); pParent && !m_bFullScreen) {
        POINT pt{point.x, point.y};
        ::MapWindowPoints(m_hWnd, pParent->GetSafeHwnd(), &pt, 1);
        pParent->SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(pt.x, pt.y));
    }
    CDrawnWnd::OnLButtonDown(nFlags, point);
}

void CCoverWnd::OnRButtonDown(UINT nFlags, CPoint point) {
    if (CWnd* pParent = GetParent()) pParent->SendMessage(UM_RBUTTON_NOTIFY, 2, 0);
    CDrawnWnd::OnRButtonDown(nFlags, point);
}

void CCoverWnd::OnMouseMove(UINT nFlags, CPoint point) {
    // The host shows the bar while the pointer is in its bottom strip and hides it when a move
    // leaves it: a move over the cover is one outside, at its place in the host.
    if (m_pHost && m_pHost->GetSafeHwnd()) {
        POINT pt{point.x, point.y};
        ::MapWindowPoints(m_hWnd, m_pHost->GetSafeHwnd(), &pt, 1);
        m_pHost->SendMessage(WM_MOUSEMOVE, nFlags, MAKELPARAM(pt.x, pt.y));
    }
    CDrawnWnd::OnMouseMove(nFlags, point);
}
