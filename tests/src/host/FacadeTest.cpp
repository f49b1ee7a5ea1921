// The control facade of the host window: every operation reaches the child its media type (or
// none) selects and returns its fixed result. The video player holds a video, the audio player a
// tone and the photo window a picture all at once, so that switching the media type alone shows
// which child an operation reaches.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "MPPlayWnd.h"
#include "PhotoPlayWnd.h"
#include "ZorbelPlayWnd.h"
#include "ZorbelVersion.h"
#include "HostFrameTest.h"
#include "media_fixtures.h"
#include "WideString.h"
#include "zp/Automation.h"

namespace {

namespace fs = std::filesystem;

// The application object: the host asks it for the main window.
CWinApp g_facadeApp(u"facade_test");

using zp::test::Wide;

// A 64 x 48 picture of four quadrants: red, blue over green, white, so that a flip shows at (0, 0).
std::string QuadrantBmp() {
    // The process id keeps test processes that share the temporary folder from overwriting each
    // other's picture; a second call in one process rewrites the same file.
    const fs::path path = fs::path(testing::TempDir()) / ("facade-" + std::to_string(::getpid()) + ".bmp");
    // BMP rows are padded to a multiple of 4 bytes. A width of 64 gives 64 * 3 = 192, which needs
    // no padding; a width such as 63 would give 189 and need 3 bytes more per row.
    const int w = 64, h = 48, stride = w * 3;
    // The pixels follow a 14-byte file header and a 40-byte info header, so the file takes 54 +
    // 192 * 48 = 9270 bytes. The vector starts zeroed, which leaves the header fields not set
    // below at 0, among them the compression field, where 0 means uncompressed.
    std::vector<std::uint8_t> file(54 + static_cast<size_t>(stride) * h);
    // BMP numbers are little-endian; shifting the bytes out one by one gives that order on any
    // machine.
    auto put32 = [&](size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<std::uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    // A positive height declares the rows bottom-up, which the loop below relies on.
    put32(22, h);
    file[26] = 1;
    file[28] = 24;
    for (int y = 0; y < h; ++y) {
        const int top = h - 1 - y;  // rows run bottom-up
        for (int x = 0; x < w; ++x) {
            COLORREF c = top < h / 2 ? (x < w / 2 ? RGB(255, 0, 0) : RGB(0, 0, 255))
                                     : (x < w / 2 ? RGB(0, 255, 0) : RGB(255, 255, 255));
            std::uint8_t* p = &file[54 + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3];
            // A 24-bit BMP pixel is stored blue first, then green, then red.
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                static_cast<std::streamsize>(file.size()));
    return path.string();
}

// Gives each test a created 640 x 480 host window and direct access to the state of its three
// children, so that a test can compare what the facade returns with what a child really holds.
class FacadeTest : public zp::test::HostFrameTest<> {
protected:
    FacadeTest() : HostFrameTest(640, 480) {}
    void SetUp() override {
        HostFrameTest::SetUp();
        // A fatal failure here keeps the test body from running, so the accessors below are not
        // used on a host whose creation failed.
        ASSERT_TRUE(CreateHostWindow());
    }

    // A video in the video player, a tone in the audio player and the picture in the photo window.
    void LoadAllThree() {
        // Only the video goes through the host; the tone and the picture are opened on their own
        // windows, without asking the host to change its medium. The ASSERT macros return from the
        // function they stand in, which is why this one is void.
        zp::test::ClipSpec video;
        video.width = 320;
        video.height = 240;
        zp::test::ClipSpec tone;
        tone.video = zp::test::VideoCodec::None;
        m_strPhoto = QuadrantBmp();
        ASSERT_EQ(0, m_host.SetMediaFile(Wide(zp::test::MediaClip(video)), 3));
        // Rate() uses this pointer unchecked, so both players must have it before a test reads a
        // speed.
        ASSERT_TRUE(Video().m_pSeeking);
        ASSERT_EQ(S_OK, Audio().Open(Wide(zp::test::MediaClip(tone)), 2));
        ASSERT_TRUE(Audio().m_pSeeking);
        ASSERT_EQ(0, Photo().Open(Wide(m_strPhoto)));
        ASSERT_TRUE(Photo().m_bLoaded);
    }

    CMPPlayWnd& Video() { return *m_host.m_pVideoWnd; }
    CMPPlayWnd& Audio() { return *m_host.m_pAudioWnd; }
    CPhotoPlayWnd& Photo() { return *m_host.m_pPhotoWnd; }
    static double Rate(CMPPlayWnd& player) {
        // Starting at 0 means a rate that is never filled in matches neither the normal 1.0 nor
        // the changed 1.5.
        double rate = 0;
        player.m_pSeeking->GetRate(&rate);
        return rate;
    }
    // Reads the brightness back from the video player's mixer, where an effect ends up. The result
    // -1 stands for no mixer or a failed query and differs from the 750 and 1250 the tests expect.
    LONG OverlayBrightness() {
        DDCOLORCONTROL cc{};
        // The structure carries its own size, which has to be set before the call.
        cc.dwSize = sizeof cc;
        if (!Video().m_pMixerPinConfig || FAILED(Video().m_pMixerPinConfig->GetOverlaySurfaceColorControls(&cc)))
            return -1;
        return cc.lBrightness;
    }

    // Kept so that a test can compare the path reported by GetPhotoInfo with the file it loaded.
    std::string m_strPhoto;
};

// In these tests 2 selects the photo window, 3 the video player and 4 the audio player; 5, 0 and 7
// select none of them.
const int kMediaTypes[] = {2, 3, 4, 5, 0, 7};

TEST(LibraryVersion, TheRunTimeLibraryAnswersTheVersionOfItsHeader) {
    EXPECT_EQ(ZorbelGetVersion(), static_cast<unsigned>(ZORBEL_VERSION));
    EXPECT_STREQ(ZorbelGetVersionString(), ZORBEL_VERSION_STRING);
    const std::string joined = std::to_string(ZORBEL_VERSION_MAJOR) + "." + std::to_string(ZORBEL_VERSION_MINOR) + "." +
                               std::to_string(ZORBEL_VERSION_PATCH);
    EXPECT_EQ(joined, ZORBEL_VERSION_STRING);
    EXPECT_GT(ZORBEL_VERSION, ZORBEL_MAKE_VERSION(0, 255, 255));
}

TEST(FacadeBeforeCreation, AnswersItsFixedValuesWithoutChildren) {
    // The host is constructed but its window is never created, so each call below has to manage
    // without children.
    CZorbelPlayWnd host;
    float centres[10] = {}, gains[10] = {};
    int values[3] = {1, 2, 3};
    zorbel_photo_info info;
    info.strPath = u"untouched";
    EXPECT_EQ(0, host.GetVolumn());
    EXPECT_EQ(0, host.SetVolumn(-1500));
    // Still 0 after setting -1500: without players the volume is not remembered.
    EXPECT_EQ(0, host.GetVolumn());
    EXPECT_EQ(1, host.SetMute(true));
    EXPECT_EQ(0, host.SetSpeed(1.5f));
    EXPECT_EQ(0, host.CanSpeedUp());
    EXPECT_EQ(0, host.SetEQParam(centres, gains, 10));
    EXPECT_EQ(0, host.SetEnableSubtitle(false));
    EXPECT_EQ(0, host.SetSubtitleFont(nullptr));
    EXPECT_EQ(1, host.SetMusicCaption(true));
    EXPECT_EQ(0, host.SetVideoEffect(values, 3));
    EXPECT_EQ(0, host.RotateView(90));
    EXPECT_EQ(0, host.FlipVert());
    EXPECT_EQ(0, host.FlipHorz());
    EXPECT_EQ(0, host.GetPhotoInfo(&info));
    // The marker text survives, which shows that the record is left alone and not merely that 0 is
    // returned.
    EXPECT_EQ(std::u16string(u"untouched"), std::u16string(info.strPath));
    EXPECT_EQ(0, host.IsAnimate());
    // These two calls have no result to compare; the check is that they return at all.
    host.SetSoundBalance(100);
    host.SetRedraw(false);
}

// Volume goes to both players as they store it; the audio player's value is read back.
TEST_F(FacadeTest, VolumeReachesBothPlayersAndIsReadFromTheAudioPlayer) {
    // With a picture as the medium, neither player is given a file, yet both must store the
    // volume.
    m_strPhoto = QuadrantBmp();
    ASSERT_EQ(0, m_host.SetMediaFile(Wide(m_strPhoto), 2));
    // Values above 0 are stored as 0, and values from -3000 down as -10000; -2999 is the last one
    // kept as given.
    struct Row {
        long set;
        long stored;
    } rows[] = {{-1500, -1500}, {-5000, -10000}, {5, 0}, {-3000, -10000}, {-2999, -2999}, {0, 0}, {-10000, -10000}};
    for (const Row& r : rows) {
        SCOPED_TRACE("SetVolumn(" + std::to_string(r.set) + ")");
        EXPECT_EQ(0, m_host.SetVolumn(r.set));
        EXPECT_EQ(r.stored, Video().m_lVolume);
        EXPECT_EQ(r.stored, Audio().m_lVolume);
        EXPECT_EQ(r.stored, m_host.GetVolumn());
    }
    // The last row left both players at -10000, so they are made to differ here to show which one
    // GetVolumn reads.
    Video().m_lVolume = -700;
    EXPECT_EQ(-10000, m_host.GetVolumn()) << "not read from the audio player";
}

// Mute, speed, the speed-up query, effects and the photo operations follow the media type.
TEST_F(FacadeTest, TypeBoundOperationsReachOnlyTheChildOfTheirType) {
    LoadAllThree();
    // Two different non-zero answers tell the players apart, and 0 is left to mean that no player
    // was asked.
    Video().m_bCanSpeedUp = 1;
    Audio().m_bCanSpeedUp = 2;
    Photo().m_bAnimate = TRUE;
    const int effect[3] = {100, 500, 500};
    for (int type : kMediaTypes) {
        SCOPED_TRACE("media type " + std::to_string(type));
        // Setting the member directly switches the type without opening anything, so all three
        // media stay loaded. Each operation below is undone on the child itself, because the host
        // would route the undo by type; the next pass then starts from the same state.
        m_host.m_nMediaType = type;

        EXPECT_EQ(1, m_host.SetMute(true));
        EXPECT_EQ(type == 3, Video().m_bMute != FALSE);
        EXPECT_EQ(type == 4, Audio().m_bMute != FALSE);
        Video().SetMute(FALSE);
        Audio().SetMute(FALSE);

        EXPECT_EQ(0, m_host.SetSpeed(1.5f));
        EXPECT_DOUBLE_EQ(type == 3 ? 1.5 : 1.0, Rate(Video()));
        EXPECT_DOUBLE_EQ(type == 4 ? 1.5 : 1.0, Rate(Audio()));
        Video().SetSpeed(1.0f);
        Audio().SetSpeed(1.0f);

        EXPECT_EQ(type == 3 ? 1 : type == 4 ? 2 : 0, m_host.CanSpeedUp());

        int values[3] = {effect[0], effect[1], effect[2]};
        EXPECT_EQ(0, m_host.SetVideoEffect(values, 3));
        // The neutral effect (0, 0, 0) gives brightness 750 and {100, 500, 500} gives 1250, so 750
        // means the effect did not reach the video player.
        EXPECT_EQ(type == 3 ? 1250 : 750, OverlayBrightness());
        Video().SetVideoEffect(0, 0, 0);

        const CRect before = Photo().m_rcImage;
        EXPECT_EQ(0, m_host.RotateView(90));
        // A quarter turn swaps the sides, and the picture is not square, so the width alone shows
        // whether it turned.
        EXPECT_EQ(type == 2 ? before.Height() : before.Width(), Photo().m_rcImage.Width());
        if (type == 2) Photo().RotateView(-90);

        EXPECT_EQ(0, m_host.FlipHorz());
        // Mirroring left to right brings the blue quadrant to (0, 0). It is undone before the
        // vertical flip, which then brings green there; with both flips in force the corner would
        // be white.
        EXPECT_EQ(type == 2 ? RGB(0, 0, 255) : RGB(255, 0, 0), Photo().m_image.GetPixelColor(0, 0));
        if (type == 2) Photo().FlipHorz();
        EXPECT_EQ(0, m_host.FlipVert());
        EXPECT_EQ(type == 2 ? RGB(0, 255, 0) : RGB(255, 0, 0), Photo().m_image.GetPixelColor(0, 0));
        if (type == 2) Photo().FlipVert();

        zorbel_photo_info info;
        info.strPath = u"untouched";
        info.strPixelSize = u"untouched";
        EXPECT_EQ(type == 2 ? 1 : 0, m_host.GetPhotoInfo(&info));
        if (type == 2) {
            EXPECT_EQ(std::u16string(Wide(m_strPhoto)), std::u16string(info.strPath));
        } else {
            EXPECT_EQ(std::u16string(u"untouched"), std::u16string(info.strPath));
            EXPECT_EQ(std::u16string(u"untouched"), std::u16string(info.strPixelSize));
        }

        EXPECT_EQ(type == 2 ? TRUE : 0, m_host.IsAnimate());
    }
}

// Settings of the sound as a whole, of subtitles and of the photo redraw ignore the media type.
TEST_F(FacadeTest, TypeFreeOperationsReachTheirFixedChildren) {
    LoadAllThree();
    float centres[10] = {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000};
    // The checks below expect half of each gain in the band: 10 becomes 5 and -24 becomes -12.
    float gains[10] = {10, -24, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int type : kMediaTypes) {
        SCOPED_TRACE("media type " + std::to_string(type));
        m_host.m_nMediaType = type;

        m_host.SetSoundBalance(-2000);
        EXPECT_EQ(-2000, Video().m_lBalance);
        EXPECT_EQ(0, Audio().m_lBalance) << "the audio player got a balance";
        Video().SetBalance(0);

        EXPECT_EQ(0, m_host.SetEQParam(centres, gains, 10));
        DSFXParamEq band{};
        ASSERT_EQ(S_OK, Audio().m_pParamEq[0]->GetAllParameters(&band));
        EXPECT_FLOAT_EQ(1000.0f, band.fCenter);
        EXPECT_FLOAT_EQ(5.0f, band.fGain);
        ASSERT_EQ(S_OK, Audio().m_pParamEq[1]->GetAllParameters(&band));
        EXPECT_FLOAT_EQ(-12.0f, band.fGain);
        // Flattening the bands makes the next pass prove its own SetEQParam call instead of
        // finding the gains of this one.
        float flat[10] = {};
        Audio().SetEQParam(centres, flat, 10);

        EXPECT_EQ(0, m_host.SetEnableSubtitle(false));
        EXPECT_FALSE(Video().m_bShowSubtitle);
        EXPECT_TRUE(Audio().m_bShowSubtitle);
        Video().SetEnableSubtitle(TRUE);

        EXPECT_EQ(1, m_host.SetMusicCaption(true));
        EXPECT_TRUE(Audio().m_bMusicCaption);
        EXPECT_FALSE(Video().m_bMusicCaption);
        Audio().m_bMusicCaption = FALSE;

        // Off comes before on, so each pass ends with the flag at 1 and the next one sees it
        // change again.
        m_host.SetRedraw(false);
        EXPECT_EQ(0, Photo().m_nDrawPartFlag);
        m_host.SetRedraw(true);
        EXPECT_EQ(1, Photo().m_nDrawPartFlag);
    }

    // A subtitle source given while audio is the medium still goes to the video player.
    const fs::path smi = fs::path(testing::TempDir()) / ("facade-" + std::to_string(::getpid()) + ".smi");
    std::ofstream(smi) << "<SAMI><BODY><SYNC Start=0><P>text</BODY></SAMI>";
    m_host.m_nMediaType = 4;
    zorbel_subtitle_style style{};
    style.strSource = Wide(smi.string());
    EXPECT_EQ(0, m_host.SetSubtitleFont(&style));
    EXPECT_TRUE(Video().m_pSubTitleFilter);
    EXPECT_FALSE(Audio().m_pSubTitleFilter);
}

// A style record declared without values holds zeros, not what the memory held before; brace
// initialisation in field order still works.
TEST(SubtitleStyleRecord, StartsAtZeroAndTakesValuesInOrder) {
    // The brace initialisation below needs an aggregate; giving the record a constructor of its
    // own would end that.
    static_assert(std::is_aggregate_v<zorbel_subtitle_style>);
    alignas(zorbel_subtitle_style) unsigned char memory[sizeof(zorbel_subtitle_style)];
    std::memset(memory, 0xA5, sizeof memory);
    // Without parentheses after the type, a field that has no initialiser of its own keeps the
    // 0xA5 bytes. Writing zorbel_subtitle_style() could zero such a field first and hide the
    // difference.
    auto* style = new (memory) zorbel_subtitle_style;
    EXPECT_TRUE(style->strSource.IsEmpty());
    EXPECT_TRUE(style->strFace.IsEmpty());
    EXPECT_EQ(style->nParam1, 0);
    EXPECT_EQ(style->nParam2, 0);
    EXPECT_EQ(style->abyParam[0] | style->abyParam[1] | style->abyParam[2], 0);
    EXPECT_EQ(style->nParam3, 0);
    EXPECT_EQ(style->nParam4, 0);
    // An object built by placement new is not destroyed by itself; the explicit call ends its
    // strings before the buffer goes away.
    style->~zorbel_subtitle_style();

    zorbel_subtitle_style given{CString(u"a.smi"), CString(u"Sans"), 24, 700, {255, 128, 1}, 2, 30};
    EXPECT_EQ(given.nParam1, 24);
    EXPECT_EQ(given.nParam2, 700);
    EXPECT_EQ(given.abyParam[1], 128);
    EXPECT_EQ(given.nParam3, 2);
    EXPECT_EQ(given.nParam4, 30);
}

// Video effects need three values and the video medium; only the first three are read.
TEST_F(FacadeTest, VideoEffectsNeedThreeValuesAndTheVideoMedium) {
    LoadAllThree();
    // The facade returns 0 in every row, so only the brightness tells whether the effect was
    // applied: 1250 if it was, 750 if not.
    struct Row {
        const char* what;
        int type;
        int count;
        bool bNull;
        LONG brightness;
    } rows[] = {
        {"three values, video", 3, 3, false, 1250}, {"two values", 3, 2, false, 750},
        {"audio medium", 4, 3, false, 750},         {"photo medium", 2, 3, false, 750},
        {"four values", 3, 4, false, 1250},         {"no array", 3, 3, true, 750},
        {"negative count", 3, -3, false, 750},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        m_host.m_nMediaType = r.type;
        int values[4] = {100, 500, 500, 12345};
        EXPECT_EQ(0, m_host.SetVideoEffect(r.bNull ? nullptr : values, r.count));
        EXPECT_EQ(r.brightness, OverlayBrightness());
        // Back to 750, so that a row expecting no effect is not misled by the row before it.
        Video().SetVideoEffect(0, 0, 0);
    }
}

}  // namespace

// The zoomed size the host reports is the medium's size times the factor, each side truncated
// toward zero: for the photo's 64 x 48 and the video's 320 x 240 alike.
TEST_F(FacadeTest, ZoomedSizesAreTruncatedTowardZero) {
    // Truncation and rounding part ways in rows such as 2.99, where 48 * 2.99 = 143.52 gives 143
    // and not 144. A side may shrink to 0, as the photo's do at 0.01.
    struct Row {
        double factor;
        CSize photo, video;
    } rows[] = {
        {0.7, CSize(44, 33), CSize(224, 168)},     // 44.8 x 33.6; 224.0 x 168.0
        {1.01, CSize(64, 48), CSize(323, 242)},    // 64.64 x 48.48; 323.2 x 242.4
        {2.99, CSize(191, 143), CSize(956, 717)},  // 191.36 x 143.52; 956.8 x 717.6
        {0.01, CSize(0, 0), CSize(3, 2)},          // 0.64 x 0.48; 3.2 x 2.4
    };
    zp::test::ClipSpec video;
    video.width = 320;
    video.height = 240;
    m_strPhoto = QuadrantBmp();
    ASSERT_EQ(0, m_host.SetMediaFile(Wide(m_strPhoto), 2));
    // The factors are applied one after another without a reset, so each result must come from the
    // medium's own size: 1.01 after 0.7 gives 64 x 48, not a multiple of 44 x 33.
    for (const Row& r : rows) EXPECT_EQ(r.photo, m_host.SetZoomScale(r.factor)) << "photo, factor " << r.factor;
    ASSERT_EQ(0, m_host.SetMediaFile(Wide(zp::test::MediaClip(video)), 3));
    for (const Row& r : rows) EXPECT_EQ(r.video, m_host.SetZoomScale(r.factor)) << "video, factor " << r.factor;
}
