// The audio renderer: what it plays reaches the null device (captured here), volume and balance
// scale it, the segment rate changes speed and pitch, and its clock runs with the sound.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <thread>

#include "TestFilters.h"
#include "atlbase.h"
#include "dshow.h"
#include "zp/AudioDevice.h"

namespace zp::test {
namespace {

// Tests that need sound go through Play, which connects a generated sine to the renderer, runs the
// pair on the renderer's own clock and hands back what the device was given. The tests then judge
// that by peak level, zero-crossing frequency or elapsed time, not sample by sample. One renderer
// serves a whole test through three interfaces, so a volume or balance set on one holds for the
// Play calls that follow. Capture has to start before the chain runs and end after it has stopped,
// or part of the sound would be missed.
constexpr int kRate = 48000;
// 480 frames at 48000 Hz are 10 ms, or ten full periods of the 1 kHz tone.
constexpr int kChunkFrames = 480;
constexpr int16_t kAmplitude = 10000;

struct ComScope {
    ComScope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ComScope() { CoUninitialize(); }
};

struct Captured {
    std::vector<int16_t> samples;  // interleaved stereo
    int Peak(int channel) const {
        int peak = 0;
        // Starting at the channel number and stepping by two stays on one side of the interleaved
        // pairs. Widening to int first keeps the absolute value of -32768 representable.
        for (size_t i = size_t(channel); i < samples.size(); i += 2) peak = std::max(peak, std::abs(int(samples[i])));
        return peak;
    }
    // Frequency of the left channel over its sounding part, from its zero crossings.
    double Frequency() const {
        size_t first = samples.size(), last = 0;
        for (size_t i = 0; i < samples.size(); i += 2)
            if (std::abs(samples[i]) > 200) {
                // Values within 200 of zero count as silence, so quiet stretches before and after
                // the tone don't lengthen the measured span.
                first = std::min(first, i);
                last = i;
            }
        // Empty or silent input leaves first at the size and last at 0, so this also prevents a
        // division by zero below.
        if (first >= last) return 0;
        int crossings = 0;
        for (size_t i = first + 2; i <= last; i += 2)
            if ((samples[i - 2] < 0) != (samples[i] < 0)) ++crossings;
        // A sine crosses zero twice per period, and the index span is halved because each frame
        // holds two samples. About 400 crossings over 9600 frames (0.2 s) give 400 / 2 / 0.2 =
        // 1000 Hz.
        return crossings / 2.0 / (double(last - first) / 2.0 / kRate);
    }
};

class DSoundRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         reinterpret_cast<void**>(&m_renderer)));
        ASSERT_EQ(S_OK, m_renderer->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&m_audio)));
        ASSERT_EQ(S_OK, m_renderer->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&m_clock)));
    }
    // Plays `seconds` of a 1 kHz stereo sine at `rate` and returns what the device played.
    Captured Play(double seconds, double rate = 1.0) {
        const dshow::MediaType pcm = dshow::MakePcmType(kRate, 2, 16);
        const int chunks = int(seconds * kRate / kChunkFrames);
        auto source = Make<PushSource>(pcm, kChunkFrames * 4, [chunks](int index, BYTE* data, long size, REFERENCE_TIME& start,
                                                                        REFERENCE_TIME& stop) -> long {
            // Returning 0 ends the stream. The size check keeps the loop from writing past a
            // buffer smaller than one chunk.
            if (index >= chunks || size < kChunkFrames * 4) return 0;
            auto* s = reinterpret_cast<int16_t*>(data);
            for (int i = 0; i < kChunkFrames; ++i) {
                // Counts frames from the start of the stream, so the sine carries on across chunk
                // borders.
                const int n = index * kChunkFrames + i;
                s[2 * i] = s[2 * i + 1] = int16_t(std::lround(kAmplitude * std::sin(2 * std::numbers::pi * 1000.0 * n / kRate)));
            }
            // Times are in 100 ns units: chunk 3 starts at 3 * 480 * 10000000 / 48000 = 300000, or
            // 30 ms. The cast comes first because 480 * 10000000 doesn't fit in a 32-bit int.
            start = REFERENCE_TIME(index) * kChunkFrames * 10000000 / kRate;
            stop = start + REFERENCE_TIME(kChunkFrames) * 10000000 / kRate;
            return kChunkFrames * 4;
        });
        CComPtr<IPin> in = PinOf(m_renderer, PINDIR_INPUT);
        EXPECT_EQ(S_OK, source->Output()->Connect(in, &pcm));
        if (rate != 1.0) {
            // The rate goes straight to the input pin, before any data. At 1.0 no segment is sent,
            // so the renderer plays with whatever rate a new connection starts from.
            EXPECT_EQ(S_OK, in->NewSegment(0, REFERENCE_TIME(seconds * 1e7), rate));
        }
        audio::StartCapture(audio::Format{kRate, 2});
        std::vector<IBaseFilter*> chain{source, m_renderer};
        RunChain(chain, m_clock);
        // HasCompleted is a member of the renderer base class, not of a COM interface, so the
        // interface pointer has to be cast back to the class.
        auto* renderer = dynamic_cast<dshow::RendererBase*>(static_cast<dshow::BaseFilter*>(m_renderer.p));
        // The limit keeps a stalled renderer from hanging the run. A timeout is recorded as a
        // failure, yet the chain is still stopped and disconnected.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!renderer->HasCompleted() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(renderer->HasCompleted());
        StopChain(chain);
        // Frees the input pin so that the next Play in the same test can connect a new source.
        DisconnectAll(chain);
        return Captured{audio::StopCapture()};
    }

    // Declared first and so destroyed last: the interface pointers below are released before COM
    // is shut down.
    ComScope m_com;
    CComPtr<IBaseFilter> m_renderer;
    CComPtr<IBasicAudio> m_audio;
    CComPtr<IReferenceClock> m_clock;
};

