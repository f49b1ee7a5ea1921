// The base of renderers: one input pin; each sample waits for its presentation time on the
// graph's clock (stream time = sample time / segment rate), then DoRenderSample shows or plays
// it. Pause holds the stream, flush and stop release any wait, and end of stream turns into
// EC_COMPLETE once the last sample's time has passed while running.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "zp/dshow/BaseFilter.h"
#include "zp/dshow/InputPin.h"
#include "zp/dshow/SeekingPassThru.h"

namespace zp::dshow {

class RendererBase : public BaseFilter {
public:
    RendererBase(REFCLSID clsid, std::u16string pinName);
    ~RendererBase() override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    // Paused and connected without a sample yet: waits up to the timeout for one and gives
    // VFW_S_STATE_INTERMEDIATE while none has come.
    STDMETHODIMP GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;

    int GetPinCount() override { return 1; }
    BasePin* GetPin(int index) override;

    // Hooks of a concrete renderer.
    virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
    virtual HRESULT OnConnect(const AM_MEDIA_TYPE&) { return S_OK; }
    virtual void OnDisconnect() {}
    virtual void OnStartStreaming() {}
    virtual void OnStopStreaming() {}
    virtual void OnRunStateChange(FILTER_STATE) {}
    virtual void OnFlush() {}
    virtual void OnNewSegment(REFERENCE_TIME, REFERENCE_TIME, double) {}
    // The first sample that arrives while paused (after a stop, a flush or a seek), before the
    // sample waits for the graph to run. The default shows it at once through DoRenderSample in
    // renderers that wait for the clock (video: the still picture of a paused or seeked graph).
    // True when it rendered the sample, with DoRenderSample's result in `hr`: the sample then
    // waits for its time and is not rendered again.
    virtual bool OnReceiveFirstSample(IMediaSample* sample, HRESULT& hr);
    // Called on the streaming thread when end of stream arrives while streaming, before the wait
    // for the last sample's end: a renderer finishes here what its samples left undone.
    virtual void OnEndOfStream() {}
    // Called on the streaming thread once end of stream arrived; the default waits for the last
    // sample's end time. Renderers that buffer (audio) wait until their buffer has played.
    virtual void WaitForEndOfStreamPlayed();

    // The pin's work, on the upstream streaming thread.
    HRESULT ReceiveSample(IMediaSample* sample);
    HRESULT EndOfStreamReceived();
    void BeginFlushReceived();
    void EndFlushReceived();

    InputPin& Input();
    // Waits until stream time reaches `streamTime` while running; false when flushed or stopped.
    bool WaitUntil(REFERENCE_TIME streamTime);
    bool HasCompleted() const { return m_completeSent; }

protected:
    HRESULT QueryFilterInterface(REFIID riid, void** ppv) override;
    // True when samples wait for the clock (the audio renderer paces itself instead).
    bool m_waitForClock = true;

    std::mutex m_waitLock;
    std::condition_variable m_wake;
    bool m_eosReceived = false;
    std::atomic<bool> m_completeSent{false};  // read without the lock by HasCompleted
    REFERENCE_TIME m_lastSampleEnd = 0;
    bool m_prerolled = false;
    bool m_haveSample = false;  // a sample arrived since the last stop or flush

private:
    class Pin;
    std::unique_ptr<Pin> m_pin;
    SeekingPassThru m_seeking;
    void SendCompleteLocked(std::unique_lock<std::mutex>& guard);
};

}  // namespace zp::dshow
