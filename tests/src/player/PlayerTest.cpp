// The media player window on real graphs: the video chain in both renderer variants with and
// without a subtitle file, the audio equaliser chain and the sample tap, the branches of play,
// stop, volume and speed, the position reports, the effects, and the trace lines of each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DirectVobSub.h"
#include "Dump2Notepad.h"
#include "MPPlayWnd.h"
#include "PlayerFixture.h"
#include "ZorbelPlayWnd.h"
#include "media_fixtures.h"
#include "WideString.h"
#include "zp/Automation.h"
#include "zp/dshow/BaseFilter.h"

namespace {

using zp::test::Wide;

// The player's parent, recording what it is sent.
class CRecordingWnd : public CWnd {
public:
    // One notification as it was at the moment of its arrival; wParam tells the kinds apart: the
    // tests expect 2 once for an open and 1 for each position report.
    struct Message {
        UINT message;
        WPARAM wParam;
        LONGLONG position;  // for position reports
    };
    std::vector<Message> messages;

protected:
    // Keeps UM_GRAPH_NOTIFY from the base class and answers 1; every other message takes the
    // normal CWnd path, so the host still behaves as a window. The position is loaded here, while
    // the message is being handled, because lParam only points at a counter whose value can change
    // later.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == UM_GRAPH_NOTIFY) {
            // Only a report with wParam 1 and a non-null lParam is read as a pointer to the atomic
            // position; anything else is recorded with position 0.
            LONGLONG pos = wParam == 1 && lParam ? reinterpret_cast<const std::atomic<LONGLONG>*>(lParam)->load() : 0;
            messages.push_back({message, wParam, pos});
            return 1;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Runs the player under the recording host, so a test can check three things together: the
// player's own members, the messages in m_host.messages and the trace lines. The framework builds
// a new fixture for each test, so messages never carry over from one test to the next.
class PlayerTest : public zp::test::PlayerFixtureOn<CRecordingWnd> {
protected:
    std::vector<std::string> Trace() const { return m_trace.Lines(); }
    // Matches a whole line exactly, leading spaces and punctuation included, so the strings in the
    // tests have to be spelled just as the player traces them.
    bool Traced(const std::string& line) const {
        // The lines are held in a local copy so that begin and end come from the same vector.
        auto lines = m_trace.Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    zp::moviebase::TraceCapture m_trace;
};

// Puts a copy of the clip and a SAMI file of the same base name into one folder and returns the
// path of the copy. With the name "with-smi" and an .mp4 clip this gives with-smi.mp4 beside
// with-smi.SMI. Each test passes its own name, so the tests do not overwrite each other's files.
std::string ClipWithSubtitle(const std::string& clip, const std::string& name) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(testing::TempDir()) / "player-smi";
    fs::create_directories(dir);
    fs::path video = dir / (name + fs::path(clip).extension().string());
    // The folder outlives a run; without overwrite_existing a second run would throw on the file
    // left by the first.
    fs::copy_file(clip, video, fs::copy_options::overwrite_existing);
    // SAMI times are in milliseconds: the text stands from 0 to 900, then a blank caption replaces
    // it. The stream is a temporary, so the file is flushed and closed at the end of this
    // statement, before a player can open it.
    std::ofstream(dir / (name + ".SMI")) << "<SAMI><BODY><SYNC Start=0><P>Subtitle text<SYNC Start=900><P>&nbsp;"
                                            "</BODY></SAMI>";
    return video.string();
}

DEFINE_GUID(CLSID_TestVobSub, 0x6d1c0b11, 0x2222, 0x4b4b, 0x91, 0x02, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76);

// A filter without pins that answers the third-party subtitle filter's control interface and
// records what it is told.
class CTestVobSub final : public zp::dshow::BaseFilter, public IDirectVobSub {
public:
    CTestVobSub() : BaseFilter(CLSID_TestVobSub) {}
    // Both bases bring their own IUnknown methods; these three overrides send both to BaseFilter,
    // so one reference count and one QueryInterface serve the whole object.
    STDMETHODIMP_(ULONG) AddRef() override { return BaseFilter::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return BaseFilter::Release(); }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return BaseFilter::QueryInterface(riid, ppv); }
    // With no pins nothing can connect to the filter, so adding it to a graph leaves the video
    // path as it was.
    int GetPinCount() override { return 0; }
    zp::dshow::BasePin* GetPin(int) override { return nullptr; }
    STDMETHODIMP get_FileName(WCHAR*) override { return E_NOTIMPL; }
    STDMETHODIMP put_FileName(WCHAR*) override { return E_NOTIMPL; }
    STDMETHODIMP get_LanguageCount(int*) override { return E_NOTIMPL; }
    STDMETHODIMP get_LanguageName(int, WCHAR**) override { return E_NOTIMPL; }
    STDMETHODIMP get_SelectedLanguage(int*) override { return E_NOTIMPL; }
    STDMETHODIMP put_SelectedLanguage(int) override { return E_NOTIMPL; }
    STDMETHODIMP get_HideSubtitles(bool* hide) override {
        if (hide) *hide = m_bHidden;
        return S_OK;
    }
    // Counts every call, not only changes, so a test can also notice a filter that was told the
    // same thing twice.
    STDMETHODIMP put_HideSubtitles(bool hide) override {
        m_bHidden = hide;
        ++m_nCalls;
        return S_OK;
    }
    bool m_bHidden = false;
    int m_nCalls = 0;

protected:
    // The cast selects the IDirectVobSub part of the object, whose address differs from that of
    // the filter part. The caller receives its own reference, hence the AddRef; all other
    // interfaces are left to BaseFilter.
    HRESULT QueryFilterInterface(REFIID riid, void** ppv) override {
        if (IsEqualGUID(riid, IID_IDirectVobSub)) {
            *ppv = static_cast<IDirectVobSub*>(this);
            AddRef();
            return S_OK;
        }
        return BaseFilter::QueryFilterInterface(riid, ppv);
    }
};

zp::test::ClipSpec VideoSpec() {
    zp::test::ClipSpec spec;
    spec.width = 320;
    spec.height = 240;
    // One second is 10,000,000 in the 100-nanosecond units in which the player's positions and
    // durations are compared below.
    spec.seconds = 1.0;
    return spec;
}

}  // namespace

