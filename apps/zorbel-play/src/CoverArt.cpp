#include "CoverArt.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "MediaKind.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

bool WithinLimits(long long width, long long height) {
    return width > 0 && height > 0 && width * height <= kMaxCoverPixels;
}

// The attached picture to show: the one whose picture type is the front cover, else the first.
const AVStream* CoverStream(const AVFormatContext* ctx) {
    const AVStream* first = nullptr;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        if (!(st->disposition & AV_DISPOSITION_ATTACHED_PIC) || st->attached_pic.size <= 0) continue;
        const AVDictionaryEntry* type = av_dict_get(st->metadata, "comment", nullptr, 0);
        if (type && type->value && std::strcmp(type->value, "Cover (front)") == 0) return st;
        if (!first) first = st;
    }
    return first;
}

// One picture decoded from its packet, or null. The decoder itself refuses a picture of more
// pixels than the limit while it reads the header, before it allocates them; a picture the
// decoder marks as damaged is dropped.
AVFrame* DecodePicture(const AVStream* st) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_clone(&st->attached_pic);
    bool ok = dec && frame && packet && avcodec_parameters_to_context(dec, st->codecpar) >= 0;
    if (ok) {
        dec->max_pixels = kMaxCoverPixels;
        dec->thread_count = 1;
        ok = avcodec_open2(dec, codec, nullptr) >= 0 && avcodec_send_packet(dec, packet) >= 0 &&
             avcodec_send_packet(dec, nullptr) >= 0 && avcodec_receive_frame(dec, frame) >= 0;
    }
    if (ok)
        ok = WithinLimits(frame->width, frame->height) && frame->decode_error_flags == 0 &&
             !(frame->flags & AV_FRAME_FLAG_CORRUPT);
    av_packet_free(&packet);
    avcodec_free_context(&dec);
    if (!ok) av_frame_free(&frame);
    return frame;
}

// The frame as BGRA rows at the cover's kept size, a transparent one composed over black.
bool ToCover(const AVFrame* frame, CoverPicture& cover) {
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const double shrink = std::min(1.0, static_cast<double>(kCoverSide) / std::max(frame->width, frame->height));
    const int width = std::max(1, static_cast<int>(std::lround(frame->width * shrink)));
    const int height = std::max(1, static_cast<int>(std::lround(frame->height * shrink)));
    SwsContext* sws = sws_getContext(frame->width, frame->height, format, width, height, AV_PIX_FMT_BGRA, SWS_AREA,
                                     nullptr, nullptr, nullptr);
    if (!sws) return false;
    std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    std::uint8_t* planes[4] = {reinterpret_cast<std::uint8_t*>(pixels.data()), nullptr, nullptr, nullptr};
    const int strides[4] = {width * 4, 0, 0, 0};
    const int rows = sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(sws);
    if (rows != height) return false;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA)) {
        for (std::uint32_t& p : pixels) {
            const std::uint32_t a = p >> 24;
            auto channel = [&](int shift) { return ((p >> shift & 0xFF) * a + 127) / 255 << shift; };
            p = 0xFF000000u | channel(16) | channel(8) | channel(0);
        }
    }
    cover.width = width;
    cover.height = height;
    cover.pixels = std::move(pixels);
    return true;
}

}  // namespace

bool ReadCoverPicture(const std::string& path, CoverPicture& cover) {
    cover = CoverPicture{};
    AVFormatContext* ctx = OpenLocalFile(path);
    if (!ctx) return false;
    bool ok = false;
    const AVStream* st = CoverStream(ctx);
    // What the container says of the picture is checked before a byte is decoded.
    if (st && st->attached_pic.size <= kMaxCoverBytes &&
        (st->codecpar->width == 0 || WithinLimits(st->codecpar->width, st->codecpar->height))) {
        if (AVFrame* frame = DecodePicture(st)) {
            ok = ToCover(frame, cover);
            av_frame_free(&frame);
        }
    }
    avformat_close_input(&ctx);
    if (!ok) cover = CoverPicture{};
    return ok;
}
