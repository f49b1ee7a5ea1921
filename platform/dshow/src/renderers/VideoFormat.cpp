// Frame layouts of the uncompressed video subtypes.
#include "renderers/VideoFormat.h"

#include <cstring>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace zp::dshow {
namespace {

// Caps each side so the sizes below stay small enough for their types: a 32-bit frame of
// 16384x16384 has rows of 65536 bytes and takes 2^30 bytes.
constexpr int kMaxSide = 16384;

// One row per accepted subtype. The bits are per pixel over all planes, and only the packed
// formats use them, for pixelBytes and the stride.
struct SubtypeInfo {
    const GUID* subtype;
    AVPixelFormat format;
    int bits;
};

// 32-bit RGB is read without its fourth byte so the picture always comes out opaque.
const SubtypeInfo kSubtypes[] = {
    {&MEDIASUBTYPE_I420, AV_PIX_FMT_YUV420P, 12},   {&MEDIASUBTYPE_IYUV, AV_PIX_FMT_YUV420P, 12},
    {&MEDIASUBTYPE_YV12, AV_PIX_FMT_YUV420P, 12},   {&MEDIASUBTYPE_NV12, AV_PIX_FMT_NV12, 12},
    {&MEDIASUBTYPE_YUY2, AV_PIX_FMT_YUYV422, 16},   {&MEDIASUBTYPE_UYVY, AV_PIX_FMT_UYVY422, 16},
    {&MEDIASUBTYPE_RGB32, AV_PIX_FMT_BGR0, 32},     {&MEDIASUBTYPE_ARGB32, AV_PIX_FMT_BGR0, 32},
    {&MEDIASUBTYPE_RGB24, AV_PIX_FMT_BGR24, 24},    {&MEDIASUBTYPE_RGB565, AV_PIX_FMT_RGB565LE, 16},
    {&MEDIASUBTYPE_RGB555, AV_PIX_FMT_RGB555LE, 16},
};

}  // namespace

// Starts from a blank format, then fills fields as the checks go on. A false return can leave
// timing or size fields set, so callers must go by the result and not by the fields.
bool VideoFormat::Parse(const AM_MEDIA_TYPE& mt) {
    *this = VideoFormat{};
    if (mt.majortype != MEDIATYPE_Video || !mt.pbFormat) return false;
    BITMAPINFOHEADER bi{};
    // Both video headers carry the same timing fields before their bitmap header.
    auto readHeader = [&](auto vih) {
        // The argument only selects the header type. Copying avoids reading the byte block through
        // a possibly misaligned pointer, and the cbFormat tests below keep the copy inside the
        // block.
        std::memcpy(&vih, mt.pbFormat, sizeof(vih));
        bi = vih.bmiHeader;
        avgTimePerFrame = vih.AvgTimePerFrame;
        bitRate = vih.dwBitRate;
        bitErrorRate = vih.dwBitErrorRate;
    };
    if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        readHeader(VIDEOINFOHEADER{});
    else if (mt.formattype == FORMAT_VideoInfo2 && mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
        readHeader(VIDEOINFOHEADER2{});
    else
        return false;
    const SubtypeInfo* info = nullptr;
    for (const SubtypeInfo& s : kSubtypes)
        if (*s.subtype == mt.subtype) info = &s;
    if (!info) return false;
    const int w = bi.biWidth;
    const int h = bi.biHeight < 0 ? -bi.biHeight : bi.biHeight;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return false;
    subtype = mt.subtype;
    pixelFormat = info->format;
    width = w;
    height = h;
    const bool yuv420 = info->format == AV_PIX_FMT_YUV420P || info->format == AV_PIX_FMT_NV12;
    if (yuv420 && ((w & 1) || (h & 1))) return false;  // chroma planes need whole 2x2 blocks
    if (yuv420) {
        planarYuv = true;
        stride[0] = w;
        offset[0] = 0;
        const size_t luma = size_t(w) * size_t(h);
        if (info->format == AV_PIX_FMT_NV12) {
            planes = 2;
            // U and V bytes alternate here, w / 2 pairs to a row, so the chroma stride equals the
            // luma stride. 1920x1080 gives 2073600 + 1036800 = 3110400 bytes.
            stride[1] = w;
            offset[1] = luma;
            imageSize = luma + luma / 2;
        } else {
            planes = 3;
            stride[1] = stride[2] = w / 2;
            const size_t chroma = luma / 4;
            // I420/IYUV keep U before V, YV12 the other way round.
            const bool vFirst = mt.subtype == MEDIASUBTYPE_YV12;
            // For a 4x2 picture luma is 8 and chroma 2: YV12 puts U at 10 and V at 8, I420 the
            // reverse. Plane 1 is U either way.
            offset[1] = luma + (vFirst ? chroma : 0);  // U
            offset[2] = luma + (vFirst ? 0 : chroma);  // V
            imageSize = luma + 2 * chroma;
        }
    } else {
        planes = 1;
        packedYuv = info->format == AV_PIX_FMT_YUYV422 || info->format == AV_PIX_FMT_UYVY422;
        rgb = !packedYuv;
        if (packedYuv && (w & 1)) return false;
        // DIB rows are padded to four bytes.
        pixelBytes = info->bits / 8;
        // A 24-bit row 5 pixels wide has 120 bits; 151 rounded down to a multiple of 32 is 128, so
        // the stride is 16 bytes.
        stride[0] = int(((int64_t(w) * info->bits + 31) & ~int64_t(31)) / 8);
        imageSize = size_t(stride[0]) * size_t(h);
        // A positive height means bottom-up rows for RGB only; YUV frames are read top-down
        // whatever the sign.
        bottomUp = rgb && bi.biHeight > 0;
    }
    return true;
}

void VideoFormat::PlanePointers(const uint8_t* base, const uint8_t* data[4], int linesize[4]) const {
    for (int i = 0; i < 4; ++i) {
        data[i] = nullptr;
        linesize[i] = 0;
    }
    for (int i = 0; i < planes; ++i) {
        data[i] = base + offset[i];
        linesize[i] = stride[i];
    }
    // Starts at the last row and steps backwards: 3 rows of 16 bytes give base + 32 and a line
    // size of -16. Plane 0 is enough, because only single-plane RGB is ever bottom-up.
    if (bottomUp) {
        data[0] = base + size_t(stride[0]) * size_t(height - 1);
        linesize[0] = -stride[0];
    }
}

void VideoFormat::PlanePointers(uint8_t* base, uint8_t* data[4], int linesize[4]) const {
    const uint8_t* cdata[4];
    // The cast picks the const overload; without it this function would call itself.
    PlanePointers(static_cast<const uint8_t*>(base), cdata, linesize);
    for (int i = 0; i < 4; ++i) data[i] = const_cast<uint8_t*>(cdata[i]);
}

}  // namespace zp::dshow
