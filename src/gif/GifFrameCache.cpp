#include "GifFrameCache.h"

#include <cstring>
#include <new>

void CGifFrameCache::Reset(int nFrames, int nWidth, int nHeight)
{
    m_frames.clear();
    m_nKept = 0;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    const unsigned long long nBytes = static_cast<unsigned long long>(nFrames > 0 ? nFrames : 0) *
                                      (nWidth > 0 ? nWidth : 0) * (nHeight > 0 ? nHeight : 0) * 3;
    m_bKeeps = nFrames > 0 && nWidth > 0 && nHeight > 0 && nBytes <= MAX_BYTES;
    if (m_bKeeps)
        m_frames.resize(static_cast<std::size_t>(nFrames));
}

BOOL CGifFrameCache::Has(int nFrame) const
{
    return m_bKeeps && nFrame >= 1 && nFrame <= static_cast<int>(m_frames.size()) && !m_frames[nFrame - 1].empty();
}

void CGifFrameCache::Store(int nFrame, const BYTE* pSrc, LONG nStride)
{
    if (!m_bKeeps || !pSrc || nFrame < 1 || nFrame > static_cast<int>(m_frames.size()))
        return;
    std::vector<BYTE>& frame = m_frames[nFrame - 1];
    const std::size_t nRow = RowBytes();
    if (!frame.empty()) {
        for (int y = 0; y < m_nHeight; ++y)
            std::memcpy(frame.data() + nRow * y, pSrc + static_cast<std::ptrdiff_t>(y) * nStride, nRow);
        return;
    }
    try {
        // Rows appended as they are: the new memory is written once, not cleared first.
        frame.reserve(nRow * m_nHeight);
        for (int y = 0; y < m_nHeight; ++y) {
            const BYTE* pRow = pSrc + static_cast<std::ptrdiff_t>(y) * nStride;
            frame.insert(frame.end(), pRow, pRow + nRow);
        }
        ++m_nKept;
    } catch (const std::bad_alloc&) {
        // No memory for it: nothing is kept, every frame is drawn afresh.
        Reset(0, m_nWidth, m_nHeight);
    }
}

BOOL CGifFrameCache::Draw(int nFrame, BYTE* pDst, LONG nStride) const
{
    if (!pDst || !Has(nFrame))
        return FALSE;
    const std::vector<BYTE>& frame = m_frames[nFrame - 1];
    const std::size_t nRow = RowBytes();
    for (int y = 0; y < m_nHeight; ++y)
        std::memcpy(pDst + static_cast<std::ptrdiff_t>(y) * nStride, frame.data() + nRow * y, nRow);
    return TRUE;
}
