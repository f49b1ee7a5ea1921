// CGdiObject and its kinds: owners of pens, brushes, fonts, bitmaps, palettes and regions.
#include "afxwin.h"
#include "SafeHandles.h"

#include "ThreadState.h"

using zp::afx::CurrentThreadState;
using zp::afx::PermanentGdi;

// Ties wrapper objects to system drawing handles. The create and load methods pass a fresh handle
// to Attach, which records the pair in the process-wide permanent map; DeleteObject or the
// destructor later detaches and frees it. The FromHandle methods go the other way through
// WrapperOf: they return the owning object if one of the right kind exists, else a temporary
// wrapper from the current thread's map. Such wrappers do not own their handle and last only until
// DeleteTempMap runs, so their pointers must not be kept.
IMPLEMENT_DYNCREATE(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)

namespace {

template <typename Wrapper>
Wrapper* WrapperOf(HGDIOBJ hObject)
{
    // A null handle gets no wrapper, so callers of FromHandle must be ready for a null pointer.
    if (!hObject)
        return nullptr;
    // The owner is used only if it really is a Wrapper. A handle owned through a plain CGdiObject
    // but asked for as a CPen fails the cast and gets a temporary CPen instead.
    if (CGdiObject* p = PermanentGdi().Find(hObject))
        if (auto* typed = dynamic_cast<Wrapper*>(p))
            return typed;
    // The class is part of the key, so one handle can have a temporary wrapper for each kind asked
    // for. This is also what makes the static_cast at the end valid: an entry under this key was
    // made as a Wrapper.
    auto key = std::make_pair(hObject, Wrapper::GetThisClass());
    CGdiObject* temp = CurrentThreadState().tempGdi.Get(key, [hObject] {
        auto p = std::make_unique<Wrapper>();
        // The member is set directly, not through Attach, so the permanent map never takes this
        // wrapper for the owner.
        p->m_hObject = hObject;
        return p;
    });
    return static_cast<Wrapper*>(temp);
}

}  // namespace

CGdiObject::~CGdiObject() { DeleteObject(); }

CGdiObject* PASCAL CGdiObject::FromHandle(HGDIOBJ hObject) { return WrapperOf<CGdiObject>(hObject); }

// Chooses the wrapper type at run time by comparing class descriptors exactly. A null or unlisted
// class, including one derived from a listed kind, gets a plain CGdiObject wrapper.
CGdiObject* PASCAL CGdiObject::FromHandleOf(HGDIOBJ hObject, CRuntimeClass* pClass)
{
    if (pClass == RUNTIME_CLASS(CPen))
        return WrapperOf<CPen>(hObject);
    if (pClass == RUNTIME_CLASS(CBrush))
        return WrapperOf<CBrush>(hObject);
    if (pClass == RUNTIME_CLASS(CFont))
        return WrapperOf<CFont>(hObject);
    if (pClass == RUNTIME_CLASS(CBitmap))
        return WrapperOf<CBitmap>(hObject);
    if (pClass == RUNTIME_CLASS(CPalette))
        return WrapperOf<CPalette>(hObject);
    if (pClass == RUNTIME_CLASS(CRgn))
        return WrapperOf<CRgn>(hObject);
    return WrapperOf<CGdiObject>(hObject);
}

void PASCAL CGdiObject::DeleteTempMap()
{
    // The handle must be cleared before the wrapper is freed. Otherwise the destructor would reach
    // DeleteObject and destroy a handle that belongs to someone else.
    CurrentThreadState().tempGdi.Release([](CGdiObject& o) { o.m_hObject = nullptr; });
}

// Fails for a null handle, so a failed system create call passes straight through as FALSE. It
// also fails if this object already holds a handle; call DeleteObject or Detach before creating
// again.
BOOL CGdiObject::Attach(HGDIOBJ hObject) { return PermanentGdi().Bind(m_hObject, hObject, this) ? TRUE : FALSE; }

