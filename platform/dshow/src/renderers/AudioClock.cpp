// Audio-driven reference time.
#include "renderers/AudioClock.h"

#include <algorithm>

#include "zp/dshow/SystemClock.h"

namespace zp::dshow {

// Derives one reference time from two sources, the frames a sound device has consumed or the
// system clock, and keeps it from running backwards. StartAudio and StopAudio switch the source
// under m_lock, each first taking the current time so that the new source continues from it. As
// long as the audio formula gives a time before the anchor, because of the latency, the clamp to
// m_last holds the clock still.
REFERENCE_TIME AudioClockState::NowLocked(REFERENCE_TIME sys) {
    if (!m_bStarted) {
        m_bStarted = true;
        m_last = sys;
        m_lastSys = sys;
        return m_last;
    }
    REFERENCE_TIME t;
    if (m_bAudio && m_nRate > 0) {
        // Between two device pulls the time runs on the system clock, at most one pull's length.
        const REFERENCE_TIME since = std::clamp<REFERENCE_TIME>(sys - m_chunkSys, 0, m_chunkLength);
        t = m_anchor + (m_llFrames - m_nLatency) * 10000000LL / m_nRate + since;
    } else {
        t = m_last + (sys - m_lastSys);
    }
    t = std::max(t, m_last);
    m_last = t;
    m_lastSys = sys;
    return t;
}

REFERENCE_TIME AudioClockState::Now() {
    std::lock_guard<std::mutex> guard(m_lock);
    return NowLocked(MonotonicNow());
}

void AudioClockState::StartAudio(int sampleRate, int latencyFrames) {
    std::lock_guard<std::mutex> guard(m_lock);
    const REFERENCE_TIME sys = MonotonicNow();
    m_anchor = NowLocked(sys);
    m_bAudio = sampleRate > 0;
    m_nRate = sampleRate;
    m_nLatency = std::max(latencyFrames, 0);
    m_llFrames = 0;
    m_chunkSys = sys;
    m_chunkLength = 0;
}

void AudioClockState::AudioConsumed(int frames) {
    std::lock_guard<std::mutex> guard(m_lock);
    // m_bAudio is set only with a positive rate, so the division below is never by zero.
    if (!m_bAudio || frames <= 0) return;
    m_llFrames += frames;
    m_chunkSys = MonotonicNow();
    // 480 frames at 48000 Hz give 100000 units (10 ms), the most NowLocked adds before the next
    // pull.
    m_chunkLength = REFERENCE_TIME(frames) * 10000000LL / m_nRate;
}

void AudioClockState::StopAudio() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Must run while m_bAudio is still set, so that the last stretch is measured by audio and the
    // system clock goes on from there.
    NowLocked(MonotonicNow());
    m_bAudio = false;
}

STDMETHODIMP AudioClock::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IReferenceClock) return com::GetInterface(static_cast<IReferenceClock*>(this), ppv);
    return E_NOINTERFACE;
}

STDMETHODIMP AudioClock::GetTime(REFERENCE_TIME* pTime) {
    if (!pTime) return E_POINTER;
    *pTime = m_state->Now();
    return S_OK;
}

}  // namespace zp::dshow
