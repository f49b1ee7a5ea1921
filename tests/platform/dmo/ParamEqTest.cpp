// The ParamEq effect: its measured gain against the band's design, its parameter ranges and
// defaults, the stream formats it takes, and both ways of streaming through it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "atlbase.h"
#include "dmo.h"
#include "dsound.h"
#include "mmreg.h"
#include "uuids.h"
#include "zp/dmo/MediaBuffer.h"
#include "zp/dmo/ParamEqBiquad.h"

namespace {

// Tests the equaliser media object directly through its COM interfaces, with no filter graph
// around it. WaveType describes a stream, Sines and Encode prepare its bytes, Stream passes them
// through the object, and Decode and Rms turn the result into a level that is compared with the
// computed response of the same band. For buffered streaming the input type is set before the
// output type, and each input is followed by taking its output. The remaining tests check
// parameter limits, refused formats and calls, and output buffers smaller than the input.
constexpr int kRate = 48000;

struct ComScope {
    ComScope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ComScope() { CoUninitialize(); }
};

// A wave format type owning its format block.
struct WaveType {
    DMO_MEDIA_TYPE mt{};
    // A bits value of 0 picks the usual width, 32 for float and 16 for PCM. Passing a width allows
    // pairs such as 64-bit float, which the object has to refuse.
    WaveType(bool isFloat, int channels, int rate = kRate, int bits = 0) {
        // Allocates the format block that the memcpy below fills and the destructor frees.
        MoInitMediaType(&mt, sizeof(WAVEFORMATEX));
        mt.majortype = MEDIATYPE_Audio;
        mt.subtype = isFloat ? MEDIASUBTYPE_IEEE_FLOAT : MEDIASUBTYPE_PCM;
        mt.formattype = FORMAT_WaveFormatEx;
        WAVEFORMATEX wfx{};
        wfx.wFormatTag = isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
        wfx.nChannels = WORD(channels);
        wfx.nSamplesPerSec = DWORD(rate);
        wfx.wBitsPerSample = WORD(bits ? bits : (isFloat ? 32 : 16));
        // Bytes per frame: 16-bit stereo gives 2 * 16 / 8 = 4, and at 48000 Hz the line below
        // makes 192000 bytes per second.
        wfx.nBlockAlign = WORD(channels * wfx.wBitsPerSample / 8);
        wfx.nAvgBytesPerSec = wfx.nBlockAlign * wfx.nSamplesPerSec;
        std::memcpy(mt.pbFormat, &wfx, sizeof(wfx));
        mt.bFixedSizeSamples = TRUE;
        mt.lSampleSize = wfx.nBlockAlign;
    }
    ~WaveType() { MoFreeMediaType(&mt); }
};

CComPtr<IMediaObject> CreateParamEq() {
    CComPtr<IMediaObject> dmo;
    EXPECT_EQ(S_OK, CoCreateInstance(GUID_DSFX_STANDARD_PARAMEQ, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaObject,
                                     reinterpret_cast<void**>(&dmo)));
    return dmo;
}

// Interleaved sines, one frequency per channel, amplitude in full-scale units.
std::vector<double> Sines(const std::vector<double>& freqs, int frames, double amplitude) {
    // One value per channel in each frame: with two frequencies, frame i fills elements 2i and 2i
    // + 1.
    std::vector<double> out(size_t(frames) * freqs.size());
    for (int i = 0; i < frames; ++i)
        for (size_t c = 0; c < freqs.size(); ++c)
            out[size_t(i) * freqs.size() + c] = amplitude * std::sin(2 * std::numbers::pi * freqs[c] * i / kRate);
    return out;
}

// Full scale is 32767 on both sides, so 1.0 becomes 32767 and -1.0 becomes -32767, both inside the
// range of int16_t. Input must stay within -1 to 1 for PCM.
std::vector<BYTE> Encode(const std::vector<double>& v, bool isFloat) {
    std::vector<BYTE> bytes(v.size() * (isFloat ? 4 : 2));
    for (size_t i = 0; i < v.size(); ++i) {
        if (isFloat) {
            float f = float(v[i]);
            std::memcpy(&bytes[i * 4], &f, 4);
        } else {
            int16_t s = int16_t(std::lround(v[i] * 32767.0));
            std::memcpy(&bytes[i * 2], &s, 2);
        }
    }
    return bytes;
}

// Divides by the same 32767 that Encode multiplies by, so for PCM a round trip differs only by the
// rounding to whole steps.
std::vector<double> Decode(const std::vector<BYTE>& bytes, bool isFloat) {
    std::vector<double> v(bytes.size() / (isFloat ? 4 : 2));
    for (size_t i = 0; i < v.size(); ++i) {
        if (isFloat) {
            float f;
            std::memcpy(&f, &bytes[i * 4], 4);
            v[i] = f;
        } else {
            int16_t s;
            std::memcpy(&s, &bytes[i * 2], 2);
            v[i] = s / 32767.0;
        }
    }
    return v;
}

// RMS of one channel, skipping the band's settling time at the start.
double Rms(const std::vector<double>& v, int channels, int channel) {
    const size_t frames = v.size() / channels;
    // 4800 frames, or 0.1 s. The signal has to be longer than that; the gain test's 24000 frames
    // leave 19200 to average.
    const size_t skip = kRate / 10;
    double sum = 0;
    for (size_t i = skip; i < frames; ++i) sum += v[i * channels + channel] * v[i * channels + channel];
    return std::sqrt(sum / double(frames - skip));
}

// BufferInOut uses ProcessInput and ProcessOutput with separate buffers. InPlace uses
// IMediaObjectInPlace::Process, which overwrites the bytes it is given.
enum class Path { BufferInOut, InPlace };

// Streams the bytes through the object in chunks of 480 frames.
std::vector<BYTE> Stream(IMediaObject* dmo, Path path, std::vector<BYTE> bytes, int blockAlign) {
    // Cutting the stream up makes the filter carry its state from call to call: 24000 frames take
    // 50 calls. The last chunk may be shorter.
    const size_t chunk = size_t(480) * blockAlign;
    std::vector<BYTE> out;
    out.reserve(bytes.size());
    if (path == Path::InPlace) {
        CComPtr<IMediaObjectInPlace> inPlace;
        EXPECT_EQ(S_OK, dmo->QueryInterface(IID_IMediaObjectInPlace, reinterpret_cast<void**>(&inPlace)));
        for (size_t pos = 0; pos < bytes.size(); pos += chunk) {
            const size_t n = std::min(chunk, bytes.size() - pos);
            EXPECT_EQ(S_OK, inPlace->Process(ULONG(n), bytes.data() + pos, 0, DMO_INPLACE_NORMAL));
        }
        // The parameter is the function's own copy, so the caller's input survives being processed
        // in place.
        return bytes;
    }
    for (size_t pos = 0; pos < bytes.size(); pos += chunk) {
        const size_t n = std::min(chunk, bytes.size() - pos);
        CComPtr<IMediaBuffer> in;
        // Attach adopts the reference of the new object without adding one; plain assignment would
        // add a second that nothing releases.
        in.Attach(zp::dmo::MediaBuffer::Wrap(bytes.data() + pos, DWORD(n), DWORD(n), nullptr));
        // The byte offset serves as a timestamp. Its value is not checked, only that the output is
        // flagged as having a time.
        EXPECT_EQ(S_OK, dmo->ProcessInput(0, in, DMO_INPUT_DATA_BUFFERF_TIME, REFERENCE_TIME(pos), 0));
        CComPtr<IMediaBuffer> o;
        // As large as the input, so a single ProcessOutput empties the object and the next
        // ProcessInput is accepted.
        o.Attach(zp::dmo::MediaBuffer::Create(DWORD(n)));
        // The structure holds a plain pointer and takes no reference; o keeps the buffer alive
        // until its bytes have been copied out.
        DMO_OUTPUT_DATA_BUFFER db{};
        db.pBuffer = o;
        DWORD status = 0;
        EXPECT_EQ(S_OK, dmo->ProcessOutput(0, 1, &db, &status));
        EXPECT_FALSE(db.dwStatus & DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE);
        EXPECT_TRUE(db.dwStatus & DMO_OUTPUT_DATA_BUFFERF_TIME);
        BYTE* p = nullptr;
        DWORD len = 0;
        o->GetBufferAndLength(&p, &len);
        EXPECT_EQ(n, len);
        out.insert(out.end(), p, p + len);
    }
    return out;
}

class ParamEqTest : public ::testing::Test {
protected:
    ComScope m_com;
};

TEST_F(ParamEqTest, OneBandGainMatchesTheBandInEveryFormat) {
    struct Case {
        bool isFloat;
        int channels;
        Path path;
    };
    const Case cases[] = {
        {false, 1, Path::BufferInOut}, {false, 2, Path::BufferInOut}, {true, 1, Path::BufferInOut},
        {true, 2, Path::BufferInOut},  {false, 2, Path::InPlace},     {true, 1, Path::InPlace},
    };
    const DSFXParamEq band{1000.0f, 12.0f, 6.0f};
    // The same band as above, designed at the stream's rate, gives the curve that the measurements
    // are held against.
    const auto design = zp::dmo::ParamEqBiquad::Design(1000, 12, 6, kRate);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.isFloat ? "float" : "pcm16") << " channels " << c.channels
                                        << (c.path == Path::InPlace ? " in place" : " buffers"));
        // Channel 0 carries 1 kHz; a second channel carries 10 kHz so the channels are checked apart.
        const std::vector<double> freqs = c.channels == 2 ? std::vector<double>{1000, 10000} : std::vector<double>{1000};
        // Mono runs four times, with tones at the centre, one octave to either side and far above.
        // Stereo runs once, with a different tone in each channel, so mixed-up channels would show
        // as wrong levels.
        for (double probe : {1000.0, 10000.0, 500.0, 2000.0}) {
            if (c.channels == 2 && probe != 1000.0) continue;  // the stereo case probes both at once
            const std::vector<double> tones = c.channels == 2 ? freqs : std::vector<double>{probe};
            CComPtr<IMediaObject> dmo = CreateParamEq();
            ASSERT_TRUE(dmo);
            CComPtr<IDirectSoundFXParamEq> eq;
            ASSERT_EQ(S_OK, dmo->QueryInterface(IID_IDirectSoundFXParamEq, reinterpret_cast<void**>(&eq)));
            // The band is set before the object has been told a sample rate, so its filter must
            // still come out right once the input type is known.
            ASSERT_EQ(S_OK, eq->SetAllParameters(&band));
            WaveType type(c.isFloat, c.channels);
            ASSERT_EQ(S_OK, dmo->SetInputType(0, &type.mt, 0));
            ASSERT_EQ(S_OK, dmo->SetOutputType(0, &type.mt, 0));
            ASSERT_EQ(S_OK, dmo->AllocateStreamingResources());
            // Half a second at a quarter of full scale. The 6 dB boost brings the peak to about
            // 0.5, so PCM does not clip.
            const std::vector<double> in = Sines(tones, kRate / 2, 0.25);
            const int blockAlign = c.channels * (c.isFloat ? 4 : 2);
            const std::vector<double> out = Decode(Stream(dmo, c.path, Encode(in, c.isFloat), blockAlign), c.isFloat);
            ASSERT_EQ(in.size(), out.size());
            for (int ch = 0; ch < c.channels; ++ch) {
                const double f = tones[size_t(ch)];
                // A level ratio in dB: an output twice as strong as the input gives 20 * log10(2),
                // about 6.02.
                const double measured = 20 * std::log10(Rms(out, c.channels, ch) / Rms(in, c.channels, ch));
                const double formula = 20 * std::log10(zp::dmo::ParamEqBiquad::MagnitudeAt(design, f, kRate));
                SCOPED_TRACE(testing::Message() << f << " Hz measured " << measured << " dB");
                if (f == 1000) {
                    EXPECT_NEAR(6.0, measured, 0.2);
                } else if (f == 10000) {
                    // Twelve semitones are one octave, and 10 kHz lies more than three octaves
                    // above the centre, so the boost has almost faded out there.
                    EXPECT_NEAR(0.0, measured, 0.5);
                }
                EXPECT_NEAR(formula, measured, 0.1);  // the filter does what its design says
            }
        }
    }
}

