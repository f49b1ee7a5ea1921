// The windowed video renderer: window thread, window interfaces and presentation.
#include "renderers/VideoWindowRenderer.h"

#include <algorithm>
#include <cstring>

#include "renderers/VisiblePart.h"
#include "windows.h"
#include "zp/WindowSurface.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace zp::dshow {
namespace {

constexpr const WCHAR* kClassName = u"VideoRenderer";

// A rectangle as left, top, width and height.
void SplitRect(const RECT& rc, LONG* left, LONG* top, LONG* width, LONG* height) {
    *left = rc.left;
    *top = rc.top;
    *width = rc.right - rc.left;
    *height = rc.bottom - rc.top;
}
constexpr UINT kDestroyMessage = WM_APP + 0x3F0;  // ends the window and its thread
constexpr int kInitialWidth = 320;
constexpr int kInitialHeight = 240;
constexpr LONG kRejectedStyles = WS_DISABLED | WS_ICONIC | WS_MAXIMIZE | WS_MINIMIZE | WS_HSCROLL | WS_VSCROLL;

void RegisterWindowClassOnce(WNDPROC proc) {
    static std::once_flag once;
    std::call_once(once, [proc] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = proc;
        wc.lpszClassName = kClassName;
        RegisterClassExW(&wc);
    });
}

inline uint32_t ToPixel(COLORREF c) {
    return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | uint32_t(GetBValue(c));
}

// The widest group of pixels libswscale's output code writes at once (see PresentOnceLocked).
constexpr int kScalerGroup = 32;

bool IsMouseOrKey(UINT msg) {
    return (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_MOUSEWHEEL ||
           (msg >= WM_KEYFIRST && msg <= WM_KEYLAST);
}

}  // namespace

VideoWindowRenderer::VideoWindowRenderer(REFCLSID clsid, std::u16string caption)
    : RendererBase(clsid, u"Input"), m_strCaption(std::move(caption)) {}

VideoWindowRenderer::~VideoWindowRenderer() { EndWindowThread(); }

void VideoWindowRenderer::EndWindowThread() {
    if (m_thread.joinable()) {
        HWND hwnd = m_hwnd.load();
        // Without a window the thread is already on its way out (its window was destroyed).
        if (hwnd) PostMessageW(hwnd, kDestroyMessage, 0, 0);
        m_thread.join();
    }
}

HRESULT VideoWindowRenderer::CreateVideoWindow() {
    if (m_thread.joinable()) return S_OK;
    RegisterWindowClassOnce(&VideoWindowRenderer::WindowProc);
    std::promise<HWND> created;
    std::future<HWND> result = created.get_future();
    m_thread = std::thread(&VideoWindowRenderer::ThreadMain, this, &created);
    HWND hwnd = result.get();
    if (!hwnd) {
        m_thread.join();
        return E_FAIL;
    }
    return S_OK;
}

void VideoWindowRenderer::ThreadMain(std::promise<HWND>* created) {
    HWND hwnd = CreateWindowExW(WS_EX_NOPARENTNOTIFY, kClassName, m_strCaption.c_str(),
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, kInitialWidth,
                                kInitialHeight, nullptr, nullptr, nullptr, this);
    m_hwnd = hwnd;
    created->set_value(hwnd);
    if (!hwnd) return;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

LRESULT CALLBACK VideoWindowRenderer::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<VideoWindowRenderer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
    return self->HandleMessage(hwnd, msg, wParam, lParam);
}

