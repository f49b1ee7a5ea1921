// zorbel-play's panels in the headless display, driven by mouse and keys as a user would: the
// equaliser heard on the tone while it plays, the video effects seen on the picture, the subtitle
// menu's style seen in the text, and a subtitle file dropped on the video or named on the command
// line. Each step also writes the window's picture under the test's temporary folder.
#include <cmath>
#include <filesystem>
#include <fstream>

#include <zp/AudioDevice.h>

#include "AppFixture.h"
#include "VolumeCurve.h"
#include "MPPlayWnd.h"
#include "RunDir.h"
#include "media_fixtures.h"

namespace fs = std::filesystem;

namespace {

using zp::test::PumpUntil;

const auto* g_com = testing::AddGlobalTestEnvironment(new zp::test::ComEnvironment);

fs::path WorkDir() { return zp::test::RunDir("zorbel-play-panels"); }

PlayOptions Options(const std::string& file, int type = 0) {
    PlayOptions o;
    o.file = file;
    o.mediaType = type;
    o.headless = false;
    o.width = 640;
    o.height = 480;
    o.sizeGiven = true;
    o.fit = true;  // the picture covers the host
    return o;
}

// A grey video of fixed luma (or a coloured one), so text and effects stand out.
std::string FlatVideo(double seconds, int u = 128, int v = 128) {
    zp::test::ClipSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.seconds = seconds;
    spec.luma = 120;
    spec.chromaU = u;
    spec.chromaV = v;
    return zp::test::MediaClip(spec);
}

void WriteSmi(const fs::path& path) {
    std::ofstream(path) << "<SAMI><BODY><SYNC Start=0><P>Subtitle text here<SYNC Start=60000><P>&nbsp;</BODY></SAMI>";
}

class ZorbelPlayPanels : public zp::test::AppWindowTest {
protected:
    void Shot(const std::string& name) {
        zp::test::Pump(30);
        zp::automation::SavePng(m_hFrame, (WorkDir() / (name + ".png")).string());
    }
    // Pixels of the host's lower third far from the grey picture: the subtitle's glyphs and outline.
    int TextPixels(bool bYellowOnly = false) {
        RECT rc{};
        ::GetClientRect(Host(), &rc);
        std::vector<std::uint32_t> pixels;
        int width = 0, height = 0;
        if (!zp::automation::ReadPixels(m_hFrame, pixels, width, height)) return -1;
        const POINT origin = SurfacePoint(Host(), 0, 0);
        int count = 0;
        for (int y = rc.bottom * 2 / 3; y < rc.bottom; ++y)
            for (int x = 0; x < rc.right; ++x) {
                const int sx = origin.x + x, sy = origin.y + y;
                if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
                const std::uint32_t p = pixels[static_cast<size_t>(sy) * static_cast<size_t>(width) + static_cast<size_t>(sx)];
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                if (bYellowOnly)
                    count += r > 200 && g > 170 && b < 90;
                else
                    count += std::abs(r - 121) > 60 || std::abs(b - 121) > 60;
            }
        return count;
    }
    // The RMS of what the null sound device plays over about `ms` milliseconds.
    static double PlayedRms(int ms) {
        zp::audio::StartCapture(zp::audio::Format{48000, 2});
        zp::test::Pump(ms);
        std::vector<std::int16_t> samples = zp::audio::StopCapture();
        double sum = 0;
        size_t n = 0;
        for (size_t i = 0; i < samples.size(); i += 2, ++n) sum += double(samples[i]) * samples[i];
        return n ? std::sqrt(sum / double(n)) : 0.0;
    }
    void ClickPanel(CWnd& panel, CPoint pt) { Click(panel.GetSafeHwnd(), 0, pt.x, pt.y); }
};

TEST_F(ZorbelPlayPanels, EqualiserPanelChangesTheToneWhileItPlays) {
    zp::test::ClipSpec spec;
    spec.video = zp::test::VideoCodec::None;
    spec.audio = zp::test::AudioCodec::Pcm;
    spec.toneHz = 1000.0;
    spec.amplitude = 0.3;
    spec.seconds = 12.0;
    const std::string tone = zp::test::MediaClip(spec);
    ASSERT_FALSE(tone.empty());
    ASSERT_NE(Start(Options(tone, 4)), nullptr);
    CZorbelPlayWnd& host = m_pFrame->Player();
    ASSERT_TRUE(PumpUntil([&] { return host.IsPlaying() == 1; }));
    CEqPanel& eq = m_pFrame->Panels().Eq();
    CMPPlayWnd& audio = *host.m_pAudioWnd;
    auto bandGain = [&](int i) {
        DSFXParamEq p{};
        audio.m_pParamEq[i]->GetAllParameters(&p);
        return p.fGain;
    };
    ASSERT_TRUE(audio.m_pParamEq[5]);

    // E opens it with the focus; it shows ten bands with their centres.
    Key('E');
    ASSERT_TRUE(eq.IsShown());
    EXPECT_EQ(::GetFocus(), eq.GetSafeHwnd());
    ASSERT_EQ(10, eq.SliderCount());
    EXPECT_EQ(std::u16string(u"1k"), std::u16string(eq.SliderAt(5).strLabel));
    EXPECT_FLOAT_EQ(1000.0f, eq.Centre(5));
    Shot("eq-open");
    const COLORREF knobBefore = ColourAt(eq.GetSafeHwnd(), eq.PointForValue(5, 10).x, eq.PointForValue(5, 10).y);

    // Keys: Right to the 1 kHz band, Up ten times: +5 dB, heard on the tone.
    const double flat = PlayedRms(400);
    ASSERT_GT(flat, 2000.0);
    for (int i = 0; i < 5; ++i) Key(VK_RIGHT);
    EXPECT_EQ(5, eq.Selected());
    for (int i = 0; i < 10; ++i) Key(VK_UP);
    EXPECT_EQ(10, eq.Value(5));
    EXPECT_FLOAT_EQ(5.0f, bandGain(5));
    EXPECT_EQ(std::u16string(u"custom"), std::u16string(eq.PresetName()));
    zp::test::Pump(800);  // what was buffered before plays out
    const double raised = PlayedRms(400);
    EXPECT_NEAR(20.0 * std::log10(raised / flat), 5.0, 1.0);
    Shot("eq-1k-plus5");
    // The knob is drawn where the new value is (the selected knob in the focus colour).
    EXPECT_NE(knobBefore, ColourAt(eq.GetSafeHwnd(), eq.PointForValue(5, 10).x, eq.PointForValue(5, 10).y));

    // Page Down three times: 9 dB lower.
    for (int i = 0; i < 3; ++i) Key(VK_NEXT);
    EXPECT_EQ(-8, eq.Value(5));
    EXPECT_FLOAT_EQ(-4.0f, bandGain(5));

    // The mouse: a click at the top of the first band's track gives it +15 dB.
    ClickPanel(eq, eq.PointForValue(0, 30));
    EXPECT_EQ(30, eq.Value(0));
    EXPECT_FLOAT_EQ(15.0f, bandGain(0));
    // A drag down the second band follows the pointer.
    const CPoint from = eq.PointForValue(1, 0), to = eq.PointForValue(1, -20);
    const POINT a = SurfacePoint(eq.GetSafeHwnd(), from.x, from.y), b = SurfacePoint(eq.GetSafeHwnd(), to.x, to.y);
    zp::automation::MouseDown(m_hFrame, 0, a.x, a.y);
    zp::test::Pump(20);
    zp::automation::MouseMove(m_hFrame, b.x, b.y);
    zp::test::Pump(20);
    zp::automation::MouseUp(m_hFrame, 0, b.x, b.y);
    zp::test::Pump(20);
    EXPECT_EQ(-20, eq.Value(1));
    EXPECT_FLOAT_EQ(-10.0f, bandGain(1));

    // A preset button sets every band, as the control bar's presets do.
    const CRect rcRock = eq.ButtonRect(CEqPanel::kFirstPreset + 1);
    ASSERT_FALSE(rcRock.IsRectEmpty());
    ClickPanel(eq, rcRock.CenterPoint());
    EXPECT_EQ(std::u16string(u"rock"), std::u16string(eq.PresetName()));
    float freq[10], gain[10];
    ASSERT_TRUE(EqPreset("rock", freq, gain));
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(static_cast<int>(gain[i]), eq.Value(i)) << "band " << i;
        EXPECT_FLOAT_EQ(gain[i] * 0.5f, bandGain(i)) << "band " << i;
    }
    Shot("eq-rock");
    // P steps on to the next preset.
    Key('P');
    EXPECT_EQ(std::u16string(u"pop"), std::u16string(eq.PresetName()));

