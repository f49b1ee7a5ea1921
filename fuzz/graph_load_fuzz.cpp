// CGraph::Load on corrupt media files: the file source's probing and demuxing, the pins' media
// types, the converters and renderers chosen for them; a graph that builds is paused (its first
// samples decoded and presented) and stopped. The first byte picks the file's extension.
#include "FuzzSupport.h"

#include <atlbase.h>
#include <dshow.h>

#include "Graph.h"

namespace {

const char* const kExtensions[] = {".mp4", ".mkv", ".avi", ".mp3", ".wav", ".ogg", ".flac", ".mpg", ".mov", ".webm"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zp::fuzz::UseHeadlessEnvironment();
    CoInitialize(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const char* extension = kExtensions[data[0] % (sizeof kExtensions / sizeof kExtensions[0])];
    const std::u16string path = zp::fuzz::Utf16(zp::fuzz::WriteInput(data + 1, size - 1, extension));
    CGraph graph;
    graph.m_strFile = CString(path.c_str());
    const HRESULT hr = graph.Load();
    if (SUCCEEDED(hr) != (graph.m_pBuilder != nullptr)) zp::fuzz::Fail("a load result that disagrees with its graph");
    if (FAILED(hr)) {
        if (graph.m_dwError == GRAPH_ERROR_NONE) zp::fuzz::Fail("a failed load without an error code");
        return 0;
    }
    CComPtr<IMediaControl> control;
    if (SUCCEEDED(graph.m_pBuilder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control))) && control) {
        control->Pause();
        OAFilterState state = State_Stopped;
        control->GetState(500, &state);
        control->Stop();
    }
    return 0;
}
