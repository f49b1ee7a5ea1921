// The spectrum of a playing file, end to end in the headless display: the host window plays a
// generated sine sweep as audio with audio view type 0, and the bars read back from its surface
// follow the sweep; MediaStop shows the idle picture; the next file starts from peaks at 0.
#include <gtest/gtest.h>

#include <afxwin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "VisualTestSupport.h"
#include "VsualizationWnd.h"
#include "WideString.h"
#include "ZorbelPlayWnd.h"
#include "zp/AudioDevice.h"
#include "zp/Automation.h"

using namespace visual_test;

namespace {

CWinApp g_app(u"visual_playback_test");

constexpr COLORREF kBackColour = RGB(20, 24, 32);
constexpr int kHostW = 640, kHostH = 360;
constexpr int kBackW = 300, kBackH = 120;
constexpr int kX0 = (kHostW - kBackW) / 2, kY0 = (kHostH - kBackH) / 2;

// A linear sine sweep (44.1 kHz stereo, an eighth of full scale) from f0 to f1 Hz.
std::string SweepFile(const std::string& name, double f0, double f1, double seconds) {
    const int rate = 44100;
    const int frames = static_cast<int>(seconds * rate);
    std::vector<std::int16_t> pcm(static_cast<size_t>(frames) * 2);
    const double pi = std::acos(-1.0);
    double phase = 0;
    for (int i = 0; i < frames; ++i) {
        const double f = f0 + (f1 - f0) * i / frames;
        phase += 2 * pi * f / rate;
        const auto v = static_cast<std::int16_t>(4096 * std::sin(phase));
        pcm[static_cast<size_t>(i) * 2] = v;
        pcm[static_cast<size_t>(i) * 2 + 1] = v;
    }
    const std::string path = testing::TempDir() + name;
    zp::audio::Format format;
    format.sampleRate = rate;
    format.channels = 2;
    return zp::audio::WriteWav(path, format, pcm) ? path : std::string();
}

// A peak height, read under the lock the frames write it under.
int Peak(int k) {
    EnterCriticalSection(&g_csVisual);
    const int v = g_nPeaks[k];
    LeaveCriticalSection(&g_csVisual);
    return v;
}

int Median(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

using zp::test::Wide;

class VisualPlaybackTest : public testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        ASSERT_TRUE(m_frame.CreateEx(0, AfxRegisterWndClass(0), u"frame", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                     kHostW, kHostH, nullptr, 0));
        g_app.m_pMainWnd = &m_frame;
        // Created for audio: the visualization window comes with the host, with these bitmaps.
        m_host.SetDefaultType(4);
        m_host.SetVisualImages(MakeSolidBitmap(kBackW, kBackH, kBackColour), MakeBarBitmap(6, kBackH));
        m_host.SetVisualGridIndex(0);
        m_host.SetVisualSampleIndex(1);
        ASSERT_TRUE(m_host.Create(nullptr, u"host", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, kHostW, kHostH),
                                  &m_frame, 100));
        ASSERT_NE(m_host.m_pVisualWnd, nullptr);
    }
    void TearDown() override {
        m_host.MediaStop();
        if (m_host.GetSafeHwnd()) m_host.DestroyWindow();
        g_app.m_pMainWnd = nullptr;
        m_frame.DestroyWindow();
        CoUninitialize();
    }

    bool ReadSurface() { return zp::automation::ReadPixels(m_frame.GetSafeHwnd(), m_pixels, m_w, m_h); }
    COLORREF At(int x, int y) const {
        const std::uint32_t p = m_pixels[static_cast<size_t>(y * m_w + x)];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // Rows of bar colour from the bottom of the area in the middle of bar k.
    int BarHeight(int k) const {
        int n = 0;
        for (int y = kY0 + kBackH - 1; y >= kY0 && At(kX0 + 9 * k + 2, y) == kBarColour; --y) ++n;
        return n;
    }
    // The bar drawn tallest now, -1 when no bar shows.
    int TallestBar() const {
        int best = -1, bestHeight = 0;
        for (int k = 0; k < 32; ++k) {
            const int h = BarHeight(k);
            if (h > bestHeight) {
                bestHeight = h;
                best = k;
            }
        }
        return best;
    }
    bool AnyBarColour() const {
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x)
                if (At(x, y) == kBarColour) return true;
        return false;
    }
    // Plays for a while, noting the tallest bar about every 50 ms.
    std::vector<int> WatchBars(int milliseconds) {
        std::vector<int> seen;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            zp::automation::PumpFor(50);
            if (!ReadSurface()) break;
            const int k = TallestBar();
            if (k >= 0) seen.push_back(k);
        }
        return seen;
    }
    // The idle picture: the background centred on black, no bars.
    void ExpectIdlePicture() {
        ASSERT_TRUE(zp::automation::PumpUntilIdle(2000) >= 0);
        ASSERT_TRUE(ReadSurface());
        for (int y = 0; y < m_h; ++y) {
            for (int x = 0; x < m_w; ++x) {
                const bool inside = x >= kX0 && x < kX0 + kBackW && y >= kY0 && y < kY0 + kBackH;
                ASSERT_EQ(At(x, y), inside ? kBackColour : RGB(0, 0, 0)) << x << "," << y;
            }
        }
    }

    CWnd m_frame;
    CZorbelPlayWnd m_host;
    std::vector<std::uint32_t> m_pixels;
    int m_w = 0, m_h = 0;
};