TEST_F(ParamEqTest, ZeroGainLeavesSamplesUntouched) {
    CComPtr<IMediaObject> dmo = CreateParamEq();
    ASSERT_TRUE(dmo);
    WaveType type(false, 2);
    ASSERT_EQ(S_OK, dmo->SetInputType(0, &type.mt, 0));
    ASSERT_EQ(S_OK, dmo->SetOutputType(0, &type.mt, 0));
    const std::vector<BYTE> in = Encode(Sines({440, 3000}, 4800, 0.8), false);
    // No parameters were set, so the default gain of 0 dB applies. The comparison is byte for
    // byte, so even a rounding error of one step would fail.
    EXPECT_EQ(in, Stream(dmo, Path::BufferInOut, in, 4));
}

TEST_F(ParamEqTest, DefaultsAreTheSystemsOnes) {
    CComPtr<IMediaObject> dmo = CreateParamEq();
    ASSERT_TRUE(dmo);
    CComPtr<IDirectSoundFXParamEq> eq;
    ASSERT_EQ(S_OK, dmo->QueryInterface(IID_IDirectSoundFXParamEq, reinterpret_cast<void**>(&eq)));
    DSFXParamEq p{};
    ASSERT_EQ(S_OK, eq->GetAllParameters(&p));
    EXPECT_EQ(8000.0f, p.fCenter);
    EXPECT_EQ(12.0f, p.fBandwidth);
    EXPECT_EQ(0.0f, p.fGain);
    EXPECT_EQ(E_POINTER, eq->GetAllParameters(nullptr));
    EXPECT_EQ(E_POINTER, eq->SetAllParameters(nullptr));
}

