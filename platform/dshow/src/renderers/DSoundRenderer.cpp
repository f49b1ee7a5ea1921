// Sound output, pacing, rate, volume and the clock of the audio renderer.
#include "renderers/DSoundRenderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "zp/com/ClassRegistry.h"

namespace zp::dshow {
namespace {

// Carries PCM from the streaming thread to a sound device through a ring of 16-bit frames.
// DoRenderSample converts and appends samples, waiting while the ring is full; the device's
// callback enters Pull, which resamples by the segment rate, applies the gains and reports the
// frames to the clock state. m_ringLock guards the ring, layout, gains and running flag, and
// m_ringChanged wakes waiting threads after a change. OnConnect has to size the ring before
// anything streams.
constexpr int kRingMilliseconds = 500;
// Upper bound on a wait, so that a state change which sends no notification is still seen within
// about 10 ms.
constexpr auto kPoll = std::chrono::milliseconds(10);

inline std::int16_t ClampSample(float v) {
    return std::int16_t(v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v));
}

}  // namespace

DSoundRenderer::DSoundRenderer()
    : RendererBase(CLSID_DSoundRender, u"Audio Input pin (rendered)"),
      m_clockState(std::make_shared<AudioClockState>()) {
    m_waitForClock = false;  // the device's pull paces the stream
    auto* clock = new AudioClock(m_clockState);
    // Attach takes over a reference without adding one, so this AddRef supplies the one that
    // m_clock later releases.
    clock->AddRef();
    m_clock.Attach(clock);
}

DSoundRenderer::~DSoundRenderer() {
    // The stream's callback captures this, so pulls must have ended before the ring and its lock
    // are destroyed.
    if (m_stream) m_stream->Stop();
    m_stream.reset();
}

HRESULT DSoundRenderer::Create(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<DSoundRenderer>(outer, riid, ppv);
}

HRESULT DSoundRenderer::QueryFilterInterface(REFIID riid, void** ppv) {
    if (riid == IID_IBasicAudio) return com::GetInterface(static_cast<IBasicAudio*>(this), ppv);
    if (riid == IID_IReferenceClock) return m_clock->QueryInterface(riid, ppv);
    return RendererBase::QueryFilterInterface(riid, ppv);
}

// --- IBasicAudio ---------------------------------------------------------------------------------

double DSoundRenderer::VolumeToGain(LONG volume) {
    // The bottom of the range is true silence; the formula alone would still give 0.00001. A
    // volume of -2000 (-20 dB) gives 0.1.
    if (volume <= -10000) return 0.0;
    return std::pow(10.0, double(volume) / 2000.0);
}

// The caller holds m_ringLock, so a pull sees both gains from the same setting. Volume -2000 with
// balance 2000 gives 0.01 on the left and 0.1 on the right.
void DSoundRenderer::UpdateGainsLocked() {
    const double gain = VolumeToGain(m_lVolume);
    // Balance attenuates the other side; the favoured side keeps the volume.
    const double left = m_lBalance > 0 ? VolumeToGain(-m_lBalance) : 1.0;
    const double right = m_lBalance < 0 ? VolumeToGain(m_lBalance) : 1.0;
    m_gain[0] = float(gain * left);
    m_gain[1] = float(gain * right);
}

STDMETHODIMP DSoundRenderer::put_Volume(LONG lVolume) {
    // A value out of range is refused before anything changes, so the old volume stays in force.
    if (lVolume < -10000 || lVolume > 0) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_ringLock);
    m_lVolume = lVolume;
    UpdateGainsLocked();
    return S_OK;
}

STDMETHODIMP DSoundRenderer::get_Volume(LONG* plVolume) {
    if (!plVolume) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_ringLock);
    *plVolume = m_lVolume;
    return S_OK;
}

STDMETHODIMP DSoundRenderer::put_Balance(LONG lBalance) {
    if (lBalance < -10000 || lBalance > 10000) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_ringLock);
    m_lBalance = lBalance;
    UpdateGainsLocked();
    return S_OK;
}

