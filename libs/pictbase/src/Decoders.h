// One decoder per file format, each turning the bytes of a whole file into a Picture. A decoder
// returns false with the picture cleared on damaged, unsupported or oversized input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Picture.h"

namespace zp::pict {

enum class FileFormat { Unknown, Jpeg, Png, Bmp, Gif };

// The format from the file's first bytes.
FileFormat SniffFormat(const std::uint8_t* data, std::size_t size);

// scaleDenom 1, 2, 4 or 8: the JPEG is decoded at that fraction of its size.
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, int scaleDenom, Picture& out);
// The full size from a JPEG's frame header; false when the header cannot be read or the size is
// not allowed.
bool JpegSize(const std::uint8_t* data, std::size_t size, int& width, int& height);
// Smallest denominator (1, 2, 4, 8) whose decoded size still covers minWidth x minHeight.
int JpegScaleFor(const std::uint8_t* data, std::size_t size, int minWidth, int minHeight);
bool DecodePng(const std::uint8_t* data, std::size_t size, Picture& out);
bool DecodeBmp(const std::uint8_t* data, std::size_t size, Picture& out);
// The first frame over black; frameCount receives the number of frames in the file.
bool DecodeGif(const std::uint8_t* data, std::size_t size, Picture& out, int& frameCount);

}  // namespace zp::pict