    // Reset: every band flat; Home does the same from the keyboard.
    ClickPanel(eq, eq.ButtonRect(CSliderPanel::kResetButton).CenterPoint());
    for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(0.0f, bandGain(i)) << "band " << i;
    Key(VK_UP);
    Key(VK_HOME);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(0, eq.Value(i));

    // The control bar's equaliser button shows its preset in the panel.
    const CRect rcEq = m_pFrame->Bar().ButtonRect(ID_CTRL_EQ_NEXT);
    Click(Bar(), 0, rcEq.CenterPoint().x, rcEq.CenterPoint().y);
    EXPECT_EQ(std::u16string(u"rock"), std::u16string(eq.PresetName()));
    EXPECT_EQ(static_cast<int>(gain[0]), eq.Value(0));

    // E again (from the panel) hides it; Esc does too; the keys then reach the window again.
    ClickPanel(eq, CPoint(4, 4));
    Key('E');
    EXPECT_FALSE(eq.IsShown());
    Key('E');
    ASSERT_TRUE(eq.IsShown());
    Key(VK_ESCAPE);
    EXPECT_FALSE(eq.IsShown());
    Key(VK_DOWN);
    EXPECT_EQ(host.GetVolumn(), CVolumeCurve::LevelFromPercent(95)) << "the arrow keys did not reach the window after the panel closed";
}

