// Graph measurements: unthrottled decode and render, real-time playback CPU, the host's open to
// the first frame on screen, and a seek to the new frame on screen.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <ZorbelPlayWnd.h>
#include <atlbase.h>
#include <dshow.h>

#include "BenchCommands.h"
#include "BenchSupport.h"
#include "zp/Automation.h"

namespace {

using Clock = std::chrono::steady_clock;

// A graph with the file's video (and, when asked, its sound) rendered, its window in `owner`.
CComPtr<IGraphBuilder> BuildGraph(const CString& file, HWND owner, int w, int h, bool withAudio) {
    CComPtr<IGraphBuilder> graph;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph))))
        return nullptr;
    CComPtr<IBaseFilter> source;
    if (FAILED(graph->AddSourceFilter(file, u"Source", &source))) return nullptr;
    CComPtr<IEnumPins> pins;
    source->EnumPins(&pins);
    CComPtr<IPin> pin;
    while (pins && pins->Next(1, &pin, nullptr) == S_OK) {
        CComPtr<IEnumMediaTypes> types;
        bool video = false;
        if (SUCCEEDED(pin->EnumMediaTypes(&types)) && types) {
            AM_MEDIA_TYPE* mt = nullptr;
            if (types->Next(1, &mt, nullptr) == S_OK && mt) {
                video = IsEqualGUID(mt->majortype, MEDIATYPE_Video);
                DeleteMediaType(mt);
            }
        }
        if (video || withAudio) graph->Render(pin);
        pin = nullptr;
    }
    CComQIPtr<IVideoWindow> window(graph);
    if (window && window->put_Owner(reinterpret_cast<OAHWND>(owner)) == S_OK) {
        window->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS);
        window->SetWindowPosition(0, 0, w, h);
        window->put_Visible(OATRUE);
    }
    return graph;
}

}  // namespace

int BenchDecode(int argc, char** argv, double& figure) {
    if (argc < 3) return 2;
    CoInitialize(nullptr);
    int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
    HWND top = TopWindow(w, h);
    // The peer's time includes opening and probing the file: so does ours (the graph's building).
    auto start = Clock::now();
    CComPtr<IGraphBuilder> graph = BuildGraph(Wide(argv[0]), top, w, h, false);
    if (!graph) return 3;
    CComQIPtr<IMediaFilter> filter(graph);
    filter->SetSyncSource(nullptr);  // no clock: as fast as decoding and drawing go
    CComQIPtr<IMediaControl> control(graph);
    CComQIPtr<IMediaEvent> events(graph);
    if (std::getenv("ZP_BENCH_VERBOSE"))
        std::fprintf(stderr, "graph built in %.4f s\n", std::chrono::duration<double>(Clock::now() - start).count());
    control->Run();
    LONG code = 0;
    events->WaitForCompletion(600000, &code);
    figure = std::chrono::duration<double>(Clock::now() - start).count();
    control->Stop();
    graph = nullptr;
    DestroyWindow(top);
    return code == EC_COMPLETE ? 0 : 4;
}

namespace {

// What a real-time playback of FILE in a W x H window for SECONDS cost and how the renderer kept up.
struct Playback {
    double cpu = 0;
    int drawn = 0, dropped = 0;
};

int PlayInRealTime(char** argv, bool needQuality, Playback& result) {
    CoInitialize(nullptr);
    int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
    double seconds = std::atof(argv[3]);
    HWND top = TopWindow(w, h);
    CComPtr<IGraphBuilder> graph = BuildGraph(Wide(argv[0]), top, w, h, false);
    if (!graph) return 3;
    CComPtr<IQualProp> quality;
    CComPtr<IEnumFilters> filters;
    graph->EnumFilters(&filters);
    IBaseFilter* f = nullptr;
    while (!quality && filters && filters->Next(1, &f, nullptr) == S_OK) {
        f->QueryInterface(IID_IQualProp, reinterpret_cast<void**>(&quality));
        f->Release();
    }
    if (needQuality && !quality) return 3;
    CComQIPtr<IMediaControl> control(graph);
    double cpu0 = CpuSeconds();
    control->Run();
    zp::automation::PumpFor(static_cast<int>(seconds * 1000));
    if (quality) {
        quality->get_FramesDrawn(&result.drawn);
        quality->get_FramesDroppedInRenderer(&result.dropped);
    }
    result.cpu = CpuSeconds() - cpu0;
    control->Stop();
    if (std::getenv("ZP_BENCH_VERBOSE"))
        std::fprintf(stderr, "%d drawn, %d dropped, %.2f s of CPU\n", result.drawn, result.dropped, result.cpu);
    graph = nullptr;
    DestroyWindow(top);
    return 0;
}

}  // namespace

