// The media object wrapper filter: Init, its pins, the wrapped object's interfaces answered
// through the filter, and sound streaming through a wrapped ParamEq.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "../dshow/renderers/TestFilters.h"
#include "atlbase.h"
#include "dmo.h"
#include "dmodshow.h"
#include "dsound.h"
#include "uuids.h"

namespace {

// Drives the wrapper filter through COM alone, first empty and then holding the ParamEq effect.
// CreateWrapper makes the filter and InitWith fills it, after which it has one input and one
// output pin and answers for interfaces of the inner object. The streaming test sets the band
// through the filter, connects the input side before the output side, runs the chain and measures
// the level that reaches the sink.
constexpr int kRate = 48000;
constexpr int kFramesPerSample = 4800;
// Each sample lasts 4800 / 48000 = 0.1 s, so ten make one second; the gain measurement leaves out
// the first of them.
constexpr int kSamples = 10;
// {0D2A8F3C-5B6E-4C71-8A90-1B2C3D4E5F60}: a class nobody registers.
constexpr GUID kMissingDmo = {0x0D2A8F3C, 0x5B6E, 0x4C71, {0x8A, 0x90, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x60}};

struct ComScope {
    ComScope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ComScope() { CoUninitialize(); }
};

CComPtr<IBaseFilter> CreateWrapper() {
    CComPtr<IBaseFilter> f;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_DMOWrapperFilter, nullptr, CLSCTX_ALL, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&f)));
    return f;
}

// Asks for the wrapper interface on each call, so Init can be tried again on the same filter. A
// failed query is returned just like a failed Init.
HRESULT InitWith(IBaseFilter* f, REFCLSID clsid) {
    CComPtr<IDMOWrapperFilter> w;
    HRESULT hr = f->QueryInterface(IID_IDMOWrapperFilter, reinterpret_cast<void**>(&w));
    if (FAILED(hr)) return hr;
    return w->Init(clsid, DMOCATEGORY_AUDIO_EFFECT);
}

// Returns -1 when no enumerator can be had, so that a failure is not taken for a filter without
// pins.
int PinCount(IBaseFilter* f) {
    CComPtr<IEnumPins> e;
    if (FAILED(f->EnumPins(&e))) return -1;
    int n = 0;
    IPin* p = nullptr;
    ULONG got = 0;
    while (e->Next(1, &p, &got) == S_OK && got == 1) {
        // Next hands over a reference with the pin, and counting needs no more than its arrival.
        p->Release();
        ++n;
    }
    return n;
}

class DmoWrapperTest : public ::testing::Test {
protected:
    // A fixture member outlives the locals of the test body, so their interface pointers are
    // released before CoUninitialize runs.
    ComScope m_com;
};

TEST_F(DmoWrapperTest, InitCreatesTheObjectAndItsPins) {
    CComPtr<IBaseFilter> f = CreateWrapper();
    ASSERT_TRUE(f);
    EXPECT_EQ(0, PinCount(f));
    CComPtr<IDirectSoundFXParamEq> eq;
    EXPECT_EQ(E_NOINTERFACE, f->QueryInterface(IID_IDirectSoundFXParamEq, reinterpret_cast<void**>(&eq)));
    // A refused class must leave the filter empty but usable: the pin count stays 0 and the later
    // Init succeeds.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, InitWith(f, kMissingDmo));
    EXPECT_EQ(REGDB_E_CLASSNOTREG, InitWith(f, GUID_NULL));  // an equaliser class id never found
    EXPECT_EQ(0, PinCount(f));
    ASSERT_EQ(S_OK, InitWith(f, GUID_DSFX_STANDARD_PARAMEQ));
    EXPECT_EQ(2, PinCount(f));
    EXPECT_TRUE(zp::test::PinOf(f, PINDIR_INPUT));
    EXPECT_TRUE(zp::test::PinOf(f, PINDIR_OUTPUT));
    CLSID clsid;
    ASSERT_EQ(S_OK, f->GetClassID(&clsid));
    // The filter reports its own class, not that of the object inside it.
    EXPECT_EQ(CLSID_DMOWrapperFilter, clsid);
}

TEST_F(DmoWrapperTest, AnswersTheWrappedObjectsInterfaces) {
    CComPtr<IBaseFilter> f = CreateWrapper();
    ASSERT_TRUE(f);
    ASSERT_EQ(S_OK, InitWith(f, GUID_DSFX_STANDARD_PARAMEQ));
    CComPtr<IDirectSoundFXParamEq> eq;
    ASSERT_EQ(S_OK, f->QueryInterface(IID_IDirectSoundFXParamEq, reinterpret_cast<void**>(&eq)));
    // Centre in Hz, bandwidth in semitones, gain in dB. The gain differs from the default of 0, so
    // a newly made object could not pass for this one below.
    const DSFXParamEq band{1000.0f, 12.0f, 5.0f};
    ASSERT_EQ(S_OK, eq->SetAllParameters(&band));
    // A second query reaches the same object, so the setting is there.
    CComPtr<IDirectSoundFXParamEq> again;
    ASSERT_EQ(S_OK, f->QueryInterface(IID_IDirectSoundFXParamEq, reinterpret_cast<void**>(&again)));
    DSFXParamEq got{};
    ASSERT_EQ(S_OK, again->GetAllParameters(&got));
    EXPECT_EQ(5.0f, got.fGain);
    CComPtr<IMediaObject> object;
    EXPECT_EQ(S_OK, f->QueryInterface(IID_IMediaObject, reinterpret_cast<void**>(&object)));
    CComPtr<IBaseFilter> self;
    EXPECT_EQ(S_OK, f->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&self)));
    // The filter's own interfaces still lead to the filter itself, not to the wrapped object.
    EXPECT_EQ(f.p, self.p);
    CComPtr<IVideoWindow> none;
    EXPECT_EQ(E_NOINTERFACE, f->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&none)));
}

