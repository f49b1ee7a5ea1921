// The spectrum's transform: a radix-2 FFT in integer arithmetic over signed bytes, giving the
// magnitudes of the lower half of the bins.
#pragma once

#include <afx.h>

#include <memory>

// Twiddle factors in Q14: entry k is 16384 x cos (sin) of 2 pi k / 256, truncated toward zero.
extern AFX_EXT_DATA const short g_nCosQ14[256];
extern AFX_EXT_DATA const short g_nSinQ14[256];

class AFX_EXT_CLASS CFixedFFT {
public:
    // The largest size whose sums stay within the 16-bit steps for signed-byte input.
    static constexpr int kMaxPoints = 256;

    // nPoints: a power of two from 2 to kMaxPoints (any other size transforms nothing).
    // bForward non-zero: +1 as the sine's sign and magnitudes divided by N; otherwise -1 and raw.
    CFixedFFT(int nPoints, int bForward);
    virtual ~CFixedFFT();

    // N signed bytes in, N/2 magnitudes out.
    void Transform(const signed char* pInput, short* pMagnitude);

    unsigned short m_nPoints;
    unsigned char m_nStages;
    std::unique_ptr<int[]> m_pReal;
    std::unique_ptr<int[]> m_pImag;
    signed char m_nSign;

private:
    unsigned BitReverse(unsigned nValue) const;
};
