// Colour controls of the Overlay Mixer (DDCOLORCONTROL on its input pin) and of the VMR-9
// (ProcAmp): neutral values leave the frames as they are, every control changes them the way
// it says, values out of range are refused without a change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "TestFilters.h"
#include "VideoTestSupport.h"
#include "atlbase.h"
#include "ddraw.h"
#include "dshow.h"
#include "mpconfig.h"
#include "vmr9.h"

namespace zp::test {
namespace {

// Joins the thread to the multithreaded apartment for as long as the object lives. The fixtures
// declare it as their first member: members are destroyed in reverse order, so their interface
// pointers are released before CoUninitialize runs.
struct ComScope {
    ComScope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ComScope() { CoUninitialize(); }
};

// Builds a source that delivers `frame` once, stamped 0 to 400000 (40 ms in 100 ns units), the
// frame duration the callers put in the media type. The lambda holds its own copy of the frame, so
// the caller's vector may go away.
CComPtr<PushSource> OneFrame(const dshow::MediaType& mt, std::vector<BYTE> frame, int buffers) {
    const long size = long(frame.size());
    return Make<PushSource>(mt, size, [frame, size](int i, BYTE* data, long cap, REFERENCE_TIME& start,
                                                    REFERENCE_TIME& stop) -> long {
        // Later calls yield no bytes, and a buffer smaller than the frame is refused before the
        // copy could run past its end.
        if (i > 0 || cap < size) return 0;
        std::memcpy(data, frame.data(), size_t(size));
        start = 0;
        stop = 400000;
        return size;
    }, buffers);
}

// Plane statistics of an I420 frame of the test size.
struct YuvStats {
    // The spread is the mean of |U-128| + |V-128|, which is 0 only when every chroma sample is
    // neutral. The means alone cannot show that: U samples of 118 and 138 average to 128 but give
    // a spread of 10.
    double meanY = 0, varY = 0, meanU = 0, meanV = 0, chromaSpread = 0;
};
// Reads the planes as I420 stores them: all luma, then a quarter as many U samples, then as many V
// samples. There is no length check, so the caller must pass at least width * height * 3 / 2
// bytes. Luma is walked twice because the variance needs the finished mean.
YuvStats Stats(const std::vector<BYTE>& f) {
    const size_t luma = size_t(kVideoWidth) * kVideoHeight, chroma = luma / 4;
    YuvStats s;
    for (size_t i = 0; i < luma; ++i) s.meanY += f[i];
    s.meanY /= double(luma);
    for (size_t i = 0; i < luma; ++i) s.varY += (f[i] - s.meanY) * (f[i] - s.meanY);
    s.varY /= double(luma);
    for (size_t i = 0; i < chroma; ++i) {
        s.meanU += f[luma + i];
        s.meanV += f[luma + chroma + i];
        s.chromaSpread += std::abs(f[luma + i] - 128) + std::abs(f[luma + chroma + i] - 128);
    }
    s.meanU /= double(chroma);
    s.meanV /= double(chroma);
    s.chromaSpread /= double(chroma);
    return s;
}

// Each test gets a new mixer with its default controls. Within a test the controls persist from
// one Through call to the next, while the source and sink are made anew each time.
class OverlayMixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_OverlayMixer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         reinterpret_cast<void**>(&m_mixer)));
        m_in = PinOf(m_mixer, PINDIR_INPUT);
        m_out = PinOf(m_mixer, PINDIR_OUTPUT);
        ASSERT_TRUE(m_in && m_out);
        // The colour controls are an interface of the input pin, not of the filter.
        ASSERT_EQ(S_OK, m_in->QueryInterface(IID_IMixerPinConfig2, reinterpret_cast<void**>(&m_config)));
    }
    // One frame through the mixer from a source of `buffers` buffers; returns what left its output.
    // With fewer than three the mixer copies every frame into its own buffers; with more, neutral
    // controls pass the source's sample on as it is.
    std::vector<BYTE> Through(REFGUID subtype, const std::vector<BYTE>& frame, int buffers = 2) {
        const dshow::MediaType mt = dshow::MakeVideoType(subtype, kVideoWidth, kVideoHeight, 400000);
        auto source = OneFrame(mt, frame, buffers);
        auto sink = Make<CaptureSink>(MEDIATYPE_Video);
        // The checks here are EXPECT, since gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_EQ(S_OK, source->Output()->Connect(m_in, &mt));
        EXPECT_EQ(S_OK, m_out->Connect(sink->InputPin(), nullptr));
        std::vector<IBaseFilter*> chain{source, m_mixer, sink};
        RunChain(chain);
        // The wait comes before the stop, so that the frame has time to get through the running
        // chain.
        const bool arrived = sink->WaitForSamples(1, 3000);
        StopChain(chain);
        // Disconnecting frees the mixer's pins, so the next call can connect the same mixer with
        // another subtype or buffer count.
        DisconnectAll(chain);
        EXPECT_TRUE(arrived);
        // A frame that did not arrive within three seconds gives an empty vector, so callers
        // compare sizes before they index into the result.
        return arrived ? sink->Samples()[0] : std::vector<BYTE>{};
    }
    // Reads the current controls, lets `change` edit them and writes them back, so fields it
    // leaves alone keep their values. The size is filled in before `change` runs, which lets a
    // test spoil it on purpose. The result is that of the write.
    HRESULT Set(const std::function<void(DDCOLORCONTROL&)>& change) {
        DDCOLORCONTROL c{};
        c.dwSize = sizeof(c);
        EXPECT_EQ(S_OK, m_config->GetOverlaySurfaceColorControls(&c));
        change(c);
        return m_config->SetOverlaySurfaceColorControls(&c);
    }

    ComScope m_com;
    CComPtr<IBaseFilter> m_mixer;
    CComPtr<IPin> m_in, m_out;
    CComPtr<IMixerPinConfig2> m_config;
    std::vector<uint32_t> m_picture = ReferencePicture();
};

