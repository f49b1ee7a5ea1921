// Where the planes of an uncompressed video sample lie, for the subtypes the framework streams.
#pragma once

#include <cstdint>

#include "dshow.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace zp::dshow {

struct VideoLayout {
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int width = 0, height = 0;
    std::uint8_t* data[4] = {};
    int stride[4] = {};
    long bytes = 0;  // bytes of one picture
};

// The pixel format of a subtype, AV_PIX_FMT_NONE for one not handled.
AVPixelFormat PixelFormatOf(REFGUID subtype);
// Lays out a picture of this media type at `base` (which may be null to learn the size only).
// RGB with a positive height is bottom-up: row 0 is then the last in memory.
bool LayoutOf(const AM_MEDIA_TYPE& mt, std::uint8_t* base, VideoLayout& out);

}  // namespace zp::dshow
