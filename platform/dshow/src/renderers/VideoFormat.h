// The layout of an uncompressed video frame as a media type describes it: pixel format, size,
// plane offsets and strides, and whether the rows run bottom-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dshow.h"

namespace zp::dshow {

struct VideoFormat {
    GUID subtype = GUID_NULL;
    int pixelFormat = -1;  // the FFmpeg pixel format the frame is read as
    int width = 0;
    int height = 0;
    bool bottomUp = false;
    bool planarYuv = false;  // Y plane then chroma plane(s)
    bool packedYuv = false;  // YUY2 / UYVY
    bool rgb = false;
    int planes = 0;
    int pixelBytes = 0;  // bytes per pixel of a packed format (0 for planar)
    size_t offset[3] = {0, 0, 0};
    int stride[3] = {0, 0, 0};
    size_t imageSize = 0;
    REFERENCE_TIME avgTimePerFrame = 0;
    DWORD bitRate = 0;
    DWORD bitErrorRate = 0;

    // Reads a video media type (FORMAT_VideoInfo or FORMAT_VideoInfo2); false for a type that is
    // not uncompressed video of a supported subtype or whose size makes no sense.
    bool Parse(const AM_MEDIA_TYPE& mt);
    // True when colour controls can work on this format (YUV, or 24/32-bit RGB).
    bool Adjustable() const { return planarYuv || packedYuv || subtype == MEDIASUBTYPE_RGB32 ||
                                     subtype == MEDIASUBTYPE_ARGB32 || subtype == MEDIASUBTYPE_RGB24; }
    // Plane pointers and line sizes for a frame at `base`, rows top to bottom (a bottom-up
    // frame gets negative line sizes). Unused planes are null.
    void PlanePointers(const uint8_t* base, const uint8_t* data[4], int linesize[4]) const;
    void PlanePointers(uint8_t* base, uint8_t* data[4], int linesize[4]) const;
};

}  // namespace zp::dshow
