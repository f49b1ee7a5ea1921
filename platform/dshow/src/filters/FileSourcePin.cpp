// One stream of the file source: opening its demuxer and decoders, its media types and buffers.
#include "filters/FileSourcePin.h"

#include <algorithm>
#include <thread>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "amvideo.h"
#include "zp/ProcessCores.h"
#include "filters/FileSourceTimes.h"
#include "filters/LocalMediaInput.h"
#include "filters/StreamLength.h"
#include "mmreg.h"

namespace zp::dshow {

using namespace source;

namespace {

const GUID* const kVideoSubtypes[] = {&MEDIASUBTYPE_YV12, &MEDIASUBTYPE_I420, &MEDIASUBTYPE_RGB32};

// A decoder context for the stream, not yet opened.
AVCodecContext* NewDecoder(const AVCodec* codec, const AVStream* st) {
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    if (dec && avcodec_parameters_to_context(dec, st->codecpar) < 0) avcodec_free_context(&dec);
    if (dec) dec->pkt_timebase = st->time_base;
    return dec;
}

}  // namespace

FileSourcePin::FileSourcePin(BaseFilter* filter, std::u16string name, bool video)
    : SourceStream(filter, std::move(name)), m_video(video) {}

FileSourcePin::~FileSourcePin() {
    StopThread();
    Close();
}

void FileSourcePin::Close() {
    m_firstPicture.reset();
    av_frame_free(&m_prefetched);
    av_packet_free(&m_prefetchedPacket);
    m_prefetchedToSend = false;
    JoinCatchUp(true);
    if (m_opener.joinable()) m_opener.join();
    m_active = m_shadow = nullptr;
    m_spareHeld = false;
    m_chooseStart = false;
    av_frame_free(&m_spare);
    av_frame_free(&m_scaled);
    m_workers.reset();
    avcodec_free_context(&m_quick);
    sws_freeContext(m_sws);
    m_sws = nullptr;
    swr_free(&m_swr);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_dec);
    CloseLocalMedia(&m_fmt);
}

