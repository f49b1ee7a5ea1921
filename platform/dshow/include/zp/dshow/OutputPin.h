// An output pin that pushes samples downstream: at connection it agrees on an allocator with the
// input pin (DecideBufferSize says how many buffers of what size) and commits it while streaming.
#pragma once

#include "zp/dshow/BasePin.h"

namespace zp::dshow {

class OutputPin : public BasePin {
public:
    OutputPin(BaseFilter* filter, std::u16string name);
    ~OutputPin() override;

    // Buffer count and size the pin needs for its current media type.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;

    HRESULT GetDeliveryBuffer(IMediaSample** sample, DWORD flags = 0);
    HRESULT Deliver(IMediaSample* sample);
    HRESULT DeliverEndOfStream();
    HRESULT DeliverBeginFlush();
    HRESULT DeliverEndFlush();
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
    STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }

    HRESULT CompleteConnect(IPin* peer) override;
    void BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

protected:
    CComPtr<IMemInputPin> m_input;
    CComPtr<IMemAllocator> m_allocator;
};

}  // namespace zp::dshow
