// GIF records through giflib's low-level reader, so every size is checked before its pixels are
// allocated and a damaged file still yields the frames that came before the damage.
#include "zp/GifReader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace zp::pict {
namespace {

// A read cursor over the caller's bytes, which it does not own. pos stays at or below size, and
// ReadGif looks at it afterwards to tell whether a failed read left bytes behind.
struct MemoryInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

// giflib's input callback. At the end of the data it returns fewer bytes than asked, finally 0,
// which giflib takes as a read error; the clamp is what keeps pos from passing size.
int ReadFromMemory(GifFileType* gif, GifByteType* buf, int len) {
    auto* in = static_cast<MemoryInput*>(gif->UserData);
    if (len <= 0) return 0;
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(len), in->size - in->pos);
    std::memcpy(buf, in->data + in->pos, n);
    in->pos += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int err = 0;
        DGifCloseFile(gif, &err);
    }
};

// Copies the colours, so a frame's palette outlives the giflib handle. A missing map gives an
// empty palette, which ReadGif counts as damage when a frame has no other.
std::vector<GifColor> ToPalette(const ColorMapObject* map) {
    std::vector<GifColor> out;
    if (!map || !map->Colors || map->ColorCount <= 0) return out;
    out.resize(static_cast<std::size_t>(std::min(map->ColorCount, 256)));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue};
    return out;
}

// Graphic control extension of the next frame.
struct Control {
    bool present = false;
    GifDisposal disposal = GifDisposal::Unspecified;
    bool userInput = false;
    // -1 matches no pixel index (0 to 255), so nothing is transparent.
    int transparent = -1;
    int delayCs = 0;
};

// Reads the rest of an extension; false on damage.
bool SkipExtensionBlocks(GifFileType* gif, GifByteType* block) {
    // giflib sets block to null at the terminating empty block. Stopping earlier would make the
    // next record read start inside the extension.
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

bool ReadExtension(GifFileType* gif, GifFile& out, Control& control) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    // block[0] is the length and the payload starts at block[1]. A packed byte of 0x09 gives
    // disposal (9 >> 2) & 7 = 2, no user input, and a transparent index taken from block[4].
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        control.present = true;
        const int packed = block[1];
        int disposal = (packed >> 2) & 7;
        control.disposal = disposal <= 3 ? static_cast<GifDisposal>(disposal) : GifDisposal::Unspecified;
        control.userInput = (packed & 2) != 0;
        control.delayCs = block[2] | (block[3] << 8);
        control.transparent = (packed & 1) ? block[4] : -1;
    } else if (code == APPLICATION_EXT_FUNC_CODE && block && block[0] == 11 &&
               (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0)) {
        // The loop count sits in the sub-block after the identifier: bytes 3, 1, 5, 0 give a
        // loopCount of 5. block may come back null here, hence the test before it is read.
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
        if (block && block[0] >= 3 && block[1] == 1) out.loopCount = block[2] | (block[3] << 8);
    }
    return SkipExtensionBlocks(gif, block);
}

// Reads the pixels of the frame whose descriptor was just read; false on damage.
bool DecodeFrame(GifFileType* gif, GifFrame& frame) {
    // ReadGif has already checked that both sides are positive and the area is within bounds, so
    // the allocation is limited.
    const int w = frame.width, h = frame.height;
    frame.indices.assign(static_cast<std::size_t>(w) * h, 0);
    auto row = [&](int y) { return reinterpret_cast<GifPixelType*>(frame.indices.data() + static_cast<std::size_t>(y) * w); };
    if (gif->Image.Interlace) {
        // Rows arrive in four passes but are stored in their final place. With h = 10 the order is
        // 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
        static constexpr int start[] = {0, 4, 2, 1};
        static constexpr int step[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < h; y += step[pass])
                if (DGifGetLine(gif, row(y), w) == GIF_ERROR) return false;
    } else {
        for (int y = 0; y < h; ++y)
            if (DGifGetLine(gif, row(y), w) == GIF_ERROR) return false;
    }
    return true;
}