TEST_F(PlayerTest, VideoWithoutSubtitleGetsTheOverlayMixerChain) {
    ASSERT_EQ(S_OK, m_player.Open(Wide(zp::test::MediaClip(VideoSpec())), 1));
    EXPECT_TRUE(m_player.m_bVideo);
    EXPECT_FALSE(m_player.m_bSmi);
    EXPECT_FALSE(m_player.m_pSubTitleFilter);
    EXPECT_TRUE(m_player.m_pOverlayMixFilter);
    EXPECT_TRUE(m_player.m_pMixerPinConfig);
    EXPECT_TRUE(m_player.m_pVideoWindow);
    EXPECT_TRUE(m_player.m_bCanSpeedUp);
    EXPECT_TRUE(Traced(" 자막없음. m_pOverlayMixFilter 에 핀연결 시도"));
    EXPECT_TRUE(Traced(" m_pOverlayMixFilter와 비디오렌더러 연결 완료"));
    // The trace carries the result of trying a rate of 1.5; the zero code is the success that goes
    // with m_bCanSpeedUp above.
    EXPECT_TRUE(Traced("m_pSeeking->SetRate(1.5) : 00000000"));
    EXPECT_TRUE(Traced("!!------ 그래프 구성 완료 ------!!"));
    EXPECT_TRUE(Traced(" @@ AddSubTitleFilter 완료 @@"));
    // The open is reported to the parent once, synchronously.
    ASSERT_EQ(1u, m_host.messages.size());
    EXPECT_EQ(2u, m_host.messages[0].wParam);
}

