// Graph measurements: unthrottled decode and render, real-time playback CPU, the host's open to
// the first frame on screen, and a seek to the new frame on screen.
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <ZorbelPlayWnd.h>
#include <atlbase.h>
#include <dshow.h>

#include "BenchCommands.h"
#include "zp/Automation.h"

namespace {

using Clock = std::chrono::steady_clock;

CString Wide(const char* s) {
    CString out;
    int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    LPWSTR p = out.GetBuffer(n);
    MultiByteToWideChar(CP_UTF8, 0, s, -1, p, n);
    out.ReleaseBuffer();
    return out;
}

double CpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

HWND TopWindow(int w, int h) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ZpBenchTop";
    RegisterClassW(&wc);
    return CreateWindowExW(0, u"ZpBenchTop", u"bench", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr, nullptr,
                           nullptr);
}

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
    CComPtr<IGraphBuilder> graph = BuildGraph(Wide(argv[0]), top, w, h, false);
    if (!graph) return 3;
    CComQIPtr<IMediaFilter> filter(graph);
    filter->SetSyncSource(nullptr);  // no clock: as fast as decoding and drawing go
    CComQIPtr<IMediaControl> control(graph);
    CComQIPtr<IMediaEvent> events(graph);
    auto start = Clock::now();
    control->Run();
    LONG code = 0;
    events->WaitForCompletion(600000, &code);
    figure = std::chrono::duration<double>(Clock::now() - start).count();
    control->Stop();
    graph = nullptr;
    DestroyWindow(top);
    return code == EC_COMPLETE ? 0 : 4;
}

int BenchPlaybackCpu(int argc, char** argv, double& figure) {
    if (argc < 4) return 2;
    CoInitialize(nullptr);
    int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
    double seconds = std::atof(argv[3]);
    HWND top = TopWindow(w, h);
    CComPtr<IGraphBuilder> graph = BuildGraph(Wide(argv[0]), top, w, h, false);
    if (!graph) return 3;
    CComQIPtr<IMediaControl> control(graph);
    double cpu0 = CpuSeconds();
    control->Run();
    zp::automation::PumpFor(static_cast<int>(seconds * 1000));
    control->Stop();
    figure = CpuSeconds() - cpu0;
    graph = nullptr;
    DestroyWindow(top);
    return 0;
}

namespace {

// Time until the host window's centre pixel changes from `before`, pumping messages.
bool WaitForPixelChange(HWND top, int x, int y, COLORREF before, double timeoutS) {
    auto start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < timeoutS) {
        zp::automation::PumpUntilIdle(50);
        COLORREF now = before;
        if (zp::automation::PixelAt(top, x, y, now) && now != before) return true;
    }
    return false;
}

}  // namespace

int BenchOpen(int argc, char** argv, double& figure) {
    if (argc < 1) return 2;
    CoInitialize(nullptr);
    HWND top = TopWindow(1280, 720);
    auto* host = new CZorbelPlayWnd;
    host->Create(nullptr, u"host", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 1280, 720),
                 CWnd::FromHandle(top), 1);
    zp::automation::PumpUntilIdle(500);
    COLORREF before = 0;
    zp::automation::PixelAt(top, 640, 360, before);
    auto start = Clock::now();
    host->SetMediaFile(Wide(argv[0]), 3);
    host->FitWindow(true);
    bool shown = WaitForPixelChange(top, 640, 360, before, 10.0);
    figure = std::chrono::duration<double>(Clock::now() - start).count();
    if (!shown && std::getenv("ZP_BENCH_PNG")) zp::automation::SavePng(top, std::getenv("ZP_BENCH_PNG"));
    host->DestroyWindow();
    delete host;
    DestroyWindow(top);
    return shown ? 0 : 4;
}

int BenchSeek(int argc, char** argv, double& figure) {
    if (argc < 2) return 2;
    CoInitialize(nullptr);
    HWND top = TopWindow(1280, 720);
    auto* host = new CZorbelPlayWnd;
    host->Create(nullptr, u"host", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 1280, 720),
                 CWnd::FromHandle(top), 1);
    host->SetMediaFile(Wide(argv[0]), 3);
    host->FitWindow(true);
    zp::automation::PumpFor(500);
    COLORREF before = 0;
    zp::automation::PixelAt(top, 640, 360, before);
    auto start = Clock::now();
    host->SetCurrentPos(static_cast<LONGLONG>(std::atof(argv[1]) * 1e7));
    bool shown = WaitForPixelChange(top, 640, 360, before, 10.0);
    figure = std::chrono::duration<double>(Clock::now() - start).count();
    if (!shown && std::getenv("ZP_BENCH_PNG")) zp::automation::SavePng(top, std::getenv("ZP_BENCH_PNG"));
    host->DestroyWindow();
    delete host;
    DestroyWindow(top);
    return shown ? 0 : 4;
}
