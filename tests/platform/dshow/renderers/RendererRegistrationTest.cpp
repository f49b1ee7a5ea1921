// The renderers in the class registry and in the graph: Render picks the Video Renderer for
// video and the audio renderer for sound; the VMR-9 and the Overlay Mixer are never picked but
// can be made by class id; the graph's IVideoWindow reaches the renderer's window.
#include <gtest/gtest.h>

#include <algorithm>

#include "TestFilters.h"
#include "VideoTestSupport.h"
#include "atlbase.h"
#include "dshow.h"
#include "zp/com/ClassRegistry.h"
#include "zp/dshow/Framework.h"

namespace zp::test {
namespace {

// One test reads merits straight from the class registry; the other shows their effect by letting
// a filter graph complete itself from a source and listing the class ids of the filters it then
// holds. The graph is never run, so choice and connection are tested, not playback. Each media
// type gets a fresh graph, which is finally asked for its video window to see whether a renderer
// stands behind it.
struct ComScope {
    ComScope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ComScope() { CoUninitialize(); }
};

std::vector<CLSID> ClassesIn(IGraphBuilder* graph) {
    std::vector<CLSID> out;
    CComPtr<IEnumFilters> e;
    // A failed enumeration gives an empty list, which then fails the check for the expected
    // renderer.
    if (FAILED(graph->EnumFilters(&e))) return out;
    IBaseFilter* f = nullptr;
    ULONG got = 0;
    // Next hands over a reference with each filter, so every pass of the loop has to release it.
    while (e->Next(1, &f, &got) == S_OK && got == 1) {
        CLSID clsid = GUID_NULL;
        f->GetClassID(&clsid);
        out.push_back(clsid);
        f->Release();
    }
    return out;
}

bool Contains(const std::vector<CLSID>& v, REFCLSID c) { return std::find(v.begin(), v.end(), c) != v.end(); }

TEST(RendererRegistrationTest, MeritsChooseWhatRenderPicks) {
    struct Case {
        const CLSID* clsid;
        bool candidate;
    };
    const Case cases[] = {{&CLSID_VideoRenderer, true}, {&CLSID_DSoundRender, true},
                          {&CLSID_VideoMixingRenderer9, false}, {&CLSID_OverlayMixer, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.clsid->Data1);
        auto entry = com::FindClass(*c.clsid);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(dshow::kFilterCategory, entry->category);
        // Render considers only filters whose merit is above MERIT_DO_NOT_USE; one exactly at that
        // value is left out, hence the strict comparison.
        EXPECT_EQ(c.candidate, entry->merit > DWORD(MERIT_DO_NOT_USE));
    }
}

TEST(RendererRegistrationTest, RenderPicksTheVideoAndAudioRenderers) {
    ComScope com;
    struct Case {
        dshow::MediaType type;
        const CLSID* expected;
        const CLSID* notExpected;
    };
    const Case cases[] = {
        {dshow::MakeVideoType(MEDIASUBTYPE_I420, kVideoWidth, kVideoHeight, 400000), &CLSID_VideoRenderer, &CLSID_DSoundRender},
        {dshow::MakePcmType(44100, 2), &CLSID_DSoundRender, &CLSID_VideoRenderer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.type.majortype == MEDIATYPE_Video ? "video" : "audio"));
        CComPtr<IGraphBuilder> graph;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         reinterpret_cast<void**>(&graph)));
        // The generator has no data to give, because Render needs only the media type the source's
        // pin offers.
        auto source = Make<PushSource>(c.type, 65536, [](int, BYTE*, long, REFERENCE_TIME&, REFERENCE_TIME&) { return 0L; });
        ASSERT_EQ(S_OK, graph->AddFilter(source, u"Source"));
        // Render has success codes other than S_OK, so success in general is tested and the filter
        // list decides the rest.
        ASSERT_TRUE(SUCCEEDED(graph->Render(source->Output())));
        const auto classes = ClassesIn(graph);
        EXPECT_TRUE(Contains(classes, *c.expected));
        EXPECT_FALSE(Contains(classes, *c.notExpected));
        EXPECT_FALSE(Contains(classes, CLSID_VideoMixingRenderer9));
        EXPECT_FALSE(Contains(classes, CLSID_OverlayMixer));
        // The graph's video window is the renderer's, and only when there is one.
        CComPtr<IVideoWindow> window;
        ASSERT_EQ(S_OK, graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)));
        OwnerWindow owner(100, 80);
        // The graph hands out IVideoWindow in both cases. Only a call on it shows whether a filter
        // with a window is present, and for sound alone it answers E_NOINTERFACE.
        const HRESULT hr = window->put_Owner(reinterpret_cast<OAHWND>(owner.Handle()));
        if (c.type.majortype == MEDIATYPE_Video) {
            EXPECT_EQ(S_OK, hr);
            // A child under the owner proves that the call reached a real window and not just a
            // stored setting.
            EXPECT_NE(nullptr, FirstChild(owner.Handle()));
            // The owner window is destroyed at the end of this pass, before the graph is released,
            // so the renderer's window is detached first; destroying a parent would destroy its
            // child too.
            window->put_Owner(0);
        } else {
            EXPECT_EQ(E_NOINTERFACE, hr);
        }
        CComPtr<IBaseFilter> graphSource(source.p);
        graph->RemoveFilter(graphSource);
    }
}

}  // namespace
}  // namespace zp::test