// The equaliser the panel shows is the one heard: it holds for the next sound file, whose player
// starts with flat bands of its own.
TEST_F(ZorbelPlayPanels, TheEqualiserHoldsForTheNextFile) {
    zp::test::ClipSpec spec;
    spec.video = zp::test::VideoCodec::None;
    spec.audio = zp::test::AudioCodec::Pcm;
    spec.seconds = 6.0;
    const std::string tone = zp::test::MediaClip(spec);
    ASSERT_FALSE(tone.empty());
    const fs::path dir = WorkDir() / "eq-next";
    fs::create_directories(dir);
    const std::string ext = fs::path(tone).extension().string();
    fs::copy_file(tone, dir / ("1" + ext), fs::copy_options::overwrite_existing);
    fs::copy_file(tone, dir / ("2" + ext), fs::copy_options::overwrite_existing);
    ASSERT_NE(Start(Options((dir / ("1" + ext)).string())), nullptr);
    CZorbelPlayWnd& host = m_pFrame->Player();
    ASSERT_EQ(m_pFrame->MediaType(), 4);
    ASSERT_TRUE(PumpUntil([&] { return host.IsPlaying() == 1; }));
    auto bandGain = [&](int i) {
        DSFXParamEq p{};
        if (!host.m_pAudioWnd->m_pParamEq[i]) return -99.0f;
        host.m_pAudioWnd->m_pParamEq[i]->GetAllParameters(&p);
        return p.fGain;
    };
    Key('P');
    CEqPanel& eq = m_pFrame->Panels().Eq();
    ASSERT_EQ(std::u16string(u"rock"), std::u16string(eq.PresetName()));
    float freq[10], gain[10];
    ASSERT_TRUE(EqPreset("rock", freq, gain));
    EXPECT_FLOAT_EQ(gain[0] * 0.5f, bandGain(0));
    Key(VK_NEXT);
    ASSERT_EQ(fs::path(std::u16string(m_pFrame->FilePath())).filename().string(), "2" + ext);
    ASSERT_TRUE(PumpUntil([&] { return host.IsPlaying() == 1; }));
    EXPECT_EQ(std::u16string(u"rock"), std::u16string(eq.PresetName()));
    for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(gain[i] * 0.5f, bandGain(i)) << "band " << i;
}

