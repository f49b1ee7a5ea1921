// zorbel-play's spectrum view: its own skin reaches the host before the first audio file and shows
// with the bars while audio plays; G, N, the menu and the command line pick the grid and the
// sample count of the window that shows it.
#include <VsualizationWnd.h>

#include "AppFixture.h"
#include "VisualSkin.h"
#include "media_fixtures.h"

namespace {

using zp::test::PumpUntil;

const auto* g_com = testing::AddGlobalTestEnvironment(new zp::test::ComEnvironment);

constexpr COLORREF kFrameLine = RGB(92, 108, 136);
constexpr COLORREF kBackground = RGB(14, 17, 24);

// A loud 440 Hz tone: bin 5 of 64 samples of every eighth frame, a full-height bar.
std::string Tone() {
    zp::test::ClipSpec spec;
    spec.video = zp::test::VideoCodec::None;
    spec.audio = zp::test::AudioCodec::Pcm;
    spec.sampleRate = 44100;
    spec.toneHz = 440;
    spec.amplitude = 0.5;
    spec.seconds = 6;
    return zp::test::MediaClip(spec);
}

PlayOptions AudioOptions(const std::string& file) {
    PlayOptions o;
    o.file = file;
    o.mediaType = 4;
    o.headless = false;
    o.width = 640;
    o.height = 480;
    o.sizeGiven = true;
    return o;
}

class ZorbelPlayVisual : public zp::test::AppWindowTest {
protected:
    CVsualizationWnd* StartPlaying(const PlayOptions& options) {
        if (!Start(options)) return nullptr;
        CZorbelPlayWnd& host = m_pFrame->Player();
        if (!PumpUntil([&] { return host.IsPlaying() == 1; })) return nullptr;
        return host.m_pVisualWnd;
    }
    // The background's corner in the visualization window's client coordinates.
    CPoint BackgroundOrigin(CVsualizationWnd* visual) const {
        CRect rc;
        visual->GetClientRect(&rc);
        return CPoint((rc.Width() - visual->m_bmpBack.m_nWidth) / 2, (rc.Height() - visual->m_bmpBack.m_nHeight) / 2);
    }
    // A column of the spectrum area (grid 0, margins on) whose bottom row shows a lit bar segment.
    bool BarShowsAt(CVsualizationWnd* visual, int bar) const {
        const CPoint o = BackgroundOrigin(visual);
        const int ah = CVisualSkin::kBackHeight - 16 - 22;
        const COLORREF c = ColourAt(visual->GetSafeHwnd(), o.x + 25 + 9 * bar + 2, o.y + 16 + ah - 1);
        return c != CLR_INVALID && GetGValue(c) > 150 && GetBValue(c) < 120;
    }
};

TEST_F(ZorbelPlayVisual, TheSkinAndTheBarsShowWhileAudioPlays) {
    const std::string tone = Tone();
    ASSERT_FALSE(tone.empty());
    CVsualizationWnd* visual = StartPlaying(AudioOptions(tone));
    ASSERT_NE(visual, nullptr);
    // The skin of the default layout: 32 wide bars in a framed area.
    EXPECT_EQ(visual->m_nBackID, CVisualSkin::kBackID);
    EXPECT_EQ(visual->m_nBarID, CVisualSkin::kBarID);
    EXPECT_EQ(CSize(visual->m_bmpBack.m_nWidth, visual->m_bmpBack.m_nHeight), CVisualSkin::BackgroundSize(0, 1));
    EXPECT_EQ(visual->m_nGridIndex, 0);
    EXPECT_EQ(visual->m_nSampleIndex, 1);
    EXPECT_TRUE(visual->m_bUseMargins);
    const CPoint o = BackgroundOrigin(visual);
    EXPECT_EQ(ColourAt(visual->GetSafeHwnd(), o.x + 24, o.y + 40), kFrameLine);
    EXPECT_EQ(ColourAt(visual->GetSafeHwnd(), o.x + 10, o.y + 40), kBackground);
    // The tone's bar lights up; a bar far from it does not.
    EXPECT_TRUE(PumpUntil([&] { return BarShowsAt(visual, 5); }));
    EXPECT_FALSE(BarShowsAt(visual, 25));
    // Its top is red once a frame draws it at its full height (a frame can come before the sound
    // does): the bar bitmap shades from green to red.
    COLORREF top = CLR_INVALID;
    EXPECT_TRUE(PumpUntil([&] {
        top = ColourAt(visual->GetSafeHwnd(), o.x + 25 + 9 * 5 + 2, o.y + 16 + 2);
        return top != CLR_INVALID && GetRValue(top) > 180 && GetGValue(top) < 120;
    })) << std::hex << top;
}

TEST_F(ZorbelPlayVisual, KeysSwitchTheGridAndTheSampleCount) {
    const std::string tone = Tone();
    ASSERT_FALSE(tone.empty());
    CVsualizationWnd* visual = StartPlaying(AudioOptions(tone));
    ASSERT_NE(visual, nullptr);
    CZorbelPlayWnd& host = m_pFrame->Player();

    Key('G');
    EXPECT_EQ(visual->m_nGridIndex, 1);
    EXPECT_FALSE(visual->m_bShowPeaks);
    EXPECT_EQ(host.m_nVisualGridIndex, 1);
    EXPECT_EQ(visual->m_bmpBack.m_nWidth, CVisualSkin::BackgroundSize(1, 1).cx);

    Key('N');
    EXPECT_EQ(visual->m_nSampleIndex, 2);
    EXPECT_EQ(host.m_nVisualSampleIndex, 2);
    EXPECT_EQ(visual->m_bmpBack.m_nWidth, CVisualSkin::BackgroundSize(1, 2).cx);
    for (int i = 0; i < 3; ++i) Key('N');
    EXPECT_EQ(visual->m_nSampleIndex, 1);

    Key('G');
    EXPECT_EQ(visual->m_nGridIndex, 0);
    EXPECT_TRUE(visual->m_bShowPeaks);
    EXPECT_TRUE(PumpUntil([&] { return BarShowsAt(visual, 5); }));
}

TEST_F(ZorbelPlayVisual, TheMenuHasBothEntries) {
    const std::string tone = Tone();
    ASSERT_FALSE(tone.empty());
    CVsualizationWnd* visual = StartPlaying(AudioOptions(tone));
    ASSERT_NE(visual, nullptr);
    RECT rc{};
    ::GetClientRect(Host(), &rc);
    Click(Host(), 1, rc.right / 2, rc.bottom / 2);
    CContextMenu& menu = m_pFrame->Menu();
    ASSERT_TRUE(menu.IsOpen());
    const auto& items = menu.Items();
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items.back().nID, static_cast<UINT>(ID_CTRL_QUIT));
    size_t grid = items.size(), samples = items.size();
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].nID == ID_VISUAL_GRID) grid = i;
        if (items[i].nID == ID_VISUAL_SAMPLES) samples = i;
    }
    ASSERT_LT(grid, items.size());
    ASSERT_LT(samples, items.size());
    EXPECT_NE(items[samples].strText.Find(u"64 bars"), -1);
    const CRect rcItem = menu.ItemRect(samples);
    Click(menu.GetSafeHwnd(), 0, rcItem.left + 10, rcItem.top + 5);
    EXPECT_FALSE(menu.IsOpen());
    EXPECT_EQ(visual->m_nSampleIndex, 2);
}

