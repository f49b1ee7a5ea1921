// "Zorbel Audio EQ Filter": a pass-through for PCM audio (pins "In" and "Out") that hands every
// sample to the callback registered through ISampleTap, on the streaming thread.
#pragma once

#include <mutex>

#include "ZorbelFilters.h"
#include "zp/dshow/TransformFilter.h"

namespace zp::filters {

class CAudioEQFilter final : public dshow::TransformFilter, public ISampleTap {
public:
    CAudioEQFilter();
    ~CAudioEQFilter() override;

    STDMETHODIMP_(ULONG) AddRef() override { return TransformFilter::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return TransformFilter::Release(); }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return TransformFilter::QueryInterface(riid, ppv); }

    // ISampleTap
    STDMETHODIMP SetCallback(SampleCallback pfnCallback, void* pContext) override;

    HRESULT CheckInputType(const AM_MEDIA_TYPE* pmt) override;
    HRESULT CheckTransform(const AM_MEDIA_TYPE* in, const AM_MEDIA_TYPE* out) override;
    HRESULT Receive(IMediaSample* in) override;

protected:
    HRESULT QueryFilterInterface(REFIID riid, void** ppv) override;

private:
    // Held while the callback runs, so that SetCallback returns only when no call of the old
    // callback is in progress.
    std::mutex m_callbackLock;
    SampleCallback m_pfnCallback = nullptr;
    void* m_pContext = nullptr;
};

}  // namespace zp::filters