TEST_F(ZorbelPlayPanels, EffectsPanelChangesThePictureShown) {
    const std::string clip = FlatVideo(12.0, 160, 100);
    ASSERT_FALSE(clip.empty());
    ASSERT_NE(Start(Options(clip)), nullptr);
    CZorbelPlayWnd& host = m_pFrame->Player();
    ASSERT_TRUE(PumpUntil([&] { return host.IsPlaying() == 1; }));
    CEffectsPanel& fx = m_pFrame->Panels().Effects();
    RECT rcHost{};
    ::GetClientRect(Host(), &rcHost);
    // A point of the picture that the panel (at the top right) does not cover.
    const int px = rcHost.right / 4, py = rcHost.bottom * 3 / 4;
    ASSERT_TRUE(PumpUntil([&] { return ColourAt(Host(), px, py) != RGB(0, 0, 0); }));
    const COLORREF neutral = ColourAt(Host(), px, py);
    auto luma = [](COLORREF c) { return (66 * GetRValue(c) + 129 * GetGValue(c) + 25 * GetBValue(c)) / 256; };
    auto chroma = [](COLORREF c) { return std::abs(GetBValue(c) - GetRValue(c)); };

    // Context menu item or C opens it.
    Key('C');
    ASSERT_TRUE(fx.IsShown());
    EXPECT_EQ(::GetFocus(), fx.GetSafeHwnd());
    ASSERT_EQ(3, fx.SliderCount());
    Shot("effects-open");

    // Brightness: Page Up four times, +100: the picture is lighter.
    for (int i = 0; i < 4; ++i) Key(VK_PRIOR);
    EXPECT_EQ(100, fx.Value(0));
    EXPECT_TRUE(PumpUntil([&] { return luma(ColourAt(Host(), px, py)) >= luma(neutral) + 8; }))
        << "not lighter: " << luma(ColourAt(Host(), px, py)) << " vs " << luma(neutral);
    Shot("effects-brighter");

    // Saturation with the mouse: a click at the left end of its track, -500: the colour fades.
    ClickPanel(fx, fx.PointForValue(2, -500));
    EXPECT_EQ(-500, fx.Value(2));
    EXPECT_TRUE(PumpUntil([&] { return chroma(ColourAt(Host(), px, py)) * 10 <= chroma(neutral) * 7; }))
        << "not paler: " << chroma(ColourAt(Host(), px, py)) << " vs " << chroma(neutral);
    Shot("effects-paler");

    // Paused, a change shows at once on the frame standing still.
    Key(VK_ESCAPE);
    Key(VK_SPACE);
    ASSERT_TRUE(PumpUntil([&] { return host.IsPlaying() == 0; }));
    zp::test::Pump(200);
    const COLORREF pale = ColourAt(Host(), px, py);
    Key('C');
    ASSERT_TRUE(fx.IsShown());
    ClickPanel(fx, fx.PointForValue(2, 0));
    EXPECT_EQ(0, fx.Value(2));
    EXPECT_TRUE(PumpUntil([&] { return chroma(ColourAt(Host(), px, py)) >= chroma(pale) + 10; }, 2000))
        << "the paused picture did not change: " << chroma(ColourAt(Host(), px, py)) << " vs " << chroma(pale);
    EXPECT_EQ(0, host.IsPlaying()) << "the change started the video";
    Key(VK_ESCAPE);
    Key(VK_SPACE);
    Key('C');
    ASSERT_TRUE(fx.IsShown());

    // Contrast by keys: Down to it, Left lowers it.
    Key(VK_UP);
    EXPECT_EQ(1, fx.Selected());
    Key(VK_LEFT);
    EXPECT_EQ(-25, fx.Value(1));

    // Reset brings the picture back.
    ClickPanel(fx, fx.ButtonRect(CSliderPanel::kResetButton).CenterPoint());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(0, fx.Value(i));
    auto near = [](COLORREF a, COLORREF b) {
        return std::abs(GetRValue(a) - GetRValue(b)) <= 2 && std::abs(GetGValue(a) - GetGValue(b)) <= 2 &&
               std::abs(GetBValue(a) - GetBValue(b)) <= 2;
    };
    EXPECT_TRUE(PumpUntil([&] { return near(ColourAt(Host(), px, py), neutral); }));
    Key('C');
    EXPECT_FALSE(fx.IsShown());

    // Several panels open: Esc closes the one with the keyboard, the next Esc the others, which
    // no longer have it; the keys then reach the window again.
    CEqPanel& eq = m_pFrame->Panels().Eq();
    Key('E');
    Key('C');
    Key('T');
    ASSERT_TRUE(eq.IsShown() && fx.IsShown() && m_pFrame->Panels().Subtitles().IsShown());
    Key(VK_ESCAPE);
    EXPECT_FALSE(m_pFrame->Panels().Subtitles().IsShown());
    EXPECT_TRUE(eq.IsShown() && fx.IsShown());
    Key(VK_ESCAPE);
    EXPECT_FALSE(eq.IsShown());
    EXPECT_FALSE(fx.IsShown());
    const long volume = host.GetVolumn();
    Key(VK_DOWN);
    EXPECT_EQ(host.GetVolumn(), CVolumeCurve::Step(volume, -CVolumeCurve::kKeyStep)) << "the arrow keys did not reach the window after the panels closed";
}