STDMETHODIMP DSoundRenderer::get_Balance(LONG* plBalance) {
    if (!plBalance) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_ringLock);
    *plBalance = m_lBalance;
    return S_OK;
}

// --- Connection ----------------------------------------------------------------------------------

bool DSoundRenderer::ParseType(const AM_MEDIA_TYPE& mt, Layout& layout) {
    // Accepts mono or stereo PCM of 8 or 16 bits and 32-bit float. The caller's layout is written
    // only on success.
    if (mt.majortype != MEDIATYPE_Audio || mt.formattype != FORMAT_WaveFormatEx) return false;
    if (mt.cbFormat < sizeof(WAVEFORMATEX) || !mt.pbFormat) return false;
    WAVEFORMATEX wfx;
    // The size was checked above; copying the header out avoids relying on the alignment of the
    // format block.
    std::memcpy(&wfx, mt.pbFormat, sizeof(wfx));
    Layout l;
    if (mt.subtype == MEDIASUBTYPE_PCM && wfx.wBitsPerSample == 16)
        l.kind = SampleKind::Pcm16;
    else if (mt.subtype == MEDIASUBTYPE_PCM && wfx.wBitsPerSample == 8)
        l.kind = SampleKind::Pcm8;
    else if (mt.subtype == MEDIASUBTYPE_IEEE_FLOAT && wfx.wBitsPerSample == 32)
        l.kind = SampleKind::Float32;
    else
        return false;
    if (wfx.nChannels < 1 || wfx.nChannels > 2) return false;
    if (wfx.nSamplesPerSec < 4000 || wfx.nSamplesPerSec > 192000) return false;
    // Requires tightly packed frames, such as 2 * 16 / 8 = 4 bytes. Channels and bits are nonzero
    // by now, so DoRenderSample can divide by the block size.
    if (wfx.nBlockAlign != wfx.nChannels * wfx.wBitsPerSample / 8) return false;
    l.channels = wfx.nChannels;
    l.sampleRate = int(wfx.nSamplesPerSec);
    l.blockAlign = wfx.nBlockAlign;
    layout = l;
    return true;
}

