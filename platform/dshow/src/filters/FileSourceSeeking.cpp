// Seeking of the file source pin: the demuxer sent to the key frame before a position, and
// IMediaSeeking for the graph.
#include "filters/FileSourcePin.h"

#include <algorithm>
#include <cmath>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include "filters/FileSourceTimes.h"

namespace zp::dshow {

using namespace source;

LONGLONG FileSourcePin::ToMediaTime(int64_t ts) const {
    LONGLONG t = av_rescale_q(ts, m_fmt->streams[m_stream]->time_base, kTimeBase100ns);
    if (m_origin != AV_NOPTS_VALUE) t -= av_rescale(m_origin, kUnits, AV_TIME_BASE);
    return t;
}

void FileSourcePin::SeekToStart() {
    AVStream* st = m_fmt->streams[m_stream];
    const int64_t first = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    // Demuxers that search by decoding time (MPEG-TS and -PS) land past the first key frame when
    // asked for the first picture's time, since that frame is decoded before it is shown: aiming
    // well before it lands on the first packet. Demuxers that refuse a time before their first
    // one take the range form.
    const int64_t before = first - av_rescale_q(10 * kUnits, kTimeBase100ns, st->time_base);
    if (av_seek_frame(m_fmt, m_stream, before, AVSEEK_FLAG_BACKWARD) >= 0) return;
    if (avformat_seek_file(m_fmt, m_stream, INT64_MIN, first, first, 0) >= 0) return;
    av_seek_frame(m_fmt, -1, m_fmt->start_time != AV_NOPTS_VALUE ? m_fmt->start_time : 0, AVSEEK_FLAG_BACKWARD);
}

bool FileSourcePin::DecodesOnToStart() {
    if (!m_video || !m_sentAny || m_sentUntimed || m_drained || m_drainedForStill || m_opener.joinable() ||
        m_active != m_dec || m_shadow || m_spareHeld || m_skipOld || m_keySearch)
        return false;
    // Every picture that came out ends before the start, and every one sent to be skipped: the
    // picture the start is in is still to come.
    if (m_outUntimed || (m_outAny && m_outEnd > m_start) || m_skippedEnd > m_start) return false;
    // The key frame a seek would land on is one the decoder has read already (or one before it).
    AVStream* st = m_fmt->streams[m_stream];
    int64_t ts = av_rescale_q(m_start, kTimeBase100ns, st->time_base);
    if (m_origin != AV_NOPTS_VALUE) ts += av_rescale_q(m_origin, AVRational{1, AV_TIME_BASE}, st->time_base);
    const int key = av_index_search_timestamp(st, ts, AVSEEK_FLAG_BACKWARD);
    const AVIndexEntry* entry = key >= 0 ? avformat_index_get_entry(st, key) : nullptr;
    // ... and not before the one the decoder started from.
    return entry && entry->timestamp <= m_sentLastDts && entry->timestamp >= m_sentFirstDts;
}

void FileSourcePin::NoteSent(const AVPacket* packet) {
    const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    if (packet->pts == AV_NOPTS_VALUE || dts == AV_NOPTS_VALUE) {
        m_sentUntimed = true;
        return;
    }
    const AVStream* st = m_fmt->streams[m_stream];
    const LONGLONG dur =
        packet->duration > 0 ? av_rescale_q(packet->duration, st->time_base, kTimeBase100ns) : m_frameTime;
    const LONGLONG end = ToMediaTime(packet->pts) + dur;
    // As SkipUnreferencedBeforeStart decides it: a picture before the start is not decoded when
    // no other needs it, so it never comes out.
    if (m_discardBefore && end <= m_start + kSeekSlack) m_skippedEnd = std::max(m_skippedEnd, end);
    if (!m_sentAny) m_sentFirstDts = dts;
    m_sentLastDts = m_sentAny ? std::max(m_sentLastDts, dts) : dts;
    m_sentEnd = m_sentAny ? std::max(m_sentEnd, end) : end;
    m_sentAny = true;
}

void FileSourcePin::NoteOut(const AVFrame* frame) {
    int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = frame->pts;
    if (ts == AV_NOPTS_VALUE) {
        m_outUntimed = true;
        return;
    }
    const LONGLONG dur = frame->pkt_duration > 0
                             ? av_rescale_q(frame->pkt_duration, m_fmt->streams[m_stream]->time_base, kTimeBase100ns)
                             : m_frameTime;
    const LONGLONG end = ToMediaTime(ts) + dur;
    m_outEnd = m_outAny ? std::max(m_outEnd, end) : end;
    m_outAny = true;
}

void FileSourcePin::SeekDemuxer(LONGLONG backoff) {
    if (backoff == 0 && DecodesOnToStart()) {
        // The decoder goes on as it is: its pictures before the start are dropped (FillVideo),
        // and those not yet sent that no other picture needs are not decoded.
        m_chooseStart = false;
        m_drainedForStill = false;
        m_stillDrainSpent = false;
        m_discardBefore = true;
        m_firstAfterSeek = false;
        m_seekBackoff = 0;
        return;
    }
    m_sentAny = false;
    m_sentUntimed = false;
    m_outAny = m_outUntimed = false;
    m_skippedEnd = INT64_MIN;
    AVStream* st = m_fmt->streams[m_stream];
    const LONGLONG target = m_start - backoff;
    // Up to the stream's first picture the demuxer goes back to its first packet; further on to
    // the key frame before the time, as far as its index knows one.
    bool atStart = target <= m_streamStart;
    if (!atStart) {
        int64_t ts = av_rescale_q(target, kTimeBase100ns, st->time_base);
        if (m_origin != AV_NOPTS_VALUE) ts += av_rescale_q(m_origin, AVRational{1, AV_TIME_BASE}, st->time_base);
        atStart = av_seek_frame(m_fmt, m_stream, ts, AVSEEK_FLAG_BACKWARD) < 0;
    }
    if (atStart) SeekToStart();
    m_keySearch = m_video && !atStart;
    m_keySearchSkipped = 0;
    if (!m_opener.joinable()) avcodec_flush_buffers(m_dec);  // one still opening has decoded nothing
    if (m_quick) avcodec_flush_buffers(m_quick);
    m_active = m_dec;
    m_shadow = nullptr;
    if (m_spare) av_frame_unref(m_spare);
    m_spareHeld = false;
    m_skipOld = false;
    m_chooseStart = m_quick != nullptr;
    m_prefetchedToSend = false;
    if (m_prefetchedPacket) av_packet_unref(m_prefetchedPacket);
    m_drainedForStill = false;
    m_stillDrainSpent = false;
    if (m_swr) swr_init(m_swr);
    m_drained = false;
    m_discardBefore = true;
    m_firstAfterSeek = true;
    m_seekBackoff = backoff;
    m_pending.clear();
    m_audioEnd = false;
}

void FileSourcePin::OnThreadStart() {
    LONGLONG start, stop;
    double rate;
    {
        std::lock_guard<std::mutex> guard(m_seekLock);
        if (m_seekPending) {
            JoinCatchUp(true);  // a catch-up after the last still picture is of no use now
            if (!UsePrefetched()) SeekDemuxer();
            m_seekPending = false;
        }
        start = m_start;
        stop = m_stopPos >= 0 ? m_stopPos : m_duration.load();
        rate = m_rate;
    }
    DeliverNewSegment(start, stop, rate);
}

HRESULT FileSourcePin::Inactive() {
    HRESULT hr = SourceStream::Inactive();
    std::lock_guard<std::mutex> guard(m_seekLock);
    m_seekPending = true;  // a new run starts again from the segment start
    return hr;
}

// --- IMediaSeeking ---------------------------------------------------------------------------------

STDMETHODIMP FileSourcePin::GetCapabilities(DWORD* pCapabilities) {
    if (!pCapabilities) return E_POINTER;
    *pCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                     AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration |
                     AM_SEEKING_Source;
    return S_OK;
}

STDMETHODIMP FileSourcePin::CheckCapabilities(DWORD* pCapabilities) {
    if (!pCapabilities) return E_POINTER;
    DWORD have = 0;
    GetCapabilities(&have);
    DWORD want = *pCapabilities;
    *pCapabilities = want & have;
    if (*pCapabilities == want) return S_OK;
    return *pCapabilities ? S_FALSE : E_FAIL;
}

STDMETHODIMP FileSourcePin::IsFormatSupported(const GUID* pFormat) {
    if (!pFormat) return E_POINTER;
    return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}
STDMETHODIMP FileSourcePin::QueryPreferredFormat(GUID* pFormat) {
    if (!pFormat) return E_POINTER;
    *pFormat = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}
STDMETHODIMP FileSourcePin::GetTimeFormat(GUID* pFormat) { return QueryPreferredFormat(pFormat); }
STDMETHODIMP FileSourcePin::IsUsingTimeFormat(const GUID* pFormat) { return IsFormatSupported(pFormat); }
STDMETHODIMP FileSourcePin::SetTimeFormat(const GUID* pFormat) {
    if (!pFormat) return E_POINTER;
    return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

STDMETHODIMP FileSourcePin::GetDuration(LONGLONG* pDuration) {
    if (!pDuration) return E_POINTER;
    *pDuration = m_duration;
    return S_OK;
}

STDMETHODIMP FileSourcePin::GetStopPosition(LONGLONG* pStop) {
    if (!pStop) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_seekLock);
    *pStop = m_stopPos >= 0 ? m_stopPos : m_duration.load();
    return S_OK;
}

STDMETHODIMP FileSourcePin::GetCurrentPosition(LONGLONG* pCurrent) {
    if (!pCurrent) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_seekLock);
    *pCurrent = m_start;
    return S_OK;
}