TEST_F(ZorbelPlayPanels, SubtitleMenuStylesTheTextShown) {
    const fs::path dir = WorkDir() / "menu";
    fs::create_directories(dir);
    const fs::path video = dir / "movie.mp4";
    fs::copy_file(FlatVideo(20.0), video, fs::copy_options::overwrite_existing);
    WriteSmi(dir / "movie.smi");
    ASSERT_NE(Start(Options(video.string())), nullptr);
    CZorbelPlayWnd& host = m_pFrame->Player();
    ASSERT_TRUE(PumpUntil([&] { return host.IsPlaying() == 1; }));
    ASSERT_TRUE(PumpUntil([&] { return TextPixels() > 100; })) << "no subtitle from movie.smi";
    const int before = TextPixels();
    CSubtitleMenu& menu = m_pFrame->Panels().Subtitles();

    // From the right-click menu.
    RECT rcHost{};
    ::GetClientRect(Host(), &rcHost);
    Click(Host(), 1, rcHost.right / 2, rcHost.bottom / 2);
    ASSERT_TRUE(m_pFrame->Menu().IsOpen());
    size_t item = 0;
    const auto& items = m_pFrame->Menu().Items();
    while (item < items.size() && items[item].nID != ID_PANEL_SUBTITLES) ++item;
    ASSERT_LT(item, items.size());
    const CRect rcItem = m_pFrame->Menu().ItemRect(item);
    Click(m_pFrame->Menu().GetSafeHwnd(), 0, rcItem.left + 10, rcItem.top + 5);
    zp::test::Pump(50);
    ASSERT_TRUE(menu.IsShown());
    Shot("subtitle-menu");

    // Font size by keys: Down to the row (past the language), Right until 48 px: the text covers more.
    Key(VK_DOWN);
    EXPECT_EQ(CSubtitleMenu::kRowLanguage, menu.SelectedRow());
    Key(VK_DOWN);
    EXPECT_EQ(CSubtitleMenu::kRowSize, menu.SelectedRow());
    while (menu.FontSize() != 48) Key(VK_RIGHT);
    EXPECT_TRUE(PumpUntil([&] { return TextPixels() > before * 3 / 2; })) << TextPixels() << " vs " << before;
    EXPECT_EQ(1, host.IsPlaying()) << "the video stopped";
    Shot("subtitle-48px");

    // Colour by the mouse: a click on the row, yellow.
    ASSERT_EQ(0, TextPixels(true));
    const CRect rcColour = menu.RowRect(CSubtitleMenu::kRowColour);
    Click(menu.GetSafeHwnd(), 0, rcColour.left + 20, rcColour.CenterPoint().y);
    EXPECT_EQ(RGB(255, 230, 0), menu.Colour());
    EXPECT_TRUE(PumpUntil([&] { return TextPixels(true) > 100; })) << "no yellow text";
    Shot("subtitle-yellow");

    // Outline: a wider one.
    Key(VK_DOWN);
    EXPECT_EQ(CSubtitleMenu::kRowOutline, menu.SelectedRow());
    const int outlined = TextPixels();
    while (menu.Outline() != 6) Key(VK_RIGHT);
    EXPECT_TRUE(PumpUntil([&] { return TextPixels() > outlined; }));

    // On/off: the first row switches the text off, and the main window knows it.
    const CRect rcShown = menu.RowRect(CSubtitleMenu::kRowShown);
    Click(menu.GetSafeHwnd(), 0, rcShown.left + 20, rcShown.CenterPoint().y);
    EXPECT_EQ(std::u16string(u"Subtitles: off"), std::u16string(menu.RowText(CSubtitleMenu::kRowShown)));
    EXPECT_TRUE(PumpUntil([&] { return TextPixels() == 0; }));
    Shot("subtitle-off");
    Key(VK_RETURN);
    EXPECT_TRUE(PumpUntil([&] { return TextPixels(true) > 100; }));
    Key(VK_ESCAPE);
    EXPECT_FALSE(menu.IsShown());
}

