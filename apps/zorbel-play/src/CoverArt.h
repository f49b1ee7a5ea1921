// The picture a sound file carries of itself (its cover): an ID3 APIC frame of an MP3, a FLAC
// PICTURE block, the covr atom of an M4A, an Ogg comment's METADATA_BLOCK_PICTURE. The demuxer
// gives each as an attached picture; the decoder turns it into pixels the window can show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A decoded cover: rows of BGRA pixels, top row first, composed over black (every alpha is 255).
struct CoverPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool Empty() const { return width <= 0 || height <= 0; }
};

// Limits for what a file may carry: a picture of more bytes, or one that claims or decodes to more
// pixels, is refused before it is decoded in full (a hostile file may carry a small picture that
// decodes to gigabytes). One that fits is kept at most kCoverSide pixels a side (shrunk, shape kept).
constexpr int kMaxCoverBytes = 16 << 20;
constexpr long long kMaxCoverPixels = 25LL * 1000 * 1000;
constexpr int kCoverSide = 2048;

// The file's cover: the front cover when it names one, else its first attached picture. False,
// with the picture empty, when the file has none, cannot be opened, or its picture is damaged, of
// a kind no decoder reads, or beyond the limits.
bool ReadCoverPicture(const std::string& path, CoverPicture& cover);