// Passes over the compressed data of a frame without decoding it; false on damage.
bool SkipFrame(GifFileType* gif) {
    // Only the sub-block chain is walked, so the pixel codes of a skipped frame are not checked.
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
    while (block) {
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

}  // namespace

bool IsGifSignature(const std::uint8_t* data, std::size_t size) {
    return data && size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
}

// The result tells whether at least one frame was decoded; out.damaged tells whether reading broke
// off. Both can be true, and the caller decides whether the earlier frames are enough. On false,
// out is empty.
bool ReadGif(const std::uint8_t* data, std::size_t size, GifReadMode mode, GifFile& out) {
    out = GifFile{};
    if (!IsGifSignature(data, size)) return false;
    // Declared before gif so that it is destroyed after it: giflib keeps a pointer to it.
    MemoryInput input{data, size, 0};
    int err = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, ReadFromMemory, &err));
    if (!gif) return false;
    if (gif->SWidth > kGifMaxSide || gif->SHeight > kGifMaxSide ||
        static_cast<long long>(gif->SWidth) * gif->SHeight > kGifMaxPixels)
        return false;
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    out.globalPalette = ToPalette(gif->SColorMap);
    out.backgroundIndex = gif->SBackGroundColor;

    // Holds the latest graphic control until an image takes it.
    Control control;
    std::size_t decodedBytes = 0;
    bool done = false;
    while (!done) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) {
            // The data simply ending after a complete frame is common and harmless.
            out.damaged = input.pos < input.size || out.frameCount == 0;
            break;
        }
        switch (type) {
        case EXTENSION_RECORD_TYPE:
            if (!ReadExtension(gif.get(), out, control)) {
                out.damaged = true;
                done = true;
            }
            break;
        case IMAGE_DESC_RECORD_TYPE: {
            if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
                out.damaged = true;
                done = true;
                // This break leaves only the switch; done is what ends the loop.
                break;
            }
            GifFrame frame;
            const GifImageDesc& desc = gif->Image;
            frame.left = desc.Left;
            frame.top = desc.Top;
            frame.width = desc.Width;
            frame.height = desc.Height;
            frame.palette = desc.ColorMap ? ToPalette(desc.ColorMap) : out.globalPalette;
            frame.transparent = control.transparent;
            frame.disposal = control.disposal;
            frame.delayCs = control.delayCs;
            frame.userInput = control.userInput;
            // A control applies to one image, so the next frame must not inherit its delay or
            // transparency.
            control = Control{};
            // Widened before multiplying: 65535 * 65535 does not fit in an int.
            const long long area = static_cast<long long>(frame.width) * frame.height;
            // When only counting, frames stays at one entry while frameCount goes on, so the two
            // can differ.
            const bool decode = mode == GifReadMode::AllFrames || out.frames.empty();
            if (frame.width <= 0 || frame.height <= 0 || area > kGifMaxPixels || frame.palette.empty() ||
                (decode && decodedBytes + static_cast<std::size_t>(area) > kGifMaxDecodedBytes)) {
                out.damaged = true;  // a frame no decoder could show, or beyond what we decode at all
                done = true;
                break;
            }
            if (decode) {
                if (!DecodeFrame(gif.get(), frame)) {
                    out.damaged = true;
                    done = true;
                    break;
                }
                // Counted before the move empties the frame. Indices take one byte a pixel, so
                // this total is comparable with area.
                decodedBytes += frame.indices.size();
                out.frames.push_back(std::move(frame));
            } else if (!SkipFrame(gif.get())) {
                out.damaged = true;
                done = true;
                break;
            }
            ++out.frameCount;
            break;
        }
        case TERMINATE_RECORD_TYPE:
            done = true;
            break;
        default:
            out.damaged = true;
            done = true;
            break;
        }
    }
    if (out.frames.empty()) {
        out = GifFile{};
        return false;
    }
    if (out.width == 0 || out.height == 0) {
        // No usable logical screen: take the extent of the frames.
        int w = 0, h = 0;
        // Both sides are replaced even if just one was zero: a 640 by 0 screen with a 100 by 50
        // frame at (10, 0) becomes 110 by 50. Only decoded frames count.
        for (const GifFrame& f : out.frames) {
            w = std::max(w, f.left + f.width);
            h = std::max(h, f.top + f.height);
        }
        // Offsets add to the frame sizes, so the extent can exceed limits that each frame met
        // alone.
        if (w > kGifMaxSide || h > kGifMaxSide || static_cast<long long>(w) * h > kGifMaxPixels) {
            out = GifFile{};
            return false;
        }
        out.width = w;
        out.height = h;
    }
    return true;
}

}  // namespace zp::pict
