// One decoder per file format, each turning the bytes of a whole file into a Picture. A decoder
// returns false with the picture cleared on damaged, unsupported or oversized input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Picture.h"

namespace zp::pict {

enum class FileFormat { Unknown, Jpeg, Png, Bmp, Gif, WebP, Tiff };

// The format from the file's first bytes.
FileFormat SniffFormat(const std::uint8_t* data, std::size_t size);

// scaleDenom 1, 2, 4 or 8: the JPEG is decoded at that fraction of its size.
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, int scaleDenom, Picture& out);
// The full size from a JPEG's frame header; false when the header cannot be read or the size is
// not allowed.
bool JpegSize(const std::uint8_t* data, std::size_t size, int& width, int& height);
// Smallest denominator (1, 2, 4, 8) whose decoded size still covers minWidth x minHeight.
int JpegScaleFor(const std::uint8_t* data, std::size_t size, int minWidth, int minHeight);
// The EXIF orientation (1 to 8) a JPEG records; 1 when it records none or the block is damaged.
int JpegOrientation(const std::uint8_t* data, std::size_t size);
bool DecodePng(const std::uint8_t* data, std::size_t size, Picture& out);
bool DecodeBmp(const std::uint8_t* data, std::size_t size, Picture& out);
// The first frame over black; frameCount receives the number of frames in the file.
bool DecodeGif(const std::uint8_t* data, std::size_t size, Picture& out, int& frameCount);

// What a WebP file's headers say: the (canvas) size, whether it is animated, its frame count.
struct WebPHeader {
    int width = 0;
    int height = 0;
    bool animated = false;
    int frames = 1;
};
// False for a file that is not WebP or whose size is not allowed.
bool ReadWebPHeader(const std::uint8_t* data, std::size_t size, WebPHeader& header);
// A still WebP decoded straight at scaledWidth x scaledHeight (both 0: its own size); the first
// frame of an animated one, composed on its canvas, always at its own size. Transparency is
// composed over black.
bool DecodeWebP(const std::uint8_t* data, std::size_t size, int scaledWidth, int scaledHeight, Picture& out);

// The first page of a TIFF file, rows as stored; pageCount receives the number of pages and
// orientation the page's orientation tag (1 to 8, the same values as EXIF's). Transparency is
// composed over black.
bool DecodeTiff(const std::uint8_t* data, std::size_t size, Picture& out, int& pageCount, int& orientation);

}  // namespace zp::pict
