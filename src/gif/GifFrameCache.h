// The frames of an animation as drawn at one fitted size, so that later passes copy them instead
// of composing, converting and scaling every frame again. Frames are kept only while all of them
// fit in MAX_BYTES together; a larger animation (or a larger fitted size) is drawn afresh each time.
// With each frame the cache keeps where it differs from the frame before it (the last frame comes
// before the first), so a frame drawn over its predecessor copies only those parts.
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
    // pChanges, when the caller knows them, are rectangles of the frame (its own coordinates)
    // outside which it equals the frame before it; otherwise the two are compared.
    void Store(int nFrame, const BYTE* pSrc, LONG nStride, const std::vector<RECT>* pChanges = nullptr);
    // Copies a kept frame into rows of 24-bit pixels; FALSE when it is not kept. nShown is the
    // kept frame those pixels hold now (0: unknown): when it is the frame itself or the one before
    // it, only what differs is copied. pChanged, when given, receives rectangles of the frame (its
    // own coordinates) that cover every pixel written; none when nothing changed.
    BOOL Draw(int nFrame, BYTE* pDst, LONG nStride, int nShown = 0, std::vector<RECT>* pChanged = nullptr) const;
    std::size_t Bytes() const { return static_cast<std::size_t>(m_nKept) * RowBytes() * m_nHeight; }

private:
    std::size_t RowBytes() const { return static_cast<std::size_t>(m_nWidth) * 3; }
    int Before(int nFrame) const { return nFrame > 1 ? nFrame - 1 : static_cast<int>(m_frames.size()); }
    // Finds where frame nFrame differs from the frame before it, when both are kept.
    void FindChanges(int nFrame);
    // Keeps the caller's changes of frame nFrame; false when they cannot be kept.
    bool TakeChanges(int nFrame, const std::vector<RECT>& changes);

    // Rows are compared in bands of this many; a band's rectangle spans the columns that changed
    // in any of its rows, from its first changed row to its last.
    static constexpr int BAND_ROWS = 16;

    std::vector<std::vector<BYTE>> m_frames;  // packed rows; empty until stored
    std::vector<std::vector<RECT>> m_changes; // per frame: where it differs from the frame before
    std::vector<BYTE> m_bChangesKnown;        // per frame: m_changes holds the comparison
    int m_nWidth = 0, m_nHeight = 0;
    int m_nKept = 0;
    BOOL m_bKeeps = FALSE;
};
