/*
 * Keeps drawn frames as packed 24-bit rows and, beside each, the rectangles where it differs from
 * its predecessor. Reset must come first, since Store and Draw take the row length and height from
 * it. Store copies a frame in and refreshes two change lists, the frame's own and its successor's.
 * Draw copies just the listed rectangles when the destination holds the predecessor, and otherwise
 * the whole frame. A list counts only while its known flag is set; a known but empty list means
 * the two frames are equal.
 */
#include "GifFrameCache.h"

#include <cstring>
#include <new>

namespace {

// Bytes compared at once while looking for the ends of a row's change.
constexpr std::size_t COMPARE_BLOCK = 64;

}  // namespace

void CGifFrameCache::Reset(int nFrames, int nWidth, int nHeight)
{
    m_frames.clear();
    m_changes.clear();
    m_bChangesKnown.clear();
    m_nKept = 0;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    // Multiplied in 64 bits, with negative sizes taken as 0 so that they cannot wrap to huge
    // values. At 800 x 800, 69 frames need 132,480,000 bytes and fit the 134,217,728 allowed; 70
    // need 134,400,000 and do not.
    const unsigned long long nBytes = static_cast<unsigned long long>(nFrames > 0 ? nFrames : 0) *
                                      (nWidth > 0 ? nWidth : 0) * (nHeight > 0 ? nHeight : 0) * 3;
    m_bKeeps = nFrames > 0 && nWidth > 0 && nHeight > 0 && nBytes <= MAX_BYTES;
    if (m_bKeeps) {
        m_frames.resize(static_cast<std::size_t>(nFrames));
        m_changes.resize(static_cast<std::size_t>(nFrames));
        m_bChangesKnown.assign(static_cast<std::size_t>(nFrames), 0);
    }
}

BOOL CGifFrameCache::Has(int nFrame) const
{
    // The range is tested before the index is used; an empty vector marks a frame not stored yet.
    return m_bKeeps && nFrame >= 1 && nFrame <= static_cast<int>(m_frames.size()) && !m_frames[nFrame - 1].empty();
}

void CGifFrameCache::Store(int nFrame, const BYTE* pSrc, LONG nStride, const std::vector<RECT>* pChanges)
{
    if (!m_bKeeps || !pSrc || nFrame < 1 || nFrame > static_cast<int>(m_frames.size()))
        return;
    std::vector<BYTE>& frame = m_frames[nFrame - 1];
    const std::size_t nRow = RowBytes();
    if (!frame.empty()) {
        // Storing a kept frame again overwrites it in place, so m_nKept must not grow. The row
        // offset is signed, which lets a negative stride walk a bottom-up bitmap.
        for (int y = 0; y < m_nHeight; ++y)
            std::memcpy(frame.data() + nRow * y, pSrc + static_cast<std::ptrdiff_t>(y) * nStride, nRow);
    } else {
        try {
            // Rows appended as they are: the new memory is written once, not cleared first.
            frame.reserve(nRow * m_nHeight);
            for (int y = 0; y < m_nHeight; ++y) {
                const BYTE* pRow = pSrc + static_cast<std::ptrdiff_t>(y) * nStride;
                frame.insert(frame.end(), pRow, pRow + nRow);
            }
            // Counted only after every row is in, because Complete compares this count with the
            // number of frames.
            ++m_nKept;
        } catch (const std::bad_alloc&) {
            // No memory for it: nothing is kept, every frame is drawn afresh.
            Reset(0, m_nWidth, m_nHeight);
            // Reset has emptied m_frames, so the frame reference is dead and no change list may be
            // touched.
            return;
        }
    }
    // The frame's own changes (unless given) and those of the frame after it are found again.
    if (!pChanges || !TakeChanges(nFrame, *pChanges))
        FindChanges(nFrame);
    // The successor's list was measured against the old pixels of this frame. After the last frame
    // the successor is frame 1.
    FindChanges(nFrame < static_cast<int>(m_frames.size()) ? nFrame + 1 : 1);
}

bool CGifFrameCache::TakeChanges(int nFrame, const std::vector<RECT>& changes)
{
    const std::size_t i = static_cast<std::size_t>(nFrame - 1);
    m_bChangesKnown[i] = 0;
    m_changes[i].clear();
    // Without the predecessor's pixels the list stays unknown; storing that predecessor later
    // makes Store compare the pair.
    if (!Has(Before(nFrame)))
        return false;
    try {
        for (const RECT& rc : changes) {
            // Clipped to the frame; whatever lies outside it was not part of the frame.
            const RECT in{rc.left > 0 ? rc.left : 0, rc.top > 0 ? rc.top : 0,
                          rc.right < m_nWidth ? rc.right : m_nWidth, rc.bottom < m_nHeight ? rc.bottom : m_nHeight};
            if (in.right > in.left && in.bottom > in.top)
                m_changes[i].push_back(in);
        }
    } catch (const std::bad_alloc&) {
        m_changes[i].clear();
        return false;
    }
    m_bChangesKnown[i] = 1;
    return true;
}