TEST_F(DmoWrapperTest, StreamsSoundThroughTheWrappedEqualiser) {
    CComPtr<IBaseFilter> wrapper = CreateWrapper();
    ASSERT_TRUE(wrapper);
    ASSERT_EQ(S_OK, InitWith(wrapper, GUID_DSFX_STANDARD_PARAMEQ));
    CComPtr<IDirectSoundFXParamEq> eq;
    ASSERT_EQ(S_OK, wrapper->QueryInterface(IID_IDirectSoundFXParamEq, reinterpret_cast<void**>(&eq)));
    const DSFXParamEq band{1000.0f, 12.0f, 6.0f};
    ASSERT_EQ(S_OK, eq->SetAllParameters(&band));

    const zp::dshow::MediaType pcm = zp::dshow::MakePcmType(kRate, 2, 16);
    // Boosted by 6 dB, a factor of about 1.995, the peak is about 15960, so saturation at 32767
    // cannot lower the measured gain.
    const double amplitude = 8000;
    auto source = zp::test::Make<zp::test::PushSource>(
        pcm, kFramesPerSample * 4, [&](int index, BYTE* data, long size, REFERENCE_TIME& start, REFERENCE_TIME& stop) -> long {
            if (index >= kSamples || size < kFramesPerSample * 4) return 0;
            auto* s = reinterpret_cast<int16_t*>(data);
            for (int i = 0; i < kFramesPerSample; ++i) {
                // Frames are counted from the start of the stream, so the tone has no phase jump
                // between samples.
                const int n = index * kFramesPerSample + i;
                s[2 * i] = s[2 * i + 1] = int16_t(std::lround(amplitude * std::sin(2 * std::numbers::pi * 1000 * n / kRate)));
            }
            // Times are in units of 100 ns: sample 1 starts at 1 * 4800 * 10000000 / 48000 =
            // 1000000, or 0.1 s. The cast comes first because the product does not fit in 32 bits.
            start = REFERENCE_TIME(index) * kFramesPerSample * 10000000 / kRate;
            stop = start + REFERENCE_TIME(kFramesPerSample) * 10000000 / kRate;
            return kFramesPerSample * 4;
        });
    auto sink = zp::test::Make<zp::test::CaptureSink>(MEDIATYPE_Audio);
    CComPtr<IPin> in = zp::test::PinOf(wrapper, PINDIR_INPUT), out = zp::test::PinOf(wrapper, PINDIR_OUTPUT);
    // The output has nothing to offer before the input knows its format.
    EXPECT_TRUE(FAILED(out->Connect(sink->InputPin(), nullptr)));
    ASSERT_EQ(S_OK, source->Output()->Connect(in, &pcm));
    ASSERT_EQ(S_OK, out->Connect(sink->InputPin(), nullptr));
    AM_MEDIA_TYPE outType{};
    ASSERT_EQ(S_OK, out->ConnectionMediaType(&outType));
    EXPECT_TRUE(pcm.Equals(outType));
    // ConnectionMediaType fills in a format block that the caller has to free.
    FreeMediaType(outType);
    // With its pins connected the filter refuses another Init, even for the same class.
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED, InitWith(wrapper, GUID_DSFX_STANDARD_PARAMEQ));

    std::vector<IBaseFilter*> chain{source, wrapper, sink};
    zp::test::RunChain(chain);
    ASSERT_TRUE(sink->WaitForSamples(kSamples, 5000));
    zp::test::StopChain(chain);

    std::vector<int16_t> got;
    for (const auto& s : sink->Samples()) {
        const auto* p = reinterpret_cast<const int16_t*>(s.data());
        got.insert(got.end(), p, p + s.size() / 2);
    }
    // 10 * 4800 * 2 = 96000 values: nothing was dropped or delivered twice.
    ASSERT_EQ(size_t(kSamples) * kFramesPerSample * 2, got.size());
    double sum = 0;
    size_t n = 0;
    // Starts at value 9600, which is frame 4800, and steps by 2, so the left channel alone is
    // summed, after the filter has settled.
    for (size_t i = size_t(kRate / 10) * 2; i < got.size(); i += 2, ++n) sum += double(got[i]) * got[i];
    // The RMS of a sine is its amplitude divided by the square root of 2, here about 5657.
    const double gainDb = 20 * std::log10(std::sqrt(sum / double(n)) / (amplitude / std::sqrt(2.0)));
    EXPECT_NEAR(6.0, gainDb, 0.2);
    zp::test::DisconnectAll(chain);
}

}  // namespace
