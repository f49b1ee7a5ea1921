// Allocator agreement and delivery of output pins.
#include "zp/dshow/OutputPin.h"

#include "zp/dshow/MemAllocator.h"

namespace zp::dshow {

// Agrees on an allocator when an output pin connects, and passes samples and stream events on to
// the peer. CompleteConnect fills m_input and m_allocator, Active and Inactive commit and decommit
// the allocator, and BreakConnect clears both. Between them, GetDeliveryBuffer fetches an empty
// sample and Deliver sends a filled one to the input pin.
OutputPin::OutputPin(BaseFilter* filter, std::u16string name) : BasePin(filter, std::move(name), PINDIR_OUTPUT) {}
OutputPin::~OutputPin() = default;

HRESULT OutputPin::CompleteConnect(IPin* peer) {
    CComPtr<IMemInputPin> input;
    HRESULT hr = peer->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
    if (FAILED(hr) || !input) return VFW_E_NO_TRANSPORT;
    CComPtr<IMemAllocator> allocator;
    // The peer's allocator is preferred; one of our own is made only when it offers none.
    if (FAILED(input->GetAllocator(&allocator)) || !allocator) {
        hr = MemAllocator::Create(&allocator);
        if (FAILED(hr)) return hr;
    }
    ALLOCATOR_PROPERTIES request{};
    // The result is ignored: a peer without requirements leaves the request zeroed, and
    // DecideBufferSize picks the values.
    input->GetAllocatorRequirements(&request);
    hr = DecideBufferSize(allocator, &request);
    if (FAILED(hr)) return hr;
    hr = input->NotifyAllocator(allocator, FALSE);
    if (FAILED(hr)) return hr;
    // Stored only after the peer accepted the allocator, so a failed negotiation leaves both
    // members unchanged.
    m_input = input;
    m_allocator = allocator;
    return S_OK;
}

void OutputPin::BreakConnect() {
    if (m_allocator) m_allocator->Decommit();
    m_allocator = nullptr;
    m_input = nullptr;
}

HRESULT OutputPin::Active() { return m_allocator ? m_allocator->Commit() : VFW_E_NO_ALLOCATOR; }
HRESULT OutputPin::Inactive() { return m_allocator ? m_allocator->Decommit() : S_OK; }

HRESULT OutputPin::GetDeliveryBuffer(IMediaSample** sample, DWORD flags) {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    // The local reference keeps the allocator alive while GetBuffer blocks, even if BreakConnect
    // clears the member.
    CComPtr<IMemAllocator> allocator = m_allocator;
    if (!allocator) return VFW_E_NO_ALLOCATOR;
    return allocator->GetBuffer(sample, nullptr, nullptr, flags);
}

HRESULT OutputPin::Deliver(IMediaSample* sample) {
    CComPtr<IMemInputPin> input = m_input;
    return input ? input->Receive(sample) : VFW_E_NOT_CONNECTED;
}

HRESULT OutputPin::DeliverEndOfStream() {
    CComPtr<IPin> peer = m_connected;
    return peer ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
}
HRESULT OutputPin::DeliverBeginFlush() {
    CComPtr<IPin> peer = m_connected;
    return peer ? peer->BeginFlush() : VFW_E_NOT_CONNECTED;
}
HRESULT OutputPin::DeliverEndFlush() {
    CComPtr<IPin> peer = m_connected;
    return peer ? peer->EndFlush() : VFW_E_NOT_CONNECTED;
}
HRESULT OutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CComPtr<IPin> peer = m_connected;
    return peer ? peer->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

}  // namespace zp::dshow
