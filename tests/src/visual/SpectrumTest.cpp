// The spectrum's arithmetic and bars: the fixed-point FFT against a double-precision DFT, the
// twiddle tables, and DrawSpectrum's bars and peaks read back from a DIB.
#include <gtest/gtest.h>

#include <afxwin.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "FixedFFT.h"
#include "SpectrumLayout.h"
#include "VisualTestSupport.h"
#include "VsualizationWnd.h"

using namespace visual_test;

namespace {

// Plain O(N²) DFT in double precision, the reference for the fixed-point code. It returns bins 0
// to N/2 - 1 only, because the upper half of a real signal's spectrum mirrors the lower.
std::vector<double> DftMagnitudesOverN(const std::vector<signed char>& in) {
    const double pi = std::acos(-1.0);
    const int n = static_cast<int>(in.size());
    std::vector<double> out(static_cast<size_t>(n / 2));
    for (int k = 0; k < n / 2; ++k) {
        std::complex<double> sum = 0;
        for (int i = 0; i < n; ++i) sum += static_cast<double>(in[static_cast<size_t>(i)]) * std::polar(1.0, -2 * pi * k * i / n);
        out[static_cast<size_t>(k)] = std::abs(sum) / n;
    }
    return out;
}

std::vector<short> Transform(const std::vector<signed char>& in, int bForward = 1) {
    // Every magnitude starts at -1, which no real magnitude can be, so a bin that the transform
    // leaves unwritten shows up in the comparisons.
    std::vector<short> mag(in.size() / 2, -1);
    CFixedFFT fft(static_cast<int>(in.size()), bForward);
    fft.Transform(in.data(), mag.data());
    return mag;
}

// The magnitudes are whole numbers cut toward zero: each is within one unit of the DFT's magnitude
// divided by N and cut the same way, and on the whole a little below the exact value, never above.
TEST(FixedFFTTest, MatchesTheDftDividedByNWithinOneUnit) {
    const double pi = std::acos(-1.0);
    // The fixed seed makes every run test the same samples, so a failure can be repeated from the
    // round and bin in its message.
    std::mt19937 rng(20241226);
    std::uniform_int_distribution<int> byte(-128, 127);
    for (int n : {32, 64, 128, 256}) {
        double below = 0;
        int bins = 0;
        for (int round = 0; round < 25; ++round) {
            std::vector<signed char> in(static_cast<size_t>(n));
            for (auto& v : in) v = static_cast<signed char>(byte(rng));
            // Every fourth round two strong tones, so that large magnitudes are covered too.
            if (round % 4 == 3) {
                // The tones replace the noise drawn above. Their sum stays within a signed char:
                // 60 + 40 + 15 = 115 at most and -60 - 40 - 16 = -116 at least, since byte(rng) /
                // 8 lies between -16 and 15.
                for (int i = 0; i < n; ++i)
                    in[static_cast<size_t>(i)] = static_cast<signed char>(60 * std::cos(2 * pi * 3 * i / n) +
                                                                          40 * std::sin(2 * pi * (n / 4 + 1) * i / n) +
                                                                          byte(rng) / 8);
            }
            const std::vector<short> ours = Transform(in);
            const std::vector<double> reference = DftMagnitudesOverN(in);
            for (int k = 0; k < n / 2; ++k) {
                const int got = ours[static_cast<size_t>(k)];
                const double exact = reference[static_cast<size_t>(k)];
                // The exact value is cut before comparing, so an exact 49.7 counts as 49 and
                // accepts 48, 49 or 50.
                ASSERT_LE(std::abs(got - std::trunc(exact)), 1.0)
                    << "N " << n << " round " << round << " bin " << k << ": ours " << got << ", DFT/N " << exact;
                // The signed error is summed over all rounds of one size. A per-bin tolerance of
                // one unit would not notice a steady bias; the mean does, and it must lie strictly
                // between 0 and 1, as cutting toward zero gives.
                below += exact - got;
                ++bins;
            }
        }
        EXPECT_GT(below / bins, 0.0) << "N " << n;
        EXPECT_LT(below / bins, 1.0) << "N " << n;
    }
}

// A real tone splits its energy between bin 5 and its mirror, bin 59, so amplitude 100 gives 100 /
// 2 = 50 in theory. Cutting the samples and the result toward zero brings that to 49. The cosine
// loads the real part and the sine the imaginary part, and both must give the same magnitude.
TEST(FixedFFTTest, AmplitudeHundredAtBinFiveOfSixtyFourGivesFortyNine) {
    const double pi = std::acos(-1.0);
    for (bool sine : {false, true}) {
        std::vector<signed char> in(64);
        for (int i = 0; i < 64; ++i)
            in[static_cast<size_t>(i)] = static_cast<signed char>(100 * (sine ? std::sin(2 * pi * 5 * i / 64) : std::cos(2 * pi * 5 * i / 64)));
        const std::vector<short> mag = Transform(in);
        EXPECT_EQ(mag[5], 49) << (sine ? "sine" : "cosine");
        for (int k = 0; k < 32; ++k)
            if (k != 5) {
                EXPECT_EQ(mag[static_cast<size_t>(k)], 0) << "bin " << k;
            }
    }
}

// Index k stands for the angle 2 pi k / 256 and 16384 for 1.0, so 64 steps are a quarter turn.
// Truncation toward zero keeps the tables symmetric in sign: entry 32 of the cosine is 11585 (from
// 11585.2) and entry 96 is -11585, where rounding down would give -11586.
TEST(FixedFFTTest, TwiddleTablesAreQ14TruncatedTowardZero) {
    EXPECT_EQ(g_nCosQ14[0], 16384);
    EXPECT_EQ(g_nCosQ14[64], 0);
    EXPECT_EQ(g_nSinQ14[64], 16384);
    EXPECT_EQ(g_nCosQ14[128], -16384);
    EXPECT_EQ(g_nSinQ14[192], -16384);
    const double pi = std::acos(-1.0);
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(g_nCosQ14[k], static_cast<short>(std::trunc(16384 * std::cos(2 * pi * k / 256)))) << "cosine " << k;
        EXPECT_EQ(g_nSinQ14[k], static_cast<short>(std::trunc(16384 * std::sin(2 * pi * k / 256)))) << "sine " << k;
    }
}