LRESULT VideoWindowRenderer::HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (IsMouseOrKey(msg)) {
        // Input over the video belongs to the application's window that asked for it.
        if (HWND drain = m_hwndDrain.load()) {
            if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL && msg != WM_MOUSEHWHEEL) {
                // The drain reads the point as its own: a video window placed inside it (letterboxed,
                // centred) must not shift where the pointer is. Wheel messages carry screen points.
                POINT pt{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
                MapWindowPoints(hwnd, drain, &pt, 1);
                lParam = MAKELPARAM(static_cast<SHORT>(pt.x), static_cast<SHORT>(pt.y));
            }
            PostMessageW(drain, msg, wParam, lParam);
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        Repaint();
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;  // the paint covers every pixel
    case WM_SIZE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_SETCURSOR:
        if (m_bCursorHidden.load() && LOWORD(lParam) == HTCLIENT) {
            SetCursor(nullptr);
            return TRUE;
        }
        break;
    case WM_CLOSE:
        // The user closing the window hides it; the renderer keeps it for the rest of its life.
        ShowWindow(hwnd, SW_HIDE);
        return 0;
    case kDestroyMessage:
        DestroyWindow(hwnd);
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        m_hwnd = nullptr;
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HRESULT VideoWindowRenderer::QueryFilterInterface(REFIID riid, void** ppv) {
    if (riid == IID_IVideoWindow) {
        if (!HasWindowInterface()) return E_NOINTERFACE;
        return com::GetInterface(static_cast<IVideoWindow*>(this), ppv);
    }
    if (riid == IID_IBasicVideo) return com::GetInterface(static_cast<IBasicVideo*>(this), ppv);
    return RendererBase::QueryFilterInterface(riid, ppv);
}

// --- Media type and samples ----------------------------------------------------------------------

HRESULT VideoWindowRenderer::CheckMediaType(const AM_MEDIA_TYPE* pmt) {
    if (!pmt) return E_POINTER;
    VideoFormat f;
    return f.Parse(*pmt) && AcceptsFormat(f) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT VideoWindowRenderer::OnConnect(const AM_MEDIA_TYPE& mt) {
    VideoFormat f;
    if (!f.Parse(mt)) return VFW_E_TYPE_NOT_ACCEPTED;
    bool resize = false;
    {
        std::lock_guard<std::mutex> guard(m_frameLock);
        m_format = f;
        m_heldSample = nullptr;
        m_frame.assign(f.imageSize, 0);
        m_pShown = m_frame.data();
        m_adjusted.assign(f.imageSize, 0);
        m_bHaveFrame = false;
        m_bConnected = true;
        m_rcSource = {0, 0, f.width, f.height};
        m_bDefaultSource = true;
        resize = m_hwndOwner.load() == nullptr;
    }
    // A window of its own starts at the video's size; an owned one is placed by its owner.
    if (HWND hwnd = m_hwnd.load(); hwnd && resize) {
        RECT rc{0, 0, f.width, f.height};
        AdjustWindowRectEx(&rc, DWORD(GetWindowLongW(hwnd, GWL_STYLE)), FALSE, DWORD(GetWindowLongW(hwnd, GWL_EXSTYLE)));
        SetWindowPos(hwnd, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return S_OK;
}

void VideoWindowRenderer::OnDisconnect() {
    std::lock_guard<std::mutex> guard(m_frameLock);
    m_bConnected = false;
    m_bHaveFrame = false;
    m_format = VideoFormat{};
    m_heldSample = nullptr;
    m_frame.clear();
    m_pShown = nullptr;
    m_adjusted.clear();
}

void VideoWindowRenderer::OnStartStreaming() {
    // Keeping the last sample costs the upstream filter one of its buffers; it needs a few.
    CComPtr<IMemAllocator> allocator;
    ALLOCATOR_PROPERTIES props{};
    const bool hold = SUCCEEDED(Input().GetAllocator(&allocator)) && allocator &&
                      SUCCEEDED(allocator->GetProperties(&props)) && props.cBuffers >= 3;
    {
        std::lock_guard<std::mutex> guard(m_frameLock);
        m_bHoldSamples = hold;
    }
    HWND hwnd = m_hwnd.load();
    if (hwnd && m_bAutoShow.load() && HasWindowInterface() && !IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_SHOWNA);
}

void VideoWindowRenderer::KeepCopyLocked() {
    if (!m_heldSample) return;
    if (m_bHaveFrame && m_pShown && m_frame.size() >= m_format.imageSize)
        std::memcpy(m_frame.data(), m_pShown, m_format.imageSize);
    m_pShown = m_frame.data();
    m_heldSample = nullptr;
}

void VideoWindowRenderer::OnStopStreaming() {
    std::lock_guard<std::mutex> guard(m_frameLock);
    KeepCopyLocked();
}

void VideoWindowRenderer::OnFlush() {
    std::lock_guard<std::mutex> guard(m_frameLock);
    KeepCopyLocked();
}

HRESULT VideoWindowRenderer::DoRenderSample(IMediaSample* sample) {
    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr)) return hr;
    const LONG length = sample->GetActualDataLength();
    AM_MEDIA_TYPE* changed = nullptr;
    if (sample->GetMediaType(&changed) == S_OK && changed) {
        // The upstream filter switched format in-stream (a new size, say).
        VideoFormat f;
        const bool ok = f.Parse(*changed) && AcceptsFormat(f);
        DeleteMediaType(changed);
        if (!ok) return VFW_E_TYPE_NOT_ACCEPTED;
        std::lock_guard<std::mutex> guard(m_frameLock);
        m_format = f;
        m_heldSample = nullptr;
        m_frame.assign(f.imageSize, 0);
        m_pShown = m_frame.data();
        m_bHaveFrame = false;
        m_adjusted.assign(f.imageSize, 0);
        m_rcSource = {0, 0, f.width, f.height};
        m_bDefaultSource = true;
    }
    std::lock_guard<std::mutex> guard(m_frameLock);
    if (!data || length < 0 || size_t(length) < m_format.imageSize || m_frame.size() < m_format.imageSize)
        return E_INVALIDARG;  // a sample too short for its own format
    if (m_bHoldSamples) {
        m_heldSample = sample;  // the previous one goes back to its allocator
        m_pShown = data;
    } else {
        m_heldSample = nullptr;
        std::memcpy(m_frame.data(), data, m_format.imageSize);
        m_pShown = m_frame.data();
    }
    m_bHaveFrame = true;
    PresentLocked();
    return S_OK;
}

void VideoWindowRenderer::Repaint() {
    std::lock_guard<std::mutex> guard(m_frameLock);
    PresentLocked();
}

RECT VideoWindowRenderer::DestinationLocked() {
    if (!m_bDefaultDest) return m_rcDest;
    RECT client{0, 0, 0, 0};
    if (HWND hwnd = m_hwnd.load()) GetClientRect(hwnd, &client);
    return client;
}

void VideoWindowRenderer::PresentLocked() {
    // A window that moves or a window put over it while the frame is on its way has the frame
    // drawn again for the new layout; one that keeps changing gets it at its next paint.
    for (int attempt = 0; attempt < 3; ++attempt)
        if (PresentOnceLocked()) return;
}

void VideoWindowRenderer::OffsetPlanes(const uint8_t* src[4], const int srcStride[4], int left, int top) const {
    if (m_format.planarYuv) {
        src[0] += ptrdiff_t(top) * srcStride[0] + left;
        const int chromaBytes = m_format.planes == 2 ? 2 : 1;
        for (int p = 1; p < m_format.planes; ++p) src[p] += ptrdiff_t(top / 2) * srcStride[p] + (left / 2) * chromaBytes;
    } else {
        src[0] += ptrdiff_t(top) * srcStride[0] + ptrdiff_t(left) * m_format.pixelBytes;
    }
}

bool VideoWindowRenderer::PresentOnceLocked() {
    HWND hwnd = m_hwnd.load();
    if (!hwnd) return true;
    DrawTarget target;
    if (!win::GetDrawTarget(hwnd, true, target) || !target.surface || target.visible.IsEmpty()) return true;
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    RECT picture = PictureRect(DestinationLocked());
    auto toSurface = [&](RECT r) {
        OffsetRect(&r, target.origin.x, target.origin.y);
        return r;
    };
    const RECT clientS = toSurface(client);
    const RECT pictureS = toSurface(picture);
    const int pw = picture.right - picture.left, ph = picture.bottom - picture.top;
    const bool drawPicture = m_bHaveFrame && pw > 0 && ph > 0 && m_rcSource.right > m_rcSource.left &&
                             m_rcSource.bottom > m_rcSource.top;

    const uint8_t* frame = m_pShown;
    if (drawPicture && AdjustFrame(m_pShown, m_adjusted.data(), m_format)) frame = m_adjusted.data();

    Surface& s = *target.surface;
    Region painted = target.visible;
    painted.Intersect(clientS);
    {
        std::lock_guard<std::mutex> surfaceGuard(s.lock);
        if (win::LayoutGeneration() != target.layout) return false;  // the target is out of date
        if (s.pixels.size() < size_t(s.width) * size_t(s.height)) return true;
        Region background = painted;
        if (drawPicture) background.Subtract(pictureS);
        const uint32_t fill = ToPixel(BackgroundColour());
        for (const RECT& r : background.Rects())
            for (LONG y = r.top; y < r.bottom; ++y)
                std::fill_n(s.pixels.data() + size_t(y) * s.width + r.left, r.right - r.left, fill);

        if (drawPicture) {
            Region shown = painted;
            shown.Intersect(pictureS);
            if (!shown.IsEmpty()) {
                // Source planes from the source rectangle's corner (chroma on whole 2x2 blocks).
                const uint8_t* src[4];
                int srcStride[4];
                m_format.PlanePointers(frame, src, srcStride);
                const bool yuv = m_format.planarYuv || m_format.packedYuv;
                const int sl = yuv ? (m_rcSource.left & ~1) : m_rcSource.left;
                const int st = m_format.planarYuv ? (m_rcSource.top & ~1) : m_rcSource.top;
                const int sw = m_rcSource.right - sl, sh = m_rcSource.bottom - st;
                OffsetPlanes(src, srcStride, sl, st);
                {
                    Region hidden(pictureS);
                    hidden.Subtract(shown);
                    // libswscale's vector code writes whole groups of pixels, so a row whose width is
                    // not a multiple of the group gets a few pixels written past its end: those belong
                    // to whatever is right of the picture (a neighbour window, the next row, or past
                    // the surface on its last row) and must come out as they were.
                    const bool exact = pw % kScalerGroup == 0;
                    if (hidden.IsEmpty() && (exact || pictureS.right + kScalerGroup <= s.width)) {
                        // All of the picture shows: scale straight into the surface.
                        uint32_t* corner = s.pixels.data() + size_t(pictureS.top) * s.width + pictureS.left;
                        if (!exact) {
                            m_overrun.resize(size_t(ph) * kScalerGroup);
                            for (int y = 0; y < ph; ++y)
                                std::memcpy(m_overrun.data() + size_t(y) * kScalerGroup, corner + size_t(y) * s.width + pw,
                                            kScalerGroup * 4);
                        }
                        m_scaler.Scale(src, srcStride, sw, sh, AVPixelFormat(m_format.pixelFormat),
                                       reinterpret_cast<uint8_t*>(corner), s.width * 4, pw, ph);
                        if (!exact)
                            for (int y = 0; y < ph; ++y)
                                std::memcpy(corner + size_t(y) * s.width + pw, m_overrun.data() + size_t(y) * kScalerGroup,
                                            kScalerGroup * 4);
                    } else {
                        // Only the part that shows is scaled when it is much smaller than the picture
                        // (a picture zoomed far past its window): the work and the buffer follow what
                        // shows, at the whole picture's scale. Otherwise the whole picture is scaled.
                        const RECT seen = shown.Bounds();
                        const int vl = seen.left - pictureS.left, vt = seen.top - pictureS.top;
                        const int vr = seen.right - pictureS.left, vb = seen.bottom - pictureS.top;
                        CropSpan cx{0, sw, 0, pw}, cy{0, sh, 0, ph};
                        if (int64_t(vr - vl) * (vb - vt) * 2 < int64_t(pw) * ph) {
                            cx = CropForVisible(sw, pw, vl, vr, yuv ? 2 : 1);
                            cy = CropForVisible(sh, ph, vt, vb, m_format.planarYuv ? 2 : 1);
                            OffsetPlanes(src, srcStride, cx.srcBegin, cy.srcBegin);
                        }
                        const int ow = cx.dstEnd - cx.dstBegin, oh = cy.dstEnd - cy.dstBegin;
                        // Rows padded to whole groups, so nothing spills into the next row.
                        const int stride = (ow + kScalerGroup - 1) / kScalerGroup * kScalerGroup;
                        m_scratch.resize(size_t(stride) * size_t(oh));
                        const bool scaled = ow > 0 && oh > 0 &&
                                            m_scaler.Scale(src, srcStride, cx.srcEnd - cx.srcBegin, cy.srcEnd - cy.srcBegin,
                                                           AVPixelFormat(m_format.pixelFormat),
                                                           reinterpret_cast<uint8_t*>(m_scratch.data()), stride * 4, ow, oh);
                        const LONG partLeft = pictureS.left + cx.dstBegin, partTop = pictureS.top + cy.dstBegin;
                        RECT part{partLeft, partTop, partLeft + ow, partTop + oh};
                        Region copied = shown;
                        copied.Intersect(part);
                        if (scaled)
                            for (const RECT& r : copied.Rects())
                                for (LONG y = r.top; y < r.bottom; ++y)
                                    std::memcpy(s.pixels.data() + size_t(y) * s.width + r.left,
                                                m_scratch.data() + size_t(y - partTop) * stride + (r.left - partLeft),
                                                size_t(r.right - r.left) * 4);
                    }
                }
            }
        }
        ++s.generation;
    }
    win::SurfaceChanged(target.surface, painted.Bounds());
    return true;
}


// --- IVideoWindow --------------------------------------------------------------------------------

HRESULT VideoWindowRenderer::CheckWindow() const { return m_hwnd.load() ? S_OK : E_UNEXPECTED; }

STDMETHODIMP VideoWindowRenderer::put_Caption(BSTR strCaption) {
    if (!strCaption) return E_POINTER;
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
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
    text[n] = 0;
    *strCaption = text;
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::put_WindowStyle(LONG WindowStyle) {
    if (WindowStyle & kRejectedStyles) return E_INVALIDARG;
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    HWND hwnd = m_hwnd.load();
    // Visibility is put_Visible's business; the style keeps the window's current state.
    const LONG current = GetWindowLongW(hwnd, GWL_STYLE);
    const LONG style = (WindowStyle & ~LONG(WS_VISIBLE)) | (current & LONG(WS_VISIBLE));
    SetWindowLongW(hwnd, GWL_STYLE, style);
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
    m_bAutoShow = AutoShow == OATRUE;
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::get_AutoShow(LONG* AutoShow) {
    if (!AutoShow) return E_POINTER;
    *AutoShow = m_bAutoShow.load() ? OATRUE : OAFALSE;
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::put_WindowState(LONG WindowState) {
    if (WindowState < SW_HIDE || WindowState > SW_MAX) return E_INVALIDARG;
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    ShowWindow(m_hwnd.load(), int(WindowState));
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::get_WindowState(LONG* WindowState) {
    if (!WindowState) return E_POINTER;
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    HWND hwnd = m_hwnd.load();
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
    ShowWindow(m_hwnd.load(), Visible == OATRUE ? SW_SHOWNORMAL : SW_HIDE);
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::get_Visible(LONG* pVisible) {
    if (!pVisible) return E_POINTER;
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    *pVisible = IsWindowVisible(m_hwnd.load()) ? OATRUE : OAFALSE;
    return S_OK;
}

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
    if (SUCCEEDED(hr)) *value = r[part];
    return hr;
}

// The single-value forms change or read one edge or extent of the current rectangle.
#define ZP_POSITION_PART(Put, Get, GETTER, SETTER, PART)                                                    \
    STDMETHODIMP VideoWindowRenderer::Put(LONG v) {                                                          \
        return PutPositionPart(&VideoWindowRenderer::GETTER, &VideoWindowRenderer::SETTER, PART, v);        \
    }                                                                                                        \
    STDMETHODIMP VideoWindowRenderer::Get(LONG* p) { return GetPositionPart(&VideoWindowRenderer::GETTER, PART, p); }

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
    if (owner && !IsWindow(owner)) return E_INVALIDARG;
    HWND hwnd = m_hwnd.load();
    LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    if (owner) {
        // Owned: a child of the owner, without a frame of its own.
        style = (style & ~LONG(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) |
                LONG(WS_CHILD);
        SetWindowLongW(hwnd, GWL_STYLE, style);
        if (!SetParent(hwnd, owner)) return E_FAIL;
    } else {
        if (!SetParent(hwnd, nullptr) && GetParent(hwnd)) return E_FAIL;
        style = (style & ~LONG(WS_CHILD)) | LONG(WS_OVERLAPPEDWINDOW);
        SetWindowLongW(hwnd, GWL_STYLE, style);
    }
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
        m_crBorder = COLORREF(Color) & 0x00FFFFFF;
    }
    Repaint();
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::get_FullScreenMode(LONG* FullScreenMode) {
    if (!FullScreenMode) return E_POINTER;
    *FullScreenMode = OAFALSE;
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::put_FullScreenMode(LONG FullScreenMode) {
    if (FullScreenMode == OAFALSE) return S_OK;
    // Full screen is the application's: it sizes the owner window (no exclusive display mode here).
    return FullScreenMode == OATRUE ? E_NOTIMPL : E_INVALIDARG;
}

STDMETHODIMP VideoWindowRenderer::SetWindowForeground(LONG Focus) {
    if (Focus != OATRUE && Focus != OAFALSE) return E_INVALIDARG;
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    HWND hwnd = m_hwnd.load();
    BringWindowToTop(hwnd);
    if (Focus == OATRUE && !GetParent(hwnd)) SetForegroundWindow(hwnd);
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::NotifyOwnerMessage(OAHWND, LONG uMsg, LONG_PTR, LONG_PTR) {
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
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
    if (Width < 0 || Height < 0) return E_INVALIDARG;
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    HWND hwnd = m_hwnd.load();
    if (!SetWindowPos(hwnd, nullptr, Left, Top, Width, Height, SWP_NOZORDER | SWP_NOACTIVATE)) return E_FAIL;
    InvalidateRect(hwnd, nullptr, FALSE);
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
    if (!pLeft || !pTop || !pWidth || !pHeight) return E_POINTER;
    if (HRESULT hr = CheckWindow(); FAILED(hr)) return hr;
    HWND hwnd = m_hwnd.load();
    RECT rc;
    if (!GetWindowRect(hwnd, &rc)) return E_FAIL;
    // A child's position is in its parent's client coordinates, a top-level window's on the screen.
    if (HWND parent = GetParent(hwnd)) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
    SplitRect(rc, pLeft, pTop, pWidth, pHeight);
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::GetMinIdealImageSize(LONG* pWidth, LONG* pHeight) { return GetVideoSize(pWidth, pHeight); }
STDMETHODIMP VideoWindowRenderer::GetMaxIdealImageSize(LONG* pWidth, LONG* pHeight) { return GetVideoSize(pWidth, pHeight); }

STDMETHODIMP VideoWindowRenderer::GetRestorePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
    return GetWindowPosition(pLeft, pTop, pWidth, pHeight);
}

STDMETHODIMP VideoWindowRenderer::HideCursor(LONG hide) {
    if (hide != OATRUE && hide != OAFALSE) return E_INVALIDARG;
    m_bCursorHidden = hide == OATRUE;
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::IsCursorHidden(LONG* CursorHidden) {
    if (!CursorHidden) return E_POINTER;
    *CursorHidden = m_bCursorHidden.load() ? OATRUE : OAFALSE;
    return S_OK;
}

// --- IBasicVideo ---------------------------------------------------------------------------------

STDMETHODIMP VideoWindowRenderer::get_AvgTimePerFrame(REFTIME* p) {
    return ReadFormat(p, [](const VideoFormat& f) { return double(f.avgTimePerFrame) / 1e7; });
}

STDMETHODIMP VideoWindowRenderer::get_BitRate(LONG* p) {
    return ReadFormat(p, [](const VideoFormat& f) { return LONG(f.bitRate); });
}

STDMETHODIMP VideoWindowRenderer::get_BitErrorRate(LONG* p) {
    return ReadFormat(p, [](const VideoFormat& f) { return LONG(f.bitErrorRate); });
}

STDMETHODIMP VideoWindowRenderer::get_VideoWidth(LONG* p) {
    if (!p) return E_POINTER;
    LONG h;
    return GetVideoSize(p, &h);
}

STDMETHODIMP VideoWindowRenderer::get_VideoHeight(LONG* p) {
    if (!p) return E_POINTER;
    LONG w;
    return GetVideoSize(&w, p);
}

HRESULT VideoWindowRenderer::CheckSourceRect(const RECT& rc) const {
    if (rc.left < 0 || rc.top < 0 || rc.right <= rc.left || rc.bottom <= rc.top) return E_INVALIDARG;
    if (rc.right > m_format.width || rc.bottom > m_format.height) return E_INVALIDARG;
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::SetSourcePosition(LONG Left, LONG Top, LONG Width, LONG Height) {
    {
        std::lock_guard<std::mutex> guard(m_frameLock);
        if (!m_bConnected) return VFW_E_NOT_CONNECTED;
        if (Width <= 0 || Height <= 0) return E_INVALIDARG;
        RECT rc{Left, Top, Left + Width, Top + Height};
        if (HRESULT hr = CheckSourceRect(rc); FAILED(hr)) return hr;
        m_rcSource = rc;
        m_bDefaultSource = rc.left == 0 && rc.top == 0 && rc.right == m_format.width && rc.bottom == m_format.height;
    }
    Repaint();
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::GetSourcePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
    if (!pLeft || !pTop || !pWidth || !pHeight) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_frameLock);
    if (!m_bConnected) return VFW_E_NOT_CONNECTED;
    SplitRect(m_rcSource, pLeft, pTop, pWidth, pHeight);
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::SetDefaultSourcePosition() {
    {
        std::lock_guard<std::mutex> guard(m_frameLock);
        if (!m_bConnected) return VFW_E_NOT_CONNECTED;
        m_rcSource = {0, 0, m_format.width, m_format.height};
        m_bDefaultSource = true;
    }
    Repaint();
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::SetDestinationPosition(LONG Left, LONG Top, LONG Width, LONG Height) {
    if (Width <= 0 || Height <= 0) return E_INVALIDARG;
    {
        std::lock_guard<std::mutex> guard(m_frameLock);
        if (!m_bConnected) return VFW_E_NOT_CONNECTED;
        m_rcDest = {Left, Top, Left + Width, Top + Height};
        m_bDefaultDest = false;
    }
    Repaint();
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::GetDestinationPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) {
    if (!pLeft || !pTop || !pWidth || !pHeight) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_frameLock);
    if (!m_bConnected) return VFW_E_NOT_CONNECTED;
    RECT rc = DestinationLocked();
    SplitRect(rc, pLeft, pTop, pWidth, pHeight);
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::SetDefaultDestinationPosition() {
    {
        std::lock_guard<std::mutex> guard(m_frameLock);
        if (!m_bConnected) return VFW_E_NOT_CONNECTED;
        m_bDefaultDest = true;
    }
    Repaint();
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::GetVideoSize(LONG* pWidth, LONG* pHeight) {
    if (!pWidth || !pHeight) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_frameLock);
    if (!m_bConnected) return VFW_E_NOT_CONNECTED;
    *pWidth = m_format.width;
    *pHeight = m_format.height;
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::GetVideoPaletteEntries(LONG, LONG, LONG* pRetrieved, LONG* pPalette) {
    if (!pRetrieved || !pPalette) return E_POINTER;
    *pRetrieved = 0;
    return VFW_E_NO_PALETTE_AVAILABLE;  // no palettised formats are rendered
}

STDMETHODIMP VideoWindowRenderer::GetCurrentImage(LONG* pBufferSize, LONG* pDIBImage) {
    if (!pBufferSize) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_frameLock);
    if (!m_bConnected) return VFW_E_NOT_CONNECTED;
    const int w = m_rcSource.right - m_rcSource.left, h = m_rcSource.bottom - m_rcSource.top;
    const LONG needed = LONG(sizeof(BITMAPINFOHEADER) + size_t(w) * size_t(h) * 4);
    if (!pDIBImage) {
        *pBufferSize = needed;
        return S_OK;
    }
    if (*pBufferSize < needed) return E_OUTOFMEMORY;
    if (!m_bHaveFrame) return E_UNEXPECTED;
    // A 32-bit bottom-up DIB of the source rectangle, as the picture is shown.
    BITMAPINFOHEADER bi{};
    bi.biSize = sizeof(bi);
    bi.biWidth = w;
    bi.biHeight = h;
    bi.biPlanes = 1;
    bi.biBitCount = 32;
    bi.biCompression = BI_RGB;
    bi.biSizeImage = DWORD(size_t(w) * size_t(h) * 4);
    auto* out = reinterpret_cast<uint8_t*>(pDIBImage);
    std::memcpy(out, &bi, sizeof(bi));
    const uint8_t* frame = m_pShown;
    if (AdjustFrame(m_pShown, m_adjusted.data(), m_format)) frame = m_adjusted.data();
    const uint8_t* src[4];
    int srcStride[4];
    m_format.PlanePointers(frame, src, srcStride);
    SwsContext* sws = sws_getContext(m_format.width, m_format.height, AVPixelFormat(m_format.pixelFormat), m_format.width,
                                     m_format.height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws) return E_OUTOFMEMORY;
    std::vector<uint8_t> full(size_t(m_format.width) * size_t(m_format.height) * 4);
    uint8_t* dst[4] = {full.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {m_format.width * 4, 0, 0, 0};
    sws_scale(sws, src, srcStride, 0, m_format.height, dst, dstStride);
    sws_freeContext(sws);
    uint8_t* bits = out + sizeof(bi);
    for (int y = 0; y < h; ++y)
        std::memcpy(bits + size_t(h - 1 - y) * size_t(w) * 4,
                    full.data() + (size_t(m_rcSource.top + y) * m_format.width + m_rcSource.left) * 4, size_t(w) * 4);
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::IsUsingDefaultSource() {
    std::lock_guard<std::mutex> guard(m_frameLock);
    return m_bDefaultSource ? S_OK : S_FALSE;
}

STDMETHODIMP VideoWindowRenderer::IsUsingDefaultDestination() {
    std::lock_guard<std::mutex> guard(m_frameLock);
    return m_bDefaultDest ? S_OK : S_FALSE;
}

}  // namespace zp::dshow