TEST_F(VisualPlaybackTest, ASweepMovesTheTallestBarRightAndStopShowsTheIdlePicture) {
    // 64 samples of every eighth frame at 44.1 kHz: bins 86 Hz apart, bars 2 to 29 for the sweep.
    const std::string sweep = SweepFile("visual_sweep.wav", 200, 2500, 4.0);
    ASSERT_FALSE(sweep.empty());
    m_host.SetMediaFile(Wide(sweep), 4);
    ASSERT_EQ(m_host.GetErrorCode(), 0u);
    m_host.MediaPlay();
    ASSERT_EQ(m_host.IsPlaying(), 1);

    const std::vector<int> seen = WatchBars(3500);
    ASSERT_GE(seen.size(), 12u) << "frames seen while playing";
    const size_t third = seen.size() / 3;
    const int early = Median(std::vector<int>(seen.begin(), seen.begin() + static_cast<long>(third)));
    const int middle = Median(std::vector<int>(seen.begin() + static_cast<long>(third), seen.end() - static_cast<long>(third)));
    const int late = Median(std::vector<int>(seen.end() - static_cast<long>(third), seen.end()));
    std::string trace;
    for (int k : seen) trace += std::to_string(k) + " ";
    EXPECT_LT(early, middle) << trace;
    EXPECT_LT(middle, late) << trace;
    EXPECT_GE(late - early, 8) << trace;

    m_host.MediaStop();
    for (int k = 0; k < 128; ++k) ASSERT_EQ(Peak(k), 0) << k;
    ExpectIdlePicture();
}

TEST_F(VisualPlaybackTest, TheNextFileStartsFromPeaksAtZero) {
    const std::string first = SweepFile("visual_high.wav", 2000, 2000, 1.5);
    const std::string second = SweepFile("visual_low.wav", 260, 260, 1.5);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    m_host.SetMediaFile(Wide(first), 4);
    m_host.MediaPlay();
    std::vector<int> seen = WatchBars(600);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(Median(seen), 23);  // 2000 Hz / 86.13 Hz
    EXPECT_GT(Peak(23), 0);

    m_host.MediaStop();
    ExpectIdlePicture();
    m_host.SetMediaFile(Wide(second), 4);
    for (int k = 0; k < 128; ++k) ASSERT_EQ(Peak(k), 0) << k;
    m_host.MediaPlay();
    seen = WatchBars(600);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(Median(seen), 3);  // 260 Hz
    // The first file's peak would still be falling by 2 a frame: it is gone.
    EXPECT_LT(Peak(23), 8);

    // A file opened while another plays, without MediaStop, starts from peaks at 0 as well.
    ASSERT_GT(Peak(3), 0);
    m_host.SetMediaFile(Wide(first), 4);
    for (int k = 0; k < 128; ++k) ASSERT_EQ(Peak(k), 0) << k;
    m_host.MediaPlay();
    seen = WatchBars(600);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(Median(seen), 23);
}

}  // namespace