TEST_F(OverlayMixerTest, NeutralControlsLeaveFramesUnchanged) {
    DDCOLORCONTROL c{};
    c.dwSize = sizeof(c);
    ASSERT_EQ(S_OK, m_config->GetOverlaySurfaceColorControls(&c));
    EXPECT_EQ(750, c.lBrightness);
    EXPECT_EQ(10000, c.lContrast);
    EXPECT_EQ(0, c.lHue);
    EXPECT_EQ(10000, c.lSaturation);
    EXPECT_EQ(1, c.lGamma);
    EXPECT_EQ(1, c.lColorEnable);
    // What the player sets for "no effect".
    c.dwFlags = 0x6F;
    c.lSharpness = 5;
    ASSERT_EQ(S_OK, m_config->SetOverlaySurfaceColorControls(&c));
    // Two buffers take the path where the mixer copies the frame, four the one where it passes the
    // sample on. Both must give back the same bytes.
    for (int buffers : {2, 4})
        for (const GUID* subtype : {&MEDIASUBTYPE_I420, &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_YUY2}) {
            SCOPED_TRACE(testing::Message() << std::hex << subtype->Data1 << std::dec << ", " << buffers << " buffers");
            const std::vector<BYTE> frame = ToSubtype(m_picture, kVideoWidth, kVideoHeight, *subtype);
            EXPECT_EQ(frame, Through(*subtype, frame, buffers));
        }
}