TEST_F(PlayerTest, SubtitleFileBesideTheVideoPutsTheFilterIn) {
    std::string video = ClipWithSubtitle(zp::test::MediaClip(VideoSpec()), "with-smi");
    ASSERT_EQ(S_OK, m_player.Open(Wide(video), 1));
    EXPECT_TRUE(m_player.m_bSmi);
    ASSERT_TRUE(m_player.m_pSubTitleFilter);
    EXPECT_TRUE(m_player.m_pOverlayMixFilter);
    EXPECT_TRUE(Traced("m_bSmi Connect(pOutPin4,pVRInPin);"));
    // With a subtitle filter in the chain the call answers 1; on a player with nothing open it
    // answers 0, as EmptyStateAnswersAsDesigned checks.
    EXPECT_EQ(1, m_player.SetEnableSubtitle(FALSE));
    EXPECT_FALSE(m_player.m_bShowSubtitle);
}

TEST_F(PlayerTest, ThirdPartySubtitlesAreHiddenWhenTheSmiFileShows) {
    std::string video = ClipWithSubtitle(zp::test::MediaClip(VideoSpec()), "vobsub-smi");
    ASSERT_EQ(S_OK, m_player.Open(Wide(video), 1));
    // The raw pointer is kept to read the counters, which the interface does not offer; the
    // CComPtr beside it holds the reference that keeps the object alive to the end of the test.
    auto* first = new CTestVobSub;
    CComPtr<IBaseFilter> firstRef(first);
    auto* second = new CTestVobSub;
    CComPtr<IBaseFilter> secondRef(second);
    // Both filters join after Open has built its chain, so their counters are still 0 when
    // BuildVideoChain is called directly.
    ASSERT_EQ(S_OK, m_player.m_pGraph->AddFilter(firstRef, u"VobSub 1"));
    ASSERT_EQ(S_OK, m_player.m_pGraph->AddFilter(secondRef, u"VobSub 2"));
    // A later build of the chain (as SetSubtitleFont makes) hides the first one that answers.
    EXPECT_TRUE(SUCCEEDED(m_player.BuildVideoChain(0)));
    // Checked as a sum because the test does not depend on which of the two filters is found
    // first: 1 + 0 and 0 + 1 both pass, while hiding both would give 2.
    EXPECT_EQ(1, first->m_nCalls + second->m_nCalls);
    EXPECT_TRUE(first->m_bHidden || second->m_bHidden);
    EXPECT_FALSE(first->m_bHidden && second->m_bHidden);

    // Without a subtitle file nothing is hidden.
    first->m_bHidden = second->m_bHidden = false;
    // Starts the count again, so that any call seen below must come from the second build.
    first->m_nCalls = second->m_nCalls = 0;
    m_player.m_bSmi = FALSE;
    m_player.BuildVideoChain(0);
    EXPECT_EQ(0, first->m_nCalls + second->m_nCalls);
}

TEST_F(PlayerTest, SubtitleBesideTheVideoShowsOnThePicture) {
    std::string video = ClipWithSubtitle(zp::test::MediaClip(VideoSpec()), "shown-smi");
    ASSERT_EQ(S_OK, m_player.Open(Wide(video), 1));
    m_player.SetViewMode(VIEW_MODE_FIT);
    ASSERT_EQ(S_OK, m_player.Play());
    // About 400 ms of play ends well inside the caption's 0 to 900 ms; the pause that follows
    // holds that frame while the pixels are read.
    zp::automation::PumpFor(400);
    m_player.PlayPause();
    zp::automation::PumpFor(100);
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(zp::automation::ReadPixels(m_host.GetSafeHwnd(), pixels, w, h));
    // The frames are one flat grey: text shows as pixels far from it (white glyphs, black outline).
    const std::uint32_t background = pixels[0];
    // Counts pixels in rows [top, bottom) whose lowest byte, blue in a BGRA word, differs from the
    // background by more than 60. One channel is enough because the frame is grey and the text
    // black and white.
    auto textIn = [&](int top, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t p = pixels[static_cast<size_t>(y * w + x)];
                int d = std::abs(static_cast<int>(p & 0xFF) - static_cast<int>(background & 0xFF));
                count += d > 60;
            }
        return count;
    };
    // On a picture 480 rows high this looks at rows 320 to 479, where the caption belongs; the
    // next check takes rows 0 to 159, which must stay entirely flat.
    EXPECT_GT(textIn(h * 2 / 3, h), 200);
    EXPECT_EQ(0, textIn(0, h / 3));
    m_player.Stop();
}

