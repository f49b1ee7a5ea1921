// The framework's classes in the COM class registry: registered when the library loads, so that
// CoCreateInstance finds the graph and Connect and Render find the converters.
#include "filters/AudioConverter.h"
#include "filters/ColourConverter.h"
#include "filters/FileSource.h"
#include "graph/FilterGraph.h"
#include "zp/com/ClassRegistry.h"
#include "zp/dshow/Framework.h"
#include "zp/dshow/SystemClock.h"

namespace zp::dshow {
namespace {

HRESULT CreateSystemClock(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<SystemClock>(outer, riid, ppv);
}

struct AutoRegister {
    AutoRegister() { RegisterFrameworkClasses(); }
};
const AutoRegister g_autoRegister;

}  // namespace

void RegisterFrameworkClasses() {
    constexpr DWORD kInproc = CLSCTX_INPROC_SERVER;
    com::RegisterClassFactory(CLSID_FilterGraph, kInproc, &FilterGraph::Create, u"Filter Graph");
    com::RegisterClassFactory(CLSID_SystemClock, kInproc, &CreateSystemClock, u"System Clock");
    com::RegisterClassFactory(CLSID_ZpFileSource, kInproc, &FileSource::Create, u"File Source");
    com::RegisterClassFactory(CLSID_Colour, kInproc, &ColourConverter::Create, u"Color Space Converter",
                              kFilterCategory, MERIT_UNLIKELY);
    com::RegisterClassFactory(CLSID_ACMWrapper, kInproc, &AudioConverter::Create, u"ACM Wrapper", kFilterCategory,
                              MERIT_UNLIKELY);
}

}  // namespace zp::dshow
