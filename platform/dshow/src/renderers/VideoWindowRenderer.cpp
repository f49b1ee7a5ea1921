// The windowed video renderer: its window's thread and messages, and the frames it keeps.
#include "renderers/VideoWindowRenderer.h"

#include <cstring>

#include "windows.h"

namespace zp::dshow {
namespace {

constexpr const WCHAR* kClassName = u"VideoRenderer";
constexpr UINT kDestroyMessage = WM_APP + 0x3F0;  // ends the window and its thread
constexpr int kInitialWidth = 320;
constexpr int kInitialHeight = 240;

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
    if (riid == IID_IQualProp) return com::GetInterface(static_cast<IQualProp*>(this), ppv);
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
        ForgetLateLocked();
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
    ForgetLateLocked();
    m_lateFrame.clear();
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
    {
        std::lock_guard<std::mutex> guard(m_qualityLock);
        m_quality = Quality{};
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
    ForgetLateLocked();  // a stopped stream has no end to draw it at
}

void VideoWindowRenderer::OnFlush() {
    std::lock_guard<std::mutex> guard(m_frameLock);
    KeepCopyLocked();
    ForgetLateLocked();  // what comes after a flush (a seek) is another part of the stream
}

void VideoWindowRenderer::KeepLateLocked(IMediaSample* sample, const uint8_t* data, REFERENCE_TIME due) {
    if (m_bHoldSamples) {
        m_lateSample = sample;  // the one kept before goes back to its allocator
        m_pLate = data;
    } else {
        m_lateSample = nullptr;
        m_lateFrame.resize(m_format.imageSize);
        std::memcpy(m_lateFrame.data(), data, m_format.imageSize);
        m_pLate = m_lateFrame.data();
    }
    m_lateDue = due;
}

void VideoWindowRenderer::ForgetLateLocked() {
    m_lateSample = nullptr;
    m_pLate = nullptr;
}

void VideoWindowRenderer::OnEndOfStream() {
    REFERENCE_TIME due = 0;
    {
        std::lock_guard<std::mutex> guard(m_frameLock);
        if (!m_pLate) return;
        if (m_lateSample) {
            m_heldSample = std::move(m_lateSample);
            m_pShown = m_pLate;
        } else {
            m_heldSample = nullptr;
            m_frame.swap(m_lateFrame);
            m_pShown = m_frame.data();
        }
        m_pLate = nullptr;
        m_bHaveFrame = true;
        due = m_lateDue;
    }
    // Counted before it shows, so whoever sees the picture sees the counts that go with it.
    CountLateDrawn(due);
    std::lock_guard<std::mutex> guard(m_frameLock);
    PresentLocked();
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
        ForgetLateLocked();
        m_frame.assign(f.imageSize, 0);
        m_pShown = m_frame.data();
        m_bHaveFrame = false;
        m_adjusted.assign(f.imageSize, 0);
        m_rcSource = {0, 0, f.width, f.height};
        m_bDefaultSource = true;
    }
    REFERENCE_TIME due = 0;
    const bool dropped = DropsLate(sample, &due);
    std::lock_guard<std::mutex> guard(m_frameLock);
    const bool whole = data && length >= 0 && size_t(length) >= m_format.imageSize && m_frame.size() >= m_format.imageSize;
    if (dropped) {
        // Not drawn now, but kept: when the stream ends behind it, it is the picture to end on.
        if (whole) KeepLateLocked(sample, data, due);
        return S_OK;
    }
    if (!whole) return E_INVALIDARG;  // a sample too short for its own format
    ForgetLateLocked();  // something newer is drawn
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

}  // namespace zp::dshow
