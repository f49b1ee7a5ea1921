// The audio EQ filter: PCM passes unchanged; each sample is shown to the registered callback.
#include "AudioEQFilter.h"

#include <mmreg.h>

namespace zp::filters {

CAudioEQFilter::CAudioEQFilter() : TransformFilter(CLSID_ZorbelAudioEQFilter) {}
CAudioEQFilter::~CAudioEQFilter() = default;

// Each interface has its own base subobject, so the cast picks the right pointer. The reference
// added here belongs to the caller, and either interface can release it because both share the
// base filter's count.
HRESULT CAudioEQFilter::QueryFilterInterface(REFIID riid, void** ppv) {
    if (IsEqualGUID(riid, IID_ISampleTap)) {
        *ppv = static_cast<ISampleTap*>(this);
        AddRef();
        return S_OK;
    }
    return TransformFilter::QueryFilterInterface(riid, ppv);
}

STDMETHODIMP CAudioEQFilter::SetCallback(SampleCallback pfnCallback, void* pContext) {
    std::lock_guard<std::mutex> lock(m_callbackLock);
    m_pfnCallback = pfnCallback;
    // With a null callback the context is cleared too, so no pointer to the caller's data stays
    // behind.
    m_pContext = pfnCallback ? pContext : nullptr;
    return S_OK;
}

HRESULT CAudioEQFilter::CheckInputType(const AM_MEDIA_TYPE* pmt) {
    if (!pmt) return E_POINTER;
    if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Audio)) return VFW_E_TYPE_NOT_ACCEPTED;
    if (!IsEqualGUID(pmt->subtype, MEDIASUBTYPE_PCM) && !IsEqualGUID(pmt->subtype, MEDIASUBTYPE_IEEE_FLOAT))
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (!IsEqualGUID(pmt->formattype, FORMAT_WaveFormatEx) || !pmt->pbFormat || pmt->cbFormat < sizeof(WAVEFORMATEX))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CAudioEQFilter::CheckTransform(const AM_MEDIA_TYPE* in, const AM_MEDIA_TYPE* out) {
    if (!in || !out) return E_POINTER;
    // The sample goes out as it came in, so both sides must agree on type, subtype, format kind
    // and block size.
    if (!IsEqualGUID(in->majortype, out->majortype) || !IsEqualGUID(in->subtype, out->subtype) ||
        !IsEqualGUID(in->formattype, out->formattype) || in->cbFormat != out->cbFormat)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CAudioEQFilter::Receive(IMediaSample* in) {
    if (!in) return E_POINTER;
    {
        // The callback runs under this lock, so it must not call SetCallback, which takes the same
        // non-recursive mutex.
        std::lock_guard<std::mutex> lock(m_callbackLock);
        if (m_pfnCallback) m_pfnCallback(in, 0, 0, m_pContext);
    }
    // The lock is released before delivery, so slow work downstream does not hold up SetCallback.
    return DeliverOutput(in);
}

}  // namespace zp::filters
