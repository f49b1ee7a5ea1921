// The frames of an animation as drawn at one fitted size, so that later passes copy them instead
// of composing, converting and scaling every frame again. Frames are kept only while all of them
// fit in MAX_BYTES together; a larger animation (or a larger fitted size) is drawn afresh each time.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

class CGifFrameCache {
public:
    // The most the kept frames of one playing animation take: 128 MB, a 50-frame animation drawn
    // at 800 x 800.
    static constexpr std::size_t MAX_BYTES = std::size_t(128) << 20;

    // Forgets every frame and takes the shape of the frames to keep: nFrames frames of
    // nWidth x nHeight pixels. Frames are kept from now on only when all of them fit the bound.
    void Reset(int nFrames, int nWidth, int nHeight);
    BOOL Matches(int nWidth, int nHeight) const { return nWidth == m_nWidth && nHeight == m_nHeight; }
    BOOL Keeps() const { return m_bKeeps; }
    BOOL Has(int nFrame) const;
    // Every frame of the animation is kept.
    BOOL Complete() const { return m_bKeeps && m_nKept == static_cast<int>(m_frames.size()); }
    // Copies frame nFrame (1 = the first) from rows of 24-bit pixels; nothing when not kept.
    void Store(int nFrame, const BYTE* pSrc, LONG nStride);
    // Copies a kept frame into rows of 24-bit pixels; FALSE when it is not kept.
    BOOL Draw(int nFrame, BYTE* pDst, LONG nStride) const;
    std::size_t Bytes() const { return static_cast<std::size_t>(m_nKept) * RowBytes() * m_nHeight; }

private:
    std::size_t RowBytes() const { return static_cast<std::size_t>(m_nWidth) * 3; }

    std::vector<std::vector<BYTE>> m_frames;  // packed rows; empty until stored
    int m_nWidth = 0, m_nHeight = 0;
    int m_nKept = 0;
    BOOL m_bKeeps = FALSE;
};
