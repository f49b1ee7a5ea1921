/*
 * Turns a compressed audio image held in memory into interleaved 16-bit samples, calling FFmpeg
 * through the MediaLibrary function table. libavformat pulls bytes through ReadImage and
 * SeekImage, the decoder turns the chosen stream's packets into frames, and swresample converts
 * those to mono or stereo appended to the caller's DecodedAudio. The closers tie FFmpeg objects to
 * smart pointers. Their declaration order matters: the format context is destroyed before the I/O
 * context it reads from, and that one before the MemoryImage behind it.
 */
#include "AudioTrackDecoder.h"

#include "MediaLibrary.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace zp::emu {
namespace {

// Counted per channel, so the time it allows depends on the rate: 57,600,000 frames last twenty
// minutes at 48000 Hz but two hours at 8000 Hz.
constexpr std::size_t kMaxFrames = 48000u * 60 * 20;  // twenty minutes is more than any ringtone

// Borrows the bytes. ReadImage and SeekImage keep pos at or below size, so size - pos cannot wrap.
struct MemoryImage {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};

int ReadImage(void* opaque, std::uint8_t* buf, int len) {
    auto* m = static_cast<MemoryImage*>(opaque);
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(len), m->size - m->pos);
    // libavformat expects this code at the end of the data, not a count of 0.
    if (n == 0) return AVERROR_EOF;
    std::memcpy(buf, m->data + m->pos, n);
    m->pos += n;
    return static_cast<int>(n);
}

std::int64_t SeekImage(void* opaque, std::int64_t offset, int whence) {
    auto* m = static_cast<MemoryImage*>(opaque);
    // A size query, not a move: the position must stay where it is.
    if (whence & AVSEEK_SIZE) return static_cast<std::int64_t>(m->size);
    std::int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<std::int64_t>(m->pos); break;
    case SEEK_END: base = static_cast<std::int64_t>(m->size); break;
    default: return -1;
    }
    std::int64_t target = base + offset;
    // A target equal to the size is valid; the next read then reports the end.
    if (target < 0 || target > static_cast<std::int64_t>(m->size)) return -1;
    m->pos = static_cast<std::size_t>(target);
    return target;
}

const MediaLibrary* Ff() { return MediaLibrary::Get(); }

struct FormatCloser { void operator()(AVFormatContext* c) const { Ff()->avformat_close_input(&c); } };
struct CodecCloser { void operator()(AVCodecContext* c) const { Ff()->avcodec_free_context(&c); } };
struct IoCloser {
    void operator()(AVIOContext* c) const {
        // libavformat may have replaced the buffer it was given, so the current one is freed
        // through the context, before the context itself goes.
        if (c) Ff()->av_freep(&c->buffer);
        Ff()->avio_context_free(&c);
    }
};
struct SwrCloser { void operator()(SwrContext* c) const { Ff()->swr_free(&c); } };
struct FrameCloser { void operator()(AVFrame* f) const { Ff()->av_frame_free(&f); } };
struct PacketCloser { void operator()(AVPacket* p) const { Ff()->av_packet_free(&p); } };

}  // namespace

bool DecodeAudioImage(const std::uint8_t* data, std::size_t size, DecodedAudio& out) {
    if (!data || size == 0) return false;
    const MediaLibrary* ff = Ff();
    if (!ff) return false;  // no FFmpeg on this system: the track cannot be decoded
    MemoryImage image{data, size};
    constexpr int kIoBuffer = 4096;
    auto* ioBuffer = static_cast<unsigned char*>(ff->av_malloc(kIoBuffer));
    if (!ioBuffer) return false;
    std::unique_ptr<AVIOContext, IoCloser> io(ff->avio_alloc_context(ioBuffer, kIoBuffer, 0, &image, ReadImage, nullptr, SeekImage));
    if (!io) {
        ff->av_free(ioBuffer);
        return false;
    }
    AVFormatContext* raw = ff->avformat_alloc_context();
    if (!raw) return false;
    raw->pb = io.get();
    // Marks pb as owned by the caller, so closing the format context leaves it to IoCloser.
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (ff->avformat_open_input(&raw, nullptr, nullptr, nullptr) < 0)
        return false;  // frees raw on failure
    std::unique_ptr<AVFormatContext, FormatCloser> fmt(raw);
    if (ff->avformat_find_stream_info(fmt.get(), nullptr) < 0)
        return false;
    int index = ff->av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) return false;
    AVStream* stream = fmt->streams[index];
    const AVCodec* codec = ff->avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return false;
    std::unique_ptr<AVCodecContext, CodecCloser> dec(ff->avcodec_alloc_context3(codec));
    if (!dec || ff->avcodec_parameters_to_context(dec.get(), stream->codecpar) < 0 || ff->avcodec_open2(dec.get(), codec, nullptr) < 0)
        return false;
    if (dec->sample_rate <= 0 || dec->ch_layout.nb_channels <= 0)
        return false;

    // Mono stays mono; anything wider is mixed down, so six channels become two.
    const int outChannels = std::min(dec->ch_layout.nb_channels, 2);
    AVChannelLayout outLayout;
    ff->av_channel_layout_default(&outLayout, outChannels);
    SwrContext* swrRaw = nullptr;
    // Input and output rates are equal, so only the sample format and channel layout change.
    if (ff->swr_alloc_set_opts2(&swrRaw, &outLayout, AV_SAMPLE_FMT_S16, dec->sample_rate, &dec->ch_layout, dec->sample_fmt,
                            dec->sample_rate, 0, nullptr) < 0)
        return false;
    std::unique_ptr<SwrContext, SwrCloser> swr(swrRaw);
    if (ff->swr_init(swr.get()) < 0) return false;

    // From here on a failure can leave partial results in out, so callers must go by the return
    // value.
    out.samples.clear();
    out.rate = dec->sample_rate;
    out.channels = outChannels;
    std::unique_ptr<AVPacket, PacketCloser> pkt(ff->av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(ff->av_frame_alloc());
    if (!pkt || !frame) return false;
    auto drain = [&]() {
        while (ff->avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            std::size_t have = out.samples.size() / outChannels;
            if (have + static_cast<std::size_t>(frame->nb_samples) > kMaxFrames) return false;
            int capacity = ff->swr_get_out_samples(swr.get(), frame->nb_samples);
            // Grows to the converter's upper bound, then trims to what it delivered; a conversion
            // error counts as zero frames.
            out.samples.resize((have + capacity) * outChannels);
            std::uint8_t* dst = reinterpret_cast<std::uint8_t*>(out.samples.data() + have * outChannels);
            int got = ff->swr_convert(swr.get(), &dst, capacity, const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
            out.samples.resize((have + std::max(got, 0)) * outChannels);
            ff->av_frame_unref(frame.get());
        }
        return true;
    };
    while (ff->av_read_frame(fmt.get(), pkt.get()) >= 0) {
        // A packet the decoder rejects is skipped; only passing the frame limit ends the decoding.
        if (pkt->stream_index == index && ff->avcodec_send_packet(dec.get(), pkt.get()) >= 0 && !drain()) {
            ff->av_packet_unref(pkt.get());
            return false;
        }
        ff->av_packet_unref(pkt.get());
    }
    // A null packet starts flushing, which releases the frames the decoder still holds back.
    ff->avcodec_send_packet(dec.get(), nullptr);
    if (!drain()) return false;
    return !out.samples.empty();
}

}  // namespace zp::emu