void CGifFrameCache::FindChanges(int nFrame)
{
    const std::size_t i = static_cast<std::size_t>(nFrame - 1);
    m_bChangesKnown[i] = 0;
    m_changes[i].clear();
    const int nBefore = Before(nFrame);
    if (!Has(nFrame) || !Has(nBefore))
        return;
    const BYTE* pNew = m_frames[i].data();
    const BYTE* pOld = m_frames[static_cast<std::size_t>(nBefore - 1)].data();
    const std::size_t nRow = RowBytes();
    std::vector<RECT>& changes = m_changes[i];
    try {
        for (int y0 = 0; y0 < m_nHeight; y0 += BAND_ROWS) {
            const int y1 = y0 + BAND_ROWS < m_nHeight ? y0 + BAND_ROWS : m_nHeight;
            // Left starts at the far edge and right at 0, so the first differing row sets both.
            RECT band{m_nWidth, 0, 0, 0};
            bool bAny = false;
            for (int y = y0; y < y1; ++y) {
                const BYTE* a = pNew + nRow * y;
                const BYTE* b = pOld + nRow * y;
                if (std::memcmp(a, b, nRow) == 0)
                    continue;
                // The first and last differing bytes, found a block at a time.
                std::size_t l = 0, r = nRow;
                while (l + COMPARE_BLOCK <= r && std::memcmp(a + l, b + l, COMPARE_BLOCK) == 0)
                    l += COMPARE_BLOCK;
                // The row comparison above found a difference, so this scan and the one from the
                // right both stop inside the row.
                while (a[l] == b[l])
                    ++l;
                while (r - l >= COMPARE_BLOCK && std::memcmp(a + r - COMPARE_BLOCK, b + r - COMPARE_BLOCK, COMPARE_BLOCK) == 0)
                    r -= COMPARE_BLOCK;
                while (a[r - 1] == b[r - 1])
                    --r;
                // Bytes become whole pixels, left rounded down and the exclusive right rounded up.
                // If only byte 100 differs, l = 100 and r = 101 give columns 33 to 34, the one
                // pixel holding bytes 99 to 101.
                const LONG left = static_cast<LONG>(l / 3), right = static_cast<LONG>((r + 2) / 3);
                if (!bAny)
                    band.top = y;
                band.bottom = y + 1;
                band.left = left < band.left ? left : band.left;
                band.right = right > band.right ? right : band.right;
                bAny = true;
            }
            if (bAny)
                changes.push_back(band);
        }
    } catch (const std::bad_alloc&) {
        changes.clear();
        return;  // not known: the frame is copied whole
    }
    m_bChangesKnown[i] = 1;
}

BOOL CGifFrameCache::Draw(int nFrame, BYTE* pDst, LONG nStride, int nShown, std::vector<RECT>* pChanged) const
{
    if (!pDst || !Has(nFrame))
        return FALSE;
    const std::vector<BYTE>& frame = m_frames[nFrame - 1];
    const std::size_t nRow = RowBytes();
    if (pChanged)
        pChanged->clear();
    if (nShown == nFrame)
        return TRUE;  // the pixels hold this frame already
    const std::size_t i = static_cast<std::size_t>(nFrame - 1);
    // An nShown of 0 never equals a predecessor, so unknown pixels get the full copy below. With
    // five frames, drawing frame 1 over frame 5 takes this short path.
    if (nShown == Before(nFrame) && Has(nShown) && m_bChangesKnown[i]) {
        // Drawn over the frame before it: only the parts that differ.
        for (const RECT& rc : m_changes[i]) {
            const std::size_t nSpan = static_cast<std::size_t>(rc.right - rc.left) * 3;
            for (int y = rc.top; y < rc.bottom; ++y)
                std::memcpy(pDst + static_cast<std::ptrdiff_t>(y) * nStride + rc.left * 3,
                            frame.data() + nRow * y + static_cast<std::size_t>(rc.left) * 3, nSpan);
        }
        if (pChanged)
            *pChanged = m_changes[i];
        return TRUE;
    }
    for (int y = 0; y < m_nHeight; ++y)
        std::memcpy(pDst + static_cast<std::ptrdiff_t>(y) * nStride, frame.data() + nRow * y, nRow);
    if (pChanged)
        pChanged->push_back(RECT{0, 0, m_nWidth, m_nHeight});
    return TRUE;
}