TEST_F(ParamEqTest, ValuesOutsideTheRangesAreRefusedAndChangeNothing) {
    CComPtr<IMediaObject> dmo = CreateParamEq();
    ASSERT_TRUE(dmo);
    CComPtr<IDirectSoundFXParamEq> eq;
    ASSERT_EQ(S_OK, dmo->QueryInterface(IID_IDirectSoundFXParamEq, reinterpret_cast<void**>(&eq)));
    const DSFXParamEq before{2000.0f, 6.0f, -3.0f};
    ASSERT_EQ(S_OK, eq->SetAllParameters(&before));
    // NaN compares false with every number, so a check written as "below the minimum or above the
    // maximum" would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        DSFXParamEq p;
        HRESULT expected;
    };
    // The refused values lie just past each limit, or are NaN. The last two entries sit exactly on
    // the limits, which are allowed: 80 to 16000 Hz, 1 to 36 semitones, -15 to 15 dB.
    const Case cases[] = {
        {{79.9f, 12, 0}, E_INVALIDARG},    {{16000.5f, 12, 0}, E_INVALIDARG}, {{1000, 0.99f, 0}, E_INVALIDARG},
        {{1000, 36.01f, 0}, E_INVALIDARG}, {{1000, 12, -15.01f}, E_INVALIDARG}, {{1000, 12, 15.01f}, E_INVALIDARG},
        {{nan, 12, 0}, E_INVALIDARG},      {{1000, nan, 0}, E_INVALIDARG},    {{1000, 12, nan}, E_INVALIDARG},
        {{80, 1, -15}, S_OK},              {{16000, 36, 15}, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.fCenter << " Hz, " << c.p.fBandwidth << " st, " << c.p.fGain << " dB");
        // Set again for each case, since an accepted one leaves its own values behind.
        ASSERT_EQ(S_OK, eq->SetAllParameters(&before));
        EXPECT_EQ(c.expected, eq->SetAllParameters(&c.p));
        DSFXParamEq now{};
        ASSERT_EQ(S_OK, eq->GetAllParameters(&now));
        // A refusal must not apply the valid members either: a gain of 15.01 with a centre of 1000
        // leaves the centre at 2000.
        const DSFXParamEq& want = c.expected == S_OK ? c.p : before;
        EXPECT_EQ(want.fCenter, now.fCenter);
        EXPECT_EQ(want.fBandwidth, now.fBandwidth);
        EXPECT_EQ(want.fGain, now.fGain);
    }
}

