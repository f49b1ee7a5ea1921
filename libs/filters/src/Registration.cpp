// The in-house filters register their classes while this library is loaded. They are created by
// class id only, so they stay out of the category the graph searches for converters.
#include "ZorbelFiltersLib.h"

#include "AudioEQFilter.h"
#include "SubTitleFilter.h"
#include "zp/com/ClassRegistry.h"

namespace {

HRESULT CreateSubTitleFilter(IUnknown* outer, REFIID riid, void** ppv) {
    return zp::com::CreateObject<zp::filters::CSubTitleFilter>(outer, riid, ppv);
}

HRESULT CreateAudioEQFilter(IUnknown* outer, REFIID riid, void** ppv) {
    return zp::com::CreateObject<zp::filters::CAudioEQFilter>(outer, riid, ppv);
}

const zp::com::ClassRegistration g_subTitleClass(CLSID_ZorbelSubTitleFilter, CLSCTX_INPROC_SERVER,
                                                 CreateSubTitleFilter, u"Zorbel SubTitle Filter");
const zp::com::ClassRegistration g_audioEQClass(CLSID_ZorbelAudioEQFilter, CLSCTX_INPROC_SERVER,
                                                CreateAudioEQFilter, u"Zorbel Audio EQ Filter");

}  // namespace

void RegisterZorbelFilters() {
    zp::com::RegisterClassFactory(CLSID_ZorbelSubTitleFilter, CLSCTX_INPROC_SERVER, CreateSubTitleFilter,
                                  u"Zorbel SubTitle Filter");
    zp::com::RegisterClassFactory(CLSID_ZorbelAudioEQFilter, CLSCTX_INPROC_SERVER, CreateAudioEQFilter,
                                  u"Zorbel Audio EQ Filter");
}
