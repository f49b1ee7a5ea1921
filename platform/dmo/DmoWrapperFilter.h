// The filter that hosts a media object in a graph: Init creates the object and gives the filter
// one input and one output pin for the object's first streams. Samples go through the object's
// ProcessInput/ProcessOutput; interfaces the filter does not have itself are the object's.
#pragma once

#include <memory>
#include <mutex>

#include "dmo.h"
#include "dmodshow.h"
#include "zp/dshow/BaseFilter.h"
#include "zp/dshow/InputPin.h"
#include "zp/dshow/OutputPin.h"
#include "zp/dshow/SeekingPassThru.h"

namespace zp::dmo {

class DmoWrapperFilter final : public dshow::BaseFilter, public IDMOWrapperFilter {
public:
    DmoWrapperFilter();
    ~DmoWrapperFilter() override;

    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return BaseFilter::QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return BaseFilter::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return BaseFilter::Release(); }

    // IDMOWrapperFilter
    STDMETHODIMP Init(REFCLSID clsidDMO, REFCLSID catDMO) override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    int GetPinCount() override;
    dshow::BasePin* GetPin(int index) override;

protected:
    HRESULT QueryFilterInterface(REFIID riid, void** ppv) override;

private:
    class InPin;
    class OutPin;
    friend class InPin;
    friend class OutPin;

    // Streaming work of the input pin, on the upstream thread.
    HRESULT Receive(IMediaSample* sample);
    HRESULT EndOfStream();
    void BeginFlush();
    void EndFlush();
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    // Takes everything the object has ready and delivers it downstream.
    HRESULT DrainOutput();

    CComPtr<IMediaObject> m_pObject;
    CLSID m_clsidObject = GUID_NULL;
    std::unique_ptr<InPin> m_pInput;
    std::unique_ptr<OutPin> m_pOutput;
    std::unique_ptr<dshow::SeekingPassThru> m_pSeeking;
    std::mutex m_streamLock;  // one sample at a time through the object
    bool m_bStreaming = false;
};

}  // namespace zp::dmo
