// The windowed video renderer's IVideoWindow: its window placed, styled, shown and owned.
#include "renderers/VideoWindowRenderer.h"

#include <algorithm>
#include <cstring>

#include "windows.h"

namespace zp::dshow {
namespace {

// A rectangle as left, top, width and height.
void SplitRect(const RECT& rc, LONG* left, LONG* top, LONG* width, LONG* height) {
    *left = rc.left;
    *top = rc.top;
    *width = rc.right - rc.left;
    *height = rc.bottom - rc.top;
}
// Bits that put_WindowStyle refuses outright. WS_ICONIC and WS_MINIMIZE are two names for one bit,
// so the list bars minimising, maximising, disabling and scroll bars from being set as styles.
constexpr LONG kRejectedStyles = WS_DISABLED | WS_ICONIC | WS_MAXIMIZE | WS_MINIMIZE | WS_HSCROLL | WS_VSCROLL;

}  // namespace

// --- IVideoWindow --------------------------------------------------------------------------------

HRESULT VideoWindowRenderer::CheckWindow() const { return m_hwnd.load() ? S_OK : E_UNEXPECTED; }

STDMETHODIMP VideoWindowRenderer::put_Caption(BSTR strCaption) {
    if (!strCaption) return E_POINTER;
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    // The text goes to the window itself, so get_Caption reads it back from there and not from
    // m_strCaption, which only names the window at its creation.
    return SetWindowTextW(m_hwnd.load(), strCaption) ? S_OK : E_FAIL;
}

STDMETHODIMP VideoWindowRenderer::get_Caption(BSTR* strCaption) {
    if (!strCaption) return E_POINTER;
    *strCaption = nullptr;
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    HWND hwnd = m_hwnd.load();
    const int n = GetWindowTextLengthW(hwnd);
    // The caller frees the string with the task allocator.
    auto* text = static_cast<WCHAR*>(CoTaskMemAlloc(size_t(n + 1) * sizeof(WCHAR)));
    if (!text) return E_OUTOFMEMORY;
    GetWindowTextW(hwnd, text, n + 1);
    // The buffer holds n + 1 characters, so index n is its last one. Writing it here ends the
    // string even if GetWindowTextW stored nothing.
    text[n] = 0;
    *strCaption = text;
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::put_WindowStyle(LONG WindowStyle) {
    // Tested before the window check, so a style with a barred bit gives E_INVALIDARG even when
    // there is no window.
    if (WindowStyle & kRejectedStyles) return E_INVALIDARG;
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    HWND hwnd = m_hwnd.load();
    // Visibility is put_Visible's business; the style keeps the window's current state.
    const LONG current = GetWindowLongW(hwnd, GWL_STYLE);
    // The caller's WS_VISIBLE bit is thrown away and the window's own is put in. A hidden window
    // given WS_OVERLAPPEDWINDOW | WS_VISIBLE gets the frame but stays hidden.
    const LONG style = (WindowStyle & ~LONG(WS_VISIBLE)) | (current & LONG(WS_VISIBLE));
    SetWindowLongW(hwnd, GWL_STYLE, style);
    // Windows caches the frame's measurements, so a style change needs SWP_FRAMECHANGED to take
    // effect. The zeros are ignored because of SWP_NOMOVE and SWP_NOSIZE.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::get_WindowStyle(LONG* WindowStyle) {
    if (!WindowStyle) return E_POINTER;
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    *WindowStyle = GetWindowLongW(m_hwnd.load(), GWL_STYLE);
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::put_WindowStyleEx(LONG WindowStyleEx) {
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    // WS_EX_NOPARENTNOTIFY is forced on, as it is when ThreadMain creates the window, so
    // get_WindowStyleEx can return one bit more than the caller set.
    SetWindowLongW(m_hwnd.load(), GWL_EXSTYLE, WindowStyleEx | WS_EX_NOPARENTNOTIFY);
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::get_WindowStyleEx(LONG* WindowStyleEx) {
    if (!WindowStyleEx) return E_POINTER;
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    *WindowStyleEx = GetWindowLongW(m_hwnd.load(), GWL_EXSTYLE);
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::put_AutoShow(LONG AutoShow) {
    if (AutoShow != OATRUE && AutoShow != OAFALSE) return E_INVALIDARG;
    // Only a flag is set here, so no window is needed. OnStartStreaming reads it, and a change
    // made while streaming shows or hides nothing by itself.
    m_bAutoShow = AutoShow == OATRUE;
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::get_AutoShow(LONG* AutoShow) {
    if (!AutoShow) return E_POINTER;
    *AutoShow = m_bAutoShow.load() ? OATRUE : OAFALSE;
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::put_WindowState(LONG WindowState) {
    // The SW_ commands form one continuous range, so two comparisons are enough to refuse a value
    // that ShowWindow does not know.
    if (WindowState < SW_HIDE || WindowState > SW_MAX) return E_INVALIDARG;
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    // ShowWindow returns whether the window was visible before, not whether the call worked, so
    // its result is not turned into an error.
    ShowWindow(m_hwnd.load(), int(WindowState));
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::get_WindowState(LONG* WindowState) {
    if (!WindowState) return E_POINTER;
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    HWND hwnd = m_hwnd.load();
    // Visibility is tested first, so a window that is both minimised and hidden reports SW_HIDE.
    // The answer is derived from the window, not remembered: after put_WindowState(SW_SHOWNORMAL)
    // it reads SW_SHOW.
    if (!IsWindowVisible(hwnd))
        *WindowState = SW_HIDE;
    else if (IsIconic(hwnd))
        *WindowState = SW_SHOWMINIMIZED;
    else if (IsZoomed(hwnd))
        *WindowState = SW_SHOWMAXIMIZED;
    else
        *WindowState = SW_SHOW;
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::put_BackgroundPalette(LONG BackgroundPalette) {
    if (BackgroundPalette != OATRUE && BackgroundPalette != OAFALSE) return E_INVALIDARG;
    // The value is stored for get_BackgroundPalette to return. Neither call touches the window, so
    // both work without one.
    m_lBackgroundPalette = BackgroundPalette;
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::get_BackgroundPalette(LONG* pBackgroundPalette) {
    if (!pBackgroundPalette) return E_POINTER;
    *pBackgroundPalette = m_lBackgroundPalette;
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::put_Visible(LONG Visible) {
    if (Visible != OATRUE && Visible != OAFALSE) return E_INVALIDARG;
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    // SW_SHOWNORMAL also activates the window and restores it from a minimised or maximised state,
    // unlike the SW_SHOWNA that OnStartStreaming uses.
    ShowWindow(m_hwnd.load(), Visible == OATRUE ? SW_SHOWNORMAL : SW_HIDE);
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::get_Visible(LONG* pVisible) {
    if (!pVisible) return E_POINTER;
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    *pVisible = IsWindowVisible(m_hwnd.load()) ? OATRUE : OAFALSE;
    return S_OK;
}

// Changes one number of a rectangle by reading all four, replacing one and setting all four again.
// With the window at 10, 20, 320, 240, put_Width(640) ends as SetWindowPosition(10, 20, 640, 240).
// The part is used as an index, so its values must follow the order left, top, width, height.
HRESULT VideoWindowRenderer::PutPositionPart(PositionGetter get, PositionSetter set, PositionPart part, LONG value) {
    LONG r[4];
    HRESULT hr = (this->*get)(&r[0], &r[1], &r[2], &r[3]);
    if (FAILED(hr)) return hr;
    r[part] = value;
    return (this->*set)(r[0], r[1], r[2], r[3]);
}

HRESULT VideoWindowRenderer::GetPositionPart(PositionGetter get, PositionPart part, LONG* value) {
    if (!value) return E_POINTER;
    LONG r[4];
    HRESULT hr = (this->*get)(&r[0], &r[1], &r[2], &r[3]);
    // When the getter fails, the caller's value is left as it was and the getter's error is passed
    // on.
    if (SUCCEEDED(hr)) *value = r[part];
    return hr;
}

// The single-value forms change or read one edge or extent of the current rectangle.
#define ZP_POSITION_PART(Put, Get, GETTER, SETTER, PART)                                                    \
    STDMETHODIMP VideoWindowRenderer::Put(LONG v) {                                                          \
        return PutPositionPart(&VideoWindowRenderer::GETTER, &VideoWindowRenderer::SETTER, PART, v);        \
    }                                                                                                        \
    STDMETHODIMP VideoWindowRenderer::Get(LONG* p) { return GetPositionPart(&VideoWindowRenderer::GETTER, PART, p); }

// Each line defines a put and get pair. Range checks are left to the setter: put_Width(-1) is
// refused by SetWindowPosition with E_INVALIDARG. Moving the left or top edge keeps the extent, so
// the opposite edge moves too.
ZP_POSITION_PART(put_Left, get_Left, GetWindowPosition, SetWindowPosition, kPartLeft)
ZP_POSITION_PART(put_Width, get_Width, GetWindowPosition, SetWindowPosition, kPartWidth)
ZP_POSITION_PART(put_Top, get_Top, GetWindowPosition, SetWindowPosition, kPartTop)
ZP_POSITION_PART(put_Height, get_Height, GetWindowPosition, SetWindowPosition, kPartHeight)
ZP_POSITION_PART(put_SourceLeft, get_SourceLeft, GetSourcePosition, SetSourcePosition, kPartLeft)
ZP_POSITION_PART(put_SourceWidth, get_SourceWidth, GetSourcePosition, SetSourcePosition, kPartWidth)
ZP_POSITION_PART(put_SourceTop, get_SourceTop, GetSourcePosition, SetSourcePosition, kPartTop)
ZP_POSITION_PART(put_SourceHeight, get_SourceHeight, GetSourcePosition, SetSourcePosition, kPartHeight)
ZP_POSITION_PART(put_DestinationLeft, get_DestinationLeft, GetDestinationPosition, SetDestinationPosition, kPartLeft)
ZP_POSITION_PART(put_DestinationWidth, get_DestinationWidth, GetDestinationPosition, SetDestinationPosition, kPartWidth)
ZP_POSITION_PART(put_DestinationTop, get_DestinationTop, GetDestinationPosition, SetDestinationPosition, kPartTop)
ZP_POSITION_PART(put_DestinationHeight, get_DestinationHeight, GetDestinationPosition, SetDestinationPosition,
                 kPartHeight)

#undef ZP_POSITION_PART

STDMETHODIMP VideoWindowRenderer::put_Owner(OAHWND Owner) {
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    HWND owner = reinterpret_cast<HWND>(Owner);
    // A null owner is valid and means the window is to stand on its own again.
    if (owner && !IsWindow(owner)) return E_INVALIDARG;
    HWND hwnd = m_hwnd.load();
    LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    if (owner) {
        // Owned: a child of the owner, without a frame of its own.
        style = (style & ~LONG(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) |
                LONG(WS_CHILD);
        // WS_CHILD has to be set before SetParent when a top-level window becomes a child;
        // SetParent does not change the style itself.
        SetWindowLongW(hwnd, GWL_STYLE, style);
        if (!SetParent(hwnd, owner)) return E_FAIL;
    } else {
        // SetParent returns the previous parent, so null alone does not prove a failure. It counts
        // as one only if the window still has a parent afterwards.
        if (!SetParent(hwnd, nullptr) && GetParent(hwnd)) return E_FAIL;
        // The reverse order of the owned case: the window leaves its parent first, then loses
        // WS_CHILD and gets a full frame back.
        style = (style & ~LONG(WS_CHILD)) | LONG(WS_OVERLAPPEDWINDOW);
        SetWindowLongW(hwnd, GWL_STYLE, style);
    }
    // OnConnect reads this to decide whether it may resize the window to the video, so it is set
    // only once the parent has really changed.
    m_hwndOwner = owner;
    InvalidateRect(hwnd, nullptr, FALSE);
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::get_Owner(OAHWND* Owner) {
    if (!Owner) return E_POINTER;
    *Owner = reinterpret_cast<OAHWND>(m_hwndOwner.load());
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::put_MessageDrain(OAHWND Drain) {
    HWND drain = reinterpret_cast<HWND>(Drain);
    if (drain && !IsWindow(drain)) return E_INVALIDARG;
    // HandleMessage posts mouse and key messages to this window. Null ends the forwarding, and
    // they then get the default handling.
    m_hwndDrain = drain;
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::get_MessageDrain(OAHWND* Drain) {
    if (!Drain) return E_POINTER;
    *Drain = reinterpret_cast<OAHWND>(m_hwndDrain.load());
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::get_BorderColor(LONG* Color) {
    if (!Color) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_frameLock);
    *Color = LONG(m_crBorder);
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::put_BorderColor(LONG Color) {
    {
        std::lock_guard<std::mutex> guard(m_frameLock);
        // Only the three colour bytes are kept: 0xFF102030 is stored, and read back, as
        // 0x00102030.
        m_crBorder = COLORREF(Color) & 0x00FFFFFF;
    }
    // The inner scope has released m_frameLock by now. Repaint takes the same non-recursive mutex,
    // so calling it under the guard would deadlock.
    Repaint();
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::get_FullScreenMode(LONG* FullScreenMode) {
    if (!FullScreenMode) return E_POINTER;
    *FullScreenMode = OAFALSE;
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::put_FullScreenMode(LONG FullScreenMode) {
    // The mode always reads as off, so switching it off has nothing to do and succeeds.
    if (FullScreenMode == OAFALSE) return S_OK;
    // Full screen is the application's: it sizes the owner window (no exclusive display mode here).
    return FullScreenMode == OATRUE ? E_NOTIMPL : E_INVALIDARG;
}

STDMETHODIMP VideoWindowRenderer::SetWindowForeground(LONG Focus) {
    if (Focus != OATRUE && Focus != OAFALSE) return E_INVALIDARG;
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    HWND hwnd = m_hwnd.load();
    BringWindowToTop(hwnd);
    // Only a window without a parent can be made the foreground window. A child is just raised
    // among its siblings, even when focus is asked for.
    if (Focus == OATRUE && !GetParent(hwnd)) SetForegroundWindow(hwnd);
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::NotifyOwnerMessage(OAHWND, LONG uMsg, LONG_PTR, LONG_PTR) {
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    // Messages outside this list are accepted and ignored. For those in it the repaint is not
    // immediate: the invalidated window gets WM_PAINT on its own thread, which calls Repaint.
    switch (UINT(uMsg)) {
    case WM_PAINT:
    case WM_ERASEBKGND:
    case WM_DISPLAYCHANGE:
    case WM_SYSCOLORCHANGE:
    case WM_PALETTECHANGED:
    case WM_QUERYNEWPALETTE:
        // The owner painted or the display changed: show the picture again.
        InvalidateRect(m_hwnd.load(), nullptr, FALSE);
        break;
    default:
        break;
    }
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) {
    // A zero width or height is allowed; only negative extents are refused.
    if (Width < 0 || Height < 0) return E_INVALIDARG;
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    HWND hwnd = m_hwnd.load();
    // For a child these are coordinates in the parent's client area, the same ones
    // GetWindowPosition returns. PutPositionPart relies on that match, or changing one part would
    // shift the others.
    if (!SetWindowPos(hwnd, nullptr, Left, Top, Width, Height, SWP_NOZORDER | SWP_NOACTIVATE)) return E_FAIL;
    // A pure move sends no WM_SIZE that would invalidate the window, so it is done here.
    InvalidateRect(hwnd, nullptr, FALSE);
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
    // All four pointers are required, and they are checked before anything is written.
    if (!pLeft || !pTop || !pWidth || !pHeight) return E_POINTER;
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    HWND hwnd = m_hwnd.load();
    RECT rc;
    if (!GetWindowRect(hwnd, &rc)) return E_FAIL;
    // A child's position is in its parent's client coordinates, a top-level window's on the screen.
    if (HWND parent = GetParent(hwnd)) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
    // A window at 110, 220 to 430, 460 on the screen, in a parent whose client area starts at 100,
    // 200, has been mapped to 10, 20 to 330, 260 and comes out as 10, 20, 320, 240.
    SplitRect(rc, pLeft, pTop, pWidth, pHeight);
    return S_OK;
}

// Both ideal sizes are the video's own size, so the range between minimum and maximum is a single
// point.
STDMETHODIMP VideoWindowRenderer::GetMinIdealImageSize(LONG* pWidth, LONG* pHeight) { return GetVideoSize(pWidth, pHeight); }
STDMETHODIMP VideoWindowRenderer::GetMaxIdealImageSize(LONG* pWidth, LONG* pHeight) { return GetVideoSize(pWidth, pHeight); }

STDMETHODIMP VideoWindowRenderer::GetRestorePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
    // The current rectangle is the answer, with the same coordinates and errors as
    // GetWindowPosition.
    return GetWindowPosition(pLeft, pTop, pWidth, pHeight);
}

STDMETHODIMP VideoWindowRenderer::HideCursor(LONG hide) {
    if (hide != OATRUE && hide != OAFALSE) return E_INVALIDARG;
    // The cursor does not change at once. HandleMessage reads the flag at the next WM_SETCURSOR
    // and hides the pointer only over the client area.
    m_bCursorHidden = hide == OATRUE;
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::IsCursorHidden(LONG* CursorHidden) {
    if (!CursorHidden) return E_POINTER;
    *CursorHidden = m_bCursorHidden.load() ? OATRUE : OAFALSE;
    return S_OK;
}

}  // namespace zp::dshow
