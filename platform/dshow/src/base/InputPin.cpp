// Sample reception of input pins.
#include "zp/dshow/InputPin.h"

#include "zp/dshow/MemAllocator.h"

namespace zp::dshow {

// Receives samples on an input pin and passes them to OnReceive once the connection, flush and
// state checks succeed. Upstream either takes the allocator offered by GetAllocator or sets
// another through NotifyAllocator; BreakConnect drops it when the connection ends.
InputPin::InputPin(BaseFilter* filter, std::u16string name) : BasePin(filter, std::move(name), PINDIR_INPUT) {}
InputPin::~InputPin() = default;

HRESULT InputPin::QueryPinInterface(REFIID riid, void** ppv) {
    if (IsEqualGUID(riid, IID_IMemInputPin)) {
        *ppv = static_cast<IMemInputPin*>(this);
        AddRef();
        return S_OK;
    }
    return BasePin::QueryPinInterface(riid, ppv);
}

STDMETHODIMP InputPin::GetAllocator(IMemAllocator** ppAllocator) {
    if (!ppAllocator) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_filter->FilterLock());
    // Created on first request and then kept, so repeated calls return the same allocator until it
    // is replaced or the pin disconnects.
    if (!m_allocator) {
        HRESULT hr = MemAllocator::Create(&m_allocator);
        if (FAILED(hr)) return hr;
    }
    return m_allocator.CopyTo(ppAllocator);
}

STDMETHODIMP InputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) {
    if (!pAllocator) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_filter->FilterLock());
    m_allocator = pAllocator;
    m_readOnly = bReadOnly != FALSE;
    return S_OK;
}

STDMETHODIMP InputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

// The order decides the answer: a connected pin that is flushing returns S_FALSE even if its
// filter is stopped.
HRESULT InputPin::CheckStreaming() {
    if (!IsConnected()) return VFW_E_NOT_CONNECTED;
    if (m_flushing) return S_FALSE;
    if (m_filter->State() == State_Stopped) return VFW_E_WRONG_STATE;
    return S_OK;
}

STDMETHODIMP InputPin::Receive(IMediaSample* pSample) {
    if (!pSample) return E_POINTER;
    HRESULT hr = CheckStreaming();
    // S_FALSE must end the call too, so the test is against S_OK and not FAILED.
    if (hr != S_OK) return hr;
    return OnReceive(pSample);
}

// Counts only samples that returned S_OK. If the third of five returns S_FALSE, the count is 2 and
// S_FALSE is returned.
STDMETHODIMP InputPin::ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) {
    if (!pSamples || !nSamplesProcessed) return E_POINTER;
    *nSamplesProcessed = 0;
    HRESULT hr = S_OK;
    for (LONG i = 0; i < nSamples; ++i) {
        hr = Receive(pSamples[i]);
        if (hr != S_OK) break;
        ++*nSamplesProcessed;
    }
    return hr;
}

STDMETHODIMP InputPin::ReceiveCanBlock() { return S_OK; }

STDMETHODIMP InputPin::Disconnect() { return BasePin::Disconnect(); }

void InputPin::BreakConnect() {
    m_allocator = nullptr;
    BasePin::BreakConnect();
}

HRESULT InputPin::Inactive() {
    // A flush that was begun but not ended before Stop would otherwise make CheckStreaming refuse
    // samples after the next start.
    m_flushing = false;
    return S_OK;
}

}  // namespace zp::dshow