TEST_F(PlayerTest, LongFolderNamesLookForNoSubtitleRatherThanAWrongOne) {
    namespace fs = std::filesystem;
    // A folder part longer than the split buffers can hold.
    fs::path dir = fs::path(testing::TempDir()) / std::string(120, 'd') / std::string(120, 'e') / std::string(120, 'f');
    // The three names add up to 360 characters, yet each one alone stays below the usual limit of
    // 255 for a single name, so the folder can be created.
    fs::create_directories(dir);
    fs::path video = dir / "long.mp4";
    fs::copy_file(zp::test::MediaClip(VideoSpec()), video, fs::copy_options::overwrite_existing);
    // A matching subtitle file really is there, so m_bSmi staying false below results from the
    // long path and not from a missing file.
    std::ofstream(dir / "long.SMI") << "<SAMI><BODY><SYNC Start=0><P>x</BODY></SAMI>";
    EXPECT_EQ(S_OK, m_player.Open(Wide(video.string()), 1));
    EXPECT_FALSE(m_player.m_bSmi);
    EXPECT_FALSE(m_player.m_pSubTitleFilter);
}

TEST_F(PlayerTest, Vmr9VariantTakesTheMixerControl) {
    // Has to be set before Open, since Open builds the chain for the renderer chosen at that time.
    m_player.m_bUseVMR9 = TRUE;
    ASSERT_EQ(S_OK, m_player.Open(Wide(zp::test::MediaClip(VideoSpec())), 1));
    EXPECT_TRUE(m_player.m_pVMRMixerControl);
    EXPECT_FALSE(m_player.m_pOverlayMixFilter);
    EXPECT_TRUE(Traced("vrenderID !=  CLSID_VideoMixingRenderer9"));
    EXPECT_TRUE(Traced("AddFilter(VMR9));"));
    EXPECT_TRUE(Traced(" 자막없음. VMR 에 핀연결 시도"));
    EXPECT_TRUE(Traced("비디오렌더러 연결 완료"));

    // Effects reach the mixer with the scaling of the table.
    m_player.SetVideoEffect(100, 500, 500);
    VMR9ProcAmpControl pa{};
    // The structure is input as well as output: its size and the flags for the wanted values must
    // be filled in before the call.
    pa.dwSize = sizeof pa;
    pa.dwFlags = 0x0B;
    ASSERT_EQ(S_OK, m_player.m_pVMRMixerControl->GetProcAmpControl(0, &pa));
    // 100 × 0.1 gives 10, and (500 + 1000) / 1000 gives 1.5 for both contrast and saturation.
    EXPECT_FLOAT_EQ(10.0f, pa.Brightness);
    EXPECT_FLOAT_EQ(1.5f, pa.Contrast);
    EXPECT_FLOAT_EQ(1.5f, pa.Saturation);
    m_player.SetVideoEffect(0, 0, 57);
    ASSERT_EQ(S_OK, m_player.m_pVMRMixerControl->GetProcAmpControl(0, &pa));
    EXPECT_NEAR(1.057f, pa.Saturation, 1e-6);
}

