// CDC and its window forms (CPaintDC, CClientDC, CWindowDC): members over the drawing functions.
// Output goes to m_hDC; queries read m_hAttribDC, as in the class library.
#include "afxwin.h"
#include "SafeHandles.h"

#include "ThreadState.h"

using zp::afx::CurrentThreadState;
using zp::afx::PermanentDCs;

// Wraps a device context handle in an object and forwards drawing, selection, coordinate and
// clipping calls to the system. Attach and Detach keep the permanent map that FromHandle searches
// first; other handles get a temporary per-thread wrapper. A CDC can hold two DCs, m_hDC for
// output and m_hAttribDC for queries, which Attach makes the same. Setters that serve both call
// m_hDC first if the two differ, then m_hAttribDC, whose result is returned. The window forms get
// their DC in the constructor and give it back in the destructor, before CDC's own destructor
// could delete it.
IMPLEMENT_DYNCREATE(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

CDC::CDC() : m_hDC(nullptr), m_hAttribDC(nullptr), m_bPrinting(FALSE) {}

CDC::~CDC()
{
    // Detach runs first, so the map no longer leads to this object when the DC is deleted. A
    // window form has already detached in its own destructor, so its DC is not deleted here.
    if (m_hDC)
        ::DeleteDC(Detach());
}

CDC* PASCAL CDC::FromHandle(HDC hDC)
{
    if (!hDC)
        return nullptr;
    if (CDC* p = PermanentDCs().Find(hDC))
        return p;
    return CurrentThreadState().tempDCs.Get(hDC, [hDC] {
        auto p = std::make_unique<CDC>();
        // The fields are set directly and not through Attach, which would enter the wrapper in the
        // permanent map.
        p->m_hDC = p->m_hAttribDC = hDC;
        return p;
    });
}

void PASCAL CDC::DeleteTempMap()
{
    // Both handles are cleared before the wrappers go, because CDC's destructor deletes a DC it
    // still holds and these are borrowed. A pointer got from FromHandle may be dead after this
    // call.
    CurrentThreadState().tempDCs.Release([](CDC& dc) { dc.m_hDC = dc.m_hAttribDC = nullptr; });
}

BOOL CDC::Attach(HDC hDC)
{
    if (!PermanentDCs().Bind(m_hDC, hDC, this))
        return FALSE;
    m_hAttribDC = hDC;
    return TRUE;
}

// Gives the handle up without deleting it; the caller then has to delete or release it.
HDC CDC::Detach()
{
    m_hAttribDC = nullptr;
    return PermanentDCs().Unbind(m_hDC, this);
}

BOOL CDC::CreateDC(LPCWSTR lpszDriverName, LPCWSTR lpszDeviceName, LPCWSTR lpszOutput, const void* lpInitData)
{
    return Attach(::CreateDCW(lpszDriverName, lpszDeviceName, lpszOutput, static_cast<const DEVMODEW*>(lpInitData)));
}

BOOL CDC::CreateCompatibleDC(CDC* pDC) { return Attach(::CreateCompatibleDC(zp::afx::HdcOf(pDC))); }

// Meant for a DC made by CreateDC or CreateCompatibleDC; a window's DC goes back through ReleaseDC
// or EndPaint. With no DC attached the result is FALSE.
BOOL CDC::DeleteDC()
{
    if (!m_hDC)
        return FALSE;
    return ::DeleteDC(Detach());
}

int CDC::SaveDC()
{
    int n = 0;
    if (m_hAttribDC)
        n = ::SaveDC(m_hAttribDC);
    // The two DCs can be at different save levels, say 1 and 3, so neither number would suit both,
    // while -1 means the latest save on each.
    if (m_hDC != m_hAttribDC && ::SaveDC(m_hDC) != 0)
        n = -1;  // several DCs saved: only -1 restores them together
    return n;
}

BOOL CDC::RestoreDC(int nSavedDC)
{
    BOOL ok = TRUE;
    if (m_hDC != m_hAttribDC)
        ok = ::RestoreDC(m_hDC, nSavedDC);
    // The call stands before the && so that it runs even when the first restore failed; with the
    // operands swapped, the attribute DC would keep its changed state.
    if (m_hAttribDC)
        ok = ::RestoreDC(m_hAttribDC, nSavedDC) && ok;
    return ok;
}

int CDC::GetDeviceCaps(int nIndex) const { return ::GetDeviceCaps(m_hAttribDC, nIndex); }

// ---- Selection ------------------------------------------------------------------------------------

HGDIOBJ CDC::SelectObject(HGDIOBJ hObject)
{
    // The object goes into both DCs, so that text is measured with the same font it is drawn in.
    // If both are set and differ, the attribute DC's previous object is returned and the output
    // DC's is dropped. If they are the same, one call is made, since a second would report the new
    // object as the old one.
    HGDIOBJ hOld = nullptr;
    if (m_hDC != m_hAttribDC)
        hOld = ::SelectObject(m_hDC, hObject);
    if (m_hAttribDC)
        hOld = ::SelectObject(m_hAttribDC, hObject);
    return hOld;
}

CPen* CDC::SelectObject(CPen* pPen) { return CPen::FromHandle(static_cast<HPEN>(SelectObject(zp::afx::HandleOf(pPen)))); }

CBrush* CDC::SelectObject(CBrush* pBrush)
{
    return CBrush::FromHandle(static_cast<HBRUSH>(SelectObject(zp::afx::HandleOf(pBrush))));
}

CFont* CDC::SelectObject(CFont* pFont)
{
    return CFont::FromHandle(static_cast<HFONT>(SelectObject(zp::afx::HandleOf(pFont))));
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    return CBitmap::FromHandle(static_cast<HBITMAP>(SelectObject(zp::afx::HandleOf(pBitmap))));
}

int CDC::SelectObject(CRgn* pRgn)
{
    // Selecting a region sets the clip region; the result is the region's kind.
    return static_cast<int>(reinterpret_cast<INT_PTR>(SelectObject(zp::afx::HandleOf(pRgn))));
}

CGdiObject* CDC::SelectObject(CGdiObject* pObject)
{
    return CGdiObject::FromHandle(SelectObject(zp::afx::HandleOf(pObject)));
}

CGdiObject* CDC::SelectStockObject(int nIndex)
{
    HGDIOBJ hStock = ::GetStockObject(nIndex);
    // An index the system does not know gives a null handle, which is not selected.
    return hStock ? CGdiObject::FromHandle(SelectObject(hStock)) : nullptr;
}

CPalette* CDC::SelectPalette(CPalette* pPalette, BOOL bForceBackground)
{
    // A palette has its own system call, as SelectObject does not accept one. It is set on m_hDC
    // alone.
    return CPalette::FromHandle(
        ::SelectPalette(m_hDC, static_cast<HPALETTE>(zp::afx::HandleOf(pPalette)), bForceBackground));
}

UINT CDC::RealizePalette() { return ::RealizePalette(m_hDC); }

CPen* CDC::GetCurrentPen() const { return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN))); }
CBrush* CDC::GetCurrentBrush() const
{
    return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
}
CFont* CDC::GetCurrentFont() const { return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT))); }
CBitmap* CDC::GetCurrentBitmap() const
{
    return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
}