HRESULT DSoundRenderer::CheckMediaType(const AM_MEDIA_TYPE* pmt) {
    if (!pmt) return E_POINTER;
    Layout l;
    return ParseType(*pmt, l) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT DSoundRenderer::OnConnect(const AM_MEDIA_TYPE& mt) {
    Layout l;
    if (!ParseType(mt, l)) return VFW_E_TYPE_NOT_ACCEPTED;
    std::lock_guard<std::mutex> guard(m_ringLock);
    m_layout = l;
    // The ring is sized once here; nothing is allocated while streaming.
    m_capacity = size_t(l.sampleRate) * kRingMilliseconds / 1000;
    // At 48000 Hz stereo the ring holds 24000 frames, which is 48000 samples. The lowest accepted
    // rate, 4000, still gives 2000 frames, so the capacity used as a modulus is not zero.
    m_ring.assign(m_capacity * size_t(l.channels), 0);
    m_head = m_count = 0;
    m_frac = 0;
    m_rate = 1.0;  // a new connection plays at the normal rate until a segment says otherwise
    return S_OK;
}

void DSoundRenderer::OnDisconnect() {
    std::lock_guard<std::mutex> guard(m_ringLock);
    m_ring.clear();
    // Zero capacity makes DoRenderSample answer VFW_E_NOT_CONNECTED and Pull write silence.
    m_capacity = m_head = m_count = 0;
    m_layout = Layout{};
}

// --- Streaming -----------------------------------------------------------------------------------

void DSoundRenderer::OnStartStreaming() {
    Layout l;
    {
        std::lock_guard<std::mutex> guard(m_ringLock);
        l = m_layout;
    }
    // An open stream is kept, so a repeated call does not open the device twice.
    if (l.channels == 0 || m_stream) return;
    audio::Format format;
    format.sampleRate = l.sampleRate;
    format.channels = l.channels;
    m_stream = audio::OpenStream(format, [this](std::int16_t* out, int frames) { Pull(out, frames); }, "DSoundRender");
    if (!m_stream) return;
    {
        std::lock_guard<std::mutex> guard(m_ringLock);
        // Stored before Start, and Start runs outside the lock because the first pull takes
        // m_ringLock.
        m_latencyFrames = m_stream->LatencyFrames();
    }
    m_stream->Start();
}

void DSoundRenderer::OnStopStreaming() {
    // Stop returns once no pull is running, so the ring can go afterwards.
    if (m_stream) m_stream->Stop();
    m_stream.reset();
    {
        std::lock_guard<std::mutex> guard(m_ringLock);
        m_head = m_count = 0;
        m_frac = 0;
        // Cleared so that the next run counts as a start and anchors the clock again.
        m_bRunning = false;
    }
    m_ringChanged.notify_all();
    m_clockState->StopAudio();
}

void DSoundRenderer::OnRunStateChange(FILTER_STATE state) {
    bool start = false, stop = false;
    int rate = 0, latency = 0;
    {
        std::lock_guard<std::mutex> guard(m_ringLock);
        const bool running = state == State_Running;
        // Only a change of the running flag reaches the clock. A second notice of State_Running
        // would otherwise anchor the audio time anew and count the device latency twice.
        start = running && !m_bRunning;
        stop = !running && m_bRunning;
        m_bRunning = running;
        rate = m_layout.sampleRate;
        latency = m_latencyFrames;
    }
    if (start) m_clockState->StartAudio(rate, latency);
    if (stop) m_clockState->StopAudio();
    m_ringChanged.notify_all();
}

void DSoundRenderer::OnFlush() {
    {
        std::lock_guard<std::mutex> guard(m_ringLock);
        // Drops the queued sound; the rate and the clock are left alone.
        m_head = m_count = 0;
        m_frac = 0;
    }
    m_ringChanged.notify_all();
}

void DSoundRenderer::OnNewSegment(REFERENCE_TIME, REFERENCE_TIME, double rate) {
    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (!(rate > 0)) return;
    std::lock_guard<std::mutex> guard(m_ringLock);
    // Pull reads the rate on each call, so frames already in the ring play at the new rate too.
    m_rate = rate;
}

// Tells the waiting loops to give up, either because the filter has stopped or because the input
// is flushing.
bool DSoundRenderer::StreamingStopped() { return m_state == State_Stopped || Input().IsFlushing(); }

HRESULT DSoundRenderer::DoRenderSample(IMediaSample* sample) {
    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr)) return hr;
    const LONG length = sample->GetActualDataLength();
    if (!data || length <= 0) return S_OK;
    std::unique_lock<std::mutex> guard(m_ringLock);
    const Layout l = m_layout;
    if (l.channels == 0 || m_capacity == 0) return VFW_E_NOT_CONNECTED;
    // A trailing part of a frame is dropped by the division.
    size_t frames = size_t(length) / size_t(l.blockAlign);
    size_t done = 0;
    while (done < frames) {
        // A full ring holds the stream here until the device has played some of it.
        while (m_count == m_capacity) {
            // The rest of the sample is abandoned on a stop or flush. The wait below releases
            // m_ringLock, without which Pull could not make room.
            if (StreamingStopped()) return S_FALSE;
            m_ringChanged.wait_for(guard, kPoll);
        }
        if (StreamingStopped()) return S_FALSE;
        // Worked out on each pass, since the head moves while the lock is released.
        const size_t tail = (m_head + m_count) % m_capacity;
        // Limited by the data left, the free space and the distance to the ring's end. With
        // capacity 24000, head 20000, 2000 frames held and 4800 to write, the tail is 22000: the
        // first pass copies 2000 and the next 2800 from index 0.
        const size_t n = std::min({frames - done, m_capacity - m_count, m_capacity - tail});
        std::int16_t* dst = m_ring.data() + tail * size_t(l.channels);
        const size_t samples = n * size_t(l.channels);
        const BYTE* src = data + done * size_t(l.blockAlign);
        switch (l.kind) {
        case SampleKind::Pcm16:
            std::memcpy(dst, src, samples * sizeof(std::int16_t));
            break;
        case SampleKind::Pcm8:
            // Eight-bit PCM is unsigned around 128, so 0 becomes -32768 and 255 becomes 32512.
            for (size_t i = 0; i < samples; ++i) dst[i] = std::int16_t((int(src[i]) - 128) << 8);
            break;
        case SampleKind::Float32:
            for (size_t i = 0; i < samples; ++i) {
                float v;
                // Read bytewise because the sample data need not be aligned for float.
                std::memcpy(&v, src + i * sizeof(float), sizeof(float));
                dst[i] = ClampSample(v * 32767.0f);
            }
            break;
        }
        m_count += n;
        done += n;
    }
    return S_OK;
}