// Hands ownership to the caller: the destructor then finds no handle and frees nothing.
HGDIOBJ CGdiObject::Detach() { return PermanentGdi().Unbind(m_hObject, this); }

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    // Detach runs first, so the map entry is gone before the system can give the same handle value
    // to a new object.
    return ::DeleteObject(Detach());
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const
{
    if (!m_hObject)
        return 0;
    return ::GetObjectW(m_hObject, nCount, lpObject);
}

UINT CGdiObject::GetObjectType() const { return static_cast<UINT>(::GetObjectType(m_hObject)); }

BOOL CGdiObject::CreateStockObject(int nIndex) { return Attach(::GetStockObject(nIndex)); }

BOOL CGdiObject::UnrealizeObject() { return m_hObject != nullptr; }

// ---- Kinds ----------------------------------------------------------------------------------------

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor)
{
    // A constructor has no result to return, so failure becomes a resource exception. Code that
    // wants a BOOL uses the default constructor and then CreatePen.
    if (!CreatePen(nPenStyle, nWidth, crColor))
        AfxThrowResourceException();
}

CPen* PASCAL CPen::FromHandle(HPEN hPen) { return WrapperOf<CPen>(hPen); }
BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor) { return Attach(::CreatePen(nPenStyle, nWidth, crColor)); }
// The null test comes first and short-circuits, so a null description returns FALSE without a
// system call.
BOOL CPen::CreatePenIndirect(LPLOGPEN lpLogPen) { return lpLogPen && Attach(::CreatePenIndirect(lpLogPen)); }

CBrush::CBrush(COLORREF crColor)
{
    if (!CreateSolidBrush(crColor))
        AfxThrowResourceException();
}

CBrush* PASCAL CBrush::FromHandle(HBRUSH hBrush) { return WrapperOf<CBrush>(hBrush); }
BOOL CBrush::CreateSolidBrush(COLORREF crColor) { return Attach(::CreateSolidBrush(crColor)); }
BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* lpLogBrush)
{
    return lpLogBrush && Attach(::CreateBrushIndirect(lpLogBrush));
}
BOOL CBrush::CreateSysColorBrush(int nIndex) { return Attach(::GetSysColorBrush(nIndex)); }

CFont* PASCAL CFont::FromHandle(HFONT hFont) { return WrapperOf<CFont>(hFont); }
BOOL CFont::CreateFontIndirect(const LOGFONTW* lpLogFont) { return lpLogFont && Attach(::CreateFontIndirectW(lpLogFont)); }

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                       BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                       BYTE nQuality, BYTE nPitchAndFamily, LPCWSTR lpszFacename)
{
    return Attach(::CreateFontW(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline, cStrikeOut,
                                nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily, lpszFacename));
}

// nPointSize is in tenths of a point. At 96 dots per inch, 120 means 12 points and gives 120 * 96
// / 720 = 16 pixels, stored as -16.
BOOL CFont::CreatePointFont(int nPointSize, LPCWSTR lpszFaceName, CDC* pDC)
{
    LOGFONTW lf{};
    // Without a pDC the resolution comes from the screen. 96 stands in when no context or no
    // usable value is available.
    HDC hDC = pDC ? pDC->m_hAttribDC : ::GetDC(nullptr);
    int dpi = hDC ? ::GetDeviceCaps(hDC, LOGPIXELSY) : 96;
    if (dpi <= 0)
        dpi = 96;
    // Only the screen context obtained here is released; the one inside pDC stays with its owner.
    if (!pDC && hDC)
        ::ReleaseDC(nullptr, hDC);
    // Tenths of a point to pixels, negative so the size is the character height.
    lf.lfHeight = -::MulDiv(nPointSize, dpi, 720);
    lf.lfCharSet = DEFAULT_CHARSET;
    if (lpszFaceName) {
        int i = 0;
        // Stops one short of LF_FACESIZE so the terminating 0 always fits; longer names are cut.
        for (; i < LF_FACESIZE - 1 && lpszFaceName[i]; ++i)
            lf.lfFaceName[i] = lpszFaceName[i];
        lf.lfFaceName[i] = 0;
    }
    return CreateFontIndirect(&lf);
}