TEST_F(OverlayMixerTest, EachControlChangesTheFrames) {
    const std::vector<BYTE> frame = ToSubtype(m_picture, kVideoWidth, kVideoHeight, MEDIASUBTYPE_I420);
    // The expected values are worked out from the source frame, so the checks hold for whatever
    // the reference picture contains.
    const YuvStats before = Stats(frame);
    struct Case {
        const char* name;
        std::function<void(DDCOLORCONTROL&)> change;
        std::function<void(const YuvStats&)> check;
    };
    // Brightness counts 10000 units for the 219 steps of video luma, so 500 units from the neutral
    // 750 move the mean by 10.95. Contrast is a factor over 10000, and variance grows with its
    // square: 12000 gives 1.2 * 1.2 = 1.44 and 5000 gives 0.25. Gamma is checked only for its
    // direction.
    const Case cases[] = {
        {"brightness up", [](DDCOLORCONTROL& c) { c.lBrightness = 1250; },
         [&](const YuvStats& s) { EXPECT_NEAR(before.meanY + 500 * 219.0 / 10000, s.meanY, 1.0); }},
        {"brightness down", [](DDCOLORCONTROL& c) { c.lBrightness = 250; },
         [&](const YuvStats& s) { EXPECT_NEAR(before.meanY - 500 * 219.0 / 10000, s.meanY, 1.0); }},
        {"contrast up", [](DDCOLORCONTROL& c) { c.lContrast = 12000; },
         [&](const YuvStats& s) { EXPECT_NEAR(before.varY * 1.44, s.varY, before.varY * 0.05); }},
        {"contrast down", [](DDCOLORCONTROL& c) { c.lContrast = 5000; },
         [&](const YuvStats& s) { EXPECT_NEAR(before.varY * 0.25, s.varY, before.varY * 0.03); }},
        {"saturation off", [](DDCOLORCONTROL& c) { c.lSaturation = 0; },
         [&](const YuvStats& s) {
             // With no saturation every chroma sample becomes 128, while luma must stay as it was.
             EXPECT_NEAR(0.0, s.chromaSpread, 0.01);
             EXPECT_NEAR(before.meanY, s.meanY, 0.01);
         }},
        {"hue half turn", [](DDCOLORCONTROL& c) { c.lHue = 180; },
         [&](const YuvStats& s) {
             // Half a turn of hue mirrors each chroma sample around 128, so a mean of 100 becomes
             // 156.
             EXPECT_NEAR(256 - before.meanU, s.meanU, 1.0);
             EXPECT_NEAR(256 - before.meanV, s.meanV, 1.0);
         }},
        {"gamma", [](DDCOLORCONTROL& c) { c.lGamma = 101; },
         [&](const YuvStats& s) { EXPECT_GT(s.meanY, before.meanY + 10); }},
        {"colour off", [](DDCOLORCONTROL& c) { c.lColorEnable = 0; },
         [&](const YuvStats& s) { EXPECT_NEAR(0.0, s.chromaSpread, 0.01); }},
    };
    // Controls that change the picture apply whatever buffers the source has.
    for (int buffers : {2, 4})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << buffers << " buffers");
            // The mixer keeps its controls between cases, so all of them go back to neutral before
            // one is changed. Assigning an empty structure also clears the size, which therefore
            // has to be set again.
            ASSERT_EQ(S_OK, Set([](DDCOLORCONTROL& d) { d = DDCOLORCONTROL{}; d.dwSize = sizeof(d);
                                                        d.dwFlags = 0x7F; d.lBrightness = 750; d.lContrast = 10000;
                                                        d.lSaturation = 10000; d.lSharpness = 5; d.lGamma = 1;
                                                        d.lColorEnable = 1; }));
            ASSERT_EQ(S_OK, Set(c.change));
            const std::vector<BYTE> out = Through(MEDIASUBTYPE_I420, frame, buffers);
            // Stats reads a whole frame without checking, so a missing or short one must end the
            // test here.
            ASSERT_EQ(frame.size(), out.size());
            c.check(Stats(out));
        }
}

TEST_F(OverlayMixerTest, BrightnessMovesTheLumaOfRgbFramesToo) {
    // 1750 is 1000 units above the neutral 750.
    ASSERT_EQ(S_OK, Set([](DDCOLORCONTROL& c) { c.lBrightness = 1750; }));
    const std::vector<BYTE> frame = ToSubtype(m_picture, kVideoWidth, kVideoHeight, MEDIASUBTYPE_RGB32);
    const std::vector<BYTE> out = Through(MEDIASUBTYPE_RGB32, frame);
    ASSERT_EQ(frame.size(), out.size());
    // The bytes are copied into 32-bit pixels for MeanLuma, four bytes to a pixel in RGB32.
    std::vector<uint32_t> a(frame.size() / 4), b(out.size() / 4);
    std::memcpy(a.data(), frame.data(), frame.size());
    std::memcpy(b.data(), out.data(), out.size());
    // 1000 units (10 IRE) is about 22 levels of video luma, 25 of full-range RGB.
    EXPECT_NEAR(MeanLuma(a) + 25.5, MeanLuma(b), 3.0);
}

