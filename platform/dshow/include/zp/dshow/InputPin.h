// An input pin that takes samples pushed by the upstream output pin (IMemInputPin). A concrete pin
// fills Receive's work in OnReceive; the base refuses samples while stopped or flushing.
#pragma once

#include "zp/dshow/BasePin.h"

namespace zp::dshow {

class InputPin : public BasePin, public IMemInputPin {
public:
    InputPin(BaseFilter* filter, std::u16string name);
    ~InputPin() override;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return BasePin::QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return BasePin::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return BasePin::Release(); }

    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) override;
    STDMETHODIMP ReceiveCanBlock() override;

    STDMETHODIMP Disconnect() override;

    // The work of one sample, on the upstream streaming thread.
    virtual HRESULT OnReceive(IMediaSample* sample) = 0;
    // S_OK when a sample may be taken now.
    HRESULT CheckStreaming();

protected:
    HRESULT QueryPinInterface(REFIID riid, void** ppv) override;
    void BreakConnect() override;
    HRESULT Inactive() override;

    CComPtr<IMemAllocator> m_allocator;
    bool m_readOnly = false;
};

}  // namespace zp::dshow
