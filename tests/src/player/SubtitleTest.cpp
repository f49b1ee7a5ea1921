// Subtitles on real graphs in both renderer variants: SetSubtitleFont putting the filter into a
// video opened without a subtitle file, the player's state, position and rate kept through it on
// every way out, subtitles hidden before an open staying hidden, the face name cut on a character
// boundary, and the subtitle file found beside a video whatever the case of its name.
#include <cstring>
#include <filesystem>
#include <fstream>

#include <zp/Settings.h>

#include "PlayerFixture.h"

namespace {

using namespace zp::test;
namespace fs = std::filesystem;

// Keyed by process id, so test processes running at once do not share a folder. It is emptied
// first because the player looks for subtitles beside the video, and a .smi left by an earlier run
// could be found there.
fs::path Folder(const std::string& name) {
    fs::path dir = fs::path(testing::TempDir()) / ("subtitle-test-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A SAMI document whose one cue shows from the start for `ms` milliseconds.
void WriteSmi(const fs::path& path, int ms = 5000) {
    // The second SYNC replaces the cue with a blank, which ends it. The stream is a temporary, so
    // it is flushed and closed when this statement ends and the file is complete before the player
    // reads it.
    std::ofstream(path) << "<SAMI><BODY><SYNC Start=0><P>Subtitle text<SYNC Start=" << ms << "><P>&nbsp;</BODY></SAMI>";
}

// Positions here count 100 ns units, so three seconds is 30000000. The seek to 12000000 (1.2 s)
// and the wait for 5000000 (0.5 s) both fall well inside the clip.
std::string ThreeSecondClip() {
    ClipSpec spec = VideoClipSpec();
    spec.seconds = 3.0;
    return MediaClip(spec);
}

// Each test gets its own copy of the clip, because the folder and base name of the video decide
// which subtitle file an open picks up.
fs::path VideoIn(const fs::path& dir, const std::string& name = "movie.mp4") {
    fs::copy_file(ThreeSecondClip(), dir / name, fs::copy_options::overwrite_existing);
    return dir / name;
}

// Drives a real player through the base fixture and puts the recording filter's static switches
// back after each test.
class SubtitleTest : public PlayerFixture {
protected:
    void OpenAndRun(const fs::path& video, bool bVmr9) {
        // The renderer must be chosen before Open, which builds the graph for it.
        m_player.m_bUseVMR9 = bVmr9 ? TRUE : FALSE;
        ASSERT_EQ(S_OK, m_player.Open(Wide(video.string()), 1));
        m_player.SetViewMode(VIEW_MODE_FIT);
        ASSERT_EQ(S_OK, m_player.Play());
        // Waits until 0.2 s has really played, so a test acts on a moving graph and not on one
        // still starting.
        ASSERT_TRUE(PumpUntil([&] { return Position() > 2000000; }));
    }
    // The player and its graph still run at the speed set, and the video moves on.
    void ExpectStillPlayingAt(double speed) {
        // In these tests the player's state 2 goes with a running graph and 1 with a paused one.
        // Both are checked, since the player's own record could differ from what the graph does.
        EXPECT_EQ(2, m_player.GetState());
        EXPECT_EQ(State_Running, GraphState());
        // Starts at 0 so that a GetRate that fails without writing cannot pass for the expected
        // speed.
        double rate = 0;
        m_player.m_pSeeking->GetRate(&rate);
        EXPECT_DOUBLE_EQ(speed, rate);
        // Measured from the current position, not from zero: a graph that reports running but
        // stands still never gains the further 0.2 s.
        const LONGLONG after = Position();
        EXPECT_TRUE(PumpUntil([&] { return Position() > after + 2000000; })) << "the video does not move on";
    }
    // The log and the switch are static and outlive the fixture, so without this a test that
    // turned the control interface off would change the next one.
    void TearDown() override {
        CRecordingSubTitle::s_log = {};
        CRecordingSubTitle::s_bAnswersCtrl = true;
        PlayerFixture::TearDown();
    }
};

// Value initialisation leaves every field but the source at zero or empty, so a test sets only
// what it checks.
zorbel_subtitle_style StyleWithSource(const CString& source) {
    zorbel_subtitle_style style{};
    style.strSource = source;
    return style;
}

TEST_F(SubtitleTest, SetSubtitleFontOnARunningVideoPutsTheFilterInAndKeepsRunning) {
    const fs::path dir = Folder("running");
    const fs::path video = VideoIn(dir);
    // The name does not match movie.mp4, so the open finds no subtitle file and the filter can
    // only come from SetSubtitleFont.
    const fs::path smi = dir / "elsewhere.smi";
    WriteSmi(smi);
    struct Row {
        bool bVmr9;
        bool bSource;  // a source given: the filter goes in and shows it
    } rows[] = {{false, true}, {true, true}, {false, false}, {true, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.bVmr9 ? "VMR-9" : "Overlay Mixer") + (r.bSource ? ", source" : ", no source"));
        OpenAndRun(video, r.bVmr9);
        ASSERT_FALSE(m_player.m_pSubTitleFilter);
        // A speed other than the default shows whether the rate is carried over: a rebuilt graph
        // that fell back to 1.0 would fail the check below.
        m_player.SetSpeed(1.5f);
        // Without a source the call still answers 0 but puts no filter in, so success alone does
        // not mean that subtitles are on.
        zorbel_subtitle_style style = StyleWithSource(r.bSource ? Wide(smi.string()) : CString());
        EXPECT_EQ(0, m_player.SetSubtitleFont(&style));
        EXPECT_EQ(r.bSource, m_player.m_bSmi != FALSE);
        EXPECT_EQ(r.bSource, m_player.m_pSubTitleFilter != nullptr);
        ExpectStillPlayingAt(1.5);
        if (r.bSource) {
            // The two fractions bound a band of the picture from the top, here the lowest third.
            // It is polled because the text appears only with a later frame; the empty top third
            // then shows that the picture itself is not counted as text.
            EXPECT_TRUE(PumpUntil([&] { return TextPixels(2.0 / 3, 1.0) > 200; })) << "no text at the bottom";
            EXPECT_EQ(0, TextPixels(0.0, 1.0 / 3));
        } else {
            EXPECT_EQ(0, TextPixels(0.0, 1.0));
        }
        m_player.Stop();
    }
}

// Paused at a position before the call, paused there after it, whether the filter went in, could
// not be asked (a filter without its control interface) or the style was null.
TEST_F(SubtitleTest, APausedPlayerStaysPausedAtItsPositionOnEveryWayOut) {
    const fs::path dir = Folder("paused");
    const fs::path video = VideoIn(dir);
    const fs::path smi = dir / "other.smi";
    WriteSmi(smi);
    struct Row {
        const char* what;
        bool bVmr9;
        bool bNullStyle;
        bool bControl;    // the subtitle filter answers its control interface
        HRESULT expected;
    } rows[] = {
        {"style, Overlay Mixer", false, false, true, 0},
        {"style, VMR-9", true, false, true, 0},
        {"null style", false, true, true, 0},
        {"no control interface, Overlay Mixer", false, false, false, E_NOINTERFACE},
        {"no control interface, VMR-9", true, false, false, E_NOINTERFACE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Set in every row, because the static keeps the value of the row before.
        CRecordingSubTitle::s_bAnswersCtrl = r.bControl;
        std::optional<ClassSwap> swap;
        // Only the rows without a control interface replace the filter class. The swap ends with
        // the iteration, after Stop, so the next row gets the real filter again unless it swaps
        // too.
        if (!r.bControl) swap.emplace(CLSID_ZorbelSubTitleFilter, CRecordingSubTitle::Create);
        OpenAndRun(video, r.bVmr9);
        m_player.PlayPause();
        ASSERT_EQ(1, m_player.GetState());
        m_player.SetCurrentPos(12000000);
        // An exact match is possible because a paused graph does not advance. Waiting for it here
        // means that any other position after the call was caused by the call.
        ASSERT_TRUE(PumpUntil([&] { return Position() == 12000000; }));
        zorbel_subtitle_style style = StyleWithSource(Wide(smi.string()));
        // A null style is accepted with 0, while a filter that refuses its control interface gives
        // E_NOINTERFACE. The checks below are the same for both, so an early return must restore
        // the player as well.
        EXPECT_EQ(r.expected, m_player.SetSubtitleFont(r.bNullStyle ? nullptr : &style));
        EXPECT_EQ(1, m_player.GetState());
        EXPECT_EQ(State_Paused, GraphState());
        EXPECT_EQ(12000000, Position());
        m_player.Stop();
    }
}

// A running player whose new filter cannot be asked: the graph, stopped for the rebuild, runs again.
TEST_F(SubtitleTest, AFilterWithoutItsControlInterfaceLeavesTheVideoRunning) {
    const fs::path dir = Folder("no-control");
    const fs::path video = VideoIn(dir);
    CRecordingSubTitle::s_bAnswersCtrl = false;
    ClassSwap swap(CLSID_ZorbelSubTitleFilter, CRecordingSubTitle::Create);
    for (bool bVmr9 : {false, true}) {
        SCOPED_TRACE(bVmr9 ? "VMR-9" : "Overlay Mixer");
        OpenAndRun(video, bVmr9);
        m_player.SetSpeed(1.5f);
        // This file is never written. The call fails at the control interface, so the result does
        // not depend on it.
        zorbel_subtitle_style style = StyleWithSource(Wide((dir / "any.smi").string()));
        EXPECT_EQ(E_NOINTERFACE, m_player.SetSubtitleFont(&style));
        // The failure does not take the filter out again: it stays in the graph, and the video has
        // to run with it there.
        EXPECT_TRUE(m_player.m_pSubTitleFilter);
        ExpectStillPlayingAt(1.5);
        m_player.Stop();
    }
}

TEST_F(SubtitleTest, SubtitlesHiddenBeforeAnOpenStayHiddenAfterIt) {
    const fs::path dir = Folder("hidden");
    const fs::path video = VideoIn(dir);
    WriteSmi(dir / "movie.SMI");
    for (bool bVmr9 : {false, true}) {
        SCOPED_TRACE(bVmr9 ? "VMR-9" : "Overlay Mixer");
        // The switch is set with no video open, so the next open has to take it over instead of
        // starting with subtitles shown.
        m_player.Open(CString(), 0);
        EXPECT_EQ(0, m_player.SetEnableSubtitle(FALSE));
        OpenAndRun(video, bVmr9);
        ASSERT_TRUE(m_player.m_pSubTitleFilter);
        // At 0.5 s the cue, which lasts from 0 to 5 s, is due, so an empty picture means hidden
        // and not merely early.
        ASSERT_TRUE(PumpUntil([&] { return Position() > 5000000; }));
        EXPECT_EQ(0, TextPixels(0.0, 1.0)) << "hidden subtitles show";
        // Switched on, the same file shows: it was loaded, only hidden.
        EXPECT_EQ(1, m_player.SetEnableSubtitle(TRUE));
        EXPECT_TRUE(PumpUntil([&] { return TextPixels(2.0 / 3, 1.0) > 200; })) << "no text once shown";
        m_player.Stop();
    }

    // What the filter is told at open, in either state of the switch.
    ClassSwap swap(CLSID_ZorbelSubTitleFilter, CRecordingSubTitle::Create);
    for (BOOL bShow : {FALSE, TRUE}) {
        // Emptied each round, so the counts of one below stand for a single open.
        CRecordingSubTitle::s_log = {};
        m_player.Open(CString(), 0);
        m_player.SetEnableSubtitle(bShow);
        m_player.m_bUseVMR9 = FALSE;
        ASSERT_EQ(S_OK, m_player.Open(Wide(video.string()), 1));
        ASSERT_TRUE(m_player.m_pSubTitleFilter);
        // The filter is told the switch once and given the file once, whether subtitles are shown
        // or hidden: hiding does not skip the loading.
        ASSERT_EQ(1u, CRecordingSubTitle::s_log.shows.size());
        EXPECT_EQ(bShow, CRecordingSubTitle::s_log.shows[0]);
        ASSERT_EQ(1u, CRecordingSubTitle::s_log.files.size());
        EXPECT_EQ(std::u16string(Wide((dir / "movie.SMI").string())), CRecordingSubTitle::s_log.files[0]);
    }
}

// UTF-8 of one code point.
std::string Utf8Of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // The lead byte carries the top four bits and each following byte six more: U+AC00 becomes
        // EA B0 80.
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Builds the player's wide text without using the player's own conversion.
std::u16string Utf16Of(const std::u32string& text) {
    std::u16string out;
    for (char32_t c : text) {
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            // A code point above 0xFFFF becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600,
            // whose upper ten bits give D83D and lower ten DE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

TEST_F(SubtitleTest, TheFaceNameReachesTheFilterCutOnACharacterBoundary) {
    const fs::path dir = Folder("face");
    const fs::path video = VideoIn(dir);
    WriteSmi(dir / "face.smi");
    ClassSwap swap(CLSID_ZorbelSubTitleFilter, CRecordingSubTitle::Create);
    OpenAndRun(video, false);

    struct Row {
        const char* what;
        std::u32string face;
        // The longest run of whole characters within 99 bytes, as the hundredth byte holds the
        // terminator. One byte and 32 syllables of three make 97; a 33rd would reach 100, so 97
        // are kept.
        size_t bytesKept;  // of the face's UTF-8 (the ANSI code page here)
    } rows[] = {
        {"short", U"NanumGothic", 11},
        {"120 ASCII bytes", std::u32string(120, U'a'), 99},
        {"99 ASCII bytes", std::u32string(99, U'b'), 99},
        {"100 ASCII bytes", std::u32string(100, U'c'), 99},
        {"40 Hangul syllables, 120 bytes", std::u32string(40, U'\uAC00'), 99},
        {"one byte then 40 Hangul, 121 bytes", U"a" + std::u32string(40, U'\uB098'), 97},
        {"two bytes then 40 Hangul, 122 bytes", U"ab" + std::u32string(40, U'\uB098'), 98},
        {"30 four-byte characters, 120 bytes", std::u32string(30, U'\U0001F600'), 96},
        {"two-byte letters, 120 bytes", std::u32string(60, U'\u00E9'), 98},
        {"empty", U"", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::string utf8;
        for (char32_t c : r.face) utf8 += Utf8Of(c);
        zorbel_subtitle_style style = StyleWithSource(Wide((dir / "face.smi").string()));
        style.strFace = CString(Utf16Of(r.face).c_str());
        // The values differ from one another, so fields copied into each other's place would show.
        style.nParam1 = 31;
        style.nParam2 = 700;
        style.abyParam[0] = 1;
        style.abyParam[1] = 2;
        style.abyParam[2] = 3;
        style.nParam3 = 4;
        style.nParam4 = 5;
        CRecordingSubTitle::s_log.styles.clear();
        EXPECT_EQ(0, m_player.SetSubtitleFont(&style));
        ASSERT_EQ(1u, CRecordingSubTitle::s_log.styles.size());
        const SUBTITLE_STYLE_RECORD& got = CRecordingSubTitle::s_log.styles[0];
        // Checked before the string is built, which reads up to the first zero and would run past
        // an unterminated array.
        ASSERT_EQ(0, got.szFace[99]) << "not terminated";
        const std::string face(got.szFace);
        EXPECT_EQ(r.bytesKept, face.size());
        EXPECT_EQ(utf8.substr(0, r.bytesKept), face);
        EXPECT_EQ(31, got.nParam1);
        EXPECT_EQ(700, got.nParam2);
        EXPECT_EQ(1, got.abyParam[0]);
        EXPECT_EQ(2, got.abyParam[1]);
        EXPECT_EQ(3, got.abyParam[2]);
        EXPECT_EQ(0, got.byUnused);
        EXPECT_EQ(4, got.nParam3);
        EXPECT_EQ(5, got.nParam4);
    }
    EXPECT_EQ(2, m_player.GetState());

    // A double-byte ANSI code page: two bytes a syllable, cut between syllables all the same.
    struct CodePageBack {
        // Being a destructor, it restores UTF-8 even when a failed ASSERT leaves the test early.
        ~CodePageBack() { zp::settings::SetAnsiCodePage(65001); }
    } back;
    ASSERT_TRUE(zp::settings::SetAnsiCodePage(949));
    struct Cp949Row {
        std::u32string face;
        // At two bytes a syllable, 49 make 98 and a 50th would need 100. With one ASCII byte in
        // front the same 49 end at exactly 99.
        size_t bytesKept;
    } cp949[] = {
        {std::u32string(60, U'\uD55C'), 98},
        {U"A" + std::u32string(60, U'\uAC00'), 99},
    };
    for (Cp949Row& r : cp949) {
        SCOPED_TRACE(r.bytesKept);
        const std::u16string wide = Utf16Of(r.face);
        char full[256] = {};
        // The uncut text in the same code page, to compare the kept prefix with. The longest row
        // needs 122 bytes with its terminator, so it fits.
        ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, full, sizeof full, nullptr, nullptr), 0);
        zorbel_subtitle_style style = StyleWithSource(Wide((dir / "face.smi").string()));
        style.strFace = CString(wide.c_str());
        CRecordingSubTitle::s_log.styles.clear();
        EXPECT_EQ(0, m_player.SetSubtitleFont(&style));
        ASSERT_EQ(1u, CRecordingSubTitle::s_log.styles.size());
        const SUBTITLE_STYLE_RECORD& got = CRecordingSubTitle::s_log.styles[0];
        ASSERT_EQ(0, got.szFace[99]);
        EXPECT_EQ(r.bytesKept, std::strlen(got.szFace));
        EXPECT_EQ(std::string(full, r.bytesKept), std::string(got.szFace));
    }
}

// The subtitle file beside "movie.mp4" in any case of its name and extension; an exact
// "movie.SMI" first; a folder of such a name is none. The filter gets the file's real path.
TEST_F(SubtitleTest, TheSubtitleFileIsFoundWhateverTheCaseOfItsName) {
    struct Row {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        const char* found;  // nullptr: none
    } rows[] = {
        {"lower case", {"movie.smi"}, {}, "movie.smi"},
        {"upper-case extension", {"movie.SMI"}, {}, "movie.SMI"},
        {"mixed case", {"MOVIE.Smi"}, {}, "MOVIE.Smi"},
        {"several: the exact one", {"movie.smi", "MOVIE.Smi", "movie.SMI"}, {}, "movie.SMI"},
        {"a folder only", {}, {"movie.smi"}, nullptr},
        {"an exact folder and a file", {"movie.smi"}, {"movie.SMI"}, "movie.smi"},
        {"another name", {"movie2.smi", "movie.smi.bak", "movie.srt"}, {}, nullptr},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const fs::path dir = Folder("search" + std::to_string(++n));
        const fs::path video = VideoIn(dir);
        // Some rows hold names that differ only in case, so the temporary folder must be on a
        // case-sensitive file system.
        for (const auto& f : r.files) WriteSmi(dir / f);
        for (const auto& d : r.folders) fs::create_directories(dir / d);
        OpenAndRun(video, false);
        // The flag, the filter and the stored path must agree. The path is compared in the case
        // found on disk, and must be empty when nothing was found.
        EXPECT_EQ(r.found != nullptr, m_player.m_bSmi != FALSE);
        EXPECT_EQ(r.found != nullptr, m_player.m_pSubTitleFilter != nullptr);
        EXPECT_EQ(r.found ? std::u16string(Wide((dir / r.found).string())) : std::u16string(),
                  std::u16string(m_player.m_strSubtitleFile));
        if (r.found) {
            EXPECT_TRUE(PumpUntil([&] { return TextPixels(2.0 / 3, 1.0) > 200; })) << "the file found does not show";
        }
        m_player.Stop();
    }
}

}  // namespace