// ---- Blits and fills ------------------------------------------------------------------------------

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop)
{
    return ::BitBlt(m_hDC, x, y, nWidth, nHeight, zp::afx::HdcOf(pSrcDC), xSrc, ySrc, dwRop);
}

BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                     int nSrcHeight, DWORD dwRop)
{
    return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, zp::afx::HdcOf(pSrcDC), xSrc, ySrc, nSrcWidth, nSrcHeight, dwRop);
}

BOOL CDC::TransparentBlt(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                         int nSrcWidth, int nSrcHeight, UINT clrTransparent)
{
    return ::TransparentBlt(m_hDC, xDest, yDest, nDestWidth, nDestHeight, zp::afx::HdcOf(pSrcDC), xSrc, ySrc, nSrcWidth,
                            nSrcHeight, clrTransparent);
}

BOOL CDC::PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop) { return ::PatBlt(m_hDC, x, y, nWidth, nHeight, dwRop); }

void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush)
{
    if (lpRect)
        ::FillRect(m_hDC, lpRect, static_cast<HBRUSH>(zp::afx::HandleOf(pBrush)));
}

// Paints without a brush: an opaque text call with no text fills the rectangle in the background
// colour. With a null rectangle nothing is painted and the colour stays as it was.
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr)
{
    if (!lpRect)
        return;
    // The class library fills through the background colour, which it then leaves changed.
    ::SetBkColor(m_hDC, clr);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr)
{
    // The size becomes edges: 10, 20, 30, 40 gives left 10, top 20, right 40 and bottom 60. The
    // right and bottom edges themselves are not painted.
    RECT rc{x, y, x + cx, y + cy};
    FillSolidRect(&rc, clr);
}

