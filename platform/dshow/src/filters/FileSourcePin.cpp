// Demuxing, decoding and seeking of one stream of the file source.
#include "filters/FileSourcePin.h"

#include "base/ProcessCores.h"
#include "filters/LocalMediaInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "amvideo.h"
#include "mmreg.h"

namespace zp::dshow {
namespace {

constexpr LONGLONG kUnits = 10000000;  // 100 ns units per second
constexpr AVRational kTimeBase100ns{1, 10000000};
// A frame that ends this close after the seek target still counts as before it.
constexpr LONGLONG kSeekSlack = 50;
// How far before the seek target the demuxer is sent at most, looking for the key frame of it.
constexpr LONGLONG kMaxSeekBackoff = 64 * kUnits;
// Packets passed over at most after one demuxer seek, looking for a key frame.
constexpr int kMaxKeySearchPackets = 4000;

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

HRESULT FileSourcePin::Open(const std::string& utf8Path, int index, AVFormatContext* analysed, int64_t origin) {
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
    const unsigned cores = unsigned(ProcessCores());
    if (m_video) {
        m_dec->thread_count = int(cores);
        m_dec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (!m_packet || !m_frame) return E_OUTOFMEMORY;
    if (m_video && cores > 1 && (codec->capabilities & AV_CODEC_CAP_FRAME_THREADS)) {
        m_quick = NewDecoder(codec, st);
        m_spare = av_frame_alloc();
        if (!m_quick || !m_spare) return E_OUTOFMEMORY;
        m_quick->thread_count = 1;
        if (avcodec_open2(m_quick, codec, nullptr) < 0) return VFW_E_UNSUPPORTED_STREAM;
        // Starting the decoder's threads takes a while: it happens while the graph is built.
        m_opener = std::thread([this, codec] { m_openResult = avcodec_open2(m_dec, codec, nullptr); });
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
    m_duration = duration;
    m_estimate = duration;
    m_streamStart = st->start_time != AV_NOPTS_VALUE ? std::max<LONGLONG>(0, ToMediaTime(st->start_time)) : 0;
    m_seekPending = true;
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

// --- Streaming ------------------------------------------------------------------------------------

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

void FileSourcePin::SeekDemuxer(LONGLONG backoff) {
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
            SeekDemuxer();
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

void FileSourcePin::JoinMainDecoder() {
    if (!m_opener.joinable()) return;
    m_opener.join();
    if (m_openResult >= 0) return;
    // Without its frame threads the decoder is the single-threaded one alone.
    bool wasActive = m_active == m_dec;
    avcodec_free_context(&m_dec);
    m_dec = std::exchange(m_quick, nullptr);
    if (wasActive) m_active = m_dec;
    m_shadow = nullptr;
    m_chooseStart = false;
}

void FileSourcePin::ChooseStartDecoder(const AVPacket* first) {
    m_chooseStart = false;
    // The quick decoder starts when the first picture to show is the key frame itself: from the
    // beginning of the stream, and after a seek to a key frame. Further on, the frame threads
    // reach the picture to show sooner than one thread decoding its way there.
    if (!m_quick || (m_start > 0 && !HoldsStart(first))) return;
    m_active = m_quick;
    m_shadow = m_dec;
    m_quickServed = false;
    m_quickFrames = m_shadowFrames = 0;
    m_quickLastPts = AV_NOPTS_VALUE;
}

void FileSourcePin::FeedShadow(const AVPacket* packet) {
    // Its pictures are taken off as they come, so that it always accepts the next packet.
    if (avcodec_send_packet(m_shadow, packet) < 0) return;
    while (avcodec_receive_frame(m_shadow, m_spare) == 0) {
        if (FollowsQuick(m_spare)) {
            EndQuickStart();
            m_skipOld = false;
            m_spareHeld = true;
            return;
        }
        av_frame_unref(m_spare);
    }
}

bool FileSourcePin::HoldsStart(const AVPacket* packet) {
    if (packet->pts == AV_NOPTS_VALUE) return false;
    AVStream* st = m_fmt->streams[m_stream];
    LONGLONG t = ToMediaTime(packet->pts);
    LONGLONG dur = packet->duration > 0 ? av_rescale_q(packet->duration, st->time_base, kTimeBase100ns) : m_frameTime;
    // The picture whose span covers the start is the first FillVideo shows; every picture
    // before it in display order is dropped, so none of them has to come out first. Before the
    // stream's first picture (its sound may start earlier), that first picture is shown first.
    const LONGLONG from = std::max(m_start, m_streamStart) + kSeekSlack;
    return t <= from && t + dur > from;
}

bool FileSourcePin::FollowsQuick(const AVFrame* frame) {
    // Both decoders put out the same pictures in the same order, the frame-threaded one later:
    // the first of its pictures after the quick decoder's last one is that one's successor.
    ++m_shadowFrames;
    int64_t ts = frame->best_effort_timestamp;
    return ts != AV_NOPTS_VALUE && m_quickLastPts != AV_NOPTS_VALUE ? ts > m_quickLastPts
                                                                   : m_shadowFrames > m_quickFrames;
}

void FileSourcePin::EndQuickStart() {
    avcodec_flush_buffers(m_quick);
    m_active = m_dec;
    m_shadow = nullptr;
    m_skipOld = true;
}

HRESULT FileSourcePin::DecodeNext() {
    JoinMainDecoder();
    // Once the first picture to show is out, the frame-threaded decoder goes on: it is a few
    // packets behind and catches up within about one picture's decoding time.
    if (m_shadow && m_quickServed) EndQuickStart();
    int errors = 0;
    while (!StopRequested()) {
        if (m_spareHeld) {
            m_spareHeld = false;
            av_frame_move_ref(m_frame, m_spare);
            return S_OK;
        }
        int ret = avcodec_receive_frame(m_active, m_frame);
        if (ret == 0) {
            if (m_shadow) {
                ++m_quickFrames;
                m_quickLastPts = m_frame->best_effort_timestamp;
            } else if (m_skipOld) {
                if (!FollowsQuick(m_frame)) {
                    av_frame_unref(m_frame);
                    continue;  // delivered by the quick decoder already
                }
                m_skipOld = false;
            }
            return S_OK;
        }
        if (ret == AVERROR_EOF) {
            if (!m_shadow) return S_FALSE;
            EndQuickStart();  // the quick decoder was drained for the first picture: on with the other
            continue;
        }
        if (ret != AVERROR(EAGAIN)) {
            if (++errors > 64) return S_FALSE;  // a stream that keeps failing ends here
            continue;
        }
        if (m_drained) return S_FALSE;
        ret = av_read_frame(m_fmt, m_packet);
        if (ret < 0) {
            // End of file, or a read error in a damaged file: drain what the decoder holds. A
            // quick decoder still in use finishes the stream alone.
            if (m_shadow) {
                avcodec_flush_buffers(m_shadow);
                m_shadow = nullptr;
            }
            avcodec_send_packet(m_active, nullptr);
            m_drained = true;
            continue;
        }
        if (m_packet->stream_index == m_stream) {
            if (m_keySearch && !StartsDecoding(m_packet)) {
                av_packet_unref(m_packet);
                continue;
            }
            if (m_chooseStart) ChooseStartDecoder(m_packet);
            if (avcodec_send_packet(m_active, m_packet) < 0 && ++errors > 64) {
                av_packet_unref(m_packet);
                return S_FALSE;
            }
            if (m_shadow) {
                bool last = HoldsStart(m_packet);
                FeedShadow(m_packet);
                // The picture to show is in: drained, the quick decoder puts it out without
                // waiting for the pictures that follow it.
                if (m_shadow && last) avcodec_send_packet(m_quick, nullptr);
            }
        }
        av_packet_unref(m_packet);
    }
    return S_FALSE;
}

bool FileSourcePin::StartsDecoding(const AVPacket* packet) {
    if (packet->flags & AV_PKT_FLAG_KEY) {
        m_keySearch = false;
        return true;
    }
    // Decoding order runs past the segment start without a key frame: the one to decode from lies
    // further back. Far enough back without finding one (or after many packets that tell neither
    // their time nor whether they are key frames), decoding starts where it is.
    int64_t ts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    const bool passed = ts != AV_NOPTS_VALUE && ToMediaTime(ts) > m_start + kSeekSlack;
    if ((passed && m_seekBackoff >= kMaxSeekBackoff) || ++m_keySearchSkipped > kMaxKeySearchPackets) {
        m_keySearch = false;
        return true;
    }
    if (passed) SeekDemuxer(m_seekBackoff ? m_seekBackoff * 2 : kUnits / 2);
    return false;
}

LONGLONG FileSourcePin::FramePts100ns() {
    int64_t ts = m_frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = m_frame->pts;
    if (ts == AV_NOPTS_VALUE) return -1;
    return ToMediaTime(ts);
}

void FileSourcePin::ReachedTime(LONGLONG end) {
    // Only this pin's streaming thread writes it; the graph reads it at any time.
    if (end <= m_duration.load(std::memory_order_relaxed)) return;
    m_duration.store(end, std::memory_order_relaxed);
    // Past the length the demuxer gave, whoever shows that length hears that it changed.
    if (end > m_estimate) m_filter->NotifyEvent(EC_LENGTH_CHANGED, 0, 0);
}

HRESULT FileSourcePin::FillBuffer(IMediaSample* sample) {
    return m_video ? FillVideo(sample) : FillAudio(sample);
}

HRESULT FileSourcePin::FillVideo(IMediaSample* sample) {
    LONGLONG start, stop;
    {
        std::lock_guard<std::mutex> guard(m_seekLock);
        start = m_start;
        stop = m_stopPos;
    }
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
    const unsigned cores = unsigned(ProcessCores());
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

HRESULT FileSourcePin::FillAudio(IMediaSample* sample) {
    LONGLONG start, stop;
    {
        std::lock_guard<std::mutex> guard(m_seekLock);
        start = m_start;
        stop = m_stopPos;
    }
    const int ch = m_channels;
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
        if (pts < 0) pts = m_pending.empty() ? m_pendingTime : m_pendingTime + framesToTime(pendingFrames());
        if (m_discardBefore) {
            LONGLONG end = pts + framesToTime(got);
            if (end <= start) continue;
            LONGLONG skip = pts < start ? (start - pts) * m_sampleRate / kUnits : 0;
            skip = std::min<LONGLONG>(skip, got);
            out.erase(out.begin(), out.begin() + std::ptrdiff_t(skip * ch));
            pts += framesToTime(skip);
            m_discardBefore = false;
            first = true;
        }
        if (m_pending.empty()) m_pendingTime = pts;
        m_pending.insert(m_pending.end(), out.begin(), out.end());
        if (stop >= 0) {
            LONGLONG allowed = (stop - m_pendingTime) * m_sampleRate / kUnits;
            if (allowed <= pendingFrames()) {
                m_pending.resize(size_t(std::max<LONGLONG>(0, allowed)) * ch);
                m_audioEnd = true;
            }
        }
    }
    LONG n = std::min(capacity, pendingFrames());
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

// --- Seeking --------------------------------------------------------------------------------------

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