TEST_F(PlayerTest, OverlayEffectsFollowTheTable) {
    ASSERT_EQ(S_OK, m_player.Open(Wide(zp::test::MediaClip(VideoSpec())), 1));
    ASSERT_TRUE(m_player.m_pMixerPinConfig);
    struct Row {
        // Brightness is 750 + 5b, so 100 gives 1250 and -100 gives 250. Contrast is 10000 + 10c,
        // so 500 gives 15000. Saturation follows the same rule as contrast when negative, but a
        // positive value is first divided by ten as an integer: 500 becomes 50 and gives 10500, 57
        // becomes 5 and gives 10050.
        int b, c, s;
        LONG brightness, contrast, saturation;
    } rows[] = {{0, 0, 0, 750, 10000, 10000},
                {100, 500, 500, 1250, 15000, 10500},
                {-100, -500, -500, 250, 5000, 5000},
                {0, 0, 57, 750, 10000, 10050}};
    for (const Row& r : rows) {
        m_player.SetVideoEffect(r.b, r.c, r.s);
        DDCOLORCONTROL cc{};
        cc.dwSize = sizeof cc;
        cc.dwFlags = 0x6F;
        ASSERT_EQ(S_OK, m_player.m_pMixerPinConfig->GetOverlaySurfaceColorControls(&cc));
        EXPECT_EQ(r.brightness, cc.lBrightness);
        EXPECT_EQ(r.contrast, cc.lContrast);
        EXPECT_EQ(r.saturation, cc.lSaturation);
    }
}

TEST_F(PlayerTest, AudioOnlyFileOpenedAsVideoHasNoVideoChainAndPaintsBlack) {
    zp::test::ClipSpec spec;
    spec.video = zp::test::VideoCodec::None;
    ASSERT_EQ(S_OK, m_player.Open(Wide(zp::test::MediaClip(spec)), 1));
    EXPECT_FALSE(m_player.m_pVideoWindow);
    // A direct call gives the reason there is no chain: the file has no video stream to build one
    // for, and yet Open itself succeeded.
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, m_player.BuildVideoChain(1));
    m_player.Invalidate(TRUE);
    zp::automation::PumpUntilIdle();
    // Starts as white, so a read that left the variable untouched could not pass for the black
    // expected below.
    COLORREF c = 0xFFFFFFFF;
    ASSERT_TRUE(zp::automation::PixelAt(m_host.GetSafeHwnd(), 320, 240, c));
    EXPECT_EQ(RGB(0, 0, 0), c);
}

TEST_F(PlayerTest, AudioGetsTenBandsAndTheSampleTap) {
    zp::test::ClipSpec spec;
    spec.video = zp::test::VideoCodec::None;
    // Must come before Open: the refusal is that of a player that has no sample tap yet.
    ASSERT_EQ(E_FAIL, m_player.SetSampleCallback(nullptr, nullptr));
    ASSERT_EQ(S_OK, m_player.Open(Wide(zp::test::MediaClip(spec)), 2));
    EXPECT_FALSE(m_player.m_bVideo);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(m_player.m_pParamEq[i]) << "band " << i + 1;
    ASSERT_TRUE(m_player.m_pSampleTap);

    float centres[10] = {80, 125, 250, 500, 1000, 2000, 4000, 8000, 12000, 16000};
    // The first two gains are checked below at half their value: 10 becomes 5 and -24 becomes -12.
    // The bandwidth of 12 is not among the arguments; the player supplies it.
    float gains[10] = {10, -24, 0, 0, 0, 0, 0, 0, 0, 2};
    EXPECT_EQ(0, m_player.SetEQParam(centres, gains, 10));
    DSFXParamEq band{};
    ASSERT_EQ(S_OK, m_player.m_pParamEq[0]->GetAllParameters(&band));
    EXPECT_FLOAT_EQ(80.0f, band.fCenter);
    EXPECT_FLOAT_EQ(12.0f, band.fBandwidth);
    EXPECT_FLOAT_EQ(5.0f, band.fGain);
    ASSERT_EQ(S_OK, m_player.m_pParamEq[1]->GetAllParameters(&band));
    EXPECT_FLOAT_EQ(-12.0f, band.fGain);

    // The tap calls back for the samples while the file plays.
    static std::atomic<int> calls{0};
    // The counter is static so that the lambda needs no capture and can be passed as a plain
    // function pointer. It therefore outlives the test and has to be reset for a repeated run; it
    // is atomic because samples may arrive on another thread.
    calls = 0;
    ASSERT_EQ(S_OK, m_player.SetSampleCallback(
                        [](IMediaSample*, DWORD, DWORD, void*) -> int {
                            ++calls;
                            return 0;
                        },
                        nullptr));
    ASSERT_EQ(S_OK, m_player.Play());
    zp::automation::PumpFor(400);
    m_player.Stop();
    EXPECT_GT(calls.load(), 0);
    m_player.SetSampleCallback(nullptr, nullptr);
}

