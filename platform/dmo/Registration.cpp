// The classes this library serves, registered when it loads: the wrapper filter with COM, and the
// ParamEq effect with COM and with the media object registry.
#include "DmoWrapperFilter.h"
#include "ParamEqDmo.h"
#include "dsound.h"
#include "uuids.h"
#include "zp/com/ClassRegistry.h"
#include "zp/dmo/DmoRegistry.h"

namespace zp::dmo {
namespace {

const com::ClassRegistration g_wrapperClass(CLSID_DMOWrapperFilter, CLSCTX_INPROC_SERVER, &DmoWrapperFilter::Create,
                                            u"DMO Wrapper Filter");
const com::ClassRegistration g_paramEqClass(GUID_DSFX_STANDARD_PARAMEQ, CLSCTX_INPROC_SERVER, &ParamEqDmo::Create,
                                            u"ParamEq");

// Lists ParamEq under the audio effects for as long as the library is loaded.
struct ParamEqListing {
    ParamEqListing() {
        const DMO_PARTIAL_MEDIATYPE types[] = {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM},
                                               {MEDIATYPE_Audio, MEDIASUBTYPE_IEEE_FLOAT}};
        DMORegister(u"ParamEq", GUID_DSFX_STANDARD_PARAMEQ, DMOCATEGORY_AUDIO_EFFECT, 0, 2, types, 2, types);
    }
    ~ParamEqListing() { DMOUnregister(GUID_DSFX_STANDARD_PARAMEQ, DMOCATEGORY_AUDIO_EFFECT); }
};
const ParamEqListing g_paramEqListing;

}  // namespace
}  // namespace zp::dmo
