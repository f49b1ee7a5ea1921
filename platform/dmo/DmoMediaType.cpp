// The Mo* helpers for media object stream types.
#include "dmort.h"

#include <cstring>

// Whatever the struct held before is overwritten without being released, so a used one must go
// through MoFreeMediaType first. Zeroing comes before the allocation, so on E_OUTOFMEMORY the
// struct holds no pointers and MoCreateMediaType needs to free only the outer block.
STDAPI MoInitMediaType(DMO_MEDIA_TYPE* pmt, DWORD cbFormat) {
    if (!pmt) return E_POINTER;
    std::memset(pmt, 0, sizeof(*pmt));
    if (cbFormat > 0) {
        pmt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(cbFormat));
        if (!pmt->pbFormat) return E_OUTOFMEMORY;
        std::memset(pmt->pbFormat, 0, cbFormat);
        pmt->cbFormat = cbFormat;
    }
    return S_OK;
}

STDAPI MoFreeMediaType(DMO_MEDIA_TYPE* pmt) {
    if (!pmt) return E_POINTER;
    if (pmt->pbFormat) CoTaskMemFree(pmt->pbFormat);
    pmt->pbFormat = nullptr;
    pmt->cbFormat = 0;
    if (pmt->pUnk) pmt->pUnk->Release();
    pmt->pUnk = nullptr;
    return S_OK;
}

STDAPI MoCopyMediaType(DMO_MEDIA_TYPE* pmtDest, const DMO_MEDIA_TYPE* pmtSrc) {
    if (!pmtDest || !pmtSrc) return E_POINTER;
    *pmtDest = *pmtSrc;
    // The struct assignment has just copied the source's pointer. Clearing it keeps a failed copy
    // from sharing, and later freeing, the source's format block.
    pmtDest->pbFormat = nullptr;
    pmtDest->cbFormat = 0;
    if (pmtSrc->cbFormat > 0 && pmtSrc->pbFormat) {
        pmtDest->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pmtSrc->cbFormat));
        if (!pmtDest->pbFormat) {
            // No reference has been added yet, so the borrowed pointer is dropped.
            // MoDuplicateMediaType relies on this when it frees only the outer block.
            pmtDest->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(pmtDest->pbFormat, pmtSrc->pbFormat, pmtSrc->cbFormat);
        pmtDest->cbFormat = pmtSrc->cbFormat;
    }
    if (pmtDest->pUnk) pmtDest->pUnk->AddRef();
    return S_OK;
}

STDAPI MoCreateMediaType(DMO_MEDIA_TYPE** ppmt, DWORD cbFormat) {
    if (!ppmt) return E_POINTER;
    *ppmt = static_cast<DMO_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(DMO_MEDIA_TYPE)));
    if (!*ppmt) return E_OUTOFMEMORY;
    const HRESULT hr = MoInitMediaType(*ppmt, cbFormat);
    if (FAILED(hr)) {
        CoTaskMemFree(*ppmt);
        *ppmt = nullptr;
    }
    return hr;
}

// For structs that themselves came from CoTaskMemAlloc, as MoCreateMediaType and
// MoDuplicateMediaType make them; one on the stack takes MoFreeMediaType instead.
STDAPI MoDeleteMediaType(DMO_MEDIA_TYPE* pmt) {
    if (!pmt) return E_POINTER;
    MoFreeMediaType(pmt);
    CoTaskMemFree(pmt);
    return S_OK;
}

STDAPI MoDuplicateMediaType(DMO_MEDIA_TYPE** ppmtDest, const DMO_MEDIA_TYPE* pmtSrc) {
    if (!ppmtDest || !pmtSrc) return E_POINTER;
    *ppmtDest = static_cast<DMO_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(DMO_MEDIA_TYPE)));
    if (!*ppmtDest) return E_OUTOFMEMORY;
    const HRESULT hr = MoCopyMediaType(*ppmtDest, pmtSrc);
    if (FAILED(hr)) {
        CoTaskMemFree(*ppmtDest);
        *ppmtDest = nullptr;
    }
    return hr;
}