// A valid size is a power of two, kept together with its base-2 logarithm: 64 points have 6
// stages. A rejected size is stored as 0 points.
TEST(FixedFFTTest, SizeStagesAndSign) {
    for (int n : {2, 32, 64, 128, 256}) {
        CFixedFFT fft(n, 1);
        EXPECT_EQ(fft.m_nPoints, n);
        EXPECT_EQ(1 << fft.m_nStages, n);
        EXPECT_EQ(fft.m_nSign, 1);
    }
    EXPECT_EQ(CFixedFFT(64, 0).m_nSign, -1);
    // Sizes the tables and the 16-bit steps do not serve transform nothing.
    for (int n : {0, 1, 3, 48, 512, -64}) {
        CFixedFFT fft(n, 1);
        EXPECT_EQ(fft.m_nPoints, 0) << n;
        // These short buffers are enough even for size 512 because a rejected size must touch
        // neither of them; -7 marks the output as unwritten.
        signed char in[4] = {100, -100, 100, -100};
        short out[2] = {-7, -7};
        fft.Transform(in, out);
        EXPECT_EQ(out[0], -7) << n;
    }
    // Without the forward flag the magnitudes are not divided by N.
    std::vector<signed char> in(64);
    for (int i = 0; i < 64; ++i) in[static_cast<size_t>(i)] = static_cast<signed char>(100 * std::cos(2 * std::acos(-1.0) * 5 * i / 64));
    // The integer division cuts the undivided magnitude just as the forward transform cuts its
    // own. A forward result of 49 therefore matches any undivided value from 3136 to 3199.
    EXPECT_EQ(Transform(in, 0)[5] / 64, Transform(in, 1)[5]);
}

// Each geometry pair is the distance between bar starts, then the bar width: grid 0 leaves gaps of
// 9 - 6 = 3 columns, grid 1 gaps of 7 - 5 = 2. An index outside its table falls back to a default,
// 64 samples or grid 0, rather than to the nearest valid entry.
TEST(SpectrumTablesTest, Entries) {
    const int counts[4] = {32, 64, 128, 256};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g_nSampleCounts[i], counts[i]);
    EXPECT_EQ(g_nBarGeometry[0][0], 9);
    EXPECT_EQ(g_nBarGeometry[0][1], 6);
    EXPECT_EQ(g_nBarGeometry[1][0], 7);
    EXPECT_EQ(g_nBarGeometry[1][1], 5);
    for (int v : {-1, 4, 1000}) EXPECT_EQ(VisualSampleIndex(v), 1) << v;
    for (int v : {-1, 2, 77}) EXPECT_EQ(VisualGridIndex(v), 0) << v;
}

