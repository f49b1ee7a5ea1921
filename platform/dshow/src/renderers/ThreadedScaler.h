// Colour conversion and scaling of whole frames to 32-bit BGRA with libswscale's slice threads.
// The frames wrap the caller's memory, so the picture lands straight where the caller wants it.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct SwsContext;
struct AVFrame;

namespace zp::dshow {

class ThreadedScaler {
public:
    ThreadedScaler();
    ~ThreadedScaler();
    ThreadedScaler(const ThreadedScaler&) = delete;
    ThreadedScaler& operator=(const ThreadedScaler&) = delete;

    // Scales a sw x sh picture of srcFormat into a dw x dh BGRA block at dst. The context is made
    // again only when a size or the format changes. False when the conversion cannot be set up.
    bool Scale(const std::uint8_t* const src[4], const int srcStride[4], int sw, int sh, AVPixelFormat srcFormat,
               std::uint8_t* dst, int dstStride, int dw, int dh);

private:
    bool Prepare(int sw, int sh, AVPixelFormat srcFormat, int dw, int dh);

    SwsContext* m_ctx = nullptr;
    AVFrame* m_src = nullptr;
    AVFrame* m_dst = nullptr;
    int m_sw = 0, m_sh = 0, m_dw = 0, m_dh = 0;
    AVPixelFormat m_format = AV_PIX_FMT_NONE;
};

}  // namespace zp::dshow
