// JPEG through libjpeg-turbo, straight into BGRA rows. Errors, and the warnings that mean lost
// data (a file that ends early, damaged entropy data), end the decode through longjmp.
#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "Decoders.h"
#include "extImage.h"

namespace zp::pict {
namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        OnError(cinfo);  // the picture would be incomplete
    default:
        break;  // harmless oddities such as stray bytes between markers
    }
}

void Silence(j_common_ptr) {}

// libjpeg's own work memory for one decode. A progressive file keeps every coefficient while it
// decodes (2 bytes a sample: 325 MB for a 108-megapixel 4:2:0 picture, whatever the scale); one
// that would need more fails as too large instead of taking the memory.
constexpr long kMaxWorkBytes = 1L << 30;

// True when the decode ended because its work memory would exceed the cap.
bool OutOfWorkMemory(const jpeg_error_mgr& err) {
    return err.msg_code == JERR_OUT_OF_MEMORY || err.msg_code == JERR_NO_BACKING_STORE;
}

struct Decompressor {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    bool created = false;
    ~Decompressor() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

void Attach(Decompressor& d, const std::uint8_t* data, std::size_t size) {
    d.cinfo.err = jpeg_std_error(&d.err.pub);
    d.err.pub.error_exit = OnError;
    d.err.pub.emit_message = OnMessage;
    d.err.pub.output_message = Silence;
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    d.cinfo.mem->max_memory_to_use = kMaxWorkBytes;
    jpeg_mem_src(&d.cinfo, data, static_cast<unsigned long>(size));
}

// CMYK to RGB: each colour is what its ink and the black ink leave of the paper. Files with an
// Adobe marker store the ink values inverted.
void CmykRowToBgra(const JSAMPLE* in, std::uint32_t* out, int width, bool inverted) {
    for (int x = 0; x < width; ++x, in += 4) {
        int c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[x] = PackBgra(static_cast<std::uint8_t>(c * k / 255), static_cast<std::uint8_t>(m * k / 255),
                          static_cast<std::uint8_t>(y * k / 255));
    }
}

}  // namespace

bool JpegSizeAllowed(long long width, long long height) {
    return width > 0 && height > 0 && width <= extImage::MAX_SIDE && height <= extImage::MAX_SIDE &&
           width * height <= extImage::MAX_JPEG_PIXELS;
}

int JpegFinestScale(long long width, long long height) {
    for (int denom : {1, 2, 4, 8}) {
        if (SizeAllowed((width + denom - 1) / denom, (height + denom - 1) / denom)) return denom;
    }
    return 0;
}

DecodeStatus JpegSize(const std::uint8_t* data, std::size_t size, int& width, int& height) {
    width = height = 0;
    if (!data || size < 4) return DecodeStatus::Damaged;
    Decompressor d;
    if (setjmp(d.err.jump)) return DecodeStatus::Damaged;
    Attach(d, data, size);
    jpeg_read_header(&d.cinfo, TRUE);
    if (!JpegSizeAllowed(d.cinfo.image_width, d.cinfo.image_height)) return DecodeStatus::TooLarge;
    width = static_cast<int>(d.cinfo.image_width);
    height = static_cast<int>(d.cinfo.image_height);
    return DecodeStatus::Ok;
}

int JpegScaleFor(const std::uint8_t* data, std::size_t size, int minWidth, int minHeight) {
    Decompressor d;
    if (setjmp(d.err.jump)) return 1;
    Attach(d, data, size);
    jpeg_read_header(&d.cinfo, TRUE);
    const long long w = d.cinfo.image_width, h = d.cinfo.image_height;
    const int finest = std::max(1, JpegFinestScale(w, h));
    for (int denom : {8, 4, 2}) {
        if ((w + denom - 1) / denom >= minWidth && (h + denom - 1) / denom >= minHeight) return std::max(denom, finest);
    }
    return finest;
}

// Everything between setjmp and the decoder's last call is plain data or owned by libjpeg's pools:
// an error jumps back over this frame, and a C++ object with a destructor here would be skipped.
DecodeStatus DecodeJpeg(const std::uint8_t* data, std::size_t size, int scaleDenom, Picture& out) {
    out.Clear();
    if (!data || size < 4) return DecodeStatus::Damaged;
    Decompressor d;
    if (setjmp(d.err.jump)) {
        out.Clear();
        return OutOfWorkMemory(d.err.pub) ? DecodeStatus::TooLarge : DecodeStatus::Damaged;
    }
    Attach(d, data, size);
    jpeg_read_header(&d.cinfo, TRUE);
    if (!JpegSizeAllowed(d.cinfo.image_width, d.cinfo.image_height)) return DecodeStatus::TooLarge;
    const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
    d.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    d.cinfo.scale_num = 1;
    d.cinfo.scale_denom = (scaleDenom == 2 || scaleDenom == 4 || scaleDenom == 8) ? scaleDenom : 1;
    d.cinfo.dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(&d.cinfo);
    // The pixels held may not exceed the bound, whatever scale was asked for.
    if (!SizeAllowed(d.cinfo.output_width, d.cinfo.output_height)) return DecodeStatus::TooLarge;
    jpeg_start_decompress(&d.cinfo);
    const int width = static_cast<int>(d.cinfo.output_width);
    const int height = static_cast<int>(d.cinfo.output_height);
    if (d.cinfo.output_components != 4) {
        out.Clear();
        return DecodeStatus::Unsupported;
    }
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<std::size_t>(width) * height, 0xFF000000u);
    // The CMYK row lives in libjpeg's image pool, which jpeg_destroy_decompress frees on every path.
    JSAMPARRAY cmykRow = cmyk ? (*d.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d.cinfo), JPOOL_IMAGE,
                                                               static_cast<JDIMENSION>(width) * 4, 1)
                              : nullptr;
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        const int y = static_cast<int>(d.cinfo.output_scanline);
        std::uint32_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * width;
        JSAMPROW row = cmyk ? cmykRow[0] : reinterpret_cast<JSAMPROW>(dst);
        if (jpeg_read_scanlines(&d.cinfo, &row, 1) != 1) {
            out.Clear();
            return DecodeStatus::Damaged;
        }
        if (cmyk) CmykRowToBgra(cmykRow[0], dst, width, d.cinfo.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&d.cinfo);
    // BGRA output from libjpeg already sets alpha to 255.
    return DecodeStatus::Ok;
}

}  // namespace zp::pict