TEST_F(OverlayMixerTest, RefusesBadControlsAndKeepsTheOldOnes) {
    // 1000 differs from the default 750, so the checks below can tell kept controls from ones that
    // were reset.
    ASSERT_EQ(S_OK, Set([](DDCOLORCONTROL& c) { c.lBrightness = 1000; }));
    struct Case {
        const char* name;
        std::function<void(DDCOLORCONTROL&)> change;
    };
    const Case cases[] = {
        {"size", [](DDCOLORCONTROL& c) { c.dwSize = 36; }},
        {"unknown flag", [](DDCOLORCONTROL& c) { c.dwFlags |= 0x80; }},
        {"brightness", [](DDCOLORCONTROL& c) { c.lBrightness = 10001; }},
        {"contrast", [](DDCOLORCONTROL& c) { c.lContrast = -1; }},
        {"hue", [](DDCOLORCONTROL& c) { c.lHue = 181; }},
        {"saturation", [](DDCOLORCONTROL& c) { c.lSaturation = 20001; }},
        {"gamma", [](DDCOLORCONTROL& c) { c.lGamma = 0; }},
        {"colour enable", [](DDCOLORCONTROL& c) { c.lColorEnable = 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every attempt also asks for a valid brightness of 2000, which the brightness case then
        // replaces with its bad one. Reading 1000 afterwards shows that a refused call applies
        // none of its fields, not even the good ones.
        EXPECT_EQ(E_INVALIDARG, Set([&](DDCOLORCONTROL& d) { d.lBrightness = 2000; c.change(d); }));
        DDCOLORCONTROL now{};
        now.dwSize = sizeof(now);
        ASSERT_EQ(S_OK, m_config->GetOverlaySurfaceColorControls(&now));
        EXPECT_EQ(1000, now.lBrightness);
    }
    EXPECT_EQ(E_POINTER, m_config->SetOverlaySurfaceColorControls(nullptr));
}

TEST_F(OverlayMixerTest, ColourKeyThroughBothInterfaces) {
    // The input pin offers the colour key through IOverlay and IMixerPinConfig2. The test sets it
    // through one and reads it through both, which shows that they share a single key.
    CComPtr<IOverlay> overlay;
    ASSERT_EQ(S_OK, m_in->QueryInterface(IID_IOverlay, reinterpret_cast<void**>(&overlay)));
    COLORKEY key{};
    DWORD colour = 0;
    ASSERT_EQ(S_OK, m_config->GetColorKey(&key, &colour));
    EXPECT_EQ(DWORD(CK_INDEX | CK_RGB), key.KeyType);
    // Equal low and high values make the key one colour instead of a range. The key type stays as
    // GetColorKey filled it in.
    key.LowColorValue = key.HighColorValue = 0x00100010;
    ASSERT_EQ(S_OK, overlay->SetColorKey(&key));
    COLORKEY got{};
    ASSERT_EQ(S_OK, m_config->GetColorKey(&got, &colour));
    EXPECT_EQ(0x00100010u, got.LowColorValue);
    EXPECT_EQ(0x00100010u, got.HighColorValue);
    EXPECT_EQ(0x00100010u, colour);
    ASSERT_EQ(S_OK, overlay->GetColorKey(&got));
    EXPECT_EQ(0x00100010u, got.LowColorValue);
    key.KeyType = 0x10;
    EXPECT_EQ(E_INVALIDARG, overlay->SetColorKey(&key));
    EXPECT_EQ(E_POINTER, overlay->SetColorKey(nullptr));
    // 16-bit RGB cannot be adjusted, so the mixer does not take it.
    const dshow::MediaType rgb565 = dshow::MakeVideoType(MEDIASUBTYPE_RGB565, kVideoWidth, kVideoHeight, 400000);
    // The refusal is S_FALSE, which is a success code, so a test with FAILED would miss it.
    EXPECT_EQ(S_FALSE, m_in->QueryAccept(&rgb565));
}

// Each test gets a new, unconnected VMR-9. Tests that need video call Connect, which fills
// m_chain, and then RunChain. An empty m_chain tells TearDown that there is nothing to stop or
// disconnect.
class Vmr9Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         reinterpret_cast<void**>(&m_vmr)));
        ASSERT_EQ(S_OK, m_vmr->QueryInterface(IID_IVMRFilterConfig9, reinterpret_cast<void**>(&m_config)));
        ASSERT_EQ(S_OK, m_vmr->QueryInterface(IID_IVMRMixerControl9, reinterpret_cast<void**>(&m_mixer)));
    }
    void TearDown() override {
        if (!m_chain.empty()) {
            // The filters are stopped before their pins are parted. This also covers a test that
            // an ASSERT ended while the chain was running.
            StopChain(m_chain);
            DisconnectAll(m_chain);
        }
    }
    void Connect(REFGUID subtype) {
        const dshow::MediaType mt = dshow::MakeVideoType(subtype, kVideoWidth, kVideoHeight, 400000);
        m_source = OneFrame(mt, ToSubtype(m_picture, kVideoWidth, kVideoHeight, subtype), 2);
        ASSERT_EQ(S_OK, m_source->Output()->Connect(PinOf(m_vmr, PINDIR_INPUT), &mt));
        // Set only after the connection succeeded, so a failed one leaves the chain empty for
        // TearDown.
        m_chain = {m_source, m_vmr};
    }
    // The picture as the renderer shows it now (bottom-up DIB turned top-down).
    std::vector<uint32_t> Image() {
        CComPtr<IBasicVideo> basic;
        EXPECT_EQ(S_OK, m_vmr->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basic)));
        std::vector<uint32_t> out;
        // The renderer may have no picture yet just after the start, so the request is repeated
        // for up to three seconds while messages are pumped. If none comes, the result is empty.
        PumpUntil([&] {
            LONG size = 0;
            // The call without a buffer only asks for the size, and the second call fills a buffer
            // of that size.
            if (basic->GetCurrentImage(&size, nullptr) != S_OK) return false;
            // LONG elements give the header its alignment, and the extra one makes up for the
            // division rounding down: 42 bytes need 11 elements, not 10.
            std::vector<LONG> buf(size_t(size) / sizeof(LONG) + 1);
            if (basic->GetCurrentImage(&size, buf.data()) != S_OK) return false;
            // The pixels are taken to follow the header directly, as in a 32-bit DIB without
            // colour masks.
            const auto* bits = reinterpret_cast<const uint32_t*>(reinterpret_cast<const BITMAPINFOHEADER*>(buf.data()) + 1);
            out.resize(size_t(kVideoWidth) * kVideoHeight);
            // Row 0 of the result comes from the last stored row, kVideoHeight - 1.
            for (int y = 0; y < kVideoHeight; ++y)
                std::memcpy(&out[size_t(y) * kVideoWidth], bits + size_t(kVideoHeight - 1 - y) * kVideoWidth, kVideoWidth * 4);
            return true;
        }, 3000);
        return out;
    }
    // Sets the controls of stream 0. Only the values whose flags are given take effect, so callers
    // pass 0 for the others without changing them.
    HRESULT ProcAmp(DWORD flags, float b, float c, float h, float s) {
        VMR9ProcAmpControl p{sizeof(p), flags, b, c, h, s};
        return m_mixer->SetProcAmpControl(0, &p);
    }

    ComScope m_com;
    CComPtr<IBaseFilter> m_vmr;
    CComPtr<IVMRFilterConfig9> m_config;
    CComPtr<IVMRMixerControl9> m_mixer;
    CComPtr<PushSource> m_source;
    // These pointers hold no reference. The filters stay alive through m_source and m_vmr.
    std::vector<IBaseFilter*> m_chain;
    std::vector<uint32_t> m_picture = ReferencePicture();
};

