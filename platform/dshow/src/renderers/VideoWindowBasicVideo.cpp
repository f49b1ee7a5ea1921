// The windowed video renderer's IBasicVideo: the video's size, the source and destination
// rectangles and the current image.
#include "renderers/VideoWindowRenderer.h"

#include <algorithm>
#include <cstring>

#include "windows.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace zp::dshow {
namespace {

// A rectangle as left, top, width and height.
void SplitRect(const RECT& rc, LONG* left, LONG* top, LONG* width, LONG* height) {
    *left = rc.left;
    *top = rc.top;
    *width = rc.right - rc.left;
    *height = rc.bottom - rc.top;
}

}  // namespace

// --- IBasicVideo ---------------------------------------------------------------------------------

STDMETHODIMP VideoWindowRenderer::get_AvgTimePerFrame(REFTIME* p) {
    // The format counts in 100 ns units and REFTIME in seconds: 400000 becomes 0.04.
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
    // GetVideoSize rejects a null pointer for either side, so the unwanted height goes into a
    // local.
    LONG h;
    return GetVideoSize(p, &h);
}

STDMETHODIMP VideoWindowRenderer::get_VideoHeight(LONG* p) {
    if (!p) return E_POINTER;
    LONG w;
    return GetVideoSize(&w, p);
}

// Right and bottom are exclusive: in a 640x480 picture a right edge of 640 passes and 641 fails.
// It reads m_format without locking, so the caller must already hold m_frameLock.
HRESULT VideoWindowRenderer::CheckSourceRect(const RECT& rc) const {
    if (rc.left < 0 || rc.top < 0 || rc.right <= rc.left || rc.bottom <= rc.top) return E_INVALIDARG;
    if (rc.right > m_format.width || rc.bottom > m_format.height) return E_INVALIDARG;
    return S_OK;
}

// The inner block ends the guard before Repaint is called. std::mutex is not recursive, so nothing
// that takes m_frameLock may be called inside that block.
STDMETHODIMP VideoWindowRenderer::SetSourcePosition(LONG Left, LONG Top, LONG Width, LONG Height) {
    {
        std::lock_guard<std::mutex> guard(m_frameLock);
        if (!m_bConnected) return VFW_E_NOT_CONNECTED;
        if (Width <= 0 || Height <= 0) return E_INVALIDARG;
        RECT rc{Left, Top, Left + Width, Top + Height};
        if (HRESULT hr = CheckSourceRect(rc); FAILED(hr)) return hr;
        m_rcSource = rc;
        // Asking for the whole picture by its numbers counts as the default again, so
        // IsUsingDefaultSource then answers S_OK. SetDestinationPosition makes no such comparison
        // and always clears its flag.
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
        // The rectangle is written out from the current format, because GetSourcePosition and
        // GetCurrentImage read m_rcSource without looking at the flag.
        m_rcSource = {0, 0, m_format.width, m_format.height};
        m_bDefaultSource = true;
    }
    Repaint();
    return S_OK;
}

// Only the size is checked. The rectangle may start at negative coordinates, and it is not
// compared with the picture or the window. A bad size is reported even when not connected, unlike
// in SetSourcePosition.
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
    // m_rcDest cannot be returned directly: SetDefaultDestinationPosition only sets a flag and
    // leaves the former rectangle there. The guard is held across this call.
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

// Meant to be called twice: first with a null pDIBImage to learn the size, then with a buffer of
// at least that size. The size query needs a connection but no frame. The lock is held to the end,
// so the format, source rectangle and shown frame stay consistent during the copy.
STDMETHODIMP VideoWindowRenderer::GetCurrentImage(LONG* pBufferSize, LONG* pDIBImage) {
    if (!pBufferSize) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_frameLock);
    if (!m_bConnected) return VFW_E_NOT_CONNECTED;
    const int w = m_rcSource.right - m_rcSource.left, h = m_rcSource.bottom - m_rcSource.top;
    // A 320x240 source rectangle needs 40 + 320 * 240 * 4 = 307240 bytes. Rows of 32-bit pixels
    // need no padding.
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
    // When AdjustFrame returns true the image is taken from m_adjusted, otherwise straight from
    // m_pShown.
    if (AdjustFrame(m_pShown, m_adjusted.data(), m_format)) frame = m_adjusted.data();
    const uint8_t* src[4];
    int srcStride[4];
    m_format.PlanePointers(frame, src, srcStride);
    // Converts the whole frame at its own size and crops afterwards, so the source rectangle can
    // start on any pixel, even an odd one inside a 2x2 chroma block.
    SwsContext* sws = sws_getContext(m_format.width, m_format.height, AVPixelFormat(m_format.pixelFormat), m_format.width,
                                     m_format.height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws) return E_OUTOFMEMORY;
    std::vector<uint8_t> full(size_t(m_format.width) * size_t(m_format.height) * 4);
    uint8_t* dst[4] = {full.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {m_format.width * 4, 0, 0, 0};
    sws_scale(sws, src, srcStride, 0, m_format.height, dst, dstStride);
    sws_freeContext(sws);
    uint8_t* bits = out + sizeof(bi);
    // PlanePointers has already put the rows in top-down order, so this loop both crops and flips.
    // With h = 240, y = 0 lands in row 239. With left 10 and top 20 in a 640-wide frame, the first
    // pixel is read at (20 * 640 + 10) * 4 = 51240.
    for (int y = 0; y < h; ++y)
        std::memcpy(bits + size_t(h - 1 - y) * size_t(w) * 4,
                    full.data() + (size_t(m_rcSource.top + y) * m_format.width + m_rcSource.left) * 4, size_t(w) * 4);
    return S_OK;
}

// S_FALSE is also a success code, so callers must compare with S_OK and not use SUCCEEDED. No
// connection is needed, unlike for the position getters.
STDMETHODIMP VideoWindowRenderer::IsUsingDefaultSource() {
    std::lock_guard<std::mutex> guard(m_frameLock);
    return m_bDefaultSource ? S_OK : S_FALSE;
}

STDMETHODIMP VideoWindowRenderer::IsUsingDefaultDestination() {
    std::lock_guard<std::mutex> guard(m_frameLock);
    return m_bDefaultDest ? S_OK : S_FALSE;
}

}  // namespace zp::dshow
