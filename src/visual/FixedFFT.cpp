// The fixed-point FFT of the spectrum: radix 2, in place, integer arithmetic with Q14 twiddles.
#include "FixedFFT.h"

#include <array>
#include <cmath>

// 16384 x cos(2 pi k / 256) and 16384 x sin(2 pi k / 256), truncated toward zero.
extern const short g_nCosQ14[256] = {
    16384, 16379, 16364, 16339, 16305, 16260, 16206, 16142, 16069, 15985, 15892, 15790,
    15678, 15557, 15426, 15286, 15136, 14978, 14810, 14634, 14449, 14255, 14053, 13842,
    13622, 13395, 13159, 12916, 12665, 12406, 12139, 11866, 11585, 11297, 11002, 10701,
    10393, 10079, 9759, 9434, 9102, 8765, 8423, 8075, 7723, 7366, 7005, 6639,
    6269, 5896, 5519, 5139, 4756, 4369, 3980, 3589, 3196, 2801, 2404, 2005,
    1605, 1205, 803, 402, 0, -402, -803, -1205, -1605, -2005, -2404, -2801,
    -3196, -3589, -3980, -4369, -4756, -5139, -5519, -5896, -6269, -6639, -7005, -7366,
    -7723, -8075, -8423, -8765, -9102, -9434, -9759, -10079, -10393, -10701, -11002, -11297,
    -11585, -11866, -12139, -12406, -12665, -12916, -13159, -13395, -13622, -13842, -14053, -14255,
    -14449, -14634, -14810, -14978, -15136, -15286, -15426, -15557, -15678, -15790, -15892, -15985,
    -16069, -16142, -16206, -16260, -16305, -16339, -16364, -16379, -16384, -16379, -16364, -16339,
    -16305, -16260, -16206, -16142, -16069, -15985, -15892, -15790, -15678, -15557, -15426, -15286,
    -15136, -14978, -14810, -14634, -14449, -14255, -14053, -13842, -13622, -13395, -13159, -12916,
    -12665, -12406, -12139, -11866, -11585, -11297, -11002, -10701, -10393, -10079, -9759, -9434,
    -9102, -8765, -8423, -8075, -7723, -7366, -7005, -6639, -6269, -5896, -5519, -5139,
    -4756, -4369, -3980, -3589, -3196, -2801, -2404, -2005, -1605, -1205, -803, -402,
    0, 402, 803, 1205, 1605, 2005, 2404, 2801, 3196, 3589, 3980, 4369,
    4756, 5139, 5519, 5896, 6269, 6639, 7005, 7366, 7723, 8075, 8423, 8765,
    9102, 9434, 9759, 10079, 10393, 10701, 11002, 11297, 11585, 11866, 12139, 12406,
    12665, 12916, 13159, 13395, 13622, 13842, 14053, 14255, 14449, 14634, 14810, 14978,
    15136, 15286, 15426, 15557, 15678, 15790, 15892, 15985, 16069, 16142, 16206, 16260,
    16305, 16339, 16364, 16379,
};