TEST_F(DSoundRendererTest, VolumeAttenuatesWhatIsPlayed) {
    struct Case {
        LONG volume;
        double gain;
    };
    // Volume is in hundredths of a decibel: -600 is -6 dB, and 10^(-6/20) = 0.501, so the expected
    // peak is 5010, give or take 100. The lowest setting, -10000, has to come out as silence.
    const Case cases[] = {{0, 1.0}, {-600, 0.501}, {-2000, 0.1}, {-10000, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "volume " << c.volume);
        ASSERT_EQ(S_OK, m_audio->put_Volume(c.volume));
        const Captured got = Play(0.1);
        EXPECT_NEAR(c.gain * kAmplitude, got.Peak(0), 0.01 * kAmplitude);
        EXPECT_NEAR(c.gain * kAmplitude, got.Peak(1), 0.01 * kAmplitude);
    }
}

TEST_F(DSoundRendererTest, BalanceTurnsDownTheOtherSide) {
    struct Case {
        LONG balance;
        double left, right;
    };
    // A positive balance lowers the left side and a negative one the right, on the same decibel
    // scale, while the other side stays at full level. Thus 2000 leaves the left at 0.1, a peak
    // near 1000.
    const Case cases[] = {{10000, 0.0, 1.0}, {-10000, 1.0, 0.0}, {-600, 1.0, 0.501}, {2000, 0.1, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "balance " << c.balance);
        ASSERT_EQ(S_OK, m_audio->put_Balance(c.balance));
        const Captured got = Play(0.1);
        EXPECT_NEAR(c.left * kAmplitude, got.Peak(0), 0.01 * kAmplitude);
        EXPECT_NEAR(c.right * kAmplitude, got.Peak(1), 0.01 * kAmplitude);
    }
}

TEST_F(DSoundRendererTest, RateChangesSpeedWithThePitch) {
    // The normal rate comes last, which also shows that the 0.5 played before it doesn't stick to
    // the renderer.
    for (double rate : {2.0, 0.5, 1.0}) {
        SCOPED_TRACE(testing::Message() << "rate " << rate);
        const auto start = std::chrono::steady_clock::now();
        const Captured got = Play(0.2, rate);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_NEAR(1000.0 * rate, got.Frequency(), 1000.0 * rate * 0.03);
        // Only a lower bound is checked, as the measured time includes connecting and stopping. At
        // rate 0.5 the 0.2 s of sound needs 0.4 s, so the limit is 0.36 s.
        EXPECT_GT(elapsed, 0.2 / rate * 0.9);  // played in real time at that rate, not faster
    }
}