// A two-language subtitle file: the menu lists its languages and shows the one chosen (the text on
// the video changes with it); the file row opens a list of the folder's subtitle files; a video
// without any says so instead of "on".
TEST_F(ZorbelPlayPanels, SubtitleMenuChoosesTheLanguageAndTheFile) {
    const fs::path dir = WorkDir() / "languages";
    fs::create_directories(dir);
    const fs::path video = dir / "film.mp4";
    fs::copy_file(FlatVideo(20.0), video, fs::copy_options::overwrite_existing);
    std::ofstream(dir / "film.smi") << "<SAMI><HEAD><STYLE TYPE=\"text/css\"><!--\n"
                                       ".ENCC { Name: English; lang: en-US; }\n"
                                       ".KRCC { Name: Korean; lang: ko-KR; }\n"
                                       "--></STYLE></HEAD><BODY>\n"
                                       "<SYNC Start=0><P Class=ENCC>I\n"
                                       "<SYNC Start=0><P Class=KRCC>\xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4\xEB\x9D\xBC"
                                       "\xEB\xA7\x88\xEB\xB0\x94\xEC\x82\xAC\xEC\x95\x84\n"
                                       "<SYNC Start=60000><P Class=ENCC>&nbsp;\n</BODY></SAMI>\n";
    WriteSmi(dir / "other.smi");
    ASSERT_NE(Start(Options(video.string())), nullptr);
    CZorbelPlayWnd& host = m_pFrame->Player();
    ASSERT_TRUE(PumpUntil([&] { return host.IsPlaying() == 1; }));
    ASSERT_EQ(host.GetSubtitleClassCount(), 2);
    CSubtitleMenu& menu = m_pFrame->Panels().Subtitles();
    EXPECT_EQ(std::u16string(menu.RowText(CSubtitleMenu::kRowShown)), u"Subtitles: on");
    const int first = host.GetSubtitleClass();
    ASSERT_TRUE(first == 0 || first == 1) << first;
    ASSERT_TRUE(PumpUntil([&] { return TextPixels() > 20; })) << "no subtitle shown";
    const int textBefore = TextPixels();
    const std::u16string rowBefore(menu.RowText(CSubtitleMenu::kRowLanguage));
    EXPECT_NE(rowBefore.find(first == 0 ? u"English (en-US)" : u"Korean (ko-KR)"), std::u16string::npos);
    EXPECT_NE(rowBefore.find(u"of 2"), std::u16string::npos);

    // The language row: Right shows the other class.
    Key('T');
    ASSERT_TRUE(menu.IsShown());
    Key(VK_DOWN);
    ASSERT_EQ(menu.SelectedRow(), CSubtitleMenu::kRowLanguage);
    Key(VK_RIGHT);
    EXPECT_EQ(host.GetSubtitleClass(), 1 - first);
    EXPECT_NE(std::u16string(menu.RowText(CSubtitleMenu::kRowLanguage)), rowBefore);
    // One letter against eight syllables: the shown text changes size with the class.
    EXPECT_TRUE(PumpUntil([&] { return std::abs(TextPixels() - textBefore) > textBefore / 2; }))
        << TextPixels() << " vs " << textBefore;

    // The file row opens a list of the folder's subtitle files; Enter on one uses it.
    while (menu.SelectedRow() != CSubtitleMenu::kRowFile) Key(VK_DOWN);
    Key(VK_RETURN);
    zp::test::Pump(30);
    CFolderListWnd& list = m_pFrame->FileList();
    ASSERT_TRUE(list.IsOpen());
    std::vector<std::u16string> names;
    for (const CString& n : list.Names()) names.emplace_back(n);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"..", u"film.smi", u"other.smi"}));
    Key(VK_END);
    Key(VK_RETURN);
    zp::test::Pump(50);
    EXPECT_FALSE(list.IsOpen());
    EXPECT_EQ(fs::path(std::u16string(menu.Source())).filename(), "other.smi");

    // A video with no subtitle file: the menu and the subtitle switch say there is none.
    const fs::path bare = dir / "bare.mp4";
    fs::copy_file(video, bare, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(m_pFrame->OpenMedia(CString(bare.u16string().c_str()), 0));
    EXPECT_EQ(std::u16string(menu.RowText(CSubtitleMenu::kRowShown)), u"Subtitles: none for this video");
    EXPECT_EQ(std::u16string(menu.RowText(CSubtitleMenu::kRowLanguage)), u"Language: -");
    m_pFrame->SendMessage(WM_COMMAND, ID_CTRL_SUBTITLES, 0);
    ASSERT_FALSE(m_pFrame->Osd().Lines().empty());
    EXPECT_EQ(std::u16string(m_pFrame->Osd().Lines()[0]), u"no subtitles for this video");
}