TEST_F(ZorbelPlayVisual, TheCommandLineChoosesTheLayout) {
    const std::string tone = Tone();
    ASSERT_FALSE(tone.empty());
    const char* argv[] = {"zorbel-play", "--visual-grid", "1", "--visual-samples", "3", tone.c_str()};
    PlayOptions o;
    std::string error;
    ASSERT_TRUE(ParseOptions(6, const_cast<char**>(argv), o, error)) << error;
    EXPECT_EQ(o.visualGrid, 1);
    EXPECT_EQ(o.visualSamples, 3);
    o.mediaType = 4;
    o.headless = false;
    o.width = 960;
    CVsualizationWnd* visual = StartPlaying(o);
    ASSERT_NE(visual, nullptr);
    EXPECT_EQ(visual->m_nGridIndex, 1);
    EXPECT_EQ(visual->m_nSampleIndex, 3);
    EXPECT_EQ(visual->m_bmpBack.m_nWidth, CVisualSkin::BackgroundSize(1, 3).cx);

    struct Bad {
        const char* option;
        const char* value;
    };
    for (const Bad& bad : {Bad{"--visual-grid", "2"}, Bad{"--visual-grid", "-1"}, Bad{"--visual-samples", "4"},
                           Bad{"--visual-samples", "x"}}) {
        const char* args[] = {"zorbel-play", bad.option, bad.value};
        PlayOptions p;
        std::string message;
        EXPECT_FALSE(ParseOptions(3, const_cast<char**>(args), p, message)) << bad.option << " " << bad.value;
        EXPECT_NE(message.find(bad.option), std::string::npos) << message;
    }
}

TEST(VisualSkinTest, TheAreaHoldsEveryBarOfTheLayout) {
    // Margins 25 + 16 (grid 0) and 6 + 5 (grid 1); the last bar ends without its gap.
    EXPECT_EQ(CVisualSkin::BackgroundSize(0, 1), CSize(25 + 32 * 9 - 3 + 16, CVisualSkin::kBackHeight));
    EXPECT_EQ(CVisualSkin::BackgroundSize(1, 3), CSize(6 + 128 * 7 - 2 + 5, CVisualSkin::kBackHeight));
    EXPECT_EQ(CVisualSkin::BackgroundSize(0, 0).cx, 25 + 16 * 9 - 3 + 16);
    // The bar bitmap is taller than the area and its gaps are magenta.
    const std::vector<std::uint8_t> bar = CVisualSkin::BarResource(0);
    ASSERT_GE(bar.size(), 40u);
    const auto u32 = [&](size_t at) { return bar[at] | bar[at + 1] << 8 | bar[at + 2] << 16 | bar[at + 3] << 24; };
    EXPECT_EQ(u32(4), 6);
    EXPECT_GT(static_cast<int>(u32(8)), CVisualSkin::kBackHeight - 16 - 22);
    // Bottom row first: row 6 from the bottom is the first gap, rows 0 to 5 are lit.
    const size_t stride = 20;  // 6 pixels of 3 bytes, padded to 4
    auto pixel = [&](int fromBottom) {
        const size_t at = 40 + stride * static_cast<size_t>(fromBottom);
        return RGB(bar[at + 2], bar[at + 1], bar[at]);
    };
    EXPECT_EQ(pixel(6), RGB(255, 0, 255));
    for (int r = 0; r < 6; ++r) EXPECT_NE(pixel(r), RGB(255, 0, 255)) << r;
    EXPECT_GT(GetGValue(pixel(0)), GetRValue(pixel(0)));  // green at the bottom
}

}  // namespace
