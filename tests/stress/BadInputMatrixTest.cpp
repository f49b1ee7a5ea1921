// The bad-input matrix: every kind of wrong input a host can hand the library, one table. Each row
// does one thing wrong, checks the answer the interface gives, and the host must then still show a
// photo; at the end it plays a video, a ringtone and a photo as if nothing had happened.
#include "StressSupport.h"

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "midi_writer.h"

namespace fs = std::filesystem;
using namespace zp::stress;

namespace {

class BadInputMatrixTest : public HostFixture {
protected:
    // A picture's size as the photo window reads it ("W x H"), empty when nothing shows.
    std::u16string PhotoSize() {
        zorbel_photo_info info;
        m_pHost->GetPhotoInfo(&info);
        return std::u16string(static_cast<LPCWSTR>(info.strPixelSize));
    }
    // The host shows a good photo right after the row: the row broke nothing.
    void ExpectPhotoShows(const std::string& photo) {
        Open(photo, 2);
        EXPECT_EQ(PhotoSize(), u"64 x 48") << "the photo after the row does not show";
    }
    // Plays the video and returns once its position moved.
    void PlayVideo(const std::string& video) {
        Open(video, 3);
        ASSERT_EQ(0u, m_pHost->GetErrorCode());
        m_pHost->MediaPlay();
        ASSERT_TRUE(WaitForPositionPast(0));
    }
    LONGLONG Position() { return m_control.m_llLast.load(); }

