// Pictures of the file source pin: each decoded picture into a sample, as it is shown (square
// pixels, the stored size, turned by the display matrix).
#include "filters/FileSourcePin.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "amvideo.h"
#include "zp/ProcessCores.h"
#include "filters/FileSourceTimes.h"

namespace zp::dshow {

using namespace source;

HRESULT FileSourcePin::FillVideo(IMediaSample* sample) {
    LONGLONG start, stop;
    {
        std::lock_guard<std::mutex> guard(m_seekLock);
        start = m_start;
        stop = m_stopPos;
    }
    JoinCatchUp(false);
    for (;;) {
        HRESULT hr = DecodeNext();
        if (hr != S_OK) return hr;
        LONGLONG pts = FramePts100ns();
        if (pts < 0) pts = m_lastPts + m_frameTime;
        m_lastPts = pts;
        LONGLONG dur = m_frame->pkt_duration > 0
                           ? av_rescale_q(m_frame->pkt_duration, m_fmt->streams[m_stream]->time_base, kTimeBase100ns)
                           : m_frameTime;
        // Key frames are indexed by decode time: with reordered frames the demuxer may land on
        // a key frame shown after the target. Then seek again from further back.
        if (m_firstAfterSeek) {
            m_firstAfterSeek = false;
            if (m_discardBefore && pts > std::max(start, m_streamStart) + kSeekSlack && start > m_streamStart &&
                m_seekBackoff < kMaxSeekBackoff) {
                av_frame_unref(m_frame);
                SeekDemuxer(m_seekBackoff ? m_seekBackoff * 2 : kUnits / 2);
                continue;
            }
        }
        if (m_discardBefore && pts + dur <= start + kSeekSlack) {
            av_frame_unref(m_frame);
            continue;
        }
        bool first = m_discardBefore;
        m_discardBefore = false;
        if (m_shadow) m_quickServed = true;  // the next picture comes from the frame threads
        if (stop >= 0 && pts >= stop) {
            av_frame_unref(m_frame);
            return S_FALSE;
        }
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const auto* vih = m_mt.Format<VIDEOINFOHEADER>();
        if (!data || !vih) return E_UNEXPECTED;
        const GUID& sub = m_mt.subtype;
        int w = m_width, h = m_height;
        uint8_t* dst[4] = {};
        int dstStride[4] = {};
        AVPixelFormat dstFmt;
        int pixelBytes = 1;
        LONG size;
        if (sub == MEDIASUBTYPE_RGB32) {
            dstFmt = AV_PIX_FMT_BGRA;
            pixelBytes = 4;
            size = w * 4 * h;
            if (vih->bmiHeader.biHeight < 0) {
                dst[0] = data;
                dstStride[0] = w * 4;
            } else {  // bottom-up: write the last row first
                dst[0] = data + std::ptrdiff_t(w) * 4 * (h - 1);
                dstStride[0] = -w * 4;
            }
        } else {
            dstFmt = AV_PIX_FMT_YUV420P;
            int cw = (w + 1) / 2, ch = (h + 1) / 2;
            uint8_t* y = data;
            uint8_t* first2 = y + std::ptrdiff_t(w) * h;
            uint8_t* second = first2 + std::ptrdiff_t(cw) * ch;
            bool yv12 = sub == MEDIASUBTYPE_YV12;
            dst[0] = y;
            dst[1] = yv12 ? second : first2;  // U
            dst[2] = yv12 ? first2 : second;  // V
            dstStride[0] = w;
            dstStride[1] = dstStride[2] = cw;
            size = w * h + 2 * cw * ch;
        }
        if (size > sample->GetSize()) return VFW_E_BUFFER_OVERFLOW;
        hr = CopyPicture(dst, dstStride, dstFmt, pixelBytes);
        if (FAILED(hr)) return hr;
        sample->SetActualDataLength(size);
        REFERENCE_TIME ts = pts - start, te = ts + dur;
        sample->SetTime(&ts, &te);
        LONGLONG frameNo = (pts + m_frameTime / 2) / m_frameTime, frameEnd = frameNo + 1;
        sample->SetMediaTime(&frameNo, &frameEnd);
        sample->SetSyncPoint(TRUE);
        sample->SetDiscontinuity(first);
        av_frame_unref(m_frame);
        ReachedTime(pts + dur);
        // The still picture of a paused seek came from a drained decoder: it decodes its way to
        // the next picture while this one is shown.
        if (m_drainedForStill) StartCatchUp(pts);
        return S_OK;
    }
}

HRESULT FileSourcePin::CopyPicture(uint8_t* const dst[4], const int dstStride[4], int dstFormat, int pixelBytes) {
    const AVPixelFormat fmt = AVPixelFormat(dstFormat);
    const int sw = m_storedWidth, sh = m_storedHeight;
    const int planes = fmt == AV_PIX_FMT_YUV420P ? 3 : 1;
    // A picture of another size (the stream changed size, or its pixels are not square) is scaled
    // into the stored size, so it fills the same area as every other.
    const bool asStored = m_frame->width == sw && m_frame->height == sh && m_frame->format == fmt;
    if (m_orientation.Identity()) {
        if (asStored && planes == 3) {
            av_image_copy_plane(dst[0], dstStride[0], m_frame->data[0], m_frame->linesize[0], sw, sh);
            av_image_copy_plane(dst[1], dstStride[1], m_frame->data[1], m_frame->linesize[1], (sw + 1) / 2, (sh + 1) / 2);
            av_image_copy_plane(dst[2], dstStride[2], m_frame->data[2], m_frame->linesize[2], (sw + 1) / 2, (sh + 1) / 2);
            return S_OK;
        }
        m_sws = sws_getCachedContext(m_sws, m_frame->width, m_frame->height, AVPixelFormat(m_frame->format), sw, sh,
                                     fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_sws) return E_FAIL;
        sws_scale(m_sws, m_frame->data, m_frame->linesize, 0, m_frame->height, dst, dstStride);
        return S_OK;
    }
    // Turned: first the picture as stored in the sample's format, then turned into the sample.
    const uint8_t* const* src = m_frame->data;
    const int* srcStride = m_frame->linesize;
    if (!asStored) {
        if (!m_scaled && !(m_scaled = av_frame_alloc())) return E_OUTOFMEMORY;
        if (m_scaled->width != sw || m_scaled->height != sh || m_scaled->format != fmt || !m_scaled->data[0]) {
            av_frame_unref(m_scaled);
            m_scaled->width = sw;
            m_scaled->height = sh;
            m_scaled->format = fmt;
            if (av_frame_get_buffer(m_scaled, 0) < 0) return E_OUTOFMEMORY;
        }
        m_sws = sws_getCachedContext(m_sws, m_frame->width, m_frame->height, AVPixelFormat(m_frame->format), sw, sh,
                                     fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_sws) return E_FAIL;
        sws_scale(m_sws, m_frame->data, m_frame->linesize, 0, m_frame->height, m_scaled->data, m_scaled->linesize);
        src = m_scaled->data;
        srcStride = m_scaled->linesize;
    }
    // A quarter turn reads the picture across its rows: a large one is turned in bands of whole
    // chroma blocks on a few threads, so that it costs about what the plain copy does.
    const unsigned cores = unsigned(zp::ProcessCores());
    if (!m_workers && cores > 1 && int64_t(sw) * sh >= 640 * 480)
        m_workers = std::make_unique<SliceWorkers>(int(std::min(3u, cores - 1)));
    const int shownRows = m_orientation.transpose ? sw : sh;
    const int bands = m_workers ? 4 : 1;
    const int bandRows = ((shownRows + bands - 1) / bands + 15) / 16 * 16;
    auto copyBand = [&](int band) {
        for (int p = 0; p < planes; ++p) {
            const int pw = p ? (sw + 1) / 2 : sw, ph = p ? (sh + 1) / 2 : sh;
            const int scale = p ? 2 : 1;
            OrientPlaneRows(src[p], srcStride[p], pw, ph, pixelBytes, dst[p], dstStride[p], m_orientation,
                            band * bandRows / scale, bandRows / scale);
        }
    };
    if (m_workers) m_workers->Run(bands, copyBand);
    else copyBand(0);
    return S_OK;
}

}  // namespace zp::dshow