// DrawSpectrum of a window that is never created: it draws onto the DC it is given.
class DrawSpectrumTest : public testing::Test {
protected:
    void SetUp() override {
        // The peaks are global and outlive the window, so without this a test would start from the
        // heights another one left. The window's own settings need no reset, since each test gets
        // a new fixture object.
        std::memset(g_nPeaks, 0, sizeof(g_nPeaks));
        m_wnd.SetImages(nullptr, MakeBarBitmap(6, 100));
    }
    void TearDown() override { std::memset(g_nPeaks, 0, sizeof(g_nPeaks)); }

    // Draws one frame into the DIB through a memory DC. A count of -1 means the number of points
    // given; passing it separately lets a test combine a null pointer with a nonzero count, or
    // real points with a count of 0.
    void Draw(Dib& target, std::vector<POINT> points, int count = -1) {
        HDC mem = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(mem, target.bitmap);
        CDC dc;
        dc.Attach(mem);
        m_wnd.DrawSpectrum(&dc, CSize(target.width, target.height), points.empty() ? nullptr : points.data(),
                           count < 0 ? static_cast<int>(points.size()) : count);
        // Detach must come before DeleteDC, or the CDC destructor would delete the same handle
        // again. The old bitmap goes back in first so that the DIB is no longer selected when its
        // owner deletes it.
        dc.Detach();
        SelectObject(mem, old);
        DeleteDC(mem);
    }

    CVsualizationWnd m_wnd;
};

// In these areas one unit of magnitude is 8 rows in grid 0 and 5 in grid 1, limited to the area's
// height. The drawn height is then rounded to a multiple of the quantum, going up once the
// remainder reaches half of it in integer division: with 7, 24 = 21 + 3 goes up to 28, but 16 = 14
// + 2 goes down to 14. The peak keeps the height from before rounding.
TEST_F(DrawSpectrumTest, BarRules) {
    struct Case {
        int grid;
        int magnitude;   // at bin 5 of 64 points, 0 elsewhere
        int h;           // the area's height
        int barHeight;   // of the bar bitmap
        int bar;         // the unquantised height, which the peak takes
        int drawn;       // rows of bar colour from the bottom
        const char* what;
    };
    const Case cases[] = {
        {0, 3, 62, 100, 24, 28, "grid 0, magnitude 3: bar 24, remainder 3 rounds up to 28"},
        {0, 2, 62, 100, 16, 14, "grid 0, magnitude 2: bar 16 rounds down to 14"},
        {0, 1, 62, 100, 8, 7, "grid 0, magnitude 1: bar 8 rounds down to 7"},
        {0, 4, 62, 100, 32, 35, "grid 0, magnitude 4: bar 32 rounds up to 35"},
        {1, 3, 62, 100, 15, 15, "grid 1, magnitude 3: bar 15 stays"},
        {1, 2, 62, 100, 10, 12, "grid 1, magnitude 2: bar 10 rounds up to 12"},
        {1, 1, 62, 100, 5, 6, "grid 1, magnitude 1: bar 5 rounds up to 6"},
        {0, 20, 62, 100, 62, 62, "a bar is at most the area's height (63 drawn from one row above)"},
        {0, 3, 62, 20, 24, 0, "a bar taller than the bar bitmap is not drawn"},
    };
    for (const Case& c : cases) {
        std::memset(g_nPeaks, 0, sizeof(g_nPeaks));
        m_wnd.m_nGridIndex = c.grid;
        m_wnd.SetImages(nullptr, MakeBarBitmap(6, c.barHeight));
        // The amplitude is searched for, not calculated, so that bin 5 has exactly the wanted
        // magnitude and every other bin is 0.
        const int amplitude = AmplitudeFor(64, 5, c.magnitude);
        ASSERT_GT(amplitude, 0) << c.what;
        Dib target(300, c.h);
        Draw(target, CosinePoints(64, 5, amplitude));
        const int step = g_nBarGeometry[c.grid][0];
        // The peaks start at 0, so a single frame must lift this one straight to the bar's height,
        // even when the bar itself is too tall to be drawn.
        EXPECT_EQ(g_nPeaks[5], c.bar) << c.what;
        EXPECT_EQ(RunFromBottom(target, step * 5 + 1, c.h, kBarColour), c.drawn) << c.what;
        // The marker's top row is 2 rows above the unquantised height; the bar covers it when taller.
        if (c.drawn <= c.bar && c.bar + 2 <= c.h) {
            // For example, with bar 16 in 62 rows the marker fills rows 44 and 45, row 43 is free
            // of it, and the 14 drawn rows begin at row 48.
            EXPECT_EQ(target.At(step * 5 + 1, c.h - 2 - c.bar), kPeakColour) << c.what;
            EXPECT_EQ(target.At(step * 5 + 1, c.h - 1 - c.bar), kPeakColour) << c.what;
            EXPECT_NE(target.At(step * 5 + 1, c.h - 3 - c.bar), kPeakColour) << c.what;
        }
        // Every other bin is silent: no bar colour anywhere else.
        for (int k = 0; k < 32; ++k)
            if (k != 5) {
                EXPECT_EQ(RunFromBottom(target, step * k + 1, c.h, kBarColour), 0) << c.what << ", bar " << k;
            }
    }
}

