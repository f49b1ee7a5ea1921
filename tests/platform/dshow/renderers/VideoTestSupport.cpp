// Pictures, windows and pixels for the renderer tests.
#include "VideoTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "zp/DisplayBackend.h"
#include "zp/WindowSurface.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace zp::test {
namespace {

// Makes reference pictures, converts them to and from stream layouts, and gives tests a window, a
// message loop and access to surface pixels. Layout supplies plane pointers and strides to both
// ToSubtype and FromSubtype, so the two directions agree on where samples lie. RecordingProc
// appends message ids to g_received under g_lock, and OwnerWindow reads and erases its own entry
// under the same lock. Posted messages arrive while PumpUntil runs on the thread that made the
// window.
std::mutex g_lock;
std::map<HWND, std::vector<UINT>> g_received;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    {
        // The lock ends with this inner scope because DefWindowProcW can send further messages to
        // the same window. Those re-enter this procedure, and locking the non-recursive mutex
        // twice would hang.
        std::lock_guard<std::mutex> guard(g_lock);
        g_received[hwnd].push_back(msg);
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

struct Planes {
    uint8_t* data[4] = {};
    int stride[4] = {};
    AVPixelFormat format = AV_PIX_FMT_NONE;
};

// Planes are packed with no row padding, and 4:2:0 needs even sizes to fill FrameBytes exactly. At
// 64x48, I420 has luma at 0, chroma at 3072 and 3840, and ends at 4608.
Planes Layout(BYTE* base, int w, int h, REFGUID subtype) {
    Planes p;
    if (subtype == MEDIASUBTYPE_I420 || subtype == MEDIASUBTYPE_YV12) {
        p.format = AV_PIX_FMT_YUV420P;
        p.data[0] = base;
        uint8_t* first = base + w * h;
        uint8_t* second = first + (w / 2) * (h / 2);
        // YV12 stores V before U while swscale wants U in data[1], so the pointers are swapped and
        // the bytes stay put.
        p.data[1] = subtype == MEDIASUBTYPE_YV12 ? second : first;
        p.data[2] = subtype == MEDIASUBTYPE_YV12 ? first : second;
        p.stride[0] = w;
        p.stride[1] = p.stride[2] = w / 2;
    } else if (subtype == MEDIASUBTYPE_NV12) {
        p.format = AV_PIX_FMT_NV12;
        p.data[0] = base;
        p.data[1] = base + w * h;
        p.stride[0] = p.stride[1] = w;
    } else if (subtype == MEDIASUBTYPE_YUY2) {
        p.format = AV_PIX_FMT_YUYV422;
        p.data[0] = base;
        p.stride[0] = w * 2;
    } else {
        p.format = AV_PIX_FMT_BGRA;
        p.data[0] = base;
        p.stride[0] = w * 4;
    }
    return p;
}

// Must match the extent Layout describes, since swscale writes through those pointers into a
// buffer of this size.
size_t FrameBytes(int w, int h, REFGUID subtype) {
    if (subtype == MEDIASUBTYPE_I420 || subtype == MEDIASUBTYPE_YV12 || subtype == MEDIASUBTYPE_NV12)
        return size_t(w) * h * 3 / 2;
    if (subtype == MEDIASUBTYPE_YUY2) return size_t(w) * h * 2;
    return size_t(w) * h * 4;
}

}  // namespace

std::vector<uint32_t> ReferencePicture(int width, int height) {
    std::vector<uint32_t> px(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int bx = x / kBlock, by = y / kBlock;
            // The modulo and offset keep channels within 30..229, clear of black and white. Block
            // (1, 0) gives 67, 43, 101, so its pixels are 0xFF432B65.
            const uint32_t r = uint32_t((bx * 37 + by * 11) % 200 + 30);
            const uint32_t g = uint32_t((bx * 13 + by * 47) % 200 + 30);
            const uint32_t b = uint32_t((bx * 71 + by * 23) % 200 + 30);
            px[size_t(y) * width + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    return px;
}

std::vector<BYTE> ToSubtype(const std::vector<uint32_t>& bgra, int w, int h, REFGUID subtype) {
    std::vector<BYTE> out(FrameBytes(w, h, subtype));
    // RGB32 already has the picture's layout, so its bytes, alpha included, pass through without
    // swscale.
    if (subtype == MEDIASUBTYPE_RGB32) {
        std::memcpy(out.data(), bgra.data(), out.size());
        return out;
    }
    Planes dst = Layout(out.data(), w, h, subtype);
    SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, dst.format, SWS_POINT, nullptr, nullptr, nullptr);
    const uint8_t* src[4] = {reinterpret_cast<const uint8_t*>(bgra.data()), nullptr, nullptr, nullptr};
    const int srcStride[4] = {w * 4, 0, 0, 0};
    sws_scale(sws, src, srcStride, 0, h, dst.data, dst.stride);
    sws_freeContext(sws);
    return out;
}

std::vector<uint32_t> FromSubtype(const std::vector<BYTE>& frame, int w, int h, REFGUID subtype) {
    std::vector<uint32_t> out(size_t(w) * h);
    std::vector<BYTE> copy = frame;
    Planes src = Layout(copy.data(), w, h, subtype);
    // BGR0 marks the fourth byte as padding, so whatever a frame holds there doesn't reach the
    // output as alpha.
    if (subtype == MEDIASUBTYPE_RGB32) src.format = AV_PIX_FMT_BGR0;
    SwsContext* sws = sws_getContext(w, h, src.format, w, h, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out.data()), nullptr, nullptr, nullptr};
    const int dstStride[4] = {w * 4, 0, 0, 0};
    sws_scale(sws, src.data, src.stride, 0, h, dst, dstStride);
    sws_freeContext(sws);
    return out;
}

double MeanLuma(const std::vector<uint32_t>& bgra) {
    double sum = 0;
    for (uint32_t p : bgra) sum += 0.299 * ((p >> 16) & 255) + 0.587 * ((p >> 8) & 255) + 0.114 * (p & 255);
    // An empty picture gives 0 instead of a division by zero.
    return bgra.empty() ? 0 : sum / double(bgra.size());
}

int PixelDistance(uint32_t a, uint32_t b) {
    int d = 0;
    // Shifts 0, 8 and 16 visit blue, green and red, so alpha is ignored: 0xFF102030 against
    // 0x00122530 gives 5, from green.
    for (int s = 0; s < 24; s += 8) d = std::max(d, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
    return d;
}

OwnerWindow::OwnerWindow(int width, int height) {
    static std::once_flag once;
    // Registering the same class name twice in a process fails, so later windows reuse the first
    // registration.
    std::call_once(once, [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = u"RendererTestOwner";
        RegisterClassExW(&wc);
    });
    m_hwnd = CreateWindowExW(0, u"RendererTestOwner", u"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                             width, height, nullptr, nullptr, nullptr, nullptr);
}

OwnerWindow::~OwnerWindow() {
    // Destruction sends messages that RecordingProc still records, so the entry is erased
    // afterwards. Taking the lock before this call would deadlock.
    if (m_hwnd) DestroyWindow(m_hwnd);
    std::lock_guard<std::mutex> guard(g_lock);
    g_received.erase(m_hwnd);
}

std::vector<UINT> OwnerWindow::Received() const {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_received.find(m_hwnd);
    return it == g_received.end() ? std::vector<UINT>{} : it->second;
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Tested after the queue is drained and before the clock, so the condition is checked at
        // least once even with a zero timeout.
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

uint32_t SurfacePixel(HWND topLevel, int x, int y) {
    auto s = win::GetTopLevelSurface(topLevel);
    if (!s) return 0;
    // Held while the size and the pixels are read, so the bounds check and the index refer to the
    // same surface state.
    std::lock_guard<std::mutex> guard(s->lock);
    if (x < 0 || y < 0 || x >= s->width || y >= s->height) return 0;
    return s->pixels[size_t(y) * s->width + x];
}

void FillSurface(HWND topLevel, uint32_t value) {
    auto s = win::GetTopLevelSurface(topLevel);
    if (!s) return;
    std::lock_guard<std::mutex> guard(s->lock);
    std::fill(s->pixels.begin(), s->pixels.end(), value);
}

HWND FirstChild(HWND parent) { return GetWindow(parent, GW_CHILD); }

}  // namespace zp::test
