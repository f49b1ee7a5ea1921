/*
 * Builds the known inputs and reads back the results for the visualization tests. Bitmaps are
 * filled through Dib, which owns its handle until Release passes it on, and pixels are read back
 * from the same memory. SamplePool fills allocator buffers with PCM, while CosinePoints and
 * AmplitudeFor work as a pair: the second tries the first's samples on the real FFT until the
 * magnitudes fit.
 */
#include "VisualTestSupport.h"

#include <cmath>
#include <cstring>

#include "DibSection.h"
#include "FixedFFT.h"
#include "zp/dshow/MemAllocator.h"

namespace visual_test {

Dib::Dib(int w, int h, const std::function<COLORREF(int x, int y)>& colour) : width(w), height(h) {
    bitmap = zp::test::CreateDib32(w, h, &bits);
    if (bits) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) bits[y * w + x] = colour ? zp::test::DibPixel(colour(x, y)) : 0;
    }
}

Dib::~Dib() {
    if (bitmap) DeleteObject(bitmap);
}

// Clearing both members keeps the destructor from deleting the bitmap that was handed over; At
// then returns CLR_INVALID.
HBITMAP Dib::Release() {
    HBITMAP h = bitmap;
    bitmap = nullptr;
    bits = nullptr;
    return h;
}

COLORREF Dib::At(int x, int y) const {
    if (!bits || x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
    return zp::test::DibColour(bits[y * width + x]);
}

HBITMAP MakeBarBitmap(int width, int height) {
    Dib dib(width, height, [](int, int y) { return y < 4 ? kPeakColour : kBarColour; });
    return dib.Release();
}

HBITMAP MakeSolidBitmap(int width, int height, COLORREF colour) {
    Dib dib(width, height, [colour](int, int) { return colour; });
    return dib.Release();
}

int RunFromBottom(const Dib& dib, int x, int h, COLORREF colour) {
    int n = 0;
    // A column outside the DIB reads as CLR_INVALID, so it counts as 0 rows.
    for (int y = h - 1; y >= 0 && dib.At(x, y) == colour; --y) ++n;
    return n;
}

SamplePool::SamplePool(LONG bufferSize) {
    zp::dshow::MemAllocator::Create(&m_allocator);
    ALLOCATOR_PROPERTIES want{8, bufferSize, 1, 0}, got{};
    m_allocator->SetProperties(&want, &got);
    // The properties must be set before Commit, and GetBuffer hands out samples only after it.
    m_allocator->Commit();
}

SamplePool::~SamplePool() {
    if (m_allocator) m_allocator->Decommit();
}

CComPtr<IMediaSample> SamplePool::Make(int frames, const std::function<std::int16_t(int)>& left,
                                       const std::function<std::int16_t(int)>& right) {
    CComPtr<IMediaSample> sample;
    if (FAILED(m_allocator->GetBuffer(&sample, nullptr, nullptr, 0))) return nullptr;
    BYTE* p = nullptr;
    sample->GetPointer(&p);
    // A frame is 4 bytes, left before right. Frames that do not fit whole into the buffer are not
    // written.
    for (int f = 0; f < frames && (f + 1) * 4 <= sample->GetSize(); ++f) {
        const std::int16_t l = left(f), r = right(f);
        std::memcpy(p + f * 4, &l, 2);
        std::memcpy(p + f * 4 + 2, &r, 2);
    }
    sample->SetActualDataLength(std::min<LONG>(frames * 4, sample->GetSize()));
    return sample;
}

CComPtr<IMediaSample> SamplePool::MakeBytes(LONG bytes, std::uint8_t value) {
    CComPtr<IMediaSample> sample;
    if (FAILED(m_allocator->GetBuffer(&sample, nullptr, nullptr, 0))) return nullptr;
    BYTE* p = nullptr;
    sample->GetPointer(&p);
    // Fills the whole buffer, so bytes past the data length hold the value as well.
    std::memset(p, value, static_cast<size_t>(sample->GetSize()));
    sample->SetActualDataLength(bytes);
    return sample;
}

std::vector<POINT> CosinePoints(int n, int bin, int amplitude) {
    const double pi = std::acos(-1.0);
    std::vector<POINT> points(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The cast cuts toward zero, so 2.9 becomes 2 and -2.9 becomes -2.
        const auto v = static_cast<LONG>(amplitude * std::cos(2 * pi * bin * i / n));
        points[static_cast<size_t>(i)] = {v, v};
    }
    return points;
}

// Tries amplitudes upward and returns the smallest that fits, ending at 127, the signed char
// limit. Truncated samples can leak into other bins, and such an amplitude is passed over.
int AmplitudeFor(int n, int bin, int wanted) {
    for (int a = 1; a <= 127; ++a) {
        std::vector<POINT> points = CosinePoints(n, bin, a);
        std::vector<signed char> in(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) in[static_cast<size_t>(i)] = static_cast<signed char>(points[static_cast<size_t>(i)].x);
        std::vector<short> mag(static_cast<size_t>(n / 2));
        CFixedFFT fft(n, 1);
        fft.Transform(in.data(), mag.data());
        bool others = true;
        for (int k = 0; k < n / 2; ++k)
            if (k != bin && mag[static_cast<size_t>(k)] != 0) others = false;
        if (others && mag[static_cast<size_t>(bin)] == wanted) return a;
    }
    return 0;
}

}  // namespace visual_test
