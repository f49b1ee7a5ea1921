// Graph helpers: filter and pin lookup by class, media type and direction.
#include "MovieBaseUtil.h"

#include <atlbase.h>

namespace {

// A filter counts as a renderer when it has input pins and no output pins.
bool IsRenderer(IBaseFilter* pFilter) {
    CComPtr<IEnumPins> pEnum;
    // A filter whose pins cannot be listed is treated as no renderer, so the search goes on to the
    // next one.
    if (FAILED(pFilter->EnumPins(&pEnum)) || !pEnum) return false;
    bool hasInput = false;
    CComPtr<IPin> pPin;
    while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
        PIN_DIRECTION dir;
        if (SUCCEEDED(pPin->QueryDirection(&dir))) {
            // One output pin settles the answer, but a yes needs the whole list. A filter without
            // pins ends with hasInput false.
            if (dir == PINDIR_OUTPUT) return false;
            hasInput = true;
        }
        pPin = nullptr;
    }
    return hasInput;
}

// Whether one of the filter's connected input pins carries the major type.
bool ReceivesMajorType(IBaseFilter* pFilter, const GUID& majorType) {
    CComPtr<IEnumPins> pEnum;
    if (FAILED(pFilter->EnumPins(&pEnum)) || !pEnum) return false;
    CComPtr<IPin> pPin;
    while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
        AM_MEDIA_TYPE mt{};
        // Pins that are not connected fail here and are skipped. Direction is not tested:
        // FindRenderer calls IsRenderer first, which has already ruled out output pins.
        if (SUCCEEDED(pPin->ConnectionMediaType(&mt))) {
            bool match = IsEqualGUID(mt.majortype, majorType);
            // The type is freed before the return below, so a match does not leak its format
            // block.
            FreeMediaType(mt);
            if (match) return true;
        }
        pPin = nullptr;
    }
    return false;
}

}  // namespace

HRESULT FindRenderer(IGraphBuilder* pGraph, const GUID* pMajorType, IBaseFilter** ppFilter) {
    // Only a null ppFilter returns before the result is cleared; later failures leave *ppFilter
    // null.
    if (!ppFilter) return E_POINTER;
    *ppFilter = nullptr;
    if (!pGraph || !pMajorType) return E_POINTER;
    CComPtr<IEnumFilters> pEnum;
    HRESULT hr = pGraph->EnumFilters(&pEnum);
    if (FAILED(hr)) return hr;
    CComPtr<IBaseFilter> pFilter;
    while (pEnum->Next(1, &pFilter, nullptr) == S_OK) {
        // Detach hands the reference to the caller, who must release it. With several matching
        // renderers, the first in enumeration order wins.
        if (IsRenderer(pFilter) && ReceivesMajorType(pFilter, *pMajorType)) {
            *ppFilter = pFilter.Detach();
            return S_OK;
        }
        pFilter = nullptr;
    }
    // Finding nothing is also a success, so callers must test the pointer as well as the result.
    return S_OK;
}

HRESULT GetPin(IBaseFilter* pFilter, PIN_DIRECTION dir, int n, IPin** ppPin) {
    if (!ppPin) return E_POINTER;
    *ppPin = nullptr;
    if (!pFilter) return E_POINTER;
    // A negative n could never equal the counter, so it is reported as a bad argument instead of
    // as a missing pin.
    if (n < 0) return E_INVALIDARG;
    CComPtr<IEnumPins> pEnum;
    HRESULT hr = pFilter->EnumPins(&pEnum);
    if (FAILED(hr)) return hr;
    CComPtr<IPin> pPin;
    int seen = 0;
    while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
        PIN_DIRECTION pinDir;
        if (SUCCEEDED(pPin->QueryDirection(&pinDir)) && pinDir == dir) {
            // The counter moves only for pins of the wanted direction. With n = 1 the first match
            // compares 0 and goes on, and the second compares 1 and is returned.
            if (seen++ == n) {
                *ppPin = pPin.Detach();
                return S_OK;
            }
        }
        pPin = nullptr;
    }
    return VFW_E_NOT_FOUND;
}

HRESULT FindFilter(IGraphBuilder* pGraph, REFCLSID clsid, IBaseFilter** ppFilter) {
    if (!ppFilter) return E_POINTER;
    *ppFilter = nullptr;
    if (!pGraph) return E_POINTER;
    CComPtr<IEnumFilters> pEnum;
    HRESULT hr = pGraph->EnumFilters(&pEnum);
    if (FAILED(hr)) return hr;
    CComPtr<IBaseFilter> pFilter;
    while (pEnum->Next(1, &pFilter, nullptr) == S_OK) {
        CLSID id;
        // The id is compared only when GetClassID succeeded, since it holds no value otherwise; a
        // filter that fails the call is passed over.
        if (SUCCEEDED(pFilter->GetClassID(&id)) && IsEqualGUID(id, clsid)) {
            *ppFilter = pFilter.Detach();
            return S_OK;
        }
        // Releasing the filter here frees the variable for the next call to Next; on a match
        // Detach has already emptied it.
        pFilter = nullptr;
    }
    return S_OK;
}
