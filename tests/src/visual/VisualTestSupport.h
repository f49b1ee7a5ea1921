// What the visualization tests share: bitmaps of known colours, a DIB that a test draws into and
// reads back, media samples of a real allocator filled with 16-bit stereo PCM, and the amplitude of
// a cosine that gives a wanted FFT magnitude.
#pragma once

#include <windows.h>

#include <atlbase.h>
#include <strmif.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace visual_test {

constexpr COLORREF kBarColour = RGB(0, 255, 0);     // the bar part of the test bar bitmap
constexpr COLORREF kPeakColour = RGB(0, 0, 255);    // its top four rows: rows 2 and 3 are the peak marker
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// A 32-bit top-down DIB section with its pixels reachable; the pixel function gives each colour.
struct Dib {
    Dib(int w, int h, const std::function<COLORREF(int x, int y)>& colour = {});
    ~Dib();
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;
    // Hands the bitmap over (the receiver deletes it).
    HBITMAP Release();
    COLORREF At(int x, int y) const;

    int width, height;
    HBITMAP bitmap = nullptr;
    std::uint32_t* bits = nullptr;
};

// The test bar bitmap: width x height, peak colour in rows 0..3, bar colour below.
HBITMAP MakeBarBitmap(int width, int height);
// A bitmap of one colour.
HBITMAP MakeSolidBitmap(int width, int height, COLORREF colour);

// Rows of column x, from the bottom of an area of height h, that have the colour, counted up to
// the first other colour.
int RunFromBottom(const Dib& dib, int x, int h, COLORREF colour);

// Media samples of a pool allocator.
class SamplePool {
public:
    explicit SamplePool(LONG bufferSize);
    ~SamplePool();
    // A sample of `frames` 16-bit stereo frames; left and right of frame f from the functions.
    CComPtr<IMediaSample> Make(int frames, const std::function<std::int16_t(int)>& left,
                               const std::function<std::int16_t(int)>& right);
    // A sample whose data length is `bytes`, every byte `value`.
    CComPtr<IMediaSample> MakeBytes(LONG bytes, std::uint8_t value);

private:
    CComPtr<IMemAllocator> m_allocator;
};

// The amplitude A (1..127) at which N samples of trunc(A cos(2 pi bin n / N)) give the magnitude
// `wanted` at the bin and 0 at every other bin; 0 if there is none.
int AmplitudeFor(int n, int bin, int wanted);
// Those samples as the frame points DrawSpectrum takes (left = right).
std::vector<POINT> CosinePoints(int n, int bin, int amplitude);

}  // namespace visual_test
