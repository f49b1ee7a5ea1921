// The length of a stream from its packets' time stamps.
#include "filters/StreamLength.h"

#include <algorithm>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
}

namespace zp::dshow {

bool LengthIsEstimated(const AVFormatContext* fmt) {
    return fmt && fmt->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
}

int64_t StreamEndFromPackets(AVFormatContext* fmt, int stream, std::chrono::steady_clock::duration budget) {
    if (!fmt || stream < 0 || stream >= int(fmt->nb_streams)) return AV_NOPTS_VALUE;
    AVPacket* packet = av_packet_alloc();
    if (!packet) return AV_NOPTS_VALUE;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    int64_t end = AV_NOPTS_VALUE;
    bool complete = false;
    for (unsigned n = 0;; ++n) {
        // The clock is read every few packets: a packet of an audio stream takes well under a
        // microsecond to demux.
        if (n % 64 == 0 && std::chrono::steady_clock::now() >= deadline) break;
        const int ret = av_read_frame(fmt, packet);
        if (ret < 0) {
            complete = ret == AVERROR_EOF;
            break;
        }
        if (packet->stream_index == stream) {
            // Elementary streams time their later packets by decoding time alone.
            const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (ts != AV_NOPTS_VALUE) {
                const int64_t packetEnd = ts + std::max<int64_t>(0, packet->duration);
                end = end == AV_NOPTS_VALUE ? packetEnd : std::max(end, packetEnd);
            }
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return complete ? end : AV_NOPTS_VALUE;
}

}  // namespace zp::dshow
