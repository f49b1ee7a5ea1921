// Host-level measurements: a ringtone's length, a photo's open and fitted paint, a repaint of the
// same view, and the CPU an animated GIF costs while it plays.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <ZorbelPlayWnd.h>
#include <extImage.h>
#include <wingdi.h>

#include "BenchCommands.h"
#include "DibSection.h"
#include "BenchSupport.h"
#include "zp/Automation.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// FILE [again]: the first call of the process (it binds the emulator plug-in), or with "again"
// a later one (the plug-in already bound, as after a host window was made).
int BenchDuration(int argc, char** argv, double& figure) {
    if (argc < 1) return 2;
    CString path = Wide(argv[0]);
    if (argc > 1 && std::string(argv[1]) == "again" && CZorbelPlayWnd::GetMmfDuration(path) <= 0) return 3;
    auto start = Clock::now();
    long ms = CZorbelPlayWnd::GetMmfDuration(path);
    figure = std::chrono::duration<double>(Clock::now() - start).count();
    return ms > 0 ? 0 : 3;
}

int BenchPhotoOpen(int argc, char** argv, double& figure) {
    if (argc < 3) return 2;
    BenchHost host(std::atoi(argv[1]), std::atoi(argv[2]));
    auto start = Clock::now();
    host.wnd->SetMediaFile(Wide(argv[0]), 2);
    const double opened = std::chrono::duration<double>(Clock::now() - start).count();
    host.wnd->FitWindow(true);
    host.wnd->UpdateWindow();
    zp::automation::PumpUntilIdle(5000);
    figure = std::chrono::duration<double>(Clock::now() - start).count();
    if (std::getenv("ZP_BENCH_VERBOSE")) std::fprintf(stderr, "open %.4f s, fit and paint %.4f s\n", opened, figure - opened);
    return 0;
}

int BenchPhotoRepaint(int argc, char** argv, double& figure) {
    if (argc < 3) return 2;
    BenchHost host(std::atoi(argv[1]), std::atoi(argv[2]));
    host.wnd->SetMediaFile(Wide(argv[0]), 2);
    host.wnd->FitWindow(true);
    zp::automation::PumpUntilIdle(5000);
    const int rounds = 20;
    auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        host.wnd->Invalidate(FALSE);
        RedrawWindow(host.wnd->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    figure = std::chrono::duration<double>(Clock::now() - start).count() / rounds;
    return 0;
}

int BenchGifCpu(int argc, char** argv, double& figure) {
    if (argc < 2) return 2;
    double seconds = std::atof(argv[1]);
    BenchHost host(800, 800);
    host.wnd->SetMediaFile(Wide(argv[0]), 2);
    host.wnd->MediaPlay();
    zp::automation::PumpFor(500);
    double cpu0 = CpuSeconds();
    auto start = Clock::now();
    zp::automation::PumpFor(static_cast<int>(seconds * 1000));
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    figure = (CpuSeconds() - cpu0) / wall;
    host.wnd->MediaStop();
    return 0;
}

// FILE W H: the picture library's share of the photo's open: load with the view's size known and
// one smooth fitted draw into a W x H bitmap.
int BenchImageOpen(int argc, char** argv, double& figure) {
    if (argc < 3) return 2;
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
    if (w <= 0 || h <= 0) return 2;
    std::uint32_t* bits = nullptr;
    HBITMAP target = zp::test::CreateDib32(w, h, &bits);
    HDC dc = CreateCompatibleDC(nullptr);
    if (!target || !dc) return 3;
    HGDIOBJ old = SelectObject(dc, target);
    const CString path = Wide(argv[0]);
    auto start = Clock::now();
    extImage image;
    image.SetViewSizeHint(w, h);
    if (!image.loadFile(path, 0)) return 4;
    const double scale = std::min(static_cast<double>(w) / image.GetWidth(), static_cast<double>(h) / image.GetHeight());
    const int fw = static_cast<int>(image.GetWidth() * scale), fh = static_cast<int>(image.GetHeight() * scale);
    const RECT src{0, 0, image.GetWidth(), image.GetHeight()};
    const RECT dst{(w - fw) / 2, (h - fh) / 2, (w - fw) / 2 + fw, (h - fh) / 2 + fh};
    const double loaded = std::chrono::duration<double>(Clock::now() - start).count();
    const BOOL drawn = image.DrawPart(dc, src, dst, 1);
    figure = std::chrono::duration<double>(Clock::now() - start).count();
    if (std::getenv("ZP_BENCH_VERBOSE")) std::fprintf(stderr, "load %.4f s, fitted draw %.4f s\n", loaded, figure - loaded);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(target);
    return drawn ? 0 : 5;
}
