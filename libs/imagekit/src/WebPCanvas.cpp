/*
 * Recognises and loads animated WebP files and composes their frames. Loading reads canvas size,
 * frame delays and loop count through the demuxer, moves the file bytes into the frame list and
 * decodes one frame as a test. Composing runs libwebp's animation decoder over those same bytes,
 * so the list has to stay alive and unchanged as long as the decoder does. The decoder only moves
 * forward, and an index other than the next one restarts it from the first frame.
 */
#include "WebPCanvas.h"

#include <webp/demux.h>

#include <cstring>

#include "FrameLoaders.h"
#include "imagekit.h"

namespace zp::ik {
namespace {

WebPAnimDecoder* NewDecoder(const FrameList& list) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return nullptr;
    options.color_mode = MODE_BGRA;  // straight alpha, in the kit's byte order
    options.use_threads = 0;
    // WebPData only points at the list's bytes and copies nothing, so they must not move or change
    // while the decoder exists.
    const WebPData data{list.bytes.data(), list.bytes.size()};
    return WebPAnimDecoderNew(&data, &options);
}

struct DemuxDeleter {
    void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

}  // namespace

bool IsWebPSignature(const std::uint8_t* data, std::size_t size) {
    // The size test comes first because the second compare reads bytes 8 to 11; bytes 4 to 7 hold
    // the RIFF size and are not checked.
    return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

int LoadWebPFrames(std::vector<std::uint8_t>&& bytes, FrameList& out) {
    if (!IsWebPSignature(bytes.data(), bytes.size())) return IK_ERR_FORMAT;
    const WebPData data{bytes.data(), bytes.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSING_HEADER;
    // The partial demuxer also accepts a truncated file and reports in state how far it got. The
    // header must be parsed, or the canvas size is not known.
    std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemuxPartial(&data, &state));
    if (!demux || state < WEBP_DEMUX_PARSED_HEADER) return IK_ERR_FORMAT;
    const long long width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
    const long long height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
    if (!CanvasWithinBound(width, height)) return width > 0 && height > 0 ? IK_ERR_TOO_LARGE : IK_ERR_FORMAT;
    if (static_cast<long long>(bytes.size()) > IK_MAX_FRAME_DATA) return IK_ERR_TOO_LARGE;
    out.timing.clear();
    WebPIterator it;
    // Frame numbers start at 1 in the demuxer. The first incomplete frame ends the list, and the
    // complete ones before it are kept.
    if (WebPDemuxGetFrame(demux.get(), 1, &it)) {
        do {
            if (!it.complete) break;
            out.timing.push_back({ClampedDelayMs(it.duration), false});
        } while (WebPDemuxNextFrame(&it));
        WebPDemuxReleaseIterator(&it);
    }
    if (out.timing.empty()) return IK_ERR_FORMAT;
    // The list stores repeats after the first pass: 3 passes become 2. A single pass would become
    // 0, which already means forever, so it is stored as -1.
    const unsigned loops = WebPDemuxGetI(demux.get(), WEBP_FF_LOOP_COUNT);
    out.format = FrameFormat::WebP;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    // The file's loop count is the number of passes; 0 repeats forever.
    out.loopCount = loops == 0 ? 0 : (loops == 1 ? -1 : static_cast<int>(loops - 1));
    out.background = RGB(0, 0, 0);
    out.damaged = state != WEBP_DEMUX_DONE;
    out.bitsPerPixel = 32;
    std::memcpy(out.signature, "WEBP", 5);
    // The demuxer reads from this buffer, so it is released before the bytes change owner. The
    // move must come before NewDecoder, which reads out.bytes.
    demux.reset();
    out.bytes = std::move(bytes);
    // The frames that come before damage are played: the decoder must take the file and give the first.
    WebPAnimDecoder* decoder = NewDecoder(out);
    if (!decoder) return IK_ERR_FORMAT;
    std::uint8_t* pixels = nullptr;
    int timestamp = 0;
    const bool first = WebPAnimDecoderGetNext(decoder, &pixels, &timestamp) != 0;
    WebPAnimDecoderDelete(decoder);
    return first ? IK_OK : IK_ERR_FORMAT;
}

// The decoder is built from m_frames, not from the parameter, which has been moved from by then.
// This relies on m_frames being declared before m_decoder.
WebPCanvas::WebPCanvas(std::shared_ptr<const FrameList> frames, const pict::PixelBlock& target)
    : FrameComposer(target), m_frames(std::move(frames)), m_decoder(NewDecoder(*m_frames)) {}

WebPCanvas::~WebPCanvas() {
    if (m_decoder) WebPAnimDecoderDelete(m_decoder);
}

RECT WebPCanvas::Compose(int index) {
    if (!m_decoder || index < 0 || index >= m_frames->Count()) return {0, 0, 0, 0};
    // With m_last at 4, index 5 decodes one frame, while index 2 resets and decodes 0, 1 and 2.
    // After this step m_last is below index, so the loop runs at least once and pixels gets set.
    if (index != m_last + 1) {
        WebPAnimDecoderReset(m_decoder);
        m_last = -1;
    }
    std::uint8_t* pixels = nullptr;
    int timestamp = 0;
    while (m_last < index) {
        // A frame that does not decode leaves the frame before it shown.
        if (!WebPAnimDecoderGetNext(m_decoder, &pixels, &timestamp)) {
            // The index counts as reached, so a call for the following one does not reset the
            // decoder; the empty rectangle reports that nothing changed.
            m_last = index;
            return {0, 0, 0, 0};
        }
        ++m_last;
    }
    const RECT shown = Visible(m_frames->width, m_frames->height);
    // The pixels belong to the decoder and last only until its next call, so they are put on the
    // target at once. A row is width times 4 bytes.
    PutOver(pixels, static_cast<std::size_t>(m_frames->width) * 4, shown);
    return shown;
}

}  // namespace zp::ik