TEST_F(PlayerTest, EmptyStateAnswersAsDesigned) {
    // Nothing has been opened here: Stop and Play report an error, while the other calls answer 0
    // and do nothing that needs a graph.
    EXPECT_EQ(E_UNEXPECTED, m_player.Stop());
    EXPECT_EQ(E_UNEXPECTED, m_player.Play());
    EXPECT_EQ(0, m_player.PlayPause());
    EXPECT_EQ(0, m_player.SetSpeed(1.5f));
    EXPECT_EQ(0, m_player.SetEQParam(nullptr, nullptr, 0));
    EXPECT_EQ(0, m_player.SetEnableSubtitle(TRUE));
    // TearDown makes this same call after every test, so it has to work on a player that is
    // already empty.
    EXPECT_EQ(0, m_player.Open(CString(), 0));

    // The volume is kept even without a graph. Values of -3000 and below become -10000, full
    // silence; those above 0 become 0; -2999 is the lowest value kept as given.
    m_player.SetVolumn(-3000);
    EXPECT_EQ(-10000, m_player.m_lVolume);
    m_player.SetVolumn(5);
    EXPECT_EQ(0, m_player.m_lVolume);
    m_player.SetVolumn(-2999);
    EXPECT_EQ(-2999, m_player.m_lVolume);
}

TEST_F(PlayerTest, MissingFileLeavesAnErrorCodeAndNoGraph) {
    HRESULT hr = m_player.Open(Wide(testing::TempDir() + "missing.mp4"), 1);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(0u, m_player.m_dwErrorCode);
    EXPECT_FALSE(m_player.IsValid());
    // A failed open sends the parent no notification, unlike the single one that follows a
    // successful open.
    EXPECT_TRUE(m_host.messages.empty());
}

TEST_F(PlayerTest, PlayReportsIncreasingPositionsToTheControlWindow) {
    ASSERT_EQ(S_OK, m_player.Open(Wide(zp::test::MediaClip(VideoSpec())), 1));
    // Drops the report of the open, so that only messages from playing remain.
    m_host.messages.clear();
    m_player.SetControlWnd(&m_host);
    ASSERT_EQ(S_OK, m_player.Play());
    EXPECT_NE(0u, m_player.m_uTimerID);
    UINT first = m_player.m_uTimerID;
    // A second Play leaves one timer running.
    m_player.Play();
    EXPECT_NE(0u, m_player.m_uTimerID);
    // A new id shows that the second Play replaced the timer instead of keeping the first.
    EXPECT_NE(first, m_player.m_uTimerID);
    // Longer than the one-second clip, so play reaches the end and the last report can be compared
    // with the duration.
    zp::automation::PumpFor(1400);

    std::vector<LONGLONG> positions;
    for (const auto& m : m_host.messages)
        if (m.wParam == 1) positions.push_back(m.position);
    ASSERT_GE(positions.size(), 5u);
    // Sorted order alone would allow equal neighbours; together with the next check it means
    // strictly increasing positions.
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_TRUE(std::adjacent_find(positions.begin(), positions.end()) == positions.end()) << "repeated position";
    // The tolerance of 1500000 units is 0.15 s.
    EXPECT_NEAR(static_cast<double>(m_player.GetDuration()), static_cast<double>(positions.back()), 1500000.0);

    // Stop: paused at 0, no timer, state 0.
    EXPECT_TRUE(SUCCEEDED(m_player.Stop()));
    EXPECT_EQ(0u, m_player.m_uTimerID);
    EXPECT_EQ(0, m_player.GetState());
    // -1 cannot be mistaken for the expected 0 if the call fails to write a position.
    LONGLONG pos = -1;
    m_player.m_pSeeking->GetCurrentPosition(&pos);
    EXPECT_EQ(0, pos);
    EXPECT_EQ(0, m_player.Stop());
}