TEST_F(ParamEqTest, TakesSixteenBitAndFloatMonoAndStereoOnly) {
    CComPtr<IMediaObject> dmo = CreateParamEq();
    ASSERT_TRUE(dmo);
    struct Case {
        bool isFloat;
        int channels;
        int bits;
        HRESULT expected;
    };
    const Case cases[] = {
        {false, 1, 16, S_OK}, {false, 2, 16, S_OK}, {true, 1, 32, S_OK}, {true, 2, 32, S_OK},
        {false, 2, 8, DMO_E_TYPE_NOT_ACCEPTED}, {false, 2, 24, DMO_E_TYPE_NOT_ACCEPTED},
        {false, 6, 16, DMO_E_TYPE_NOT_ACCEPTED}, {true, 2, 64, DMO_E_TYPE_NOT_ACCEPTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.channels << " channels");
        WaveType type(c.isFloat, c.channels, kRate, c.bits);
        // TEST_ONLY asks for the verdict without setting the type, so no case depends on the one
        // before it.
        EXPECT_EQ(c.expected, dmo->SetInputType(0, &type.mt, DMO_SET_TYPEF_TEST_ONLY));
    }
    EXPECT_EQ(DMO_E_TYPE_NOT_ACCEPTED, dmo->SetInputType(0, nullptr, 0));
    WaveType valid(false, 2);
    // The object has a single input, stream 0, so index 1 is refused even with a valid type.
    EXPECT_EQ(DMO_E_INVALIDSTREAMINDEX, dmo->SetInputType(1, &valid.mt, 0));
}