TEST_F(DrawSpectrumTest, DrawnHeightsAreMultiplesOfTheQuantum) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(-128, 127);
    for (int grid : {0, 1}) {
        m_wnd.m_nGridIndex = grid;
        const int quantum = g_spectrumLayouts[grid].nQuantum;
        int drawnBars = 0;
        for (int round = 0; round < 10; ++round) {
            std::vector<POINT> points(128);
            for (auto& p : points) p = {byte(rng), byte(rng)};
            // 210 is a multiple of both 7 and 3, so a bar cut off at the top of the area would
            // still show a whole number of quanta.
            Dib target(1200, 210);
            Draw(target, points);
            for (int k = 0; k < 64; ++k) {
                const int drawn = RunFromBottom(target, g_nBarGeometry[grid][0] * k + 1, 210, kBarColour);
                EXPECT_EQ(drawn % quantum, 0) << "grid " << grid << " bar " << k << " drawn " << drawn;
                drawnBars += drawn > 0;
            }
        }
        // Height 0 passes the modulo check too, so this makes sure that enough of the 640 bars per
        // grid were really drawn.
        EXPECT_GT(drawnBars, 100) << "grid " << grid;
    }
}

TEST_F(DrawSpectrumTest, GridOneWithTwoHundredFiftySixSamplesDraws128BarsSevenApartFiveWide) {
    m_wnd.m_nGridIndex = 1;
    m_wnd.SetImages(nullptr, MakeBarBitmap(5, 100));
    // The width is exactly that of 128 bars at 7 columns each, so the last bar is still inside.
    Dib target(7 * 128, 50);
    const int amplitude = AmplitudeFor(256, 40, 2);
    ASSERT_GT(amplitude, 0);
    Draw(target, CosinePoints(256, 40, amplitude));
    // The peak markers of the silent bins sit on the bottom, one per bar (the one bar covers its own).
    int markers = 0;
    for (int k = 0; k < 128; ++k) {
        if (k == 40) continue;
        // A peak of 0 puts the two marker rows at 48 and 49 of the 50; the upper one is read.
        const int y = 48;
        bool whole = true;
        for (int x = 7 * k; x < 7 * k + 5; ++x) whole = whole && target.At(x, y) == kPeakColour;
        markers += whole;
        EXPECT_NE(target.At(7 * k + 5, y), kPeakColour) << "gap after marker " << k;
        EXPECT_NE(target.At(7 * k + 6, y), kPeakColour) << "gap after marker " << k;
    }
    EXPECT_EQ(markers, 127);
    // The bar of bin 40: magnitude 2 is 10 high, drawn 12, five columns wide.
    for (int x = 280; x < 285; ++x) EXPECT_EQ(RunFromBottom(target, x, 50, kBarColour), 12) << x;
    EXPECT_EQ(RunFromBottom(target, 285, 50, kBarColour), 0);
    EXPECT_EQ(RunFromBottom(target, 279, 50, kBarColour), 0);
}

