// Plane layouts of uncompressed video subtypes.
#include "filters/VideoLayout.h"

#include "amvideo.h"
#include "zp/dshow/MediaType.h"

namespace zp::dshow {

AVPixelFormat PixelFormatOf(REFGUID s) {
    if (s == MEDIASUBTYPE_YV12 || s == MEDIASUBTYPE_I420 || s == MEDIASUBTYPE_IYUV) return AV_PIX_FMT_YUV420P;
    if (s == MEDIASUBTYPE_NV12) return AV_PIX_FMT_NV12;
    if (s == MEDIASUBTYPE_YUY2) return AV_PIX_FMT_YUYV422;
    if (s == MEDIASUBTYPE_UYVY) return AV_PIX_FMT_UYVY422;
    // DirectShow's RGB24 and RGB32 store blue first in memory, so they map to FFmpeg's BGR names.
    if (s == MEDIASUBTYPE_RGB24) return AV_PIX_FMT_BGR24;
    if (s == MEDIASUBTYPE_RGB32 || s == MEDIASUBTYPE_ARGB32) return AV_PIX_FMT_BGRA;
    if (s == MEDIASUBTYPE_RGB565) return AV_PIX_FMT_RGB565LE;
    if (s == MEDIASUBTYPE_RGB555) return AV_PIX_FMT_RGB555LE;
    return AV_PIX_FMT_NONE;
}

bool LayoutOf(const AM_MEDIA_TYPE& mt, std::uint8_t* base, VideoLayout& out) {
    if (mt.majortype != MEDIATYPE_Video || mt.formattype != FORMAT_VideoInfo || mt.cbFormat < sizeof(VIDEOINFOHEADER) ||
        !mt.pbFormat)
        return false;
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    int w = vih->bmiHeader.biWidth;
    int h = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
    // The cap keeps the sizes below within a 32-bit long: 16384 * 16384 * 4 is 1,073,741,824.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
    out = VideoLayout{};
    out.format = PixelFormatOf(mt.subtype);
    out.width = w;
    out.height = h;
    const GUID& s = mt.subtype;
    std::uint8_t* p = base;
    auto at = [&](long offset) { return p ? p + offset : nullptr; };
    if (out.format == AV_PIX_FMT_YUV420P) {
        int cw = (w + 1) / 2, ch = (h + 1) / 2;
        long y = long(w) * h, c = long(cw) * ch;
        bool yv12 = s == MEDIASUBTYPE_YV12;
        out.data[0] = at(0);
        // data[1] is U and data[2] is V, as YUV420P expects, while YV12 stores V first. A 4x2 YV12
        // picture has y = 8 and c = 2, so V starts at 8 and U at 10.
        out.data[1] = at(yv12 ? y + c : y);
        out.data[2] = at(yv12 ? y : y + c);
        out.stride[0] = w;
        out.stride[1] = out.stride[2] = cw;
        out.bytes = y + 2 * c;
        return true;
    }
    if (out.format == AV_PIX_FMT_NV12) {
        long y = long(w) * h;
        out.data[0] = at(0);
        out.data[1] = at(y);
        out.stride[0] = w;
        // Interleaved U and V take two bytes per pair, so an odd width rounds up: width 5 gives a
        // chroma stride of 6.
        out.stride[1] = ((w + 1) / 2) * 2;
        out.bytes = y + long(out.stride[1]) * ((h + 1) / 2);
        return true;
    }
    int bpp = VideoBitsPerPixel(s);
    if (out.format == AV_PIX_FMT_NONE || bpp == 0) return false;
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, rounded up to 128, so 16
    // bytes.
    int stride = ((w * bpp + 31) & ~31) / 8;
    out.bytes = long(stride) * h;
    bool bottomUp = vih->bmiHeader.biHeight > 0 && vih->bmiHeader.biCompression == BI_RGB;
    if (bottomUp) {
        // The top row lies last in memory, so data starts there and the negative stride walks back
        // towards base.
        out.data[0] = at(long(stride) * (h - 1));
        out.stride[0] = -stride;
    } else {
        out.data[0] = at(0);
        out.stride[0] = stride;
    }
    return true;
}

}  // namespace zp::dshow