void CDC::FrameRect(LPCRECT lpRect, CBrush* pBrush)
{
    if (lpRect)
        ::FrameRect(m_hDC, lpRect, static_cast<HBRUSH>(zp::afx::HandleOf(pBrush)));
}

BOOL CDC::FillRgn(CRgn* pRgn, CBrush* pBrush)
{
    return ::FillRgn(m_hDC, static_cast<HRGN>(zp::afx::HandleOf(pRgn)), static_cast<HBRUSH>(zp::afx::HandleOf(pBrush)));
}

BOOL CDC::Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(m_hDC, x1, y1, x2, y2); }

BOOL CDC::Rectangle(LPCRECT lpRect)
{
    return lpRect && ::Rectangle(m_hDC, lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF crColor) { return ::SetPixel(m_hDC, x, y, crColor); }
COLORREF CDC::GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }

CPoint CDC::MoveTo(int x, int y)
{
    POINT old{};
    ::MoveToEx(m_hDC, x, y, &old);
    return CPoint(old);
}

BOOL CDC::LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
BOOL CDC::Polyline(const POINT* lpPoints, int nCount) { return ::Polyline(m_hDC, lpPoints, nCount); }

// ---- Text -----------------------------------------------------------------------------------------

BOOL CDC::TextOut(int x, int y, LPCWSTR lpszString, int nCount) { return ::TextOutW(m_hDC, x, y, lpszString, nCount); }
BOOL CDC::TextOut(int x, int y, const CString& str) { return TextOut(x, y, str, str.GetLength()); }

int CDC::DrawText(LPCWSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat)
{
    return ::DrawTextW(m_hDC, lpszString, nCount, lpRect, nFormat);
}

int CDC::DrawText(const CString& str, LPRECT lpRect, UINT nFormat)
{
    return DrawText(str, str.GetLength(), lpRect, nFormat);
}

CSize CDC::GetTextExtent(LPCWSTR lpszString, int nCount) const
{
    SIZE size{};
    if (!::GetTextExtentPoint32W(m_hAttribDC, lpszString, nCount, &size))
        return CSize();
    return CSize(size);
}

CSize CDC::GetTextExtent(const CString& str) const { return GetTextExtent(str, str.GetLength()); }
BOOL CDC::GetTextMetrics(LPTEXTMETRICW lpMetrics) const { return ::GetTextMetricsW(m_hAttribDC, lpMetrics); }

COLORREF CDC::SetBkColor(COLORREF crColor)
{
    // CLR_INVALID is the answer when there is no DC. Both DCs take the colour, so that GetBkColor,
    // which reads m_hAttribDC, agrees with what m_hDC draws.
    COLORREF old = CLR_INVALID;
    if (m_hDC != m_hAttribDC)
        old = ::SetBkColor(m_hDC, crColor);
    if (m_hAttribDC)
        old = ::SetBkColor(m_hAttribDC, crColor);
    return old;
}