// Each frame draws into a new DIB, so only the global peaks carry over. The fall stops at 0
// instead of going negative: 7, 5, 3, 1, 0.
TEST_F(DrawSpectrumTest, SilentPeaksFallByTwoPerFrameToZero) {
    g_nPeaks[3] = 7;
    g_nPeaks[4] = 2;
    const int expected3[] = {5, 3, 1, 0, 0};
    const int expected4[] = {0, 0, 0, 0, 0};
    for (int frame = 0; frame < 5; ++frame) {
        Dib target(300, 62);
        Draw(target, std::vector<POINT>(64, POINT{0, 0}));
        EXPECT_EQ(g_nPeaks[3], expected3[frame]) << "frame " << frame;
        EXPECT_EQ(g_nPeaks[4], expected4[frame]) << "frame " << frame;
        EXPECT_EQ(target.At(9 * 3 + 1, 62 - 2 - expected3[frame]), kPeakColour) << "frame " << frame;
        for (int k = 0; k < 32; ++k) EXPECT_EQ(RunFromBottom(target, 9 * k + 1, 62, kBarColour), 0) << "no bars";
    }
}

TEST_F(DrawSpectrumTest, PeaksOffLeavesPeaksAlone) {
    m_wnd.m_bShowPeaks = FALSE;
    g_nPeaks[5] = 40;
    const int amplitude = AmplitudeFor(64, 5, 2);
    Dib target(300, 62);
    Draw(target, CosinePoints(64, 5, amplitude));
    // With peaks off, the value is neither lowered by 2 nor replaced by the bar's height of 16,
    // while the bar is still drawn at its rounded 14 rows.
    EXPECT_EQ(g_nPeaks[5], 40);
    EXPECT_EQ(RunFromBottom(target, 46, 62, kBarColour), 14);
    for (int y = 0; y < 62; ++y) ASSERT_NE(target.At(46, y), kPeakColour) << y;
}

TEST_F(DrawSpectrumTest, OutOfRangeGridDrawsAsGridZero) {
    for (int grid : {2, -1, 1 << 30}) {
        m_wnd.m_nGridIndex = grid;
        Dib target(300, 62);
        Draw(target, std::vector<POINT>(64, POINT{0, 0}));
        for (int k = 0; k < 32; ++k) {
            // Columns 0 and 5 are the ends of a six-wide marker and column 6 begins the gap, which
            // together fix grid 0's spacing and width.
            EXPECT_EQ(target.At(9 * k, 60), kPeakColour) << "grid " << grid << " marker " << k;
            EXPECT_EQ(target.At(9 * k + 5, 60), kPeakColour) << "grid " << grid << " marker " << k;
            EXPECT_NE(target.At(9 * k + 6, 60), kPeakColour) << "grid " << grid << " marker " << k;
        }
    }
}

// Bar 20 starts at column 180, well outside the 100 columns, yet its peak rises to 3 * 8 = 24: the
// peaks do not depend on how much of the spectrum is visible.
TEST_F(DrawSpectrumTest, BarsRightOfTheAreaStillMoveTheirPeaks) {
    const int amplitude = AmplitudeFor(64, 20, 3);
    ASSERT_GT(amplitude, 0);
    Dib target(100, 62);
    Draw(target, CosinePoints(64, 20, amplitude));
    EXPECT_EQ(g_nPeaks[20], 24);
}

TEST_F(DrawSpectrumTest, BadArgumentsDrawNothing) {
    g_nPeaks[0] = 9;
    Dib target(300, 62);
    Draw(target, {}, 64);                                    // no points
    Draw(target, std::vector<POINT>(48, POINT{0, 0}));       // not a power of two
    Draw(target, std::vector<POINT>(512, POINT{0, 0}));      // more bars than there are peaks
    Draw(target, std::vector<POINT>(64, POINT{0, 0}), 0);
    m_wnd.DrawSpectrum(nullptr, CSize(300, 62), std::vector<POINT>(64).data(), 64);
    // A frame that got as far as the peaks would have lowered this to 7, so the bad arguments must
    // be turned away before any state changes.
    EXPECT_EQ(g_nPeaks[0], 9);
    for (int y = 0; y < 62; ++y)
        for (int x = 0; x < 300; ++x) ASSERT_EQ(target.At(x, y), RGB(0, 0, 0)) << x << "," << y;
}

}  // namespace
