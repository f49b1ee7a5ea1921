// Clock waits, pause, flush and end of stream of renderers.
#include "zp/dshow/RendererBase.h"

#include <chrono>

namespace zp::dshow {

// Takes samples from the input pin, can hold each back until its time on the graph clock, and has
// it drawn by DoRenderSample. ReceiveSample and EndOfStreamReceived block the streaming thread,
// while Stop, Pause, Run and the flush calls change the state and wake it through m_wake.
// m_waitLock guards the flags shared by both sides. The first sample after a stop or flush
// completes a pause, and EC_COMPLETE goes out once the last sample has had its time.
class RendererBase::Pin final : public InputPin {
public:
    Pin(RendererBase* owner, std::u16string name) : InputPin(owner, std::move(name)), m_owner(owner) {}
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override { return m_owner->CheckMediaType(pmt); }
    HRESULT CompleteConnect(IPin*) override { return m_owner->OnConnect(m_mt); }
    void BreakConnect() override {
        m_owner->OnDisconnect();
        InputPin::BreakConnect();
    }
    HRESULT OnReceive(IMediaSample* sample) override { return m_owner->ReceiveSample(sample); }
    STDMETHODIMP EndOfStream() override {
        if (!IsConnected()) return VFW_E_NOT_CONNECTED;
        if (m_flushing) return S_OK;
        return m_owner->EndOfStreamReceived();
    }
    STDMETHODIMP BeginFlush() override {
        InputPin::BeginFlush();
        m_owner->BeginFlushReceived();
        return S_OK;
    }
    STDMETHODIMP EndFlush() override {
        // The end-of-stream and first-sample marks are cleared before the base class ends the
        // flush, so the first new sample does not meet an old m_eosReceived.
        m_owner->EndFlushReceived();
        return InputPin::EndFlush();
    }
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
        HRESULT hr = InputPin::NewSegment(start, stop, rate);
        if (SUCCEEDED(hr)) m_owner->OnNewSegment(start, stop, rate);
        return hr;
    }

private:
    RendererBase* m_owner;
};

RendererBase::RendererBase(REFCLSID clsid, std::u16string pinName)
    : BaseFilter(clsid, AM_FILTER_MISC_FLAGS_IS_RENDERER),
      m_pin(std::make_unique<Pin>(this, std::move(pinName))),
      m_seeking(m_pin.get()) {}

RendererBase::~RendererBase() = default;

BasePin* RendererBase::GetPin(int index) { return index == 0 ? m_pin.get() : nullptr; }
InputPin& RendererBase::Input() { return *m_pin; }

HRESULT RendererBase::QueryFilterInterface(REFIID riid, void** ppv) {
    if (IsEqualGUID(riid, IID_IMediaSeeking)) {
        *ppv = static_cast<IMediaSeeking*>(&m_seeking);
        // m_seeking is a member, so the reference is counted on the filter that contains it.
        AddRef();
        return S_OK;
    }
    return BaseFilter::QueryFilterInterface(riid, ppv);
}

STDMETHODIMP RendererBase::Stop() {
    FILTER_STATE old = m_state;
    {
        std::lock_guard<std::mutex> guard(m_waitLock);
        m_state = State_Stopped;  // seen by waiting threads at once
        m_eosReceived = false;
        m_completeSent = false;
        m_prerolled = false;
        m_haveSample = false;
        m_wake.notify_all();
    }
    HRESULT hr = BaseFilter::Stop();
    if (old != State_Stopped) OnStopStreaming();
    OnRunStateChange(State_Stopped);
    return hr;
}

STDMETHODIMP RendererBase::Pause() {
    FILTER_STATE old = m_state;
    HRESULT hr;
    {
        std::lock_guard<std::mutex> guard(m_waitLock);
        hr = BaseFilter::Pause();
        m_wake.notify_all();
    }
    // m_waitLock is released by now, so an override can call methods that take it, such as
    // WaitUntil, without deadlock.
    if (SUCCEEDED(hr) && old == State_Stopped) OnStartStreaming();
    OnRunStateChange(State_Paused);
    return hr;
}

STDMETHODIMP RendererBase::Run(REFERENCE_TIME tStart) {
    FILTER_STATE old = m_state;
    HRESULT hr;
    {
        std::lock_guard<std::mutex> guard(m_waitLock);
        // A run from stopped goes through the pause first. old still says stopped afterwards, so
        // OnStartStreaming runs just once for the whole transition.
        if (old == State_Stopped) {
            hr = BaseFilter::Pause();
            if (FAILED(hr)) return hr;
        }
        hr = BaseFilter::Run(tStart);
        m_wake.notify_all();
    }
    if (SUCCEEDED(hr) && old == State_Stopped) OnStartStreaming();
    OnRunStateChange(State_Running);
    return hr;
}