HRESULT FileSourcePin::Open(const std::string& utf8Path, int index, AVFormatContext* analysed, int64_t origin,
                            std::unique_ptr<FirstPicture> first) {
    Close();
    if (analysed) {
        m_fmt = analysed;
    } else {
        if (OpenLocalMedia(&m_fmt, utf8Path) < 0) return VFW_E_INVALID_FILE_FORMAT;
        // Only this pin's stream is analysed: the others were analysed by the probe already, and
        // analysing a video stream means decoding pictures of it.
        if (index >= 0 && index < int(m_fmt->nb_streams))
            for (unsigned i = 0; i < m_fmt->nb_streams; ++i)
                if (int(i) != index) m_fmt->streams[i]->discard = AVDISCARD_ALL;
        if (avformat_find_stream_info(m_fmt, nullptr) < 0) return VFW_E_INVALID_FILE_FORMAT;
    }
    if (index < 0 || index >= int(m_fmt->nb_streams)) return VFW_E_INVALID_FILE_FORMAT;
    if (m_fmt->streams[index]->codecpar->codec_type != (m_video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO))
        return VFW_E_INVALID_FILE_FORMAT;
    m_stream = index;
    m_origin = origin != AV_NOPTS_VALUE ? origin : m_fmt->start_time;
    // Only this pin's stream is read; the demuxer skips the others.
    for (unsigned i = 0; i < m_fmt->nb_streams; ++i)
        m_fmt->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    AVStream* st = m_fmt->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return VFW_E_UNSUPPORTED_STREAM;
    m_dec = NewDecoder(codec, st);
    if (!m_dec) return E_OUTOFMEMORY;
    const unsigned cores = unsigned(zp::ProcessCores());
    if (m_video) {
        m_dec->thread_count = int(cores);
        m_dec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (!m_packet || !m_frame) return E_OUTOFMEMORY;
    if (m_video && !(m_spare = av_frame_alloc())) return E_OUTOFMEMORY;
    if (m_video && cores > 1 && (codec->capabilities & AV_CODEC_CAP_FRAME_THREADS)) {
        m_quick = NewDecoder(codec, st);
        if (!m_quick) return E_OUTOFMEMORY;
        m_quick->thread_count = 1;
        if (avcodec_open2(m_quick, codec, nullptr) < 0) return VFW_E_UNSUPPORTED_STREAM;
        // Starting the decoder's threads takes a while: it happens while the graph is built.
        m_opener = std::thread([this, codec] {
            m_openResult = avcodec_open2(m_dec, codec, nullptr);
            m_openerDone = true;
        });
    } else if (avcodec_open2(m_dec, codec, nullptr) < 0) {
        return VFW_E_UNSUPPORTED_STREAM;
    }
    m_active = m_dec;

    if (m_video) {
        const int w = st->codecpar->width, h = st->codecpar->height;
        if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return VFW_E_UNSUPPORTED_STREAM;
        // Pictures leave the pin as they are shown: pixels made square at the stored height (an
        // anamorphic 720x576 becomes 768x576 or 1024x576), then turned by the display matrix.
        m_storedWidth = w;
        m_storedHeight = h;
        AVRational sar = av_guess_sample_aspect_ratio(m_fmt, st, nullptr);
        if (sar.num > 0 && sar.den > 0 && av_cmp_q(sar, AVRational{1, 1}) != 0) {
            int64_t square = (av_rescale(w, sar.num, sar.den) + 1) / 2 * 2;  // even, for 4:2:0 chroma
            if (square >= 2 && square <= 16384) m_storedWidth = int(square);
        }
        size_t matrixSize = 0;
        const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize);
        m_orientation = matrix && matrixSize >= 9 * sizeof(int32_t)
                            ? OrientationFromMatrix(reinterpret_cast<const int32_t*>(matrix))
                            : Orientation{};
        m_width = m_orientation.transpose ? m_storedHeight : m_storedWidth;
        m_height = m_orientation.transpose ? m_storedWidth : m_storedHeight;
        AVRational fr = av_guess_frame_rate(m_fmt, st, nullptr);
        if (fr.num <= 0 || fr.den <= 0) fr = AVRational{25, 1};
        m_frameTime = std::max<REFERENCE_TIME>(1, av_rescale(kUnits, fr.den, fr.num));
    } else {
        m_sampleRate = st->codecpar->sample_rate;
        m_channels = st->codecpar->ch_layout.nb_channels;
        if (m_sampleRate <= 0 || m_sampleRate > 768000 || m_channels <= 0 || m_channels > 8)
            return VFW_E_UNSUPPORTED_STREAM;
    }
    // The demuxer's estimate; a stream that plays on past it makes it grow (ReachedTime).
    LONGLONG duration = 0;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        duration = av_rescale_q(st->duration, st->time_base, kTimeBase100ns);
    else if (m_fmt->duration != AV_NOPTS_VALUE && m_fmt->duration > 0)
        duration = av_rescale(m_fmt->duration, kUnits, AV_TIME_BASE);
    // A length the demuxer estimated from the bit rate changes as the stream plays (a 30 s MP3
    // of variable bit rate shows 0:30, then 0:31): the packets' time stamps to the end give the
    // real one. The scan has a time budget; a file too long for it keeps the estimate.
    m_lengthRead = false;
    if (LengthIsEstimated(m_fmt)) {
        const int64_t end = StreamEndFromPackets(m_fmt, m_stream, kLengthScanBudget);
        if (end != AV_NOPTS_VALUE && ToMediaTime(end) > 0) {
            duration = ToMediaTime(end);
            m_lengthRead = true;
        }
        SeekToStart();
    }
    m_duration = duration;
    m_estimate = duration;
    m_streamStart = st->start_time != AV_NOPTS_VALUE ? std::max<LONGLONG>(0, ToMediaTime(st->start_time)) : 0;
    m_seekPending = true;
    // Kept even where it is of no use (no quick decoder), so that the open does not wait for it.
    if (m_video && first) {
        m_prefetched = av_frame_alloc();
        m_prefetchedPacket = av_packet_alloc();
        if (!m_prefetched || !m_prefetchedPacket) return E_OUTOFMEMORY;
        m_firstPicture = std::move(first);
    }
    return S_OK;
}

