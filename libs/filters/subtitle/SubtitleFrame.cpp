/*
 * Lays a frame description over memory the caller owns, without copying or allocating pixels.
 * FromPackedBuffer takes its minimum buffer size from PackedSize, so both must agree on how chroma
 * is rounded.
 */
#include "subtitle/SubtitleFrame.h"

namespace zp::subtitle {

size_t SubtitleFrame::PackedSize(SubtitleFrameFormat format, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    if (format == SubtitleFrameFormat::RGB32) return w * h * 4;
    // Chroma rounds up so an odd last column or row keeps its sample: 5x3 gives 3x2 chroma planes,
    // 15 + 2 * 6 = 27 bytes.
    const size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    return w * h + 2 * cw * ch;
}

std::optional<SubtitleFrame> SubtitleFrame::FromPackedBuffer(SubtitleFrameFormat format, uint8_t* buffer,
                                                             size_t bufferSize, int width, int height,
                                                             bool bottomUpRgb) {
    const size_t needed = PackedSize(format, width, height);
    if (buffer == nullptr || needed == 0 || bufferSize < needed) return std::nullopt;
    SubtitleFrame frame;
    frame.m_format = format;
    frame.m_nWidth = width;
    frame.m_nHeight = height;
    if (format == SubtitleFrameFormat::RGB32) {
        const ptrdiff_t stride = static_cast<ptrdiff_t>(width) * 4;
        if (bottomUpRgb) {
            // The last row in memory is the top one: at 2x4 the stride is 8, so rows start at 24,
            // 16, 8, 0.
            frame.m_planes[0] = buffer + stride * (height - 1);
            frame.m_strides[0] = -stride;
        } else {
            frame.m_planes[0] = buffer;
            frame.m_strides[0] = stride;
        }
        return frame;
    }
    const ptrdiff_t cw = (width + 1) / 2, ch = (height + 1) / 2;
    frame.m_planes[0] = buffer;
    frame.m_strides[0] = width;
    // Plane 1 is U for I420 but V for YV12; only m_format tells which.
    frame.m_planes[1] = buffer + static_cast<ptrdiff_t>(width) * height;
    frame.m_strides[1] = cw;
    frame.m_planes[2] = frame.m_planes[1] + cw * ch;
    frame.m_strides[2] = cw;
    return frame;
}

}  // namespace zp::subtitle