TEST_F(PlayerTest, SeekMovesTheReportedPosition) {
    zp::test::ClipSpec spec = VideoSpec();
    spec.seconds = 2.0;
    ASSERT_EQ(S_OK, m_player.Open(Wide(zp::test::MediaClip(spec)), 1));
    m_player.SetControlWnd(&m_host);
    ASSERT_EQ(S_OK, m_player.Play());
    zp::automation::PumpFor(200);
    // 15000000 is 1.5 s into the two-second clip. Playing alone would reach only about 0.5 s in
    // the 200 + 300 ms pumped, so the position checked below depends on the seek.
    m_player.SetCurrentPos(15000000);
    // Cleared after the seek, so no report from before it can be the one examined.
    m_host.messages.clear();
    zp::automation::PumpFor(300);
    ASSERT_FALSE(m_host.messages.empty());
    EXPECT_GE(m_host.messages.back().position, 15000000);
    m_player.Stop();
}

// The speed the host set holds through a pause and a stop; a new file starts at the normal rate.
TEST_F(PlayerTest, PlayPauseTogglesAndTheSpeedSetHoldsUntilTheNextFile) {
    const CString clip = Wide(zp::test::MediaClip(VideoSpec()));
    ASSERT_EQ(S_OK, m_player.Open(clip, 1));
    m_player.PlayPause();
    EXPECT_EQ(2, m_player.GetState());
    m_player.SetSpeed(1.5f);
    // Asks the graph for its rate rather than the player for what it remembers. m_pSeeking is
    // looked up at each call, so after the second Open the answer comes from the new graph; a
    // failed call leaves 0, which no check accepts.
    auto rate = [&] {
        double r = 0;
        m_player.m_pSeeking->GetRate(&r);
        return r;
    };
    EXPECT_DOUBLE_EQ(1.5, rate());
    m_player.PlayPause();
    EXPECT_EQ(1, m_player.GetState());
    m_player.PlayPause();
    EXPECT_EQ(2, m_player.GetState());
    EXPECT_DOUBLE_EQ(1.5, rate()) << "after a pause";
    m_player.Stop();
    m_player.PlayPause();
    EXPECT_EQ(2, m_player.GetState());
    EXPECT_DOUBLE_EQ(1.5, rate()) << "after a stop";
    // A rate the graph refuses is not kept: the next play still runs at the last one taken.
    m_player.SetSpeed(-2.0f);
    // The first call pauses and the second plays again, so the rate is read after a fresh start
    // and not merely left over from the refused call.
    m_player.PlayPause();
    m_player.PlayPause();
    EXPECT_EQ(2, m_player.GetState());
    EXPECT_DOUBLE_EQ(1.5, rate()) << "after a refused rate";
    m_player.Stop();

    ASSERT_EQ(S_OK, m_player.Open(clip, 1));
    m_player.PlayPause();
    EXPECT_EQ(2, m_player.GetState());
    EXPECT_DOUBLE_EQ(1.0, rate()) << "a new file";
    m_player.Stop();
}

TEST(ShowErrorTest, ShowsTheFrameworkTextOrTheCode) {
    // The counter covers the whole process, so the checks compare with its value at the start
    // instead of expecting 0 or 1.
    const int before = zp::automation::LastMessageBox().count;
    // A code of 0 means success and must bring up no message box.
    ShowError(0);
    EXPECT_EQ(before, zp::automation::LastMessageBox().count);
    ShowError(VFW_E_NOT_CONNECTED);
    auto box = zp::automation::LastMessageBox();
    EXPECT_EQ(before + 1, box.count);
    EXPECT_EQ(u"Error! ", box.caption);
    // The wording comes from the framework and may vary, so only its presence is checked.
    EXPECT_FALSE(box.text.empty());
    EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), box.type);
    // A failure code without a known text falls back to the code itself in hexadecimal. The cast
    // is needed because the literal is unsigned and HRESULT is signed.
    ShowError(static_cast<HRESULT>(0x80001234));
    box = zp::automation::LastMessageBox();
    EXPECT_EQ(u"Unknown Error: 0x80001234", box.text);
}
