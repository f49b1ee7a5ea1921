// The streaming thread of source pins.
#include "zp/dshow/SourceStream.h"

namespace zp::dshow {

// Runs the thread that produces a source pin's samples. Active commits the allocator and starts
// ThreadProc, which loops over GetDeliveryBuffer, FillBuffer and Deliver; Inactive stops the
// thread before decommitting. m_stop ends the loop, and a FillBuffer result other than S_OK ends
// the stream.
SourceStream::SourceStream(BaseFilter* filter, std::u16string name) : OutputPin(filter, std::move(name)) {}
SourceStream::~SourceStream() { StopThread(); }

HRESULT SourceStream::Active() {
    HRESULT hr = OutputPin::Active();
    if (FAILED(hr)) return hr;
    StartThread();
    return S_OK;
}

HRESULT SourceStream::Inactive() {
    StopThread();
    return OutputPin::Inactive();
}

void SourceStream::StartThread() {
    if (m_thread.joinable() || !IsConnected()) return;
    m_stop = false;
    if (m_allocator) m_allocator->Commit();
    m_thread = std::thread([this] { ThreadProc(); });
}

void SourceStream::StopThread() {
    if (!m_thread.joinable()) return;
    m_stop = true;
    WakeThread();
    if (m_allocator) m_allocator->Decommit();  // wakes a thread waiting for a free buffer
    if (m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
    else m_thread.detach();
    // When the thread is stopped while the filter is not, the allocator is made usable again after
    // the Decommit above.
    if (m_allocator && m_filter->State() != State_Stopped) m_allocator->Commit();
}

void SourceStream::ThreadProc() {
    OnThreadStart();
    while (!m_stop) {
        CComPtr<IMediaSample> sample;
        HRESULT hr = GetDeliveryBuffer(&sample);
        if (FAILED(hr) || !sample) break;
        hr = FillBuffer(sample);
        if (m_stop) break;
        if (hr == S_OK) {
            if (Deliver(sample) != S_OK) break;  // flushing, stopped or refused: the pin will be restarted
            continue;
        }
        // The buffer goes back first, since the peer may block in EndOfStream until playback ends.
        sample = nullptr;
        if (FAILED(hr)) m_filter->NotifyEvent(EC_ERRORABORT, hr, 0);
        DeliverEndOfStream();
        break;
    }
}

}  // namespace zp::dshow