TEST_F(Vmr9Test, RenderingModeChangesOnlyWhileTheInputIsUnconnected) {
    DWORD mode = 0;
    ASSERT_EQ(S_OK, m_config->GetRenderingMode(&mode));
    EXPECT_EQ(DWORD(VMR9Mode_Windowed), mode);
    EXPECT_EQ(E_INVALIDARG, m_config->SetRenderingMode(3));
    // Unconnected: a windowless VMR-9 has no video window of its own.
    ASSERT_EQ(S_OK, m_config->SetRenderingMode(VMR9Mode_Windowless));
    CComPtr<IVideoWindow> window;
    EXPECT_EQ(E_NOINTERFACE, m_vmr->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)));
    // The mode has to go back to windowed before Connect, because it is fixed from then on.
    ASSERT_EQ(S_OK, m_config->SetRenderingMode(VMR9Mode_Windowed));
    Connect(MEDIASUBTYPE_I420);
    // Connected: the mode stays and the window stays.
    EXPECT_EQ(VFW_E_WRONG_STATE, m_config->SetRenderingMode(VMR9Mode_Windowless));
    // Unlike the mode, the preferences can still be set while the input is connected.
    EXPECT_EQ(S_OK, m_config->SetRenderingPrefs(0));
    EXPECT_EQ(E_INVALIDARG, m_config->SetRenderingPrefs(0x100));
    ASSERT_EQ(S_OK, m_config->GetRenderingMode(&mode));
    EXPECT_EQ(DWORD(VMR9Mode_Windowed), mode);
    ASSERT_EQ(S_OK, m_vmr->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)));
    // And its video shows in the window.
    OwnerWindow owner(100, 80);
    ASSERT_EQ(S_OK, window->put_Owner(reinterpret_cast<OAHWND>(owner.Handle())));
    ASSERT_EQ(S_OK, window->SetWindowPosition(0, 0, kVideoWidth, kVideoHeight));
    ASSERT_EQ(S_OK, window->put_Visible(OATRUE));
    RunChain(m_chain);
    // The reference picture is taken to I420 and back because the shared chroma samples change its
    // colours. The raw picture would not match what the window shows.
    const std::vector<uint32_t> expected = FromSubtype(ToSubtype(m_picture, kVideoWidth, kVideoHeight, MEDIASUBTYPE_I420),
                                                       kVideoWidth, kVideoHeight, MEDIASUBTYPE_I420);
    // The frame reaches the window some time after the start, so two points are polled until both
    // match within a small rounding distance.
    EXPECT_TRUE(PumpUntil([&] { return PixelDistance(SurfacePixel(owner.Handle(), 12, 12), expected[12 * kVideoWidth + 12]) <= 4 &&
                                       PixelDistance(SurfacePixel(owner.Handle(), 44, 36), expected[36 * kVideoWidth + 44]) <= 4; },
                          3000));
    StopChain(m_chain);
    // `owner` was declared after `window` and is destroyed first, so the video window is detached
    // while its owner still exists.
    window->put_Owner(0);
}

