// The audio renderer: plays PCM through the platform's sound device and is the graph's reference
// clock. Samples go into a ring the device pulls from; a full ring holds the stream back, so the
// renderer paces itself instead of waiting for sample times. The segment rate plays the sound
// faster or slower with the pitch following; IBasicAudio sets volume and balance.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "renderers/AudioClock.h"
#include "zp/AudioDevice.h"
#include "base/NoTypeInfo.h"
#include "zp/dshow/RendererBase.h"

namespace zp::dshow {

class DSoundRenderer final : public RendererBase, public NoTypeInfo<IBasicAudio> {
public:
    DSoundRenderer();
    ~DSoundRenderer() override;

    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return BaseFilter::QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return BaseFilter::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return BaseFilter::Release(); }


    // IBasicAudio: volume in hundredths of a decibel (-10000 silent .. 0), balance -10000 .. 10000.
    STDMETHODIMP put_Volume(LONG lVolume) override;
    STDMETHODIMP get_Volume(LONG* plVolume) override;
    STDMETHODIMP put_Balance(LONG lBalance) override;
    STDMETHODIMP get_Balance(LONG* plBalance) override;

    // RendererBase hooks
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    HRESULT OnConnect(const AM_MEDIA_TYPE& mt) override;
    void OnDisconnect() override;
    void OnStartStreaming() override;
    void OnStopStreaming() override;
    void OnRunStateChange(FILTER_STATE state) override;
    void OnFlush() override;
    void OnNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    void WaitForEndOfStreamPlayed() override;

    // Amplitude factor of a volume in hundredths of a decibel.
    static double VolumeToGain(LONG volume);

protected:
    HRESULT QueryFilterInterface(REFIID riid, void** ppv) override;

private:
    enum class SampleKind { Pcm8, Pcm16, Float32 };
    struct Layout {
        SampleKind kind = SampleKind::Pcm16;
        int channels = 0;
        int sampleRate = 0;
        int blockAlign = 0;
    };
    static bool ParseType(const AM_MEDIA_TYPE& mt, Layout& layout);
    void Pull(std::int16_t* out, int frames);
    void UpdateGainsLocked();
    bool StreamingStopped();

    std::shared_ptr<AudioClockState> m_clockState;
    CComPtr<IReferenceClock> m_clock;

    std::mutex m_ringLock;
    std::condition_variable m_ringChanged;
    Layout m_layout;
    std::vector<std::int16_t> m_ring;  // interleaved frames
    size_t m_capacity = 0;             // frames
    size_t m_head = 0;                 // first frame to play
    size_t m_count = 0;                // frames held
    double m_frac = 0;                 // position between m_head and the next frame
    double m_rate = 1.0;
    bool m_bRunning = false;
    LONG m_lVolume = 0;
    LONG m_lBalance = 0;
    float m_gain[2] = {1.0f, 1.0f};
    int m_latencyFrames = 0;
    std::unique_ptr<audio::Stream> m_stream;
};

}  // namespace zp::dshow
