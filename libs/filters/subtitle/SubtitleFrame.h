// A video frame as the subtitle renderer draws on it: planes in memory order with their strides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zp::subtitle {

enum class SubtitleFrameFormat {
    I420,   // Y, then U, then V (chroma halved both ways)
    YV12,   // Y, then V, then U
    RGB32,  // 32-bit pixels, bytes B, G, R, X
};

struct SubtitleFrame {
    SubtitleFrameFormat m_format = SubtitleFrameFormat::I420;
    uint8_t* m_planes[3] = {nullptr, nullptr, nullptr};  // memory order; RGB32 uses the first only
    ptrdiff_t m_strides[3] = {0, 0, 0};                  // bytes per row; negative for bottom-up rows
    int m_nWidth = 0;
    int m_nHeight = 0;

    // Bytes a tightly packed frame of this format and size takes.
    static size_t PackedSize(SubtitleFrameFormat format, int width, int height);

    // Describes a tightly packed frame in one buffer (a media sample). RGB32 rows stored bottom-up,
    // as device-independent bitmaps with a positive height are, are described top row first.
    // nullopt when the size is not positive or the buffer is too small.
    static std::optional<SubtitleFrame> FromPackedBuffer(SubtitleFrameFormat format, uint8_t* buffer,
                                                         size_t bufferSize, int width, int height,
                                                         bool bottomUpRgb = false);
};

}  // namespace zp::subtitle
