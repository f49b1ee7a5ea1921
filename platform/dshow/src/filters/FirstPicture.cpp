// The first picture of a file's video, decoded ahead on a thread of its own.
#include "filters/FirstPicture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "filters/LocalMediaInput.h"

namespace zp::dshow {

namespace {

// Packets read at most looking for the video stream's first one.
constexpr int kMaxPacketsBefore = 256;

}  // namespace

// Decodes one picture ahead on a worker thread, with a demuxer and decoder that live only within
// Decode. Start allocates the picture and packet before the thread runs, Decode fills them and
// sets m_stream only on success, and Take joins the thread before it reads them, so no lock is
// needed.
std::unique_ptr<FirstPicture> FirstPicture::Start(const std::string& utf8Path) {
    std::unique_ptr<FirstPicture> first(new FirstPicture);
    first->m_picture = av_frame_alloc();
    first->m_packet = av_packet_alloc();
    if (!first->m_picture || !first->m_packet) return nullptr;
    // The thread holds a bare pointer to the object, which stays valid because the destructor
    // joins before it frees anything.
    first->m_thread = std::thread([p = first.get(), utf8Path] { p->Decode(utf8Path); });
    return first;
}

FirstPicture::~FirstPicture() {
    if (m_thread.joinable()) m_thread.join();
    av_frame_free(&m_picture);
    av_packet_free(&m_packet);
}

void FirstPicture::Decode(const std::string& utf8Path) {
    AVFormatContext* fmt = nullptr;
    if (OpenLocalMedia(&fmt, utf8Path) < 0) return;
    // The container's own parameters are enough to decode (the analysis is what the probe does).
    const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = index >= 0 ? avcodec_find_decoder(fmt->streams[index]->codecpar->codec_id) : nullptr;
    AVCodecContext* dec = codec ? avcodec_alloc_context3(codec) : nullptr;
    bool ready = false;
    if (dec && avcodec_parameters_to_context(dec, fmt->streams[index]->codecpar) >= 0) {
        dec->thread_count = 1;
        dec->pkt_timebase = fmt->streams[index]->time_base;
        bool found = false;
        for (int n = 0; n < kMaxPacketsBefore && av_read_frame(fmt, m_packet) >= 0; ++n) {
            if ((found = m_packet->stream_index == index)) break;
            av_packet_unref(m_packet);
        }
        // Sending null after the one packet starts draining, so a decoder that holds pictures back
        // for reordering gives this one up at once. m_packet keeps its data through the send, as
        // Take hands it over too.
        ready = found && (m_packet->flags & AV_PKT_FLAG_KEY) && avcodec_open2(dec, codec, nullptr) >= 0 &&
                avcodec_send_packet(dec, m_packet) >= 0 && avcodec_send_packet(dec, nullptr) >= 0 &&
                avcodec_receive_frame(dec, m_picture) == 0;
    }
    if (ready) {
        m_stream = index;
        m_timeBase = fmt->streams[index]->time_base;
    } else {
        av_packet_unref(m_packet);
        av_frame_unref(m_picture);
    }
    avcodec_free_context(&dec);
    CloseLocalMedia(&fmt);
}

bool FirstPicture::Take(int stream, AVRational timeBase, AVFrame* picture, AVPacket* packet) {
    if (m_thread.joinable()) m_thread.join();
    // Time bases compare by value, so 1/25 matches 2/50. A mismatch leaves the picture in place
    // for another call.
    if (m_stream < 0 || m_stream != stream || av_cmp_q(m_timeBase, timeBase) != 0 || !picture || !packet) return false;
    av_frame_move_ref(picture, m_picture);
    av_packet_move_ref(packet, m_packet);
    // The picture has been moved out, so a second call returns false.
    m_stream = -1;
    return true;
}

}  // namespace zp::dshow
