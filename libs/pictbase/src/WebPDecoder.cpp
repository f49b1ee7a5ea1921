// WebP through libwebp: a still picture decoded straight into BGRA rows, at a reduced size when
// asked (libwebp scales while it decodes, so the whole-size pixels never exist), and the first
// frame of an animation through libwebpdemux's frame composer. Colours come premultiplied by
// their alpha (transparency composed over black), the alpha kept.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "Decoders.h"

namespace zp::pict {
namespace {

// ReadWebPHeader fills in size and frame count without decoding pixels, and DecodeWebP runs it
// first so that unreadable or oversized input is turned away before any output is allocated.
// Animations then go through DecodeFirstFrame, which copies a composed canvas; stills are written
// by WebPDecode directly into the memory of out.pixels. Nothing is kept between calls, and the
// input bytes are borrowed, so they must stay valid until the call returns.
struct DemuxDeleter {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct AnimDecoderDeleter {
    void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

DecodeStatus DecodeFirstFrame(const std::uint8_t* data, std::size_t size, Picture& out) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return DecodeStatus::Unsupported;
    // The bytes B, G, R, A read as 0xAARRGGBB in a little-endian 32-bit pixel, the layout extImage
    // takes apart by shifts.
    options.color_mode = MODE_bgrA;
    options.use_threads = 1;
    const WebPData webp{data, size};
    std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(WebPAnimDecoderNew(&webp, &options));
    if (!decoder) return DecodeStatus::Damaged;
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || info.frame_count < 1) return DecodeStatus::Damaged;
    if (!SizeAllowed(info.canvas_width, info.canvas_height)) return DecodeStatus::TooLarge;
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    // The canvas belongs to the decoder and dies with it, so the pixels are copied out before
    // returning. The timestamp goes unused, but libwebp refuses a null pointer for it.
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || !canvas) return DecodeStatus::Damaged;
    out.width = static_cast<int>(info.canvas_width);
    out.height = static_cast<int>(info.canvas_height);
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    std::memcpy(out.pixels.data(), canvas, out.pixels.size() * 4);
    return DecodeStatus::Ok;
}

}  // namespace

DecodeStatus ReadWebPHeader(const std::uint8_t* data, std::size_t size, WebPHeader& header) {
    header = WebPHeader();
    if (!data) return DecodeStatus::Damaged;
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) return DecodeStatus::Damaged;
    header.width = features.width;
    header.height = features.height;
    header.animated = features.has_animation != 0;
    // WebPGetFeatures reports no frame count, so an animation is also opened with the demuxer; a
    // still keeps the header's default count.
    if (header.animated) {
        const WebPData webp{data, size};
        std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&webp));
        if (!demux) return DecodeStatus::Damaged;
        header.width = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH));
        header.height = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT));
        header.frames = static_cast<int>(WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT));
        if (header.frames < 1) return DecodeStatus::Damaged;
    }
    return SizeAllowed(header.width, header.height) ? DecodeStatus::Ok : DecodeStatus::TooLarge;
}

// A failed status leaves out empty. The scaled size applies to stills only: an animation comes
// back at its canvas size, so callers must read the size from out.
DecodeStatus DecodeWebP(const std::uint8_t* data, std::size_t size, int scaledWidth, int scaledHeight, Picture& out) {
    out.Clear();
    WebPHeader header;
    const DecodeStatus headerStatus = ReadWebPHeader(data, size, header);
    if (headerStatus != DecodeStatus::Ok) return headerStatus;
    if (header.animated) {
        const DecodeStatus status = DecodeFirstFrame(data, size, out);
        if (status != DecodeStatus::Ok) out.Clear();
        return status;
    }
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return DecodeStatus::Unsupported;
    if (WebPGetFeatures(data, size, &config.input) != VP8_STATUS_OK) return DecodeStatus::Damaged;
    // Both sides must be positive to scale: for a 4000x3000 file, 500x375 scales, while 500x0 or
    // 4000x3000 decodes whole.
    const bool scaled = scaledWidth > 0 && scaledHeight > 0 &&
                        (scaledWidth != header.width || scaledHeight != header.height);
    const int width = scaled ? scaledWidth : header.width;
    const int height = scaled ? scaledHeight : header.height;
    if (!SizeAllowed(width, height)) return DecodeStatus::TooLarge;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width) * height);
    config.options.use_threads = 1;
    if (scaled) {
        config.options.use_scaling = 1;
        config.options.scaled_width = width;
        config.options.scaled_height = height;
    }
    // An opaque file needs no premultiplying, and MODE_BGRA fills its alpha with 255.
    config.output.colorspace = config.input.has_alpha ? MODE_bgrA : MODE_BGRA;
    // libwebp writes into the vector's own memory, so the vector must not be resized until
    // decoding ends. At 500x375 the stride is 2000 bytes and the size 750000.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = reinterpret_cast<std::uint8_t*>(out.pixels.data());
    config.output.u.RGBA.stride = width * 4;
    config.output.u.RGBA.size = out.pixels.size() * 4;
    const VP8StatusCode status = WebPDecode(data, size, &config);
    // Runs on success and failure alike; external memory is not freed here, so out keeps its
    // pixels.
    WebPFreeDecBuffer(&config.output);
    // A failed decode may already have written some rows, so they are dropped.
    if (status != VP8_STATUS_OK) {
        out.Clear();
        return status == VP8_STATUS_UNSUPPORTED_FEATURE ? DecodeStatus::Unsupported : DecodeStatus::Damaged;
    }
    return DecodeStatus::Ok;
}

}  // namespace zp::pict