int BenchPlaybackCpu(int argc, char** argv, double& figure) {
    if (argc < 4) return 2;
    Playback p;
    if (int rc = PlayInRealTime(argv, false, p)) return rc;
    figure = p.cpu;
    return 0;
}

// FILE W H SECONDS: plays in real time and gives the share of frames the video renderer dropped
// for being late (percent of those that reached it); ZP_BENCH_VERBOSE also prints the counts and the CPU.
int BenchPlaybackDrops(int argc, char** argv, double& figure) {
    if (argc < 4) return 2;
    Playback p;
    if (int rc = PlayInRealTime(argv, true, p)) return rc;
    figure = p.drawn + p.dropped > 0 ? 100.0 * p.dropped / (p.drawn + p.dropped) : 100.0;
    return p.drawn > 0 ? 0 : 4;
}

// FILE ZOOM [rss]: the host plays the video fitted in 640x360, then zooms by ZOOM: seconds the
// SetZoomScale call takes, or with "rss" the process's peak resident megabytes after a second of
// playback at that zoom.
int BenchZoom(int argc, char** argv, double& figure) {
    if (argc < 2) return 2;
    const double zoom = std::atof(argv[1]);
    const bool rss = argc > 2 && std::string(argv[2]) == "rss";
    BenchHost bench(640, 360);
    CZorbelPlayWnd* host = bench.wnd;
    host->SetMediaFile(Wide(argv[0]), 3);
    host->FitWindow(true);
    host->MediaPlay();
    zp::automation::PumpFor(500);
    auto start = Clock::now();
    host->SetZoomScale(zoom);
    const double call = std::chrono::duration<double>(Clock::now() - start).count();
    zp::automation::PumpFor(1000);
    host->MediaStop();
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    figure = rss ? double(ru.ru_maxrss) / 1024.0 : call;
    return 0;
}

namespace {

// A few points spread over the picture: a change at any of them means a new frame is on screen.
constexpr POINT kProbes[] = {{320, 180}, {640, 180}, {960, 180}, {320, 360}, {640, 360},
                             {960, 360}, {320, 540}, {640, 540}, {960, 540}};
constexpr size_t kProbeCount = sizeof kProbes / sizeof kProbes[0];

std::vector<COLORREF> Probe(HWND top) {
    std::vector<COLORREF> colors(kProbeCount, 0);
    for (size_t i = 0; i < kProbeCount; ++i) zp::automation::PixelAt(top, kProbes[i].x, kProbes[i].y, colors[i]);
    return colors;
}

// Pumps messages until the host window's picture differs from `before` at any probe point.
bool WaitForPictureChange(HWND top, const std::vector<COLORREF>& before, double timeoutS) {
    auto start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < timeoutS) {
        zp::automation::PumpUntilIdle(5);
        if (Probe(top) != before) return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
    return false;
}

void SaveOnFailure(HWND top, bool shown) {
    if (!shown && std::getenv("ZP_BENCH_PNG")) zp::automation::SavePng(top, std::getenv("ZP_BENCH_PNG"));
}

}  // namespace

// Opening a clip in the host and starting it, as a user does, until its first frame is on screen.
int BenchOpen(int argc, char** argv, double& figure) {
    if (argc < 1) return 2;
    BenchHost bench(1280, 720);
    HWND top = bench.top;
    CZorbelPlayWnd* host = bench.wnd;
    const std::vector<COLORREF> before = Probe(top);
    const CString path = Wide(argv[0]);
    auto start = Clock::now();
    host->SetMediaFile(path, 3);
    host->FitWindow(true);
    host->MediaPlay();
    bool shown = WaitForPictureChange(top, before, 10.0);
    figure = std::chrono::duration<double>(Clock::now() - start).count();
    SaveOnFailure(top, shown);
    host->MediaStop();
    return shown ? 0 : 4;
}

// A seek of the paused clip until the frame at the new position is on screen.
int BenchSeek(int argc, char** argv, double& figure) {
    if (argc < 2) return 2;
    BenchHost bench(1280, 720);
    HWND top = bench.top;
    CZorbelPlayWnd* host = bench.wnd;
    host->SetMediaFile(Wide(argv[0]), 3);
    host->FitWindow(true);
    host->MediaPlay();
    zp::automation::PumpFor(300);
    host->MediaPlay();  // pause: the seek then shows the one frame at the new position
    zp::automation::PumpFor(300);
    const std::vector<COLORREF> before = Probe(top);
    auto start = Clock::now();
    host->SetCurrentPos(static_cast<LONGLONG>(std::atof(argv[1]) * 1e7));
    bool shown = WaitForPictureChange(top, before, 10.0);
    figure = std::chrono::duration<double>(Clock::now() - start).count();
    SaveOnFailure(top, shown);
    host->MediaStop();
    return shown ? 0 : 4;
}