TEST_F(ParamEqTest, OutputMustMatchTheInputAndStreamingNeedsBothTypes) {
    CComPtr<IMediaObject> dmo = CreateParamEq();
    ASSERT_TRUE(dmo);
    // Each of the last two differs from stereo in one respect, mono in the channel count and other
    // in the sample rate, so each refusal below has one cause.
    WaveType stereo(false, 2), mono(false, 1), other(false, 2, 44100);
    // The output type is judged against the input type, so it cannot come first.
    EXPECT_EQ(DMO_E_TYPE_NOT_SET, dmo->SetOutputType(0, &stereo.mt, 0));
    std::vector<BYTE> data(400);
    CComPtr<IMediaBuffer> in;
    in.Attach(zp::dmo::MediaBuffer::Wrap(data.data(), DWORD(data.size()), DWORD(data.size()), nullptr));
    EXPECT_EQ(DMO_E_TYPE_NOT_SET, dmo->ProcessInput(0, in, 0, 0, 0));
    ASSERT_EQ(S_OK, dmo->SetInputType(0, &stereo.mt, 0));
    EXPECT_EQ(DMO_E_TYPE_NOT_ACCEPTED, dmo->SetOutputType(0, &mono.mt, 0));
    EXPECT_EQ(DMO_E_TYPE_NOT_ACCEPTED, dmo->SetOutputType(0, &other.mt, 0));
    ASSERT_EQ(S_OK, dmo->SetOutputType(0, &stereo.mt, 0));
    DMO_MEDIA_TYPE offered{};
    ASSERT_EQ(S_OK, dmo->GetOutputType(0, 0, &offered));
    EXPECT_EQ(MEDIASUBTYPE_PCM, offered.subtype);
    EXPECT_EQ(stereo.mt.cbFormat, offered.cbFormat);
    // GetOutputType allocated the format block for the caller. Freeing it here lets the variable
    // be passed in again.
    MoFreeMediaType(&offered);
    // Only the type matching the input is offered, so index 1 is already past the end of the list.
    EXPECT_EQ(DMO_E_NO_MORE_ITEMS, dmo->GetOutputType(0, 1, &offered));
    // A second input before the first one's output was taken is refused, not lost.
    ASSERT_EQ(S_OK, dmo->ProcessInput(0, in, 0, 0, 0));
    EXPECT_EQ(DMO_E_NOTACCEPTING, dmo->ProcessInput(0, in, 0, 0, 0));
    DWORD status = 0;
    ASSERT_EQ(S_OK, dmo->GetInputStatus(0, &status));
    // The status flag agrees with the refusal: no data is accepted while output is pending.
    EXPECT_EQ(0u, status & DMO_INPUT_STATUSF_ACCEPT_DATA);
}

TEST_F(ParamEqTest, SmallOutputBuffersGetTheRestOnTheNextCall) {
    CComPtr<IMediaObject> dmo = CreateParamEq();
    ASSERT_TRUE(dmo);
    WaveType type(false, 1);
    ASSERT_EQ(S_OK, dmo->SetInputType(0, &type.mt, 0));
    ASSERT_EQ(S_OK, dmo->SetOutputType(0, &type.mt, 0));
    // 300 mono frames of 2 bytes are 600 bytes, which the 256-byte buffers below take in three
    // rounds of 256, 256 and 88.
    std::vector<BYTE> data = Encode(Sines({1000}, 300, 0.5), false);
    CComPtr<IMediaBuffer> in;
    in.Attach(zp::dmo::MediaBuffer::Wrap(data.data(), DWORD(data.size()), DWORD(data.size()), nullptr));
    ASSERT_EQ(S_OK, dmo->ProcessInput(0, in, 0, 0, 0));
    std::vector<BYTE> got;
    for (int round = 0; round < 3; ++round) {
        CComPtr<IMediaBuffer> o;
        o.Attach(zp::dmo::MediaBuffer::Create(256));  // 128 frames
        DMO_OUTPUT_DATA_BUFFER db{};
        db.pBuffer = o;
        DWORD status = 0;
        ASSERT_EQ(S_OK, dmo->ProcessOutput(0, 1, &db, &status));
        // INCOMPLETE means that more output is waiting, so it is expected in rounds 0 and 1 and
        // must be gone in round 2, when the last 88 bytes fit.
        EXPECT_EQ(round < 2, (db.dwStatus & DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE) != 0) << "round " << round;
        BYTE* p = nullptr;
        DWORD len = 0;
        o->GetBufferAndLength(&p, &len);
        got.insert(got.end(), p, p + len);
    }
    EXPECT_EQ(data, got);  // 0 dB: every byte comes back, in order, once
}

}  // namespace
