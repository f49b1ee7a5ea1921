/*
 * Turns a picture in the caller's memory into BGRA, at the same size or another, through one or
 * two cached libswscale contexts. Scale checks its arguments, has Prepare set up the contexts for
 * this size and format, then calls Run once, or twice with m_planes holding the scaled 4:2:0
 * picture in between. Run dresses the raw planes as AVFrames for the length of one conversion.
 * Successive calls share the contexts, frames and m_planes without a lock, so one object must not
 * run two Scale calls at the same time.
 */
#include "renderers/ThreadedScaler.h"

#include "zp/ProcessCores.h"

#include <algorithm>
#include <utility>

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
    // The size of 1 is nominal, as the frame's data pointers and line sizes describe the picture.
    // The reference does not keep the memory alive: the caller's planes must outlast the call.
    return av_buffer_create(const_cast<std::uint8_t*>(data), 1, KeepMemory, nullptr, 0);
}

}  // namespace

ThreadedScaler::ThreadedScaler() : m_src(av_frame_alloc()), m_dst(av_frame_alloc()) {}

ThreadedScaler::~ThreadedScaler() {
    sws_freeContext(m_ctx);
    sws_freeContext(m_convert);
    av_frame_free(&m_src);
    av_frame_free(&m_dst);
}

namespace {

// A threaded context from one size and format to another, bilinear; null when it cannot be made.
SwsContext* NewContext(int sw, int sh, AVPixelFormat from, int dw, int dh, AVPixelFormat to) {
    SwsContext* ctx = sws_alloc_context();
    if (!ctx) return nullptr;
    av_opt_set_int(ctx, "srcw", sw, 0);
    av_opt_set_int(ctx, "srch", sh, 0);
    av_opt_set_int(ctx, "src_format", from, 0);
    av_opt_set_int(ctx, "dstw", dw, 0);
    av_opt_set_int(ctx, "dsth", dh, 0);
    av_opt_set_int(ctx, "dst_format", to, 0);
    av_opt_set_int(ctx, "sws_flags", SWS_BILINEAR, 0);
    av_opt_set_int(ctx, "threads", zp::ProcessCores(), 0);
    // The options have to be set before this call. On failure the exchange frees the context and
    // leaves ctx null for the return below.
    if (sws_init_context(ctx, nullptr, nullptr) < 0) sws_freeContext(std::exchange(ctx, nullptr));
    return ctx;
}

}  // namespace

bool ThreadedScaler::Prepare(int sw, int sh, AVPixelFormat srcFormat, int dw, int dh) {
    if (m_ctx && sw == m_sw && sh == m_sh && dw == m_dw && dh == m_dh && srcFormat == m_format) return true;
    sws_freeContext(std::exchange(m_ctx, nullptr));
    sws_freeContext(std::exchange(m_convert, nullptr));
    // Forgetting the format makes the cache test above miss after a failed set-up, so the next
    // call builds the contexts anew.
    m_format = AV_PIX_FMT_NONE;
    const bool twoSteps = srcFormat == AV_PIX_FMT_YUV420P && (sw != dw || sh != dh);
    if (twoSteps) {
        m_ctx = NewContext(sw, sh, srcFormat, dw, dh, AV_PIX_FMT_YUV420P);
        m_convert = NewContext(dw, dh, AV_PIX_FMT_YUV420P, dw, dh, AV_PIX_FMT_BGRA);
        // Chroma sides round up so that odd sizes keep their last column and row: 5x3 takes 15
        // luma bytes and 3 * 2 = 6 for each chroma plane, 27 in all.
        const size_t luma = size_t(dw) * size_t(dh), chroma = size_t((dw + 1) / 2) * size_t((dh + 1) / 2);
        m_planes.assign(luma + 2 * chroma, 0);
        if (!m_ctx || !m_convert) return false;
    } else {
        m_planes.clear();
        m_planes.shrink_to_fit();
        m_ctx = NewContext(sw, sh, srcFormat, dw, dh, AV_PIX_FMT_BGRA);
        if (!m_ctx) return false;
    }
    m_sw = sw;
    m_sh = sh;
    m_dw = dw;
    m_dh = dh;
    m_format = srcFormat;
    return true;
}

bool ThreadedScaler::Run(SwsContext* ctx, const std::uint8_t* const src[4], const int srcStride[4], int sw, int sh,
                         AVPixelFormat srcFormat, std::uint8_t* const dst[4], const int dstStride[4], int dw, int dh,
                         AVPixelFormat dstFormat) {
    m_src->format = srcFormat;
    m_src->width = sw;
    m_src->height = sh;
    for (int p = 0; p < 4; ++p) {
        m_src->data[p] = const_cast<std::uint8_t*>(src[p]);
        m_src->linesize[p] = srcStride[p];
        if (src[p]) m_src->buf[p] = Borrow(src[p]);
    }
    m_dst->format = dstFormat;
    m_dst->width = dw;
    m_dst->height = dh;
    for (int p = 0; p < 4; ++p) {
        m_dst->data[p] = dst[p];
        m_dst->linesize[p] = dstStride[p];
        if (dst[p]) m_dst->buf[p] = Borrow(dst[p]);
    }
    // Given a destination without buffers, sws_scale_frame would allocate its own and the picture
    // would not reach the caller, so a failed Borrow of either first plane stops here.
    const bool ok = m_src->buf[0] && m_dst->buf[0] && sws_scale_frame(ctx, m_dst, m_src) >= 0;
    // Drops the borrowed references, on failure too, and resets both frames for the next Run.
    av_frame_unref(m_src);
    av_frame_unref(m_dst);
    return ok;
}

bool ThreadedScaler::Scale(const std::uint8_t* const src[4], const int srcStride[4], int sw, int sh,
                           AVPixelFormat srcFormat, std::uint8_t* dst, int dstStride, int dw, int dh) {
    if (!m_src || !m_dst || !src || !src[0] || !dst || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return false;
    if (!Prepare(sw, sh, srcFormat, dw, dh)) return false;
    std::uint8_t* const out[4] = {dst, nullptr, nullptr, nullptr};
    const int outStride[4] = {dstStride, 0, 0, 0};
    if (!m_convert) return Run(m_ctx, src, srcStride, sw, sh, srcFormat, out, outStride, dw, dh, AV_PIX_FMT_BGRA);
    const int cw = (dw + 1) / 2, ch = (dh + 1) / 2;
    // The layout must match the size Prepare gave m_planes: for 1280x720, U starts at 921600 and V
    // at 921600 + 230400 = 1152000.
    std::uint8_t* const planes[4] = {m_planes.data(), m_planes.data() + size_t(dw) * dh,
                                     m_planes.data() + size_t(dw) * dh + size_t(cw) * ch, nullptr};
    const int planeStride[4] = {dw, cw, cw, 0};
    return Run(m_ctx, src, srcStride, sw, sh, srcFormat, planes, planeStride, dw, dh, AV_PIX_FMT_YUV420P) &&
           Run(m_convert, planes, planeStride, dw, dh, AV_PIX_FMT_YUV420P, out, outStride, dw, dh, AV_PIX_FMT_BGRA);
}

}  // namespace zp::dshow