// The cosine table delayed by a quarter turn: entry k equals g_nCosQ14[(k + 192) % 256], so entry
// 64 here is the cosine's entry 0, 16384. Transform reads both tables with one index, so they must
// keep the same length and scale.
extern const short g_nSinQ14[256] = {
    0, 402, 803, 1205, 1605, 2005, 2404, 2801, 3196, 3589, 3980, 4369,
    4756, 5139, 5519, 5896, 6269, 6639, 7005, 7366, 7723, 8075, 8423, 8765,
    9102, 9434, 9759, 10079, 10393, 10701, 11002, 11297, 11585, 11866, 12139, 12406,
    12665, 12916, 13159, 13395, 13622, 13842, 14053, 14255, 14449, 14634, 14810, 14978,
    15136, 15286, 15426, 15557, 15678, 15790, 15892, 15985, 16069, 16142, 16206, 16260,
    16305, 16339, 16364, 16379, 16384, 16379, 16364, 16339, 16305, 16260, 16206, 16142,
    16069, 15985, 15892, 15790, 15678, 15557, 15426, 15286, 15136, 14978, 14810, 14634,
    14449, 14255, 14053, 13842, 13622, 13395, 13159, 12916, 12665, 12406, 12139, 11866,
    11585, 11297, 11002, 10701, 10393, 10079, 9759, 9434, 9102, 8765, 8423, 8075,
    7723, 7366, 7005, 6639, 6269, 5896, 5519, 5139, 4756, 4369, 3980, 3589,
    3196, 2801, 2404, 2005, 1605, 1205, 803, 402, 0, -402, -803, -1205,
    -1605, -2005, -2404, -2801, -3196, -3589, -3980, -4369, -4756, -5139, -5519, -5896,
    -6269, -6639, -7005, -7366, -7723, -8075, -8423, -8765, -9102, -9434, -9759, -10079,
    -10393, -10701, -11002, -11297, -11585, -11866, -12139, -12406, -12665, -12916, -13159, -13395,
    -13622, -13842, -14053, -14255, -14449, -14634, -14810, -14978, -15136, -15286, -15426, -15557,
    -15678, -15790, -15892, -15985, -16069, -16142, -16206, -16260, -16305, -16339, -16364, -16379,
    -16384, -16379, -16364, -16339, -16305, -16260, -16206, -16142, -16069, -15985, -15892, -15790,
    -15678, -15557, -15426, -15286, -15136, -14978, -14810, -14634, -14449, -14255, -14053, -13842,
    -13622, -13395, -13159, -12916, -12665, -12406, -12139, -11866, -11585, -11297, -11002, -10701,
    -10393, -10079, -9759, -9434, -9102, -8765, -8423, -8075, -7723, -7366, -7005, -6639,
    -6269, -5896, -5519, -5139, -4756, -4369, -3980, -3589, -3196, -2801, -2404, -2005,
    -1605, -1205, -803, -402,
};

namespace {

// The 8 bits of every byte in reverse order; a reversal of S <= 8 bits is that shifted right by 8 - S.
constexpr auto kReversedBytes = [] {
    // Built at compile time by moving bit b of each index to bit 7 - b: 6 (00000110) becomes 96
    // (01100000).
    std::array<unsigned char, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned r = 0;
        for (unsigned bit = 0; bit < 8; ++bit)
            r |= ((v >> bit) & 1u) << (7 - bit);
        table[v] = static_cast<unsigned char>(r);
    }
    return table;
}();

// n & (n - 1) clears the lowest set bit, so only a power of two leaves 0: 64 & 63 is 0, but 96 &
// 95 is 64. Zero would pass that test as well, hence the lower bound.
bool IsSupportedSize(int nPoints)
{
    return nPoints >= 2 && nPoints <= CFixedFFT::kMaxPoints && (nPoints & (nPoints - 1)) == 0;
}

}  // namespace

// An unsupported size leaves m_nPoints at 0 and both buffers null; Transform checks for that 0
// before it touches them.
CFixedFFT::CFixedFFT(int nPoints, int bForward)
    : m_nPoints(0), m_nStages(0), m_nSign(static_cast<signed char>(bForward ? 1 : -1))
{
    // Any other size would index past the twiddle tables or leave the 16-bit range.
    if (!IsSupportedSize(nPoints))
        return;
    m_nPoints = static_cast<unsigned short>(nPoints);
    // The quotient of two logarithms can land just below a whole number, and the cast truncates.
    // Adding 0.5 first makes it round: 64 points give about 6.5, hence 6 stages.
    m_nStages = static_cast<unsigned char>(std::log(static_cast<double>(nPoints)) / std::log(2.0) + 0.5);
    m_pReal = std::make_unique<int[]>(m_nPoints);
    m_pImag = std::make_unique<int[]>(m_nPoints);
}

CFixedFFT::~CFixedFFT() = default;