COLORREF CDC::GetBkColor() const { return ::GetBkColor(m_hAttribDC); }
int CDC::SetBkMode(int nBkMode) { return ::SetBkMode(m_hDC, nBkMode); }
int CDC::GetBkMode() const { return ::GetBkMode(m_hAttribDC); }

COLORREF CDC::SetTextColor(COLORREF crColor)
{
    COLORREF old = CLR_INVALID;
    if (m_hDC != m_hAttribDC)
        old = ::SetTextColor(m_hDC, crColor);
    if (m_hAttribDC)
        old = ::SetTextColor(m_hAttribDC, crColor);
    return old;
}

COLORREF CDC::GetTextColor() const { return ::GetTextColor(m_hAttribDC); }
UINT CDC::SetTextAlign(UINT nFlags) { return ::SetTextAlign(m_hDC, nFlags); }
int CDC::SetROP2(int nDrawMode) { return ::SetROP2(m_hDC, nDrawMode); }
int CDC::SetStretchBltMode(int nStretchMode) { return ::SetStretchBltMode(m_hDC, nStretchMode); }
int CDC::GetStretchBltMode() const { return ::GetStretchBltMode(m_hAttribDC); }

// ---- Coordinates ----------------------------------------------------------------------------------

int CDC::SetMapMode(int nMapMode)
{
    // 0 is also the system's failure value. The mode goes to both DCs because LPtoDP and DPtoLP
    // convert on m_hAttribDC and would otherwise disagree with the drawing on m_hDC.
    int old = 0;
    if (m_hDC != m_hAttribDC)
        old = ::SetMapMode(m_hDC, nMapMode);
    if (m_hAttribDC)
        old = ::SetMapMode(m_hAttribDC, nMapMode);
    return old;
}

int CDC::GetMapMode() const { return ::GetMapMode(m_hAttribDC); }

CSize CDC::SetWindowExt(int cx, int cy)
{
    // Both calls write to old, so the attribute DC's former extent is the one returned. The system
    // ignores extents in fixed modes such as MM_TEXT, so MM_ISOTROPIC or MM_ANISOTROPIC has to be
    // set first.
    SIZE old{};
    if (m_hDC != m_hAttribDC)
        ::SetWindowExtEx(m_hDC, cx, cy, &old);
    if (m_hAttribDC)
        ::SetWindowExtEx(m_hAttribDC, cx, cy, &old);
    return CSize(old);
}

CSize CDC::GetWindowExt() const
{
    SIZE s{};
    ::GetWindowExtEx(m_hAttribDC, &s);
    return CSize(s);
}

// In MM_ISOTROPIC mode call SetWindowExt before this, since the system adjusts the viewport to the
// window's proportions.
CSize CDC::SetViewportExt(int cx, int cy)
{
    SIZE old{};
    if (m_hDC != m_hAttribDC)
        ::SetViewportExtEx(m_hDC, cx, cy, &old);
    if (m_hAttribDC)
        ::SetViewportExtEx(m_hAttribDC, cx, cy, &old);
    return CSize(old);
}

CSize CDC::GetViewportExt() const
{
    SIZE s{};
    ::GetViewportExtEx(m_hAttribDC, &s);
    return CSize(s);
}

CPoint CDC::SetWindowOrg(int x, int y)
{
    POINT old{};
    if (m_hDC != m_hAttribDC)
        ::SetWindowOrgEx(m_hDC, x, y, &old);
    if (m_hAttribDC)
        ::SetWindowOrgEx(m_hAttribDC, x, y, &old);
    return CPoint(old);
}

CPoint CDC::GetWindowOrg() const
{
    POINT p{};
    ::GetWindowOrgEx(m_hAttribDC, &p);
    return CPoint(p);
}

