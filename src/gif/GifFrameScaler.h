// Keeps a smooth enlargement of an animation's frames up to date in a target block of 24-bit
// pixels: only the target pixels whose source neighbourhood changed since the frame before are
// computed again. The arithmetic is the picture library's smooth enlargement (bilinear weights in
// 14-bit fixed point, a horizontal pass kept with 6 fraction bits, then a vertical pass), so every
// target pixel is the one a full resize of the frame gives.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

class CGifFrameScaler {
public:
    // The sizes this scaler handles: each side kept or enlarged, and at least two pixels.
    static BOOL CanScale(int nSrcWidth, int nSrcHeight, int nDstWidth, int nDstHeight);

    // Brings the nDstWidth x nDstHeight pixels at pDst up to date with the frame at pSrc (both
    // blue, green, red rows). bFull computes every pixel, for a target that was painted over; a
    // new size or target place does the same. pChanged, when given, receives rectangles of the
    // target (its own coordinates) that cover every pixel written. FALSE when the sizes are not
    // handled or a pointer is null (the target is then untouched).
    BOOL Scale(const BYTE* pSrc, LONG nSrcStride, int nSrcWidth, int nSrcHeight, BYTE* pDst, LONG nDstStride,
               int nDstWidth, int nDstHeight, BOOL bFull, std::vector<RECT>* pChanged = nullptr);

    // Forgets the frame shown last: the next call computes every pixel.
    void Reset();

private:
    // Per target index along one axis: the first of the two source pixels and their weights.
    struct CAxis {
        std::vector<int> first;
        std::vector<int> w0;
        std::vector<int> w1;
        void Build(int nSrcLen, int nDstLen);
        // The target indices [lo, hi) whose two taps touch source indices [s0, s1).
        void Affected(int s0, int s1, int& lo, int& hi) const;
    };

    void Horizontal(const BYTE* pSrc, LONG nSrcStride, int y0, int y1, int x0, int x1);
    void Vertical(BYTE* pDst, LONG nDstStride, int y0, int y1, int x0, int x1) const;

    BOOL m_bValid = FALSE;
    int m_nSrcWidth = 0, m_nSrcHeight = 0, m_nDstWidth = 0, m_nDstHeight = 0;
    BYTE* m_pDst = nullptr;
    LONG m_nDstStride = 0;
    CAxis m_axisX, m_axisY;
    std::vector<BYTE> m_prev;            // the frame as last scaled, packed rows
    std::vector<std::uint16_t> m_inter;  // the horizontal pass: a target-wide row per source row
    std::vector<char> m_dirty;           // changed source tiles, row by row
};
