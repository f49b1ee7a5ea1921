// Colour conversion and scaling of whole frames to 32-bit BGRA with libswscale, on as many slice
// threads as the frame's size is worth (one for an ordinary frame, more for very large ones).
// The frames wrap the caller's memory, so the picture lands straight where the caller wants it.
// Planar 4:2:0 pictures of another size are scaled as 4:2:0 first and converted to BGRA at the
// new size: libswscale's vector code does each of those steps, where scaling and converting at
// once runs about twice as long.
#pragma once

#include <cstdint>
#include <vector>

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
    // Runs one context from a frame of the caller's planes into another.
    bool Run(SwsContext* ctx, const std::uint8_t* const src[4], const int srcStride[4], int sw, int sh,
             AVPixelFormat srcFormat, std::uint8_t* const dst[4], const int dstStride[4], int dw, int dh,
             AVPixelFormat dstFormat);

    SwsContext* m_ctx = nullptr;      // the source into BGRA, or into m_planes when scaling in two steps
    SwsContext* m_convert = nullptr;  // m_planes into BGRA, for two steps
    std::vector<std::uint8_t> m_planes;  // the picture scaled, still 4:2:0
    AVFrame* m_src = nullptr;
    AVFrame* m_dst = nullptr;
    int m_sw = 0, m_sh = 0, m_dw = 0, m_dh = 0;
    AVPixelFormat m_format = AV_PIX_FMT_NONE;
};

}  // namespace zp::dshow