TEST_F(DSoundRendererTest, ItsClockRunsInRealTimeAndNeverBack) {
    REFERENCE_TIME t0 = 0, t1 = 0, t2 = 0;
    ASSERT_EQ(S_OK, m_clock->GetTime(&t0));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(S_OK, m_clock->GetTime(&t1));
    // 100 ms are 1000000 clock units. The wide margin of 40 ms allows for a late wake-up of this
    // thread.
    EXPECT_NEAR(1000000.0, double(t1 - t0), 400000.0);
    // While playing, the time follows the sound the device takes.
    std::thread player([&] { Play(0.3); });
    // Gives the player thread time to connect and start, so that the readings below fall within
    // the playback.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    REFERENCE_TIME a = 0, b = 0, last = 0;
    ASSERT_EQ(S_OK, m_clock->GetTime(&a));
    for (int i = 0; i < 100; ++i) {
        REFERENCE_TIME now = 0;
        m_clock->GetTime(&now);
        EXPECT_GE(now, last);
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(S_OK, m_clock->GetTime(&b));
    player.join();
    // A hundred sleeps of 1 ms plus one of 100 ms make about 200 ms, or 2000000 units, with 60 ms
    // of slack because short sleeps tend to overrun.
    EXPECT_NEAR(2000000.0, double(b - a), 600000.0);
    // The clock must not step back either once the sound has ended and the chain is stopped.
    ASSERT_EQ(S_OK, m_clock->GetTime(&t2));
    EXPECT_GE(t2, b);
    EXPECT_EQ(E_POINTER, m_clock->GetTime(nullptr));
}

TEST_F(DSoundRendererTest, RefusesBadSettingsAndFormats) {
    ASSERT_EQ(S_OK, m_audio->put_Volume(-1500));
    ASSERT_EQ(S_OK, m_audio->put_Balance(300));
    // The values lie just outside the ranges -10000 to 0 for volume and -10000 to 10000 for
    // balance. A refused value must leave the earlier setting alone, which the getters below
    // confirm.
    for (LONG v : {1L, -10001L, 5000L}) EXPECT_EQ(E_INVALIDARG, m_audio->put_Volume(v)) << v;
    for (LONG b : {10001L, -10001L}) EXPECT_EQ(E_INVALIDARG, m_audio->put_Balance(b)) << b;
    LONG v = 0, b = 0;
    ASSERT_EQ(S_OK, m_audio->get_Volume(&v));
    ASSERT_EQ(S_OK, m_audio->get_Balance(&b));
    EXPECT_EQ(-1500, v);
    EXPECT_EQ(300, b);
    EXPECT_EQ(E_POINTER, m_audio->get_Volume(nullptr));
    CComPtr<IPin> in = PinOf(m_renderer, PINDIR_INPUT);
    struct Case {
        int rate, channels, bits;
        HRESULT expected;
    };
    const Case cases[] = {{44100, 2, 16, S_OK}, {22050, 1, 16, S_OK}, {48000, 2, 32, S_OK},
                          {48000, 2, 24, S_FALSE}, {48000, 6, 16, S_FALSE}, {1000, 2, 16, S_FALSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.channels << " ch " << c.bits << " bits");
        const dshow::MediaType mt = dshow::MakePcmType(c.rate, c.channels, c.bits);
        // S_FALSE is a success code, so the exact value is compared; SUCCEEDED would take a
        // refusal for acceptance.
        EXPECT_EQ(c.expected, in->QueryAccept(&mt));
    }
    const dshow::MediaType video = dshow::MakeVideoType(MEDIASUBTYPE_RGB32, 16, 16, 400000);
    EXPECT_EQ(S_FALSE, in->QueryAccept(&video));
}

}  // namespace
}  // namespace zp::test
