// Sound of the file source pin: decoded audio resampled to 16-bit interleaved PCM and cut into samples.
#include "filters/FileSourcePin.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include "filters/FileSourceTimes.h"

namespace zp::dshow {

using namespace source;

// Fills one sample with 16-bit sound. Decoded frames are resampled and gathered in m_pending until
// it holds a full sample's worth or the sound ends; the sample then takes its share from the
// front, and the rest waits for the next call. m_pendingTime is the time of the first waiting
// frame, and sample times are counted on from it. While m_discardBefore is set, sound before the
// start position is dropped.
HRESULT FileSourcePin::FillAudio(IMediaSample* sample) {
    LONGLONG start, stop;
    {
        std::lock_guard<std::mutex> guard(m_seekLock);
        start = m_start;
        stop = m_stopPos;
    }
    const int ch = m_channels;
    // Counted in frames, one value for each channel: 17640 bytes of stereo hold 17640 / 4 = 4410.
    const LONG capacity = sample->GetSize() / (2 * ch);
    auto pendingFrames = [&] { return LONG(m_pending.size() / size_t(ch)); };
    auto framesToTime = [&](LONGLONG frames) { return frames * kUnits / m_sampleRate; };
    bool first = false;
    while (pendingFrames() < capacity && !m_audioEnd) {
        HRESULT hr = DecodeNext();
        if (hr != S_OK) {
            if (FAILED(hr)) return hr;
            m_audioEnd = true;
            break;
        }
        // A resampler is set up for one input format, so a change in mid-stream frees it and the
        // next block builds another.
        if (m_swr && (m_frame->sample_rate != m_swrInRate || m_frame->format != m_swrInFormat ||
                      m_frame->ch_layout.nb_channels != m_swrInChannels))
            swr_free(&m_swr);
        if (!m_swr) {
            m_swrInRate = m_frame->sample_rate;
            m_swrInFormat = m_frame->format;
            m_swrInChannels = m_frame->ch_layout.nb_channels;
            AVChannelLayout outLayout;
            av_channel_layout_default(&outLayout, ch);
            if (swr_alloc_set_opts2(&m_swr, &outLayout, AV_SAMPLE_FMT_S16, m_sampleRate, &m_frame->ch_layout,
                                    AVSampleFormat(m_frame->format), m_frame->sample_rate, 0, nullptr) < 0 ||
                swr_init(m_swr) < 0) {
                av_channel_layout_uninit(&outLayout);
                return E_FAIL;
            }
            av_channel_layout_uninit(&outLayout);
        }
        LONGLONG pts = FramePts100ns();
        int maxOut = swr_get_out_samples(m_swr, m_frame->nb_samples);
        if (maxOut <= 0) {
            av_frame_unref(m_frame);
            continue;
        }
        std::vector<std::int16_t> out(size_t(maxOut) * ch);
        uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out.data())};
        int got = swr_convert(m_swr, outPlanes, maxOut, const_cast<const uint8_t**>(m_frame->extended_data),
                              m_frame->nb_samples);
        av_frame_unref(m_frame);
        if (got <= 0) continue;
        out.resize(size_t(got) * ch);
        // A frame without a time is taken to follow straight on from the waiting sound.
        if (pts < 0) pts = m_pending.empty() ? m_pendingTime : m_pendingTime + framesToTime(pendingFrames());
        if (m_discardBefore) {
            LONGLONG end = pts + framesToTime(got);
            // A frame wholly before the start is dropped and the flag stays set for the next one.
            // A frame across the start loses its head: at 48000 Hz, 50000 units too early cut
            // 50000 * 48000 / 10000000 = 240 frames.
            if (end <= start) continue;
            LONGLONG skip = pts < start ? (start - pts) * m_sampleRate / kUnits : 0;
            skip = std::min<LONGLONG>(skip, got);
            out.erase(out.begin(), out.begin() + std::ptrdiff_t(skip * ch));
            pts += framesToTime(skip);
            m_discardBefore = false;
            first = true;
        }
        // Later frames don't move this time: while sound is waiting, the count of frames is the
        // clock, whatever their own times say.
        if (m_pending.empty()) m_pendingTime = pts;
        m_pending.insert(m_pending.end(), out.begin(), out.end());
        if (stop >= 0) {
            // Negative when the waiting sound begins past the stop, hence the clamp to 0 below.
            LONGLONG allowed = (stop - m_pendingTime) * m_sampleRate / kUnits;
            if (allowed <= pendingFrames()) {
                m_pending.resize(size_t(std::max<LONGLONG>(0, allowed)) * ch);
                m_audioEnd = true;
            }
        }
    }
    LONG n = std::min(capacity, pendingFrames());
    // The end is reported only once the waiting sound is used up; a last, shorter sample goes out
    // first.
    if (n <= 0) return S_FALSE;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    if (!data) return E_UNEXPECTED;
    std::memcpy(data, m_pending.data(), size_t(n) * ch * 2);
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(n) * ch);
    sample->SetActualDataLength(n * ch * 2);
    REFERENCE_TIME ts = m_pendingTime - start, te = ts + framesToTime(n);
    sample->SetTime(&ts, &te);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(first);
    m_pendingTime += framesToTime(n);
    ReachedTime(m_pendingTime);
    return S_OK;
}

}  // namespace zp::dshow
