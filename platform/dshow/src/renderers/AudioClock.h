// The audio renderer's reference clock. While the renderer plays, time advances with the audio
// the device has consumed (less the device latency); otherwise it runs on the system clock.
// It never goes backwards. The clock is its own object so the graph holding it does not keep
// the renderer alive; the renderer feeds it through the shared state.
#pragma once

#include <memory>
#include <mutex>

#include "dshow.h"
#include "zp/com/Unknown.h"

namespace zp::dshow {

class AudioClockState {
public:
    // The current clock time in 100 ns units.
    REFERENCE_TIME Now();
    // Audio starts driving the clock (from its current value) at this device rate.
    void StartAudio(int sampleRate, int latencyFrames);
    // The device consumed `frames` more frames.
    void AudioConsumed(int frames);
    // The clock goes back to the system clock from its current value.
    void StopAudio();

private:
    REFERENCE_TIME NowLocked(REFERENCE_TIME sys);

    std::mutex m_lock;
    bool m_bStarted = false;
    REFERENCE_TIME m_last = 0;     // last time handed out
    REFERENCE_TIME m_lastSys = 0;  // system time when it was handed out
    bool m_bAudio = false;
    int m_nRate = 0;
    int m_nLatency = 0;
    REFERENCE_TIME m_anchor = 0;    // clock time when audio took over
    long long m_llFrames = 0;      // frames consumed since then
    REFERENCE_TIME m_chunkSys = 0;  // system time of the last consumption
    REFERENCE_TIME m_chunkLength = 0;
};

class AudioClock final : public IReferenceClock, public com::UnknownBase {
public:
    explicit AudioClock(std::shared_ptr<AudioClockState> state) : m_state(std::move(state)) {}

    ZP_COM_REFCOUNT
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP GetTime(REFERENCE_TIME* pTime) override;
    // Event-based advises need the kernel's events; renderers wait on the clock themselves.
    STDMETHODIMP AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override { return E_NOTIMPL; }
    STDMETHODIMP AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override { return E_NOTIMPL; }
    STDMETHODIMP Unadvise(DWORD_PTR) override { return S_FALSE; }

private:
    std::shared_ptr<AudioClockState> m_state;
};

}  // namespace zp::dshow
