// The subtitle file's language classes through the host window: the classes listed in declared
// order with their names and languages, the class shown, choosing another, and the answers
// without subtitles; what shows is read from the headless display.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "HostFrameTest.h"
#include "WideString.h"
#include "ZorbelPlayWnd.h"
#include "media_fixtures.h"
#include "zp/Automation.h"

namespace {

namespace fs = std::filesystem;
using zp::test::Wide;

CWinApp g_subtitleClassApp(u"subtitle_class_test");

bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 4000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        zp::automation::PumpFor(10);
    }
    return true;
}

fs::path Folder(const std::string& name) {
    fs::path dir = fs::path(testing::TempDir()) / ("subtitle-class-" + std::to_string(::getpid())) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A dark video (so that white subtitle text stands out) copied into the folder.
fs::path DarkVideoIn(const fs::path& dir, const std::string& name = "movie.mp4") {
    zp::test::ClipSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.seconds = 3.0;
    spec.luma = 40;
    fs::copy_file(zp::test::MediaClip(spec), dir / name, fs::copy_options::overwrite_existing);
    return dir / name;
}

// English declared first with one short cue, Korean second with a long one.
const char* const kTwoClassSmi =
    "<SAMI><HEAD><STYLE TYPE=\"text/css\"><!--\n"
    "P { margin-left: 8pt; }\n"
    ".ENCC { Name: English; lang: en-US; }\n"
    ".KRCC { Name: Korean; lang: ko-KR; }\n"
    "--></STYLE></HEAD><BODY>\n"
    "<SYNC Start=0><P Class=ENCC>EN\n"
    "<SYNC Start=0><P Class=KRCC>\xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4\xEB\x9D\xBC\xEB\xA7\x88\xEB\xB0\x94"
    "\xEC\x82\xAC\xEC\x95\x84\xEC\x9E\x90\xEC\xB0\xA8\xEC\xB9\xB4\xED\x83\x80\n"
    "<SYNC Start=9000><P Class=ENCC>&nbsp;\n"
    "<SYNC Start=9000><P Class=KRCC>&nbsp;\n"
    "</BODY></SAMI>\n";

class SubtitleClassTest : public zp::test::HostFrameTest<> {
protected:
    SubtitleClassTest() : HostFrameTest(640, 480) {}
    void SetUp() override {
        HostFrameTest::SetUp();
        ASSERT_TRUE(CreateHostWindow());
    }
    // Near-white pixels of the host: the subtitle text on the dark frames.
    int WhitePixels() {
        std::vector<std::uint32_t> pixels;
        int w = 0, h = 0;
        if (!zp::automation::ReadPixels(m_frame.GetSafeHwnd(), pixels, w, h)) return -1;
        int count = 0;
        for (std::uint32_t p : pixels)
            count += (p & 0xFF) > 150 && ((p >> 8) & 0xFF) > 150 && ((p >> 16) & 0xFF) > 150;
        return count;
    }
    // Plays and waits until the white pixels have stayed put for a few frames; gives their count.
    int SettledText() {
        int last = -2, same = 0;
        PumpUntil([&] {
            const int now = WhitePixels();
            same = now == last ? same + 1 : 0;
            last = now;
            return now > 0 && same >= 5;
        });
        return last;
    }
};

TEST_F(SubtitleClassTest, ListsTheClassesInDeclaredOrderAndShowsTheOneChosen) {
    const fs::path dir = Folder("two");
    const fs::path video = DarkVideoIn(dir);
    std::ofstream(dir / "movie.smi") << kTwoClassSmi;
    ASSERT_EQ(0, m_host.SetMediaFile(Wide(video.string()), 3));
    ASSERT_EQ(0, m_host.MediaPlay());

    ASSERT_EQ(2, m_host.GetSubtitleClassCount());
    struct Expected {
        const char16_t* name;
        const char16_t* lang;
    } expected[] = {{u"English", u"en-US"}, {u"Korean", u"ko-KR"}};
    for (int i = 0; i < 2; ++i) {
        CString name = u"untouched", lang = u"untouched";
        EXPECT_TRUE(m_host.GetSubtitleClassInfo(i, name, lang)) << i;
        EXPECT_EQ(std::u16string(expected[i].name), std::u16string(name)) << i;
        EXPECT_EQ(std::u16string(expected[i].lang), std::u16string(lang)) << i;
    }
    for (int bad : {-1, 2, 1000}) {
        CString name = u"untouched", lang = u"untouched";
        EXPECT_FALSE(m_host.GetSubtitleClassInfo(bad, name, lang)) << bad;
        EXPECT_EQ(std::u16string(u"untouched"), std::u16string(name)) << bad;
        EXPECT_EQ(std::u16string(u"untouched"), std::u16string(lang)) << bad;
    }

    // Both classes have cues: the first declared shows, the two-letter English cue.
    EXPECT_EQ(0, m_host.GetSubtitleClass());
    const int english = SettledText();
    ASSERT_GT(english, 0) << "no subtitle text shows";

    EXPECT_EQ(0, m_host.SetSubtitleClass(1));
    EXPECT_EQ(1, m_host.GetSubtitleClass());
    EXPECT_TRUE(PumpUntil([&] { return WhitePixels() > 4 * english; }))
        << "the long Korean cue does not show: " << WhitePixels() << " white pixels, English had " << english;

    // An index out of range changes nothing.
    for (int bad : {-1, 2}) {
        EXPECT_EQ(0, m_host.SetSubtitleClass(bad)) << bad;
        EXPECT_EQ(1, m_host.GetSubtitleClass()) << bad;
    }
    EXPECT_EQ(0, m_host.SetSubtitleClass(0));
    EXPECT_EQ(0, m_host.GetSubtitleClass());
    EXPECT_TRUE(PumpUntil([&] { return WhitePixels() <= english * 2; })) << "the English cue does not come back";
    m_host.MediaStop();
}

// English declared first, every cue Korean: the Korean class shows, at open (the file beside the
// video) and when SetSubtitleFont hands the file to a video opened without one.
TEST_F(SubtitleClassTest, AFileWhoseCuesAreAllInItsSecondClassShowsThem) {
    ::unsetenv("LC_ALL");
    ::setenv("LANG", "C", 1);
    const fs::path dir = Folder("second");
    const fs::path beside = DarkVideoIn(dir, "beside.mp4");
    const fs::path plain = DarkVideoIn(dir, "plain.mp4");
    std::string smi = kTwoClassSmi;
    smi.erase(smi.find("<SYNC Start=0><P Class=ENCC>"), std::strlen("<SYNC Start=0><P Class=ENCC>EN\n"));
    ASSERT_EQ(std::string::npos, smi.find("ENCC>EN"));
    std::ofstream(dir / "beside.smi") << smi;
    std::ofstream(dir / "elsewhere.smi") << smi;
    for (bool bFont : {false, true}) {
        SCOPED_TRACE(bFont ? "SetSubtitleFont" : "at open");
        ASSERT_EQ(0, m_host.SetMediaFile(Wide((bFont ? plain : beside).string()), 3));
        ASSERT_EQ(0, m_host.MediaPlay());
        if (bFont) {
            zorbel_subtitle_style style{};
            style.strSource = Wide((dir / "elsewhere.smi").string());
            EXPECT_EQ(0, m_host.SetSubtitleFont(&style));
        }
        ASSERT_EQ(2, m_host.GetSubtitleClassCount());
        EXPECT_EQ(1, m_host.GetSubtitleClass());
        EXPECT_GT(SettledText(), 100) << "the Korean cue does not show";
        m_host.MediaStop();
    }
}

// No subtitle file, a file without classes, a photo, and a host not yet created all answer "none".
TEST_F(SubtitleClassTest, WithoutClassesThereIsNothingToList) {
    const fs::path dir = Folder("none");
    const fs::path plain = DarkVideoIn(dir, "plain.mp4");
    const fs::path classless = DarkVideoIn(dir, "classless.mp4");
    std::ofstream(dir / "classless.smi") << "<SAMI><BODY><SYNC Start=0><P>text</BODY></SAMI>";
    for (const fs::path& video : {plain, classless}) {
        SCOPED_TRACE(video.filename().string());
        ASSERT_EQ(0, m_host.SetMediaFile(Wide(video.string()), 3));
        EXPECT_EQ(0, m_host.GetSubtitleClassCount());
        EXPECT_EQ(-1, m_host.GetSubtitleClass());
        CString name, lang;
        EXPECT_FALSE(m_host.GetSubtitleClassInfo(0, name, lang));
        EXPECT_EQ(0, m_host.SetSubtitleClass(0));
        EXPECT_EQ(-1, m_host.GetSubtitleClass());
    }
    // A video with classes, then an empty path: the classes go with the file.
    std::ofstream(dir / "plain.smi") << kTwoClassSmi;
    ASSERT_EQ(0, m_host.SetMediaFile(Wide(plain.string()), 3));
    ASSERT_EQ(2, m_host.GetSubtitleClassCount());
    ASSERT_EQ(0, m_host.SetMediaFile(CString(), 3));
    EXPECT_EQ(0, m_host.GetSubtitleClassCount());
    EXPECT_EQ(-1, m_host.GetSubtitleClass());

    CZorbelPlayWnd unborn;
    CString name, lang;
    EXPECT_EQ(0, unborn.GetSubtitleClassCount());
    EXPECT_EQ(-1, unborn.GetSubtitleClass());
    EXPECT_FALSE(unborn.GetSubtitleClassInfo(0, name, lang));
    EXPECT_EQ(0, unborn.SetSubtitleClass(0));
}

}  // namespace