TEST_F(ZorbelPlayPanels, ASubtitleFileDroppedOrNamedShowsOnTheVideo) {
    const fs::path dir = WorkDir() / "drop";
    fs::create_directories(dir);
    const fs::path video = dir / "plain.mp4";
    fs::copy_file(FlatVideo(20.0), video, fs::copy_options::overwrite_existing);
    const fs::path smi = dir / "other-name.SMI";
    WriteSmi(smi);
    ASSERT_NE(Start(Options(video.string())), nullptr);
    CZorbelPlayWnd& host = m_pFrame->Player();
    ASSERT_TRUE(PumpUntil([&] { return host.IsPlaying() == 1; }));
    zp::test::Pump(300);
    EXPECT_EQ(0, TextPixels());

    const std::u16string wide(smi.u16string());
    ASSERT_TRUE(zp::automation::DropFiles(m_hFrame, 100, 100, {wide}));
    EXPECT_TRUE(PumpUntil([&] { return TextPixels() > 100; })) << "the dropped file does not show";
    EXPECT_EQ(3, m_pFrame->MediaType()) << "the subtitle file was opened as a medium";
    EXPECT_EQ(1, host.IsPlaying());
    EXPECT_EQ(wide, std::u16string(m_pFrame->Panels().Subtitles().Source()));
    Shot("subtitle-dropped");

    // Named on the command line.
    PlayOptions o = Options(video.string());
    o.subtitleFile = smi.string();
    ASSERT_NE(Start(o), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return m_pFrame->Player().IsPlaying() == 1; }));
    EXPECT_TRUE(PumpUntil([&] { return TextPixels() > 100; })) << "--subtitle-file does not show";
}

}  // namespace