// Reverses the low m_nStages bits. With 64 points (6 stages), 3 is reversed as a byte to 192, and
// the shift by 2 gives 48, which is 000011 read backwards as 110000. The value must be below
// m_nPoints, or its higher bits spill into the result.
unsigned CFixedFFT::BitReverse(unsigned nValue) const
{
    return static_cast<unsigned>(kReversedBytes[nValue & 0xFF]) >> (8 - m_nStages);
}

// Loads the samples, runs the butterfly stages, puts the bins in order and then takes magnitudes.
// The caller provides m_nPoints input bytes and room for half as many results. The work happens in
// the object's own buffers, so two calls on one object must not overlap.
void CFixedFFT::Transform(const signed char* pInput, short* pMagnitude)
{
    const int n = m_nPoints;
    if (n == 0 || !pInput || !pMagnitude)
        return;
    int* re = m_pReal.get();
    int* im = m_pImag.get();
    // The buffers still hold the bins of the previous call, so the imaginary part has to be
    // cleared too.
    for (int i = 0; i < n; ++i) {
        re[i] = pInput[i];
        im[i] = 0;
    }

    // Butterflies from the widest span down; within a group every butterfly shares one twiddle,
    // the one of the group's bit-reversed position.
    for (int l = 1; l <= m_nStages; ++l) {
        // With 64 points, half runs 32, 16, 8, 4, 2, 1 over the six stages.
        const int half = n >> l;
        const int shift = m_nStages - l;
        for (int g = 0; g < n; g += 2 * half) {
            // Scales the reversed group number to the 256-entry tables. With 64 points, stage 2
            // and g = 32, the shift by 4 gives 2, reversed to 16, times 256 / 64 is 64: a quarter
            // turn, cosine 0 and sine 16384.
            const int p = static_cast<int>(BitReverse(static_cast<unsigned>(g >> shift)) * 256u / static_cast<unsigned>(n));
            const int c = g_nCosQ14[p];
            const int s = static_cast<short>(m_nSign * g_nSinQ14[p]);
            for (int k = g; k < g + half; ++k) {
                const int xr = re[k + half];
                const int xi = im[k + half];
                // The shift takes the Q14 scale off the product and rounds down, not toward zero:
                // 100 x 11585 gives 70, -100 x 11585 gives -71.
                const int tr = static_cast<short>((xr * c - xi * s) >> 14);
                const int ti = static_cast<short>((xi * c + xr * s) >> 14);
                // The differences are stored first, since the sums below overwrite re[k] and
                // im[k].
                re[k + half] = re[k] - tr;
                im[k + half] = im[k] - ti;
                re[k] += tr;
                im[k] += ti;
            }
        }
    }

    // The butterflies leave the bins in bit-reversed order.
    for (int i = 0; i < n; ++i) {
        const int r = static_cast<int>(BitReverse(static_cast<unsigned>(i)));
        // Swaps each pair once, from its lower index; bins that are their own reversal stay put.
        // With 8 points, 1 trades with 4 and 3 with 6.
        if (r > i) {
            const short nRe = static_cast<short>(re[i]);
            const short nIm = static_cast<short>(im[i]);
            re[i] = re[r];
            im[i] = im[r];
            re[r] = nRe;
            im[r] = nIm;
        }
    }

    // For real input the upper bins mirror the lower ones, so half of them suffice.
    for (int k = 0; k < n / 2; ++k) {
        const int nSquares = re[k] * re[k] + im[k] * im[k];
        short nMagnitude = static_cast<short>(std::sqrt(static_cast<double>(nSquares) + 0.5));
        // Undoes the growth of the sums: 64 samples of 100 add up to 6400 in bin 0, which becomes
        // 100 again. The division truncates, so a magnitude below n becomes 0.
        if (m_nSign == 1)
            nMagnitude = static_cast<short>(nMagnitude / n);
        pMagnitude[k] = nMagnitude;
    }
}