CPoint CDC::SetViewportOrg(int x, int y)
{
    POINT old{};
    if (m_hDC != m_hAttribDC)
        ::SetViewportOrgEx(m_hDC, x, y, &old);
    if (m_hAttribDC)
        ::SetViewportOrgEx(m_hAttribDC, x, y, &old);
    return CPoint(old);
}

CPoint CDC::GetViewportOrg() const
{
    POINT p{};
    ::GetViewportOrgEx(m_hAttribDC, &p);
    return CPoint(p);
}

// Moves the origin from where it stands: from 10, 10 an offset of 5, -3 gives 15, 7 and returns
// 10, 10. Each DC moves from its own origin, so they agree afterwards only if they agreed before.
CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight)
{
    POINT old{};
    if (m_hDC != m_hAttribDC)
        ::OffsetViewportOrgEx(m_hDC, nWidth, nHeight, &old);
    if (m_hAttribDC)
        ::OffsetViewportOrgEx(m_hAttribDC, nWidth, nHeight, &old);
    return CPoint(old);
}

void CDC::LPtoDP(LPPOINT lpPoints, int nCount) const
{
    if (lpPoints)
        ::LPtoDP(m_hAttribDC, lpPoints, nCount);
}

void CDC::LPtoDP(LPRECT lpRect) const
{
    // A RECT has the layout of two POINTs, left-top and right-bottom, so it converts as an array
    // of 2. The corners are not put in order: a mapping that flips an axis changes which edge is
    // the larger.
    if (lpRect)
        ::LPtoDP(m_hAttribDC, reinterpret_cast<LPPOINT>(lpRect), 2);
}

void CDC::LPtoDP(LPSIZE lpSize) const
{
    if (!lpSize)
        return;
    // A size maps as the distance between the origin and the point it names.
    POINT pts[2] = {{0, 0}, {lpSize->cx, lpSize->cy}};
    ::LPtoDP(m_hAttribDC, pts, 2);
    // Subtracting takes out the shift of the origin: with a viewport origin of 10, 10 in MM_TEXT,
    // 30 by 20 maps to the points 10, 10 and 40, 30, whose difference is 30 by 20 again.
    lpSize->cx = pts[1].x - pts[0].x;
    lpSize->cy = pts[1].y - pts[0].y;
}

void CDC::DPtoLP(LPPOINT lpPoints, int nCount) const
{
    if (lpPoints)
        ::DPtoLP(m_hAttribDC, lpPoints, nCount);
}

void CDC::DPtoLP(LPRECT lpRect) const
{
    if (lpRect)
        ::DPtoLP(m_hAttribDC, reinterpret_cast<LPPOINT>(lpRect), 2);
}

void CDC::DPtoLP(LPSIZE lpSize) const
{
    if (!lpSize)
        return;
    // The same two-point difference as in LPtoDP, so origins cancel here too. At two device units
    // to one logical unit, 30 by 20 becomes 15 by 10.
    POINT pts[2] = {{0, 0}, {lpSize->cx, lpSize->cy}};
    ::DPtoLP(m_hAttribDC, pts, 2);
    lpSize->cx = pts[1].x - pts[0].x;
    lpSize->cy = pts[1].y - pts[0].y;
}

// ---- Clipping -------------------------------------------------------------------------------------

int CDC::GetClipBox(LPRECT lpRect) const
{
    // ERROR is the system's own code for a failed region call, so one test covers both results.
    // The box comes from m_hDC, the DC that is drawn on.
    if (!lpRect)
        return ERROR;
    return ::GetClipBox(m_hDC, lpRect);
}

int CDC::IntersectClipRect(int x1, int y1, int x2, int y2)
{
    // ERROR stands if there is no DC. The clip region can shrink here but not grow; SaveDC before
    // and RestoreDC after bring the wider one back.
    int r = ERROR;
    if (m_hDC != m_hAttribDC)
        r = ::IntersectClipRect(m_hDC, x1, y1, x2, y2);
    if (m_hAttribDC)
        r = ::IntersectClipRect(m_hAttribDC, x1, y1, x2, y2);
    return r;
}

