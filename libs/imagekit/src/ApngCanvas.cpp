/*
 * Reads a PNG or animated PNG into frame records and turns those records into pixels when a frame
 * is shown. LoadApngFrames walks the chunks once, notes where each frame's data lies and decodes
 * the first frame as a test. DecodeApngFrame later joins the noted ranges into a small PNG in
 * memory and runs libpng over it. ApngCanvas keeps one canvas between calls: Compose takes a
 * single Step when the next frame is asked for and otherwise replays from frame 0. The ranges are
 * offsets into FrameList::bytes, so they hold only together with those bytes.
 */
#include "ApngCanvas.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "FrameLoaders.h"
#include "imagekit.h"

namespace zp::ik {
namespace {

const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

void PutBe32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    const std::uint8_t b[4] = {std::uint8_t(x >> 24), std::uint8_t(x >> 16), std::uint8_t(x >> 8), std::uint8_t(x)};
    v.insert(v.end(), b, b + 4);
}

// Appends a chunk with its length and CRC.
void PutChunk(std::vector<std::uint8_t>& v, const char* type, const std::uint8_t* data, std::size_t size) {
    PutBe32(v, static_cast<std::uint32_t>(size));
    // The CRC covers the type and the data but not the length, so the start is noted after the
    // length is written. An empty chunk such as IEND still has four bytes to sum.
    const std::size_t start = v.size();
    v.insert(v.end(), type, type + 4);
    if (size) v.insert(v.end(), data, data + size);
    PutBe32(v, static_cast<std::uint32_t>(crc32(0, v.data() + start, static_cast<uInt>(size + 4))));
}

struct PngInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t len) {
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    // pos never passes size, so the subtraction cannot wrap. png_error jumps back to the setjmp in
    // DecodeStream and does not return, so the copy below runs only when enough bytes are left.
    if (len > in->size - in->pos) png_error(png, "frame data ends early");
    std::memcpy(out, in->data + in->pos, len);
    in->pos += len;
}

// Takes the place of libpng's default handler, which prints to stderr; decoding goes on after a
// warning.
void OnPngWarning(png_structp, png_const_charp) {}