// Runs on the device's callback and fills exactly the number of frames asked for, from the ring
// first and then with silence.
void DSoundRenderer::Pull(std::int16_t* out, int frames) {
    int channels = 0;
    bool running;
    {
        std::lock_guard<std::mutex> guard(m_ringLock);
        channels = std::max(m_layout.channels, 1);
        running = m_bRunning && m_capacity > 0;
        int i = 0;
        if (running) {
            const float g0 = m_gain[0], g1 = channels > 1 ? m_gain[1] : m_gain[0];
            const double step = m_rate;
            for (; i < frames; ++i) {
                // Linear interpolation between the frame at the read position and the next one.
                if (m_count < 2) break;
                const std::int16_t* a = m_ring.data() + m_head * size_t(channels);
                const std::int16_t* b = m_ring.data() + ((m_head + 1) % m_capacity) * size_t(channels);
                const float f = float(m_frac);
                for (int c = 0; c < channels; ++c) {
                    const float s = float(a[c]) + (float(b[c]) - float(a[c])) * f;
                    out[size_t(i) * channels + c] = ClampSample(s * (c == 0 ? g0 : g1));
                }
                // At rate 1.5 the read positions are 0, 1.5, 3: the whole part moves the head and
                // the fraction stays as the weight for the next output frame.
                m_frac += step;
                while (m_frac >= 1.0 && m_count > 0) {
                    m_frac -= 1.0;
                    m_head = (m_head + 1) % m_capacity;
                    --m_count;
                }
            }
        }
        // Paused, or nothing left: silence.
        std::fill(out + size_t(i) * channels, out + size_t(frames) * channels, std::int16_t(0));
    }
    m_ringChanged.notify_all();
    // Counts the frames the device asked for, not those taken from the ring, so the clock moves at
    // the device's pace at any rate and also through silence from an empty ring. While paused
    // nothing is counted.
    if (running) m_clockState->AudioConsumed(frames);
}

void DSoundRenderer::WaitForEndOfStreamPlayed() {
    std::unique_lock<std::mutex> guard(m_ringLock);
    // The ring plays out (while paused it waits), then the device's own buffer.
    while (m_count > 1) {
        if (StreamingStopped()) return;
        m_ringChanged.wait_for(guard, kPoll);
    }
    const int rate = std::max(m_layout.sampleRate, 1);
    // A latency of 4800 frames at 48000 Hz gives 100000 microseconds, 100 ms. The lower bound of 1
    // on the rate covers a layout cleared by a disconnect.
    const auto tail = std::chrono::microseconds(int64_t(m_latencyFrames) * 1000000 / rate);
    // Released before sleeping, so pulls can go on while the device plays out its buffer.
    guard.unlock();
    const auto end = std::chrono::steady_clock::now() + tail;
    while (std::chrono::steady_clock::now() < end && !StreamingStopped()) std::this_thread::sleep_for(kPoll);
}

}  // namespace zp::dshow