int CDC::IntersectClipRect(LPCRECT lpRect)
{
    return lpRect ? IntersectClipRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom) : ERROR;
}

int CDC::ExcludeClipRect(int x1, int y1, int x2, int y2)
{
    int r = ERROR;
    if (m_hDC != m_hAttribDC)
        r = ::ExcludeClipRect(m_hDC, x1, y1, x2, y2);
    if (m_hAttribDC)
        r = ::ExcludeClipRect(m_hAttribDC, x1, y1, x2, y2);
    return r;
}

int CDC::ExcludeClipRect(LPCRECT lpRect)
{
    return lpRect ? ExcludeClipRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom) : ERROR;
}

int CDC::SelectClipRgn(CRgn* pRgn)
{
    // The system clips with a copy of the region, so one handle serves both DCs and pRgn may be
    // changed or deleted afterwards.
    HRGN h = static_cast<HRGN>(zp::afx::HandleOf(pRgn));
    int r = ERROR;
    if (m_hDC != m_hAttribDC)
        r = ::SelectClipRgn(m_hDC, h);
    if (m_hAttribDC)
        r = ::SelectClipRgn(m_hAttribDC, h);
    return r;
}

int CDC::SelectClipRgn(CRgn* pRgn, int nMode)
{
    // nMode says how the region joins the present one: RGN_AND intersects them, RGN_OR unites them
    // and RGN_COPY replaces the old one.
    HRGN h = static_cast<HRGN>(zp::afx::HandleOf(pRgn));
    int r = ERROR;
    if (m_hDC != m_hAttribDC)
        r = ::ExtSelectClipRgn(m_hDC, h, nMode);
    if (m_hAttribDC)
        r = ::ExtSelectClipRgn(m_hAttribDC, h, nMode);
    return r;
}

BOOL CDC::PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
BOOL CDC::RectVisible(LPCRECT lpRect) const { return lpRect && ::RectVisible(m_hDC, lpRect); }

// ---- Window DCs -----------------------------------------------------------------------------------

CPaintDC::CPaintDC(CWnd* pWnd) : m_ps{}, m_hWnd(zp::afx::HwndOf(pWnd))
{
    // A window that cannot be painted gives a DC with no handle; every drawing call then fails.
    HDC hDC = ::BeginPaint(m_hWnd, &m_ps);
    // Without Attach m_hDC stays null, which tells the destructor that there is no EndPaint to
    // pair with.
    if (hDC)
        Attach(hDC);
}

CPaintDC::~CPaintDC()
{
    if (m_hDC) {
        // EndPaint gives the DC back using the m_ps that BeginPaint filled. Detach comes first, or
        // CDC's destructor would still hold the handle and delete it.
        Detach();
        ::EndPaint(m_hWnd, &m_ps);
    }
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(zp::afx::HwndOf(pWnd))
{
    HDC hDC = ::GetDC(m_hWnd);
    if (hDC)
        Attach(hDC);
}

CClientDC::~CClientDC()
{
    // ReleaseDC needs the window the DC came from, so m_hWnd is kept from the constructor. Detach
    // supplies the handle and empties the object before CDC's destructor runs.
    if (m_hDC)
        ::ReleaseDC(m_hWnd, Detach());
}

CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(zp::afx::HwndOf(pWnd))
{
    // This DC covers the whole window, title bar and borders included, with its origin at the
    // window's corner and not at the client area's.
    HDC hDC = ::GetWindowDC(m_hWnd);
    if (hDC)
        Attach(hDC);
}

CWindowDC::~CWindowDC()
{
    if (m_hDC)
        ::ReleaseDC(m_hWnd, Detach());
}