TEST_F(Vmr9Test, ProcAmpAtNeutralLeavesPixelsAndBrightnessMovesLuma) {
    Connect(MEDIASUBTYPE_I420);
    RunChain(m_chain);
    // The baseline is what the renderer itself shows, so losses in the colour conversion do not
    // count as an effect of the controls.
    const std::vector<uint32_t> plain = Image();
    ASSERT_FALSE(plain.empty());
    // What the player sets for "no effect": brightness 0, contrast 1, saturation 1.
    ASSERT_EQ(S_OK, ProcAmp(0x0B, 0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(plain, Image());
    // Brightness is a percentage of the full range: 10 adds 10 / 100 * 255 = 25.5 levels. The
    // contrast of 0 has no flag and is ignored.
    ASSERT_EQ(S_OK, ProcAmp(ProcAmpControl9_Brightness, 10.0f, 0, 0, 0));
    const std::vector<uint32_t> brighter = Image();
    EXPECT_NEAR(MeanLuma(plain) + 25.5, MeanLuma(brighter), 3.0);
    // Values replace the earlier ones and do not add up: -10 after +10 ends 25.5 below the plain
    // picture, not back at it.
    ASSERT_EQ(S_OK, ProcAmp(ProcAmpControl9_Brightness, -10.0f, 0, 0, 0));
    EXPECT_NEAR(MeanLuma(plain) - 25.5, MeanLuma(Image()), 3.0);
    // Saturation 0 leaves grey; the other values set before stay.
    ASSERT_EQ(S_OK, ProcAmp(ProcAmpControl9_Brightness | ProcAmpControl9_Saturation, 0.0f, 0, 0, 0.0f));
    for (uint32_t p : Image()) {
        const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        // Grey means equal channels, and the small allowance is for rounding in the conversion.
        ASSERT_LE(std::abs(r - g) + std::abs(g - b), 4);
    }
    VMR9ProcAmpControl now{sizeof(now), 0, 0, 0, 0, 0};
    ASSERT_EQ(S_OK, m_mixer->GetProcAmpControl(0, &now));
    EXPECT_EQ(0.0f, now.Brightness);
    // The contrast is still the 1 of the first call, although each later call passed 0 without its
    // flag.
    EXPECT_EQ(1.0f, now.Contrast);
    EXPECT_EQ(0.0f, now.Saturation);
}

TEST_F(Vmr9Test, AlphaShowsTheBackgroundColourThrough) {
    // RGB32 needs no chroma conversion, so the blended pixel can be compared with the source pixel
    // directly.
    Connect(MEDIASUBTYPE_RGB32);
    RunChain(m_chain);
    ASSERT_EQ(S_OK, m_mixer->SetBackgroundClr(RGB(200, 100, 0)));
    ASSERT_EQ(S_OK, m_mixer->SetAlpha(0, 0.0f));
    // Fully transparent video leaves only the background: 200, 100, 0 is C8, 64, 00 in hex. RGB()
    // keeps red in the lowest byte while these pixels have it in the third, so swapped channels
    // would show here.
    for (uint32_t p : Image()) ASSERT_LE(PixelDistance(p, 0xFFC86400u), 1);
    ASSERT_EQ(S_OK, m_mixer->SetAlpha(0, 0.5f));
    const std::vector<uint32_t> half = Image();
    const uint32_t src = m_picture[0], got = half[0];
    // At half alpha each channel is the mean of picture and background, so a red of 100 over 200
    // gives 150.
    EXPECT_NEAR((((src >> 16) & 255) + 200) / 2.0, double((got >> 16) & 255), 1.5);
    EXPECT_NEAR(((src & 255) + 0) / 2.0, double(got & 255), 1.5);
    EXPECT_EQ(E_INVALIDARG, m_mixer->SetAlpha(0, 1.5f));
    float alpha = 0;
    ASSERT_EQ(S_OK, m_mixer->GetAlpha(0, &alpha));
    // The refused 1.5 must leave the earlier alpha in force.
    EXPECT_EQ(0.5f, alpha);
}

TEST_F(Vmr9Test, ProcAmpRefusesValuesOutOfRange) {
    // All four values differ from their neutral ones, so a reset after a refused call would be
    // noticed as well as a change.
    ASSERT_EQ(S_OK, ProcAmp(ProcAmpControl9_Mask, 5.0f, 1.5f, 10.0f, 2.0f));
    struct Case {
        const char* name;
        DWORD stream;
        VMR9ProcAmpControl control;
    };
    const Case cases[] = {
        {"brightness", 0, {sizeof(VMR9ProcAmpControl), ProcAmpControl9_Brightness, 100.5f, 1, 0, 1}},
        {"contrast", 0, {sizeof(VMR9ProcAmpControl), ProcAmpControl9_Contrast, 0, -0.1f, 0, 1}},
        {"hue", 0, {sizeof(VMR9ProcAmpControl), ProcAmpControl9_Hue, 0, 1, 181.0f, 1}},
        {"saturation", 0, {sizeof(VMR9ProcAmpControl), ProcAmpControl9_Saturation, 0, 1, 0, 10.5f}},
        {"size", 0, {20, ProcAmpControl9_Brightness, 0, 1, 0, 1}},
        {"flags", 0, {sizeof(VMR9ProcAmpControl), 0x10, 0, 1, 0, 1}},
        {"stream", 1, {sizeof(VMR9ProcAmpControl), ProcAmpControl9_Brightness, 0, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases are const and the call takes a pointer to a writable structure, so each one is
        // copied first.
        VMR9ProcAmpControl p = c.control;
        EXPECT_EQ(E_INVALIDARG, m_mixer->SetProcAmpControl(c.stream, &p));
        VMR9ProcAmpControl now{sizeof(now), 0, 0, 0, 0, 0};
        // Stream 0 is read even for the case that names stream 1, so a bad stream number must not
        // reach the first stream's values either.
        ASSERT_EQ(S_OK, m_mixer->GetProcAmpControl(0, &now));
        EXPECT_EQ(5.0f, now.Brightness);
        EXPECT_EQ(1.5f, now.Contrast);
        EXPECT_EQ(10.0f, now.Hue);
        EXPECT_EQ(2.0f, now.Saturation);
    }
    // The property field chooses which control's range is returned, and the call fills in the
    // rest.
    VMR9ProcAmpControlRange range{sizeof(range), ProcAmpControl9_Contrast, 0, 0, 0, 0};
    ASSERT_EQ(S_OK, m_mixer->GetProcAmpControlRange(0, &range));
    EXPECT_EQ(0.0f, range.MinValue);
    EXPECT_EQ(10.0f, range.MaxValue);
    EXPECT_EQ(1.0f, range.DefaultValue);
    EXPECT_EQ(S_OK, m_mixer->SetZOrder(0, 0));
    EXPECT_EQ(E_INVALIDARG, m_mixer->SetZOrder(3, 0));
}

}  // namespace
}  // namespace zp::test
