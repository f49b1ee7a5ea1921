#include "renderers/ThreadedScaler.h"

#include "base/ProcessCores.h"

#include <algorithm>
#include <thread>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace zp::dshow {

namespace {

// The frames only borrow the caller's planes: their buffers free nothing.
void KeepMemory(void*, std::uint8_t*) {}

// A reference-counted view of memory the caller owns (the scaler wants counted buffers).
AVBufferRef* Borrow(const std::uint8_t* data) {
    return av_buffer_create(const_cast<std::uint8_t*>(data), 1, KeepMemory, nullptr, 0);
}

}  // namespace

ThreadedScaler::ThreadedScaler() : m_src(av_frame_alloc()), m_dst(av_frame_alloc()) {}

ThreadedScaler::~ThreadedScaler() {
    sws_freeContext(m_ctx);
    av_frame_free(&m_src);
    av_frame_free(&m_dst);
}

bool ThreadedScaler::Prepare(int sw, int sh, AVPixelFormat srcFormat, int dw, int dh) {
    if (m_ctx && sw == m_sw && sh == m_sh && dw == m_dw && dh == m_dh && srcFormat == m_format) return true;
    sws_freeContext(m_ctx);
    m_ctx = sws_alloc_context();
    if (!m_ctx) return false;
    const int threads = ProcessCores();
    av_opt_set_int(m_ctx, "srcw", sw, 0);
    av_opt_set_int(m_ctx, "srch", sh, 0);
    av_opt_set_int(m_ctx, "src_format", srcFormat, 0);
    av_opt_set_int(m_ctx, "dstw", dw, 0);
    av_opt_set_int(m_ctx, "dsth", dh, 0);
    av_opt_set_int(m_ctx, "dst_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(m_ctx, "sws_flags", SWS_BILINEAR, 0);
    av_opt_set_int(m_ctx, "threads", threads, 0);
    if (sws_init_context(m_ctx, nullptr, nullptr) < 0) {
        sws_freeContext(m_ctx);
        m_ctx = nullptr;
        return false;
    }
    m_sw = sw;
    m_sh = sh;
    m_dw = dw;
    m_dh = dh;
    m_format = srcFormat;
    return true;
}

bool ThreadedScaler::Scale(const std::uint8_t* const src[4], const int srcStride[4], int sw, int sh,
                           AVPixelFormat srcFormat, std::uint8_t* dst, int dstStride, int dw, int dh) {
    if (!m_src || !m_dst || !src || !src[0] || !dst || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return false;
    if (!Prepare(sw, sh, srcFormat, dw, dh)) return false;

    m_src->format = srcFormat;
    m_src->width = sw;
    m_src->height = sh;
    for (int p = 0; p < 4; ++p) {
        m_src->data[p] = const_cast<std::uint8_t*>(src[p]);
        m_src->linesize[p] = srcStride[p];
        if (src[p]) m_src->buf[p] = Borrow(src[p]);
    }
    m_dst->format = AV_PIX_FMT_BGRA;
    m_dst->width = dw;
    m_dst->height = dh;
    m_dst->data[0] = dst;
    m_dst->linesize[0] = dstStride;
    m_dst->buf[0] = Borrow(dst);

    const bool ok = m_src->buf[0] && m_dst->buf[0] && sws_scale_frame(m_ctx, m_dst, m_src) >= 0;
    av_frame_unref(m_src);
    av_frame_unref(m_dst);
    return ok;
}

}  // namespace zp::dshow