CBitmap* PASCAL CBitmap::FromHandle(HBITMAP hBitmap) { return WrapperOf<CBitmap>(hBitmap); }

BOOL CBitmap::LoadBitmap(LPCWSTR lpszResourceName)
{
    if (!lpszResourceName)
        return FALSE;
    // The module is looked up first, because the bitmap may live in a library and not in the
    // program.
    HINSTANCE hInst = AfxFindResourceHandle(lpszResourceName, RT_BITMAP);
    return Attach(::LoadBitmapW(hInst, lpszResourceName));
}

BOOL CBitmap::LoadBitmap(UINT nIDResource) { return LoadBitmap(MAKEINTRESOURCEW(nIDResource)); }

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount, const void* lpBits)
{
    return Attach(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
}

BOOL CBitmap::CreateBitmapIndirect(LPBITMAP lpBitmap) { return lpBitmap && Attach(::CreateBitmapIndirect(lpBitmap)); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight)
{
    return Attach(::CreateCompatibleBitmap(zp::afx::HdcOf(pDC), nWidth, nHeight));
}

CSize CBitmap::GetBitmapDimension() const
{
    SIZE size{};
    ::GetBitmapDimensionEx(static_cast<HBITMAP>(m_hObject), &size);
    return CSize(size);
}

CPalette* PASCAL CPalette::FromHandle(HPALETTE hPalette) { return WrapperOf<CPalette>(hPalette); }
BOOL CPalette::CreatePalette(LPLOGPALETTE lpLogPalette) { return lpLogPalette && Attach(::CreatePalette(lpLogPalette)); }
BOOL CPalette::CreateHalftonePalette(CDC* pDC) { return Attach(::CreateHalftonePalette(zp::afx::HdcOf(pDC))); }

UINT CPalette::GetEntryCount()
{
    // For a palette the system reports its entry count as a single WORD, so that is all the buffer
    // needs to hold.
    WORD n = 0;
    if (!GetObject(sizeof n, &n))
        return 0;
    return n;
}

UINT CPalette::GetPaletteEntries(UINT nStartIndex, UINT nNumEntries, LPPALETTEENTRY lpPaletteColors) const
{
    return ::GetPaletteEntries(static_cast<HPALETTE>(m_hObject), nStartIndex, nNumEntries, lpPaletteColors);
}

CRgn* PASCAL CRgn::FromHandle(HRGN hRgn) { return WrapperOf<CRgn>(hRgn); }
BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2) { return Attach(::CreateRectRgn(x1, y1, x2, y2)); }
BOOL CRgn::CreateRectRgnIndirect(LPCRECT lpRect) { return lpRect && Attach(::CreateRectRgnIndirect(lpRect)); }
// Reshapes the existing region in place, so the handle and its map entry stay the same. The object
// must already hold a region.
void CRgn::SetRectRgn(int x1, int y1, int x2, int y2) { ::SetRectRgn(static_cast<HRGN>(m_hObject), x1, y1, x2, y2); }

void CRgn::SetRectRgn(LPCRECT lpRect)
{
    if (lpRect)
        SetRectRgn(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}

// The result goes into this object's region, which must already exist; nothing is attached here. A
// null operand is passed on as a null handle.
int CRgn::CombineRgn(CRgn* pRgn1, CRgn* pRgn2, int nCombineMode)
{
    return ::CombineRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(zp::afx::HandleOf(pRgn1)),
                        static_cast<HRGN>(zp::afx::HandleOf(pRgn2)), nCombineMode);
}

// ERROR is the system's own failure code for region calls, so callers test one value for both
// kinds of failure.
int CRgn::GetRgnBox(LPRECT lpRect) const { return lpRect ? ::GetRgnBox(static_cast<HRGN>(m_hObject), lpRect) : ERROR; }
BOOL CRgn::PtInRegion(int x, int y) const { return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y); }
BOOL CRgn::PtInRegion(POINT point) const { return PtInRegion(point.x, point.y); }
int CRgn::OffsetRgn(int x, int y) { return ::OffsetRgn(static_cast<HRGN>(m_hObject), x, y); }
