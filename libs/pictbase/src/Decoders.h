// One decoder per file format, each turning the bytes of a whole file into a Picture (premultiplied:
// a transparent picture keeps its alpha beside its colours composed over black). A decoder
// says why it failed (damaged data, a size beyond the limits, a layout it does not read) and
// leaves the picture cleared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Picture.h"

namespace zp::pict {

enum class FileFormat { Unknown, Jpeg, Png, Bmp, Gif, WebP, Tiff, Ico };

enum class DecodeStatus {
    Ok,
    Damaged,      // the data breaks off or contradicts itself
    TooLarge,     // the picture's size is beyond the limits
    Unsupported,  // a valid file in a layout that is not read
};

// The format from the file's first bytes.
FileFormat SniffFormat(const std::uint8_t* data, std::size_t size);

// scaleDenom 1, 2, 4 or 8: the JPEG is decoded at that fraction of its size.
DecodeStatus DecodeJpeg(const std::uint8_t* data, std::size_t size, int scaleDenom, Picture& out);
// The full size from a JPEG's frame header: Damaged when the header cannot be read, TooLarge
// when the size is beyond JpegSizeAllowed.
DecodeStatus JpegSize(const std::uint8_t* data, std::size_t size, int& width, int& height);
// Smallest denominator (1, 2, 4, 8) whose decoded size still covers minWidth x minHeight, and
// never finer than JpegFinestScale allows.
int JpegScaleFor(const std::uint8_t* data, std::size_t size, int minWidth, int minHeight);
// True for a JPEG's own size that may be read: up to MAX_SIDE a side and MAX_JPEG_PIXELS.
bool JpegSizeAllowed(long long width, long long height);
// The finest denominator (1, 2, 4, 8) at which a JPEG of this size fits the held-pixel bound
// (SizeAllowed); 0 when even 1/8 does not.
int JpegFinestScale(long long width, long long height);
// The EXIF orientation (1 to 8) a JPEG records; 1 when it records none or the block is damaged.
int JpegOrientation(const std::uint8_t* data, std::size_t size);
DecodeStatus DecodePng(const std::uint8_t* data, std::size_t size, Picture& out);
DecodeStatus DecodeBmp(const std::uint8_t* data, std::size_t size, Picture& out);
// The first frame over black; frameCount receives the number of frames in the file.
DecodeStatus DecodeGif(const std::uint8_t* data, std::size_t size, Picture& out, int& frameCount);

// What a WebP file's headers say: the (canvas) size, whether it is animated, its frame count.
struct WebPHeader {
    int width = 0;
    int height = 0;
    bool animated = false;
    int frames = 1;
};
// Damaged for a file that is not WebP, TooLarge for one whose size is not allowed.
DecodeStatus ReadWebPHeader(const std::uint8_t* data, std::size_t size, WebPHeader& header);
// A still WebP decoded straight at scaledWidth x scaledHeight (both 0: its own size); the first
// frame of an animated one, composed on its canvas, always at its own size.
DecodeStatus DecodeWebP(const std::uint8_t* data, std::size_t size, int scaledWidth, int scaledHeight, Picture& out);

// The first page of a TIFF file, rows as stored; pageCount receives the number of pages and
// orientation the page's orientation tag (1 to 8, the same values as EXIF's).
DecodeStatus DecodeTiff(const std::uint8_t* data, std::size_t size, Picture& out, int& pageCount, int& orientation);

// The largest image of an icon or cursor file: a PNG entry through DecodePng, a bitmap entry of
// any depth through the platform's BMP reader with its AND mask (or its alpha channel) as
// transparency.
DecodeStatus DecodeIco(const std::uint8_t* data, std::size_t size, Picture& out);

}  // namespace zp::pict