HRESULT FileSourcePin::QueryPinInterface(REFIID riid, void** ppv) {
    if (IsEqualGUID(riid, IID_IMediaSeeking)) {
        *ppv = static_cast<IMediaSeeking*>(this);
        AddRef();
        return S_OK;
    }
    return SourceStream::QueryPinInterface(riid, ppv);
}

// --- Types ----------------------------------------------------------------------------------------

HRESULT FileSourcePin::GetMediaType(int index, MediaType* mt) {
    if (!mt) return E_POINTER;
    if (m_video) {
        if (index < 0 || index >= int(std::size(kVideoSubtypes))) return VFW_S_NO_MORE_ITEMS;
        *mt = MakeVideoType(*kVideoSubtypes[index], m_width, m_height, m_frameTime);
        return S_OK;
    }
    if (index != 0) return VFW_S_NO_MORE_ITEMS;
    *mt = MakePcmType(m_sampleRate, m_channels, 16);
    return S_OK;
}

HRESULT FileSourcePin::CheckMediaType(const AM_MEDIA_TYPE* pmt) {
    if (!pmt) return E_POINTER;
    if (m_video) {
        if (pmt->majortype != MEDIATYPE_Video || pmt->formattype != FORMAT_VideoInfo ||
            pmt->cbFormat < sizeof(VIDEOINFOHEADER) || !pmt->pbFormat)
            return S_FALSE;
        bool known = std::any_of(std::begin(kVideoSubtypes), std::end(kVideoSubtypes),
                                 [&](const GUID* g) { return *g == pmt->subtype; });
        if (!known) return S_FALSE;
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
        LONG h = vih->bmiHeader.biHeight;
        if (vih->bmiHeader.biWidth != m_width || (h != m_height && h != -m_height)) return S_FALSE;
        if (pmt->subtype != MEDIASUBTYPE_RGB32 && h < 0) return S_FALSE;  // planar YUV is top-down by definition
        return S_OK;
    }
    if (pmt->majortype != MEDIATYPE_Audio || pmt->subtype != MEDIASUBTYPE_PCM ||
        pmt->formattype != FORMAT_WaveFormatEx || pmt->cbFormat < sizeof(WAVEFORMATEX) || !pmt->pbFormat)
        return S_FALSE;
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat);
    if (wfx->wBitsPerSample != 16 || wfx->nChannels != m_channels || int(wfx->nSamplesPerSec) != m_sampleRate)
        return S_FALSE;
    return S_OK;
}

HRESULT FileSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (!allocator || !request) return E_POINTER;
    ALLOCATOR_PROPERTIES want = *request;
    if (m_video) {
        const auto* vih = m_mt.Format<VIDEOINFOHEADER>();
        if (!vih) return VFW_E_INVALIDMEDIATYPE;
        want.cbBuffer = std::max<LONG>(want.cbBuffer, LONG(vih->bmiHeader.biSizeImage));
        want.cBuffers = std::max<LONG>(want.cBuffers, 4);
    } else {
        LONG block = 2 * m_channels;
        LONG bytes = std::max<LONG>(4096, (m_sampleRate / 20) * block);  // about 50 ms a buffer
        want.cbBuffer = std::max<LONG>(want.cbBuffer, bytes - bytes % block);
        want.cBuffers = std::max<LONG>(want.cBuffers, 8);
    }
    if (want.cbAlign <= 0) want.cbAlign = 32;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(&want, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer >= want.cbBuffer ? S_OK : E_FAIL;
}

void FileSourcePin::ReachedTime(LONGLONG end) {
    // Only this pin's streaming thread writes it; the graph reads it at any time.
    // A length read from every packet's time stamp is the stream's: a picture whose time stamp
    // the decoder had to guess may end up to a frame past it without moving it.
    const LONGLONG slack = m_lengthRead && m_video ? m_frameTime : 0;
    if (end <= m_duration.load(std::memory_order_relaxed) + slack) return;
    m_duration.store(end, std::memory_order_relaxed);
    // Past the length the demuxer gave, whoever shows that length hears that it changed.
    if (end > m_estimate) m_filter->NotifyEvent(EC_LENGTH_CHANGED, 0, 0);
}

HRESULT FileSourcePin::FillBuffer(IMediaSample* sample) {
    return m_video ? FillVideo(sample) : FillAudio(sample);
}

}  // namespace zp::dshow