    MediaFiles m_files;
};

// A PNG header claiming 20000 x 20000 pixels, with no pixels after it.
std::vector<std::uint8_t> HugePngHeader() {
    // Signature, IHDR of 13 bytes (20000 x 20000, 8-bit RGB) and a CRC the reader does not trust.
    return {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
            0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20, 8, 2, 0, 0, 0, 0, 0, 0, 0};
}

// A BMP header of 20000 x 20000 at 24 bits, cut after the header.
std::vector<std::uint8_t> HugeBmpHeader() {
    std::vector<std::uint8_t> bmp(54, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[10] = 54;
    bmp[14] = 40;
    const std::uint32_t side = 20000;
    for (int i = 0; i < 4; ++i) {
        bmp[18 + i] = static_cast<std::uint8_t>(side >> (8 * i));
        bmp[22 + i] = static_cast<std::uint8_t>(side >> (8 * i));
    }
    bmp[26] = 1;
    bmp[28] = 24;
    return bmp;
}

// A GIF with its screen and palette and no image at all.
std::vector<std::uint8_t> GifWithoutFrames() {
    return {'G', 'I', 'F', '8', '9', 'a', 16, 0, 16, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x3B};
}

}  // namespace

TEST_F(BadInputMatrixTest, EveryRowAnswersAndTheHostGoesOn) {
    const std::string photo = m_files.Photo();
    const std::string video = m_files.Video(3.0);
    const std::string midi = m_files.Ringtone();
    ASSERT_FALSE(video.empty());
    const fs::path dir = m_files.Dir();

    // Files of the rows.
    fs::create_directories(dir / "a-folder.mp4");
    const std::string unreadable = m_files.CopyOf(video, "unreadable.mp4");
    fs::permissions(unreadable, fs::perms::none);
    const bool root = ::geteuid() == 0;  // reads whatever the permissions say
    const std::string longPath = (dir / (std::string(4000, 'x') + ".mp4")).string() + std::string(100, 'y');
    const std::string korean = m_files.CopyOf(video, "\xED\x95\x9C\xEA\xB8\x80 \xEC\x98\x81\xEC\x83\x81.mp4");
    const std::string koreanPhoto = m_files.CopyOf(photo, "\xEC\x82\xAC\xEC\xA7\x84.png");
    const std::string emptyVideo = m_files.Write("empty.mp4", {});
    const std::string emptyPhoto = m_files.Write("empty.png", {});
    const std::string emptyMidi = m_files.Write("empty.mid", {});
    const std::string pngAsJpg = m_files.CopyOf(photo, "really-a-png.jpg");
    const std::string videoAsPng = m_files.CopyOf(video, "really-a-video.png");
    const std::string midiAsMp4 = m_files.CopyOf(midi, "really-a-midi.mp4");
    const std::string hugePng = m_files.Write("huge.png", HugePngHeader());
    const std::string hugeBmp = m_files.Write("huge.bmp", HugeBmpHeader());
    const std::string noFrames = m_files.Write("no-frames.gif", GifWithoutFrames());
    const std::string trackPastEnd = m_files.Write(
        "past-end.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 1, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0xFF, 0xFF});
    const std::string noEvents = m_files.Write(
        "no-events.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0});
    // A 50 MB SAMI file on one line beside a video: refused as too large, the video plays at once.
    const std::string besideSami = m_files.CopyOf(video, "with-big-subtitle.mp4");
    {
        std::ofstream sami(dir / "with-big-subtitle.SMI", std::ios::binary);
        sami << "<SAMI><BODY><SYNC Start=0><P>";
        const std::string block(1 << 20, 'a');
        for (int i = 0; i < 50; ++i) sami << block;
        sami << "</SAMI>";
    }

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Row> rows = {
        {"empty path", [&] {
             Open("", 3);
             EXPECT_TRUE(m_pHost->GetMediaFilePath().IsEmpty());
             EXPECT_EQ(0, m_pHost->MediaPlay());
             EXPECT_EQ(0, m_pHost->IsPlaying());
         }},
        {"a folder", [&] {
             Open((dir / "a-folder.mp4").string(), 3);
             EXPECT_NE(0u, m_pHost->GetErrorCode());
             m_pHost->MediaPlay();
             EXPECT_EQ(0, m_pHost->IsPlaying());
         }},
        {"a file without read permission", [&] {
             Open(unreadable, 3);
             if (root) {
                 EXPECT_EQ(0u, m_pHost->GetErrorCode()) << "root reads it anyway";
             } else {
                 EXPECT_NE(0u, m_pHost->GetErrorCode());
             }
         }},
        {"a 4100-character path", [&] {
             Open(longPath, 3);
             EXPECT_NE(0u, m_pHost->GetErrorCode());
             Open(longPath, 2);
             EXPECT_EQ(PhotoSize(), u"");
             Open(longPath + ".mid", 4);
             EXPECT_NE(0u, m_pHost->GetErrorCode());
             EXPECT_EQ(0, CZorbelPlayWnd::GetMmfDuration(Wide(longPath + ".mid")));
         }},
        {"Korean characters in the path", [&] {
             PlayVideo(korean);
             m_pHost->MediaStop();
             Open(koreanPhoto, 2);
             EXPECT_EQ(PhotoSize(), u"64 x 48");
         }},
        {"zero-byte files", [&] {
             Open(emptyVideo, 3);
             EXPECT_NE(0u, m_pHost->GetErrorCode());
             Open(emptyPhoto, 2);
             EXPECT_EQ(PhotoSize(), u"");
             Open(emptyMidi, 4);
             EXPECT_NE(0u, m_pHost->GetErrorCode());
             EXPECT_EQ(0, CZorbelPlayWnd::GetMmfDuration(Wide(emptyMidi)));
         }},
        {"contents with the wrong extension", [&] {
             Open(pngAsJpg, 2);  // pictures are known by their signature
             EXPECT_EQ(PhotoSize(), u"64 x 48");
             Open(videoAsPng, 2);
             EXPECT_EQ(PhotoSize(), u"");
             Open(midiAsMp4, 3);  // not a ringtone by its name, not a medium by its contents
             EXPECT_NE(0u, m_pHost->GetErrorCode());
         }},
        {"a 20000 x 20000 picture header", [&] {
             Open(hugePng, 2);
             EXPECT_EQ(PhotoSize(), u"");
             Open(hugeBmp, 2);
             EXPECT_EQ(PhotoSize(), u"");
         }},
        {"a GIF with no frame", [&] {
             Open(noFrames, 2);
             EXPECT_EQ(PhotoSize(), u"");
             EXPECT_EQ(0, m_pHost->IsAnimate());
         }},
        {"MIDI files with a track past its end and without events", [&] {
             for (const std::string& f : {trackPastEnd, noEvents}) {
                 Open(f, 4);
                 EXPECT_EQ(2u, m_pHost->GetErrorCode()) << f;
                 EXPECT_EQ(0, CZorbelPlayWnd::GetMmfDuration(Wide(f))) << f;
                 m_pHost->MediaPlay();
                 EXPECT_EQ(0, m_pHost->IsPlaying()) << f;
             }
         }},
        {"a 50 MB SAMI file on one line", [&] {
             const auto start = std::chrono::steady_clock::now();
             PlayVideo(besideSami);
             EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
             m_pHost->MediaStop();
         }},
        {"negative and huge seek positions", [&] {
             PlayVideo(video);
             const LONGLONG duration = m_pHost->GetDuration();
             ASSERT_GT(duration, 0);
             for (LONGLONG pos : {LONGLONG(-1), LONGLONG(-10000000000LL), std::numeric_limits<LONGLONG>::min(),
                                  duration + 1, std::numeric_limits<LONGLONG>::max()}) {
                 EXPECT_EQ(0, m_pHost->SetCurrentPos(pos)) << pos;
                 Pump(150);
                 EXPECT_GE(Position(), 0) << pos;
                 EXPECT_LE(Position(), duration) << pos;
             }
             m_pHost->MediaStop();
             Open(midi, 4);
             m_pHost->MediaPlay();
             for (LONGLONG pos : {LONGLONG(-1), std::numeric_limits<LONGLONG>::min(), std::numeric_limits<LONGLONG>::max()})
                 EXPECT_EQ(0, m_pHost->SetCurrentPos(pos)) << pos;
             m_pHost->MediaStop();
         }},
        {"NaN, infinite, zero and negative zoom factors on a photo", [&] {
             Open(photo, 2);
             // The size these answer is not checked: the host scales by whatever it is given.
             // What must hold is that nothing breaks and a sound factor then gives its size.
             for (double z : {nan, -2.0, 0.0, inf, -inf, 1e300}) m_pHost->SetZoomScale(z);
             Pump(50);
             EXPECT_EQ(m_pHost->SetZoomScale(2.0), CSize(128, 96));
         }},
        {"NaN, infinite, zero and negative speeds", [&] {
             PlayVideo(video);
             for (float s : {std::numeric_limits<float>::quiet_NaN(), -1.0f, 0.0f, std::numeric_limits<float>::infinity(), 1e30f})
                 EXPECT_EQ(0, m_pHost->SetSpeed(s)) << s;
             EXPECT_EQ(0, m_pHost->SetSpeed(1.0f));
             const LONGLONG before = Position();
             EXPECT_TRUE(WaitForPositionPast(before)) << "the video stopped moving after the bad speeds";
             m_pHost->MediaStop();
         }},
        {"out-of-range volume, balance, EQ and effect values", [&] {
             PlayVideo(video);
             for (long v : {1L, 12345L, -10001L, -2147483647L - 1, 2147483647L}) {
                 EXPECT_EQ(0, m_pHost->SetVolumn(v)) << v;
                 EXPECT_GE(m_pHost->GetVolumn(), -10000) << v;
                 EXPECT_LE(m_pHost->GetVolumn(), 0) << v;
             }
             for (long b : {-10001L, 10001L, -2147483647L - 1, 2147483647L}) m_pHost->SetSoundBalance(b);
             float freq[10], gain[10];
             for (int i = 0; i < 10; ++i) {
                 freq[i] = i % 2 ? std::numeric_limits<float>::quiet_NaN() : -5.0f;
                 gain[i] = i % 2 ? 1e30f : -1e30f;
             }
             EXPECT_EQ(0, m_pHost->SetEQParam(freq, gain, 10));
             EXPECT_EQ(0, m_pHost->SetEQParam(freq, gain, -1));
             int effects[] = {-99999, 99999, 12345};  // far outside; INT_MIN is a row of its own below
             EXPECT_EQ(0, m_pHost->SetVideoEffect(effects, 3));
             EXPECT_EQ(0, m_pHost->SetVideoEffect(effects, -5));
             const LONGLONG before = Position();
             EXPECT_TRUE(WaitForPositionPast(before)) << "the video stopped moving after the bad values";
             m_pHost->SetVolumn(0);
             m_pHost->SetSoundBalance(0);
             m_pHost->MediaStop();
         }},
        {"null record pointers", [&] {
             PlayVideo(video);
             EXPECT_EQ(0, m_pHost->SetSubtitleFont(nullptr));
             EXPECT_EQ(0, m_pHost->SetEQParam(nullptr, nullptr, 10));
             EXPECT_EQ(0, m_pHost->SetVideoEffect(nullptr, 3));
             m_pHost->MediaStop();
             Open(photo, 2);
             EXPECT_EQ(0, m_pHost->GetPhotoInfo(nullptr));
             m_pHost->SetVisualImages(static_cast<HBITMAP>(nullptr), static_cast<HBITMAP>(nullptr));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.run();
        m_pHost->MediaStop();
        ExpectPhotoShows(photo);
    }
    ExpectHostStillPlays(m_files);
}

// The same factors on a playing video reach the player base's layout, which turns them into
// window sizes: a NaN factor changes nothing and a huge one is held at the largest zoom, so the
// sizes stay integers (UBSan watches that arithmetic), and the answer for a huge one is held too.
TEST_F(BadInputMatrixTest, BadZoomFactorsOnAPlayingVideo) {
    const std::string video = m_files.Video(3.0);
    PlayVideo(video);
    for (double z : {std::numeric_limits<double>::quiet_NaN(), -2.0, 0.0, std::numeric_limits<double>::infinity(), 1e300})
        m_pHost->SetZoomScale(z);
    EXPECT_EQ(m_pHost->SetZoomScale(1e300), CSize(std::numeric_limits<int>::max(), std::numeric_limits<int>::max()));
    EXPECT_EQ(m_pHost->SetZoomScale(2.0), CSize(320, 240));
    m_pHost->MediaStop();
    ExpectHostStillPlays(m_files);
}

// Effect values at the ends of int reach CMPPlayWnd::SetVideoEffect, whose scaling to the colour
// controls' units saturates instead of overflowing (UBSan watches it).
TEST_F(BadInputMatrixTest, EffectValuesAtTheEndsOfInt) {
    PlayVideo(m_files.Video(3.0));
    int effects[] = {std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
    EXPECT_EQ(0, m_pHost->SetVideoEffect(effects, 3));
    m_pHost->MediaStop();
    ExpectHostStillPlays(m_files);
}
