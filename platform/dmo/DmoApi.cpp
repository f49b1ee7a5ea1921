// DMORegister, DMOUnregister, DMOEnum and DMOGetName over the process-wide registry.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "EnumDmo.h"
#include "zp/dmo/DmoRegistry.h"

using zp::dmo::DmoEntry;
using zp::dmo::DmoRegistry;

namespace {

// Flat C entry points that check their arguments, turn caller-owned pointer and count pairs into
// vectors, and leave storage and matching to the one DmoRegistry instance. Registration fills a
// DmoEntry and moves it in; enumeration wraps the registry's matches in a reference-counted
// EnumDmo.
std::vector<DMO_PARTIAL_MEDIATYPE> CopyTypes(DWORD count, const DMO_PARTIAL_MEDIATYPE* types) {
    if (count == 0 || types == nullptr) return {};
    return std::vector<DMO_PARTIAL_MEDIATYPE>(types, types + count);
}

}  // namespace

STDAPI DMORegister(LPCWSTR szName, REFCLSID clsidDMO, REFGUID guidCategory, DWORD dwFlags, DWORD cInTypes,
                   const DMO_PARTIAL_MEDIATYPE* pInTypes, DWORD cOutTypes, const DMO_PARTIAL_MEDIATYPE* pOutTypes) {
    if (!szName) return E_POINTER;
    // GUID_NULL can't serve as a class or category here.
    if (clsidDMO == GUID_NULL || guidCategory == GUID_NULL) return E_INVALIDARG;
    // A null array is fine as long as its count is 0.
    if ((cInTypes > 0 && !pInTypes) || (cOutTypes > 0 && !pOutTypes)) return E_POINTER;
    DmoEntry entry;
    entry.m_clsid = clsidDMO;
    entry.m_category = guidCategory;
    entry.m_strName = szName;
    entry.m_dwFlags = dwFlags;
    entry.m_inTypes = CopyTypes(cInTypes, pInTypes);
    entry.m_outTypes = CopyTypes(cOutTypes, pOutTypes);
    DmoRegistry::Instance().Register(std::move(entry));
    return S_OK;
}

STDAPI DMOUnregister(REFCLSID clsidDMO, REFGUID guidCategory) {
    // Nothing removed is S_FALSE, which still passes SUCCEEDED().
    return DmoRegistry::Instance().Unregister(clsidDMO, guidCategory) ? S_OK : S_FALSE;
}

STDAPI DMOEnum(REFGUID guidCategory, DWORD dwFlags, DWORD cInTypes, const DMO_PARTIAL_MEDIATYPE* pInTypes,
               DWORD cOutTypes, const DMO_PARTIAL_MEDIATYPE* pOutTypes, IEnumDMO** ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    // Checked after *ppEnum is cleared, so a failure leaves the caller a null pointer.
    if ((cInTypes > 0 && !pInTypes) || (cOutTypes > 0 && !pOutTypes)) return E_POINTER;
    // The matches go into a vector of their own that the enumerator shares, so its length is fixed
    // at this call.
    auto entries = std::make_shared<const std::vector<DmoEntry>>(DmoRegistry::Instance().Find(
        guidCategory, dwFlags, CopyTypes(cInTypes, pInTypes), CopyTypes(cOutTypes, pOutTypes)));
    auto* enumerator = new (std::nothrow) zp::dmo::EnumDmo(std::move(entries));
    if (!enumerator) return E_OUTOFMEMORY;
    // This reference passes to the caller, who must Release it.
    enumerator->AddRef();
    *ppEnum = enumerator;
    return S_OK;
}

STDAPI DMOGetName(REFCLSID clsidDMO, WCHAR szName[80]) {
    if (!szName) return E_POINTER;
    std::u16string name;
    if (!DmoRegistry::Instance().Name(clsidDMO, name)) return E_FAIL;
    // Longer names are cut; kMaxNameChars must stay at 79 or less, since the terminator goes to
    // szName[n] in an 80-character buffer.
    const size_t n = std::min<size_t>(name.size(), DmoRegistry::kMaxNameChars);
    std::memcpy(szName, name.data(), n * sizeof(WCHAR));
    szName[n] = 0;
    return S_OK;
}
