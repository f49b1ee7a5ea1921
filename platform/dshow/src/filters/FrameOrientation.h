// How a stored picture is turned to be shown: a quarter turn (rows become columns) and mirror
// images, read from a stream's display matrix, and the copy of a plane that applies them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zp::dshow {

// Stored pixel (x, y) of a W x H picture lands at the shown pixel (x', y'):
//   without transpose: x' = x, y' = y (W x H shown);
//   with transpose:    x' = y, y' = x (H x W shown);
// then flipX mirrors x' and flipY mirrors y' within the shown picture.
struct Orientation {
    bool transpose = false;
    bool flipX = false;
    bool flipY = false;

    bool Identity() const { return !transpose && !flipX && !flipY; }
    bool operator==(const Orientation& o) const {
        return transpose == o.transpose && flipX == o.flipX && flipY == o.flipY;
    }
};

// The orientation of a display matrix (nine 32-bit values, 16.16 fixed point for the 2x2 part, as
// libavutil keeps it): the nearest quarter turn and mirroring. Null, singular or unreadable
// matrices show the picture as stored.
Orientation OrientationFromMatrix(const std::int32_t* matrix);

// Copies a w x h plane of `pixelBytes`-byte pixels (1 or 4), turned as `o` says, into dst (which
// is h x w when transposed). Strides may be negative (bottom-up rows).
void OrientPlane(const std::uint8_t* src, std::ptrdiff_t srcStride, int w, int h, int pixelBytes, std::uint8_t* dst,
                 std::ptrdiff_t dstStride, Orientation o);

// The shown rows [first, first + rows) of OrientPlane's copy alone (dst is the whole shown
// plane), so that bands of one picture can be copied on different threads.
void OrientPlaneRows(const std::uint8_t* src, std::ptrdiff_t srcStride, int w, int h, int pixelBytes, std::uint8_t* dst,
                     std::ptrdiff_t dstStride, Orientation o, int first, int rows);

}  // namespace zp::dshow
