// The audio spectrum: one frame's DrawSpectrum with its FFT, the sample callback's share of the
// streaming thread, and the CPU time of a playing audio file with and without the spectrum view.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <VsualizationWnd.h>

#include "BenchCommands.h"
#include "DibSection.h"
#include "MPPlayWnd.h"
#include "BenchSupport.h"
#include "zp/Automation.h"
#include "zp/dshow/MemAllocator.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// A 32-bit DIB section of one colour.
HBITMAP SolidBitmap(int w, int h, COLORREF colour) {
    std::uint32_t* bits = nullptr;
    HBITMAP bitmap = zp::test::CreateDib32(w, h, &bits);
    if (bits) std::fill_n(bits, static_cast<size_t>(w) * static_cast<size_t>(h), zp::test::DibPixel(colour));
    return bitmap;
}

// Frames of music-like samples: a few tones gliding, with noise, so that bars and peaks move.
std::vector<std::vector<POINT>> MovingFrames(int n, int frames) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> noise(-12, 12);
    const double pi = std::acos(-1.0);
    std::vector<std::vector<POINT>> out(static_cast<size_t>(frames), std::vector<POINT>(static_cast<size_t>(n)));
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < n; ++i) {
            const double t = i / static_cast<double>(n);
            const double v = 50 * std::sin(2 * pi * (3 + f % 20) * t) + 30 * std::sin(2 * pi * (n / 5 + f % 31) * t) +
                             15 * std::sin(2 * pi * (n / 3) * t + f);
            const LONG s = std::clamp(static_cast<LONG>(v) + noise(rng), -128, 127);
            out[static_cast<size_t>(f)][static_cast<size_t>(i)] = {s, std::clamp<LONG>(s + noise(rng), -128, 127)};
        }
    }
    return out;
}

}  // namespace

// N W H FRAMES [GRID [PEAKS]]: median microseconds of one DrawSpectrum (with its FFT) of N samples
// into a W x H off-screen area, the bar bitmap a little taller than the area (grid 0 and peaks on
// by default).
int BenchSpectrum(int argc, char** argv, double& figure) {
    if (argc < 4) return 2;
    const int n = std::atoi(argv[0]), w = std::atoi(argv[1]), h = std::atoi(argv[2]), frames = std::atoi(argv[3]);
    const int grid = argc > 4 ? std::atoi(argv[4]) : 0;
    const BOOL peaks = argc > 5 ? std::atoi(argv[5]) != 0 : TRUE;
    if (n <= 0 || w <= 0 || h <= 0 || frames <= 0) return 2;
    CVsualizationWnd wnd;
    wnd.SetImages(nullptr, SolidBitmap(6, h + 8, RGB(40, 200, 60)));
    wnd.m_nGridIndex = grid;
    wnd.m_bShowPeaks = peaks;
    HBITMAP target = SolidBitmap(w, h, RGB(10, 10, 10));
    HDC mem = CreateCompatibleDC(nullptr);
    if (!target || !mem) return 3;
    HGDIOBJ old = SelectObject(mem, target);
    CDC dc;
    dc.Attach(mem);
    const std::vector<std::vector<POINT>> input = MovingFrames(n, 64);
    std::vector<double> times;
    times.reserve(static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        std::vector<POINT> points = input[static_cast<size_t>(f) % input.size()];
        auto start = Clock::now();
        wnd.DrawSpectrum(&dc, CSize(w, h), points.data(), n);
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    dc.Detach();
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(target);
    figure = Median(times);
    return 0;
}

// CALLS: mean microseconds the sample callback keeps the streaming thread, with 256 samples a
// frame (every second call copies 512 bytes and starts a frame unless one still draws); frames are
// drawn into a visible 400 x 200 window meanwhile.
int BenchVisualCallback(int argc, char** argv, double& figure) {
    if (argc < 1) return 2;
    const int calls = std::atoi(argv[0]);
    if (calls <= 0) return 2;
    CoInitialize(nullptr);
    HWND top = TopWindow(400, 200);
    auto wnd = std::make_unique<CVsualizationWnd>();
    wnd->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 200), CWnd::FromHandle(top), 3);
    wnd->SetImages(SolidBitmap(300, 100, RGB(20, 20, 30)), SolidBitmap(6, 108, RGB(40, 200, 60)));
    wnd->m_nSampleIndex = 3;
    wnd->m_bUseMargins = TRUE;
    CMPPlayWnd player;  // without a graph: attached, but nothing registers with a tap
    wnd->InitVisualization(&player);
    wnd->m_bRunning = TRUE;
    CComPtr<IMemAllocator> allocator;
    zp::dshow::MemAllocator::Create(&allocator);
    ALLOCATOR_PROPERTIES want{4, 16384, 1, 0}, got{};
    allocator->SetProperties(&want, &got);
    allocator->Commit();
    CComPtr<IMediaSample> sample;
    allocator->GetBuffer(&sample, nullptr, nullptr, 0);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::mt19937 rng(3);
    for (LONG i = 0; i < sample->GetSize(); ++i) data[i] = static_cast<BYTE>(rng());
    sample->SetActualDataLength(sample->GetSize());
    std::vector<double> times;
    times.reserve(static_cast<size_t>(calls));
    for (int i = 0; i < calls; ++i) {
        auto start = Clock::now();
        VisualSampleCallback(sample, 0, 0, wnd.get());
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        // About the pace of a streaming thread: one sample of 4096 frames takes 93 ms to play.
        if (i % 8 == 7) zp::automation::PumpFor(1);
    }
    wnd->Stop();
    wnd->DestroyWindow();
    wnd.reset();
    sample = nullptr;
    allocator->Decommit();
    DestroyWindow(top);
    double sum = 0;
    for (double t : times) sum += t;
    figure = sum / static_cast<double>(times.size());
    return 0;
}

// FILE VIEWTYPE SECONDS: CPU seconds of the process while the host plays an audio file for that
// long with the given audio view type (0: the spectrum, 1: no view).
int BenchVisualCpu(int argc, char** argv, double& figure) {
    if (argc < 3) return 2;
    const int viewType = std::atoi(argv[1]);
    const double seconds = std::atof(argv[2]);
    BenchHost bench(960, 540);
    CZorbelPlayWnd* host = bench.wnd;
    HBITMAP back = SolidBitmap(326, 150, RGB(14, 17, 24));
    HBITMAP bar = SolidBitmap(6, 120, RGB(40, 200, 60));
    host->SetAudioViewType(viewType);
    host->SetVisualImages(back, bar);
    host->SetMediaFile(Wide(argv[0]), 4);
    if (host->GetErrorCode() != 0) return 3;
    // The host hands bitmap handles only to a window it creates with itself; this one came with the file.
    if (host->m_pVisualWnd) host->m_pVisualWnd->SetImages(back, bar);
    double cpu0 = CpuSeconds();
    host->MediaPlay();
    zp::automation::PumpFor(static_cast<int>(seconds * 1000));
    figure = CpuSeconds() - cpu0;
    host->MediaStop();
    if (!host->m_pVisualWnd) {
        DeleteObject(back);
        DeleteObject(bar);
    }
    return 0;
}