STDMETHODIMP RendererBase::GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) {
    if (!State) return E_POINTER;
    std::unique_lock<std::mutex> guard(m_waitLock);
    // Paused, a connected renderer is still on its way there until its first sample (or the end of
    // its stream) is in: the graph starts its clock after that, so the first frames are not late.
    auto paused = [&] { return m_state != State_Paused || m_haveSample || m_eosReceived || !m_pin->IsConnected(); };
    m_wake.wait_for(guard, std::chrono::milliseconds(dwMilliSecsTimeout), paused);
    *State = m_state;
    return paused() ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

// Returns true when the stream time is reached and false when a stop or flush cancels the wait.
// While paused it sleeps without a limit until Run, Stop or a flush signals m_wake.
bool RendererBase::WaitUntil(REFERENCE_TIME streamTime) {
    std::unique_lock<std::mutex> guard(m_waitLock);
    for (;;) {
        if (m_state == State_Stopped || m_pin->IsFlushing()) return false;
        if (m_state == State_Running) {
            if (!Clock()) return true;  // no clock: as fast as the data comes
            REFERENCE_TIME remaining = streamTime - StreamTime();
            if (remaining <= 0) return true;
            // Dividing 100 ns units by 10 gives microseconds, capped at 20 ms: with 1,000,000
            // units left (100 ms) it waits 20,000 microseconds, with 50,000 units (5 ms) 5,000.
            // The clock is then read again, since it may run at another speed than the timer
            // behind wait_for.
            auto slice = std::chrono::microseconds(std::min<REFERENCE_TIME>(remaining / 10, 20000));
            m_wake.wait_for(guard, slice);
        } else {
            m_wake.wait(guard);
        }
    }
}

HRESULT RendererBase::ReceiveSample(IMediaSample* sample) {
    {
        std::lock_guard<std::mutex> guard(m_waitLock);
        if (m_eosReceived) return VFW_E_SAMPLE_REJECTED_EOS;
    }
    bool preroll = false;
    {
        std::lock_guard<std::mutex> guard(m_waitLock);
        // True just for the first sample since a stop or flush, and only if it arrives while
        // paused.
        preroll = m_state == State_Paused && !m_prerolled;
        m_prerolled = true;  // a pause after samples flowed holds the picture it has
    }
    HRESULT stillResult = S_OK;
    const bool still = preroll && OnReceiveFirstSample(sample, stillResult);
    {
        // The pause is complete once the first sample is in (and drawn, for a picture).
        std::lock_guard<std::mutex> guard(m_waitLock);
        m_haveSample = true;
        m_wake.notify_all();
    }
    REFERENCE_TIME start = 0, stop = 0;
    bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    double rate = m_pin->SegmentRate();
    if (timed) {
        std::lock_guard<std::mutex> guard(m_waitLock);
        // Sample times are scaled to playing time: at rate 2.0 a stop of 10,000,000 (1 s) is
        // reached at 5,000,000.
        m_lastSampleEnd = REFERENCE_TIME(double(stop) / rate);
    }
    if (m_waitForClock && timed) {
        if (!WaitUntil(REFERENCE_TIME(double(start) / rate))) return S_FALSE;
    } else if (m_waitForClock) {
        // A sample without times has no wait of its own beyond stream time 0, but a pause still
        // holds it here.
        if (!WaitUntil(0)) return S_FALSE;
    }
    if (m_pin->IsFlushing() || m_state == State_Stopped) return S_FALSE;
    // A sample already drawn during the pause is not drawn twice; its first result is returned.
    return still ? stillResult : DoRenderSample(sample);
}

bool RendererBase::OnReceiveFirstSample(IMediaSample* sample, HRESULT& hr) {
    if (!m_waitForClock) return false;
    hr = DoRenderSample(sample);
    return true;
}

void RendererBase::WaitForEndOfStreamPlayed() {
    REFERENCE_TIME end;
    {
        std::lock_guard<std::mutex> guard(m_waitLock);
        end = m_lastSampleEnd;
    }
    WaitUntil(end);
}

void RendererBase::SendCompleteLocked(std::unique_lock<std::mutex>& guard) {
    if (m_completeSent || !m_eosReceived) return;
    // Marked before unlocking, so a second caller arriving during NotifyEvent does not send the
    // event again.
    m_completeSent = true;
    guard.unlock();
    NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
    guard.lock();
}

HRESULT RendererBase::EndOfStreamReceived() {
    {
        std::lock_guard<std::mutex> guard(m_waitLock);
        if (m_state == State_Stopped) return VFW_E_WRONG_STATE;
        m_eosReceived = true;
        m_wake.notify_all();
    }
    OnEndOfStream();
    WaitForEndOfStreamPlayed();
    std::unique_lock<std::mutex> guard(m_waitLock);
    // A pause holds the completion until the graph runs again; stop or flush cancel it.
    while (m_state == State_Paused && !m_pin->IsFlushing()) m_wake.wait(guard);
    if (m_state == State_Running && !m_pin->IsFlushing()) SendCompleteLocked(guard);
    return S_OK;
}

void RendererBase::BeginFlushReceived() {
    {
        // The lock makes the wake reliable: a waiter holds it from its IsFlushing test until it
        // sleeps, so the signal cannot fall in between.
        std::lock_guard<std::mutex> guard(m_waitLock);
        m_wake.notify_all();
    }
    OnFlush();
}

void RendererBase::EndFlushReceived() {
    std::lock_guard<std::mutex> guard(m_waitLock);
    m_eosReceived = false;
    m_completeSent = false;
    m_lastSampleEnd = 0;
    m_prerolled = false;
    m_haveSample = false;
}

}  // namespace zp::dshow
