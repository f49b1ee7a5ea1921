// Decoding of the file source pin's stream: packets in, pictures or sound out, with a quick
// single-threaded start for the first picture after a seek, the first picture of the stream
// decoded while the graph is built, and the decoder drained for the still picture of a paused seek.
#include "filters/FileSourcePin.h"

#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "filters/FileSourceTimes.h"

namespace zp::dshow {

using namespace source;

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
    const HRESULT hr = DecodeNextFrame();
    if (hr == S_OK && m_video) NoteOut(m_frame);
    return hr;
}

HRESULT FileSourcePin::DecodeNextFrame() {
    // The first picture decoded while the graph was built goes out before anything waits.
    if (m_prefetchedToSend && m_spareHeld) {
        m_spareHeld = false;
        av_frame_move_ref(m_frame, m_spare);
        return S_OK;
    }
    JoinMainDecoder();
    if (m_prefetchedToSend) SendPrefetchedPacket();
    // Once the first picture to show is out, the frame-threaded decoder goes on: it is a few
    // packets behind and catches up within about one picture's decoding time.
    if (m_shadow && m_quickServed) EndQuickStart();
    int errors = 0;
    while (!StopRequested() && !m_catchUpCancel.load(std::memory_order_relaxed)) {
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
            if (m_drainedForStill && !m_drained) {
                // Drained for a picture that never came out (it would not decode): decoding
                // starts again from the key frame, this time without draining.
                SeekDemuxer(m_seekBackoff);
                m_stillDrainSpent = true;
                continue;
            }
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
            if (m_video) SkipUnreferencedBeforeStart(m_packet);
            if (m_video) NoteSent(m_packet);
            const bool still = DrainsForStill(m_packet);
            if (avcodec_send_packet(m_active, m_packet) < 0 && ++errors > 64) {
                av_packet_unref(m_packet);
                return S_FALSE;
            }
            if (still) {
                avcodec_send_packet(m_active, nullptr);
                m_drainedForStill = true;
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

bool FileSourcePin::DrainsForStill(const AVPacket* packet) {
    // Only for the first picture after a seek of the paused graph, decoded by the main decoder
    // (the quick decoder drains itself), and once a seek: a graph that runs wants the pictures
    // after it at once, and draining would make the decoder start again from the key frame.
    return m_video && m_discardBefore && !m_drainedForStill && !m_stillDrainSpent && !m_shadow &&
           m_filter->State() == State_Paused && HoldsStart(packet);
}

void FileSourcePin::StartCatchUp(LONGLONG shownPts) {
    m_drainedForStill = false;
    m_stillDrainSpent = true;
    m_catchUpCancel = false;
    m_catchUp = std::thread([this, shownPts] { CatchUp(shownPts); });
}

void FileSourcePin::CatchUp(LONGLONG shownPts) {
    // The same demuxer seek as the one the picture was decoded from lands on the same key frame
    // (the drained decoder cannot decode on).
    m_sentAny = false;
    m_outAny = false;
    SeekDemuxer(m_seekBackoff);
    m_stillDrainSpent = true;
    while (DecodeNext() == S_OK) {
        const LONGLONG pts = FramePts100ns();
        if (pts >= 0 && pts <= shownPts + kSeekSlack) {
            av_frame_unref(m_frame);
            continue;  // shown already, or before it
        }
        av_frame_move_ref(m_spare, m_frame);
        m_spareHeld = true;
        break;
    }
    // Decoding goes on from the held picture as from any other.
    m_discardBefore = false;
    m_firstAfterSeek = false;
}

void FileSourcePin::SendPrefetchedPacket() {
    // To the main decoder (or to the quick one, flushed, should the main one not have opened):
    // its picture comes again and is dropped as one delivered already.
    JoinMainDecoder();
    m_prefetchedToSend = false;
    SkipUnreferencedBeforeStart(m_prefetchedPacket);
    avcodec_send_packet(m_active, m_prefetchedPacket);
    av_packet_unref(m_prefetchedPacket);
}

bool FileSourcePin::UsePrefetched() {
    // Taken once; dropped (its thread joined) when of no use.
    const std::unique_ptr<FirstPicture> first = std::move(m_firstPicture);
    if (!first || !m_quick || m_start > m_streamStart) return false;
    const AVStream* st = m_fmt->streams[m_stream];
    if (!first->Take(m_stream, st->time_base, m_prefetched, m_prefetchedPacket)) return false;
    auto drop = [this] {
        av_frame_unref(m_prefetched);
        av_packet_unref(m_prefetchedPacket);
        return false;  // the demuxer seeks and the decoders start as after any seek
    };
    // The packet must hold the picture shown first, as HoldsStart tells it for a start at 0.
    const AVPacket* packet = m_prefetchedPacket;
    if (packet->pts == AV_NOPTS_VALUE) return drop();
    const LONGLONG t = ToMediaTime(packet->pts);
    const LONGLONG dur = packet->duration > 0 ? av_rescale_q(packet->duration, st->time_base, kTimeBase100ns) : m_frameTime;
    const LONGLONG from = m_streamStart + kSeekSlack;
    if (t > from || t + dur <= from) return drop();
    // This pin's demuxer from the start: its first packet of the stream must be that one, which
    // the main decoder gets from the prefetch instead.
    SeekToStart();
    bool same = false;
    for (int n = 0; n < kMaxKeySearchPackets && av_read_frame(m_fmt, m_packet) >= 0; ++n) {
        const bool ours = m_packet->stream_index == m_stream;
        same = ours && m_packet->pts == packet->pts && m_packet->dts == packet->dts && m_packet->size == packet->size;
        av_packet_unref(m_packet);
        if (ours) break;
    }
    if (!same) return drop();
    // As after a seek to the start whose first picture the quick decoder delivered: the main
    // decoder carries on alone from the first packet, its pictures up to that one dropped. The
    // packet goes to it once the picture is out (DecodeNext), the main decoder may still be opening.
    avcodec_flush_buffers(m_quick);
    m_active = m_dec;
    m_shadow = nullptr;
    m_chooseStart = false;
    m_keySearch = false;
    m_keySearchSkipped = 0;
    m_drained = false;
    m_discardBefore = true;
    m_firstAfterSeek = true;
    m_seekBackoff = 0;
    m_drainedForStill = false;
    m_stillDrainSpent = false;
    m_sentAny = false;
    m_sentUntimed = false;
    m_outAny = m_outUntimed = false;
    m_skippedEnd = INT64_MIN;
    NoteSent(m_prefetchedPacket);
    m_prefetchedToSend = true;
    // A main decoder opened already starts on the packet now, a picture's decoding ahead of the
    // graph's next one; one still opening gets it once the first picture is out (DecodeNext).
    if (m_openerDone) SendPrefetchedPacket();
    m_quickFrames = 1;
    m_shadowFrames = 0;
    m_quickLastPts = m_prefetched->best_effort_timestamp;
    m_skipOld = true;
    av_frame_unref(m_spare);
    av_frame_move_ref(m_spare, m_prefetched);
    m_spareHeld = true;
    return true;
}

void FileSourcePin::JoinCatchUp(bool cancel) {
    if (!m_catchUp.joinable()) return;
    if (cancel) m_catchUpCancel = true;
    m_catchUp.join();
    m_catchUpCancel = false;
}

void FileSourcePin::SkipUnreferencedBeforeStart(const AVPacket* packet) {
    // A picture that ends before the seek target is decoded only to be dropped (FillVideo): when
    // no other picture refers to it, it is not decoded at all. Frame threads take the setting with
    // each packet, and both decoders get the same one, so they put out the same pictures.
    bool before = false;
    if (m_discardBefore && packet->pts != AV_NOPTS_VALUE) {
        const AVStream* st = m_fmt->streams[m_stream];
        const LONGLONG t = ToMediaTime(packet->pts);
        const LONGLONG dur =
            packet->duration > 0 ? av_rescale_q(packet->duration, st->time_base, kTimeBase100ns) : m_frameTime;
        before = t + dur <= m_start + kSeekSlack;
    }
    const AVDiscard skip = before ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    m_active->skip_frame = skip;
    if (m_shadow) m_shadow->skip_frame = skip;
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

}  // namespace zp::dshow