STDMETHODIMP FileSourcePin::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                              const GUID* pSourceFormat) {
    if (!pTarget) return E_POINTER;
    auto mediaTime = [](const GUID* f) { return !f || *f == TIME_FORMAT_MEDIA_TIME; };
    if (!mediaTime(pTargetFormat) || !mediaTime(pSourceFormat)) return E_INVALIDARG;
    *pTarget = Source;
    return S_OK;
}

STDMETHODIMP FileSourcePin::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) {
    DWORD curMode = dwCurrentFlags & AM_SEEKING_PositioningBitsMask;
    DWORD stopMode = dwStopFlags & AM_SEEKING_PositioningBitsMask;
    if ((curMode && !pCurrent) || (stopMode && !pStop)) return E_POINTER;
    LONGLONG newStart, newStop;
    {
        std::lock_guard<std::mutex> guard(m_seekLock);
        newStart = m_start;
        newStop = m_stopPos;
        if (curMode == AM_SEEKING_AbsolutePositioning) newStart = *pCurrent;
        else if (curMode) newStart = m_start + *pCurrent;
        if (stopMode == AM_SEEKING_AbsolutePositioning) newStop = *pStop;
        else if (stopMode) newStop = (m_stopPos >= 0 ? m_stopPos : m_duration.load()) + *pStop;
    }
    newStart = std::clamp<LONGLONG>(newStart, 0, std::max<LONGLONG>(m_duration, 0));
    // The length first reported is the demuxer's estimate, and the stream may play on past it: a
    // stop there (what a player that asked for the length passes) or at the length known now is
    // the end of the stream, wherever that turns out to be.
    if (newStop >= 0 && (newStop == m_estimate || newStop >= m_duration.load())) newStop = -1;
    if (!curMode) {
        std::lock_guard<std::mutex> guard(m_seekLock);
        m_stopPos = newStop;
        return S_OK;
    }
    bool streaming = m_filter->State() != State_Stopped && IsConnected();
    if (streaming) {
        // Downstream drops what it holds, the thread ends, and restarts at the new place.
        DeliverBeginFlush();
        StopThread();
        DeliverEndFlush();
    }
    // A catch-up after a still picture reads the segment start: it ends before the start moves.
    JoinCatchUp(true);
    {
        std::lock_guard<std::mutex> guard(m_seekLock);
        m_start = newStart;
        m_stopPos = newStop;
        m_seekPending = true;
    }
    if (streaming) StartThread();
    if (dwCurrentFlags & AM_SEEKING_ReturnTime) *pCurrent = newStart;
    if (stopMode && (dwStopFlags & AM_SEEKING_ReturnTime)) *pStop = newStop;
    return S_OK;
}

STDMETHODIMP FileSourcePin::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
    if (pCurrent) GetCurrentPosition(pCurrent);
    if (pStop) GetStopPosition(pStop);
    return S_OK;
}

STDMETHODIMP FileSourcePin::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
    if (pEarliest) *pEarliest = 0;
    if (pLatest) *pLatest = m_duration;
    return S_OK;
}

STDMETHODIMP FileSourcePin::SetRate(double dRate) {
    if (!(dRate > 0.0) || !std::isfinite(dRate)) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_seekLock);
    m_rate = dRate;  // takes effect with the next segment
    return S_OK;
}

STDMETHODIMP FileSourcePin::GetRate(double* pdRate) {
    if (!pdRate) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_seekLock);
    *pdRate = m_rate;
    return S_OK;
}

STDMETHODIMP FileSourcePin::GetPreroll(LONGLONG* pllPreroll) {
    if (!pllPreroll) return E_POINTER;
    *pllPreroll = 0;
    return S_OK;
}

}  // namespace zp::dshow