// Decodes the PNG stream into rows of width * 4 bytes; only plain data lives across libpng's error
// jump, and every buffer it writes is sized before it starts.
bool DecodeStream(const std::uint8_t* data, std::size_t size, int width, int height, std::uint8_t* pixels,
                  png_bytep* rows) {
    PngInput input{data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, OnPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Every libpng error from here on lands in this branch, including the png_error calls below
    // and the one in ReadFromMemory. It has to be set before the first read, and it frees both
    // structs because nothing after the jump will.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &input, ReadFromMemory);
    png_set_user_limits(png, IK_MAX_CANVAS_SIDE, IK_MAX_CANVAS_SIDE);
    png_read_info(png, info);
    // The caller sized pixels and rows for width by height, so a stream that says otherwise must
    // stop before any row is written.
    if (static_cast<int>(png_get_image_width(png, info)) != width ||
        static_cast<int>(png_get_image_height(png, info)) != height)
        png_error(png, "frame size");
    const int colourType = png_get_color_type(png, info);
    // The transforms bring every colour type to 8-bit blue, green, red, alpha. Expansion turns
    // palettes into RGB, small grey depths into 8 bits and tRNS into alpha; opaque images then get
    // alpha 255. A 16-bit grey sample 0x8040 without tRNS ends as 80 80 80 FF.
    png_set_expand(png);
    png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row pointers below are width * 4 bytes apart, so any other row size would write past a
    // row's end.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) png_error(png, "row layout");
    for (int y = 0; y < height; ++y) rows[y] = pixels + static_cast<std::size_t>(y) * width * 4;
    png_read_image(png, rows);
    // Reads on to IEND, so an error behind the last row also fails the frame.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Over-composition of one pixel with straight (not premultiplied) alpha.
void BlendPixel(std::uint8_t* d, const std::uint8_t* s) {
    const unsigned sa = s[3];
    if (sa == 255) {
        std::memcpy(d, s, 4);
        return;
    }
    if (sa == 0) return;
    // The canvas alpha counts only as far as the source lets it through, and a is at least 1 here
    // because sa is not zero. With sa 128 over an opaque pixel, da is 127 and a is 255; source 200
    // over 100 gives (25600 + 12700 + 127) / 255 = 150.
    const unsigned da = d[3] * (255 - sa) / 255;
    const unsigned a = sa + da;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((s[c] * sa + d[c] * da + a / 2) / a);
    d[3] = static_cast<std::uint8_t>(a);
}

}  // namespace

bool IsPngSignature(const std::uint8_t* data, std::size_t size) {
    return size >= 8 && std::memcmp(data, kPngSignature, 8) == 0;
}

bool DecodeApngFrame(const FrameList& list, const ApngFrame& f, std::vector<std::uint8_t>& out) {
    const ApngHeader& h = list.apng;
    const std::uint8_t* file = list.bytes.data();
    // The frame as a PNG of its own.
    std::vector<std::uint8_t> png(kPngSignature, kPngSignature + 8);
    std::uint8_t ihdr[13];
    const std::uint32_t fw = static_cast<std::uint32_t>(f.width), fh = static_cast<std::uint32_t>(f.height);
    // Size in big-endian order, then the file's depth and colour type. The two zeros are the
    // compression and filter methods, for which PNG defines only 0.
    const std::uint8_t head[13] = {std::uint8_t(fw >> 24), std::uint8_t(fw >> 16), std::uint8_t(fw >> 8), std::uint8_t(fw),
                                   std::uint8_t(fh >> 24), std::uint8_t(fh >> 16), std::uint8_t(fh >> 8), std::uint8_t(fh),
                                   h.bitDepth, h.colourType, 0, 0, h.interlace};
    std::memcpy(ihdr, head, 13);
    PutChunk(png, "IHDR", ihdr, 13);
    // A size of zero means the file had no such chunk. Both must stand before the image data, with
    // the palette first.
    if (h.plte.second) PutChunk(png, "PLTE", file + h.plte.first, h.plte.second);
    if (h.trns.second) PutChunk(png, "tRNS", file + h.trns.first, h.trns.second);
    // Ranges from fdAT already exclude their sequence number, so both kinds of data can be written
    // as plain IDAT chunks.
    for (const auto& [offset, size] : f.data) PutChunk(png, "IDAT", file + offset, size);
    PutChunk(png, "IEND", nullptr, 0);
    // Sized before libpng starts, since its error jump must not cross a vector that is being
    // resized. After a failure the buffer may hold some decoded rows, so its content counts only
    // when the result is true.
    out.assign(static_cast<std::size_t>(f.width) * f.height * 4, 0);
    std::vector<png_bytep> rows(static_cast<std::size_t>(f.height));
    return DecodeStream(png.data(), png.size(), f.width, f.height, out.data(), rows.data());
}

int LoadApngFrames(std::vector<std::uint8_t>&& bytes, FrameList& out) {
    const std::uint8_t* d = bytes.data();
    const std::size_t n = bytes.size();
    if (!IsPngSignature(d, n)) return IK_ERR_FORMAT;
    ApngHeader& h = out.apng;
    h = {};
    int width = 0, height = 0;
    bool animated = false, sawIdat = false, damaged = false;
    unsigned plays = 1;
    ApngFrame pending;  // the frame whose control chunk was read last
    bool havePending = false;
    ApngFrame still;    // the default image, the only frame of a still PNG
    std::vector<int> delays;
    int pendingDelay = 100;
    // Ends the frame being collected; it runs at each new control chunk and once after the walk.
    // Frame and delay are pushed together, which keeps the two lists parallel.
    auto closeFrame = [&]() {
        if (havePending && !pending.data.empty()) {
            h.frames.push_back(std::move(pending));
            delays.push_back(pendingDelay);
        } else if (havePending) {
            damaged = true;  // a control chunk without data
        }
        pending = {};
        havePending = false;
    };
    std::size_t pos = 8;
    bool ended = false;
    // Twelve bytes are the length, type and CRC of an empty chunk. If the loop runs out here
    // without IEND, ended stays false and the file is marked damaged.
    while (pos + 12 <= n) {
        const std::uint32_t len = Be32(d + pos);
        const std::uint8_t* type = d + pos + 4;
        // The loop condition guarantees that the subtraction cannot wrap, whereas adding a huge
        // len to pos could overflow where size_t has 32 bits.
        if (len > n - pos - 12) {
            damaged = true;
            break;
        }
        const std::size_t data = pos + 8;
        const std::uint8_t* p = d + data;
        // Moves to the next chunk before this one is handled. The header at 8 with 13 bytes of
        // data has its data at 16 and the next chunk at 33.
        pos = data + len + 4;
        if (std::memcmp(type, "IHDR", 4) == 0 && len >= 13) {
            // The cap keeps a huge side positive as an int, so it is refused as too large and not
            // as a bad format.
            width = static_cast<int>(std::min<std::uint32_t>(Be32(p), 0x7FFFFFFF));
            height = static_cast<int>(std::min<std::uint32_t>(Be32(p + 4), 0x7FFFFFFF));
            h.bitDepth = p[8];
            h.colourType = p[9];
            h.interlace = p[12];
            if (!CanvasWithinBound(width, height)) return width > 0 && height > 0 ? IK_ERR_TOO_LARGE : IK_ERR_FORMAT;
        } else if (width == 0) {
            return IK_ERR_FORMAT;  // the header must come first
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            h.plte = {data, len};
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            h.trns = {data, len};
        } else if (std::memcmp(type, "acTL", 4) == 0 && len >= 8 && !sawIdat) {
            // Only whether the declared count is above zero matters; the frames themselves are
            // counted from their control chunks.
            animated = Be32(p) > 0;
            plays = Be32(p + 4);
        } else if (std::memcmp(type, "fcTL", 4) == 0 && len >= 26 && animated) {
            closeFrame();
            ApngFrame f;
            const std::uint32_t fw = Be32(p + 4), fh = Be32(p + 8), fx = Be32(p + 12), fy = Be32(p + 16);
            const unsigned num = (p[20] << 8) | p[21], den = (p[22] << 8) | p[23];
            // The offsets are checked first so that width - fx and height - fy cannot wrap. On a
            // canvas 100 wide, fx 90 with fw 20 fails because only 10 columns remain.
            if (fw == 0 || fh == 0 || fx > static_cast<std::uint32_t>(width) || fy > static_cast<std::uint32_t>(height) ||
                fw > width - fx || fh > height - fy || p[24] > 2 || p[25] > 1) {
                damaged = true;  // a region outside the canvas: the frames before it are kept
                ended = true;
                break;
            }
            f.left = static_cast<int>(fx);
            f.top = static_cast<int>(fy);
            f.width = static_cast<int>(fw);
            f.height = static_cast<int>(fh);
            f.dispose = p[24];
            f.blend = p[25];
            pending = std::move(f);
            havePending = true;
            // The delay is a fraction of a second, and a zero denominator counts as 100: 5/0 gives
            // 50 ms before clamping.
            pendingDelay = ClampedDelayMs(static_cast<long long>(num) * 1000 / (den ? den : 100));
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            sawIdat = true;
            still.data.push_back({data, len});
            // The default image is also the first frame only if a control chunk came before it.
            // The copy in still is kept either way for the fallback after the loop.
            if (havePending && h.frames.empty()) pending.data.push_back({data, len});
        } else if (std::memcmp(type, "fdAT", 4) == 0 && len > 4 && havePending) {
            // The first four bytes of fdAT are its sequence number and not image data.
            pending.data.push_back({data + 4, len - 4});
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
            break;
        }
    }
    if (!ended) damaged = true;
    closeFrame();
    if (width == 0) return IK_ERR_FORMAT;
    if (!animated || h.frames.empty()) {
        // A still PNG, or an animation without a usable frame: the default image alone.
        if (still.data.empty()) return IK_ERR_FORMAT;
        still.width = width;
        still.height = height;
        h.frames.assign(1, std::move(still));
        delays.assign(1, 100);
        plays = 1;
    }
    if (static_cast<long long>(n) > IK_MAX_FRAME_DATA) return IK_ERR_TOO_LARGE;
    out.format = FrameFormat::Png;
    out.width = width;
    out.height = height;
    // The file counts plays, the list counts repeats: 0 stays 0, 1 becomes -1 and 3 becomes 2.
    out.loopCount = plays == 0 ? 0 : (plays == 1 ? -1 : static_cast<int>(std::min<unsigned>(plays - 1, 0x7FFFFFFF)));
    out.background = RGB(0, 0, 0);
    out.damaged = damaged;
    out.bitsPerPixel = 32;
    std::memcpy(out.signature, "PNG", 4);
    out.timing.clear();
    for (int ms : delays) out.timing.push_back({ms, false});
    // Moved before the test decode because DecodeApngFrame reads the chunk ranges out of
    // list.bytes.
    out.bytes = std::move(bytes);
    // The first frame must decode, as a GIF's first frame must read.
    std::vector<std::uint8_t> first;
    if (!DecodeApngFrame(out, out.apng.frames[0], first)) return IK_ERR_FORMAT;
    return IK_OK;
}

ApngCanvas::ApngCanvas(std::shared_ptr<const FrameList> frames, const pict::PixelBlock& target)
    : FrameComposer(target), m_frames(std::move(frames)) {}

RECT ApngCanvas::FrameRect(const ApngFrame& f) const {
    return {f.left, f.top, f.left + f.width, f.top + f.height};
}

RECT ApngCanvas::Compose(int index) {
    if (index < 0 || index >= m_frames->Count()) return {0, 0, 0, 0};
    RECT changed;
    // Only the direct successor can build on the canvas as it stands. Frame 10 after frame 9 costs
    // one decode; after frame 12, or asked for again, it costs eleven.
    if (index != 0 && m_last >= 0 && index == m_last + 1) {
        changed = Step(index);
    } else {
        // From a transparent canvas: the frames before this one, then this one.
        m_canvas.assign(static_cast<std::size_t>(m_frames->width) * m_frames->height * 4, 0);
        // With no last frame, the first Step has nothing to dispose of.
        m_last = -1;
        for (int i = 0; i < index; ++i) Step(i);
        Step(index);
        changed = {0, 0, m_frames->width, m_frames->height};
    }
    const RECT visible = Visible(m_frames->width, m_frames->height);
    RECT shown{std::max(changed.left, visible.left), std::max(changed.top, visible.top),
               std::min(changed.right, visible.right), std::min(changed.bottom, visible.bottom)};
    // The canvas and m_last have already moved on, so a frame outside the visible part still
    // counts for the next one.
    if (shown.right <= shown.left || shown.bottom <= shown.top) return {0, 0, 0, 0};
    PutOver(m_canvas.data(), static_cast<std::size_t>(m_frames->width) * 4, shown);
    return shown;
}

// Moves the canvas on by one frame and returns the area that changed. The previous frame is
// disposed of only now, because until this call the canvas must hold what is on show. Frames have
// to arrive in order, each one after m_last.
RECT ApngCanvas::Step(int index) {
    const auto& frames = m_frames->apng.frames;
    const std::size_t stride = static_cast<std::size_t>(m_frames->width) * 4;
    RECT changed{0, 0, 0, 0};
    if (m_last >= 0) {
        const ApngFrame& prev = frames[m_last];
        const RECT rc = FrameRect(prev);
        // A first frame disposed to "previous" is disposed to transparent black.
        const int dispose = prev.dispose == 2 && m_saved.empty() ? 1 : prev.dispose;
        if (dispose == 1) {
            for (int y = rc.top; y < rc.bottom; ++y)
                std::memset(m_canvas.data() + y * stride + rc.left * 4, 0, static_cast<std::size_t>(prev.width) * 4);
            changed = rc;
        } else if (dispose == 2) {
            // The saved rows are packed without gaps, while the canvas rows lie a full stride
            // apart.
            const std::size_t bytes = static_cast<std::size_t>(m_savedRect.right - m_savedRect.left) * 4;
            for (int y = m_savedRect.top; y < m_savedRect.bottom; ++y)
                std::memcpy(m_canvas.data() + y * stride + m_savedRect.left * 4,
                            m_saved.data() + (y - m_savedRect.top) * bytes, bytes);
            changed = m_savedRect;
        }
    }
    const ApngFrame& f = frames[index];
    const RECT rc = FrameRect(f);
    const std::size_t rowBytes = static_cast<std::size_t>(f.width) * 4;
    // Cleared only after the disposal above has used it. An empty m_saved tells the next Step that
    // nothing was kept.
    m_saved.clear();
    // Must happen after the previous frame's disposal and before this one is drawn, so that it
    // holds exactly what lies under this frame.
    if (f.dispose == 2 && index > 0) {
        m_savedRect = rc;
        m_saved.resize(rowBytes * f.height);
        for (int y = rc.top; y < rc.bottom; ++y)
            std::memcpy(m_saved.data() + (y - rc.top) * rowBytes, m_canvas.data() + y * stride + rc.left * 4, rowBytes);
    }
    // A frame whose data turns out damaged leaves its region as it was.
    if (DecodeApngFrame(*m_frames, f, m_frame)) {
        for (int y = 0; y < f.height; ++y) {
            std::uint8_t* d = m_canvas.data() + (rc.top + y) * stride + rc.left * 4;
            const std::uint8_t* s = m_frame.data() + y * rowBytes;
            // Blend 0 replaces the region, transparent pixels included; blend 1 lays the frame
            // over it.
            if (f.blend == 0) {
                std::memcpy(d, s, rowBytes);
                continue;
            }
            for (int x = 0; x < f.width; ++x) BlendPixel(d + x * 4, s + x * 4);
        }
    }
    // Set even when decoding failed, so playback goes on and the frame's disposal still applies to
    // its region.
    m_last = index;
    return UnionRects(changed, rc);
}

}  // namespace zp::ik
