// The file source on real media into recording sinks: pictures leave it turned by the display
// matrix and with square pixels in every format it offers, a stream whose file claims too short a
// length plays all its frames and the length grows to the real one, a length the demuxer could only
// estimate from the bit rate is the real one from the open and stays so, and frames that change size
// keep coming at the size the pin was connected with. The graphs run without a clock.
#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
}

#include "GraphTestSupport.h"

namespace zp::dshow::test {
namespace {

constexpr LONGLONG kSecond = 10000000;

// BT.601 studio-range Y, Cb and Cr of a 0xRRGGBB colour.
void ToYuv(unsigned rgb, int& y, int& cb, int& cr) {
    const double r = ((rgb >> 16) & 0xFF) / 255.0, g = ((rgb >> 8) & 0xFF) / 255.0, b = (rgb & 0xFF) / 255.0;
    y = int(std::lround(16 + 65.481 * r + 128.553 * g + 24.966 * b));
    cb = int(std::lround(128 - 37.797 * r - 74.203 * g + 112.0 * b));
    cr = int(std::lround(128 + 112.0 * r - 93.786 * g - 18.214 * b));
}

class RealMediaSourceTest : public FreeRunningGraphTest {
protected:
    // Source -> a sink of one video subtype, connected directly, without a clock.
    void Build(const std::string& clip, REFGUID subtype) {
        ASSERT_FALSE(clip.empty()) << "the fixture could not be made";
        m_source = AddSource(clip);
        ASSERT_TRUE(m_source);
        GUID wanted = subtype;
        m_video = MakeSink(CLSID_TestVideoSink, [wanted](const AM_MEDIA_TYPE& mt) { return IsVideoOf(mt, wanted); });
        ASSERT_EQ(m_graph->AddFilter(m_video, u"Video Sink"), S_OK);
        ASSERT_EQ(m_graph->ConnectDirect(SourcePin(m_source, MEDIATYPE_Video), PinOf(m_video, PINDIR_INPUT), nullptr), S_OK);
        TakeInterfaces();
    }
    const VIDEOINFOHEADER* Format() {
        m_type = m_video->Connected();
        return m_type.Format<VIDEOINFOHEADER>();
    }

    CComPtr<IBaseFilter> m_source;
    CComPtr<TestSink> m_video;
    MediaType m_type;
};

struct Turn {
    const char* name;
    int storedWidth, storedHeight;
    int rotation;
    bool hflip, vflip;
    int sarNum, sarDen;
    int width, height;  // as shown
    int quarter[4];     // the stored quarter shown at the top left, top right, bottom left, bottom right
};

// The stored picture's quarters are red, green, blue and white. Large pictures are turned in
// bands on several threads.
const Turn kTurns[] = {
    {"turned 90", 160, 96, 90, false, false, 0, 0, 96, 160, {2, 0, 3, 1}},
    {"turned 180", 160, 96, 180, false, false, 0, 0, 160, 96, {3, 2, 1, 0}},
    {"mirrored top-bottom", 160, 96, 0, false, true, 0, 0, 160, 96, {2, 3, 0, 1}},
    {"turned 270, mirrored", 160, 96, 270, true, false, 0, 0, 96, 160, {3, 1, 2, 0}},
    {"SAR 2:1 turned 270", 160, 96, 270, false, false, 2, 1, 96, 320, {1, 3, 0, 2}},
    {"large, turned 90", 720, 576, 90, false, false, 0, 0, 576, 720, {2, 0, 3, 1}},
    {"large, mirrored left-right", 720, 576, 0, true, false, 0, 0, 720, 576, {1, 0, 3, 2}},
};

TEST_F(RealMediaSourceTest, PicturesLeaveTurnedAndSquareInEveryFormat) {
    for (const Turn& t : kTurns) {
        for (const GUID* subtype : {&MEDIASUBTYPE_I420, &MEDIASUBTYPE_YV12, &MEDIASUBTYPE_RGB32}) {
            SCOPED_TRACE(t.name);
            SCOPED_TRACE(*subtype == MEDIASUBTYPE_RGB32 ? "RGB32" : *subtype == MEDIASUBTYPE_YV12 ? "YV12" : "I420");
            TearDown();
            SetUp();
            zp::test::ClipSpec spec;
            spec.width = t.storedWidth;
            spec.height = t.storedHeight;
            spec.picture = zp::test::Picture::Quadrants;
            spec.audio = zp::test::AudioCodec::None;
            spec.seconds = 0.2;
            spec.rotation = t.rotation;
            spec.hflip = t.hflip;
            spec.vflip = t.vflip;
            spec.sarNum = t.sarNum;
            spec.sarDen = t.sarDen;
            Build(zp::test::MediaClip(spec), *subtype);
            const VIDEOINFOHEADER* vih = Format();
            ASSERT_TRUE(vih);
            const int w = vih->bmiHeader.biWidth, h = std::abs(vih->bmiHeader.biHeight);
            EXPECT_EQ(t.width, w);
            EXPECT_EQ(t.height, h);
            RunToTheEnd();
            std::vector<BYTE> data = m_video->FirstData();
            ASSERT_GE(data.size(), *subtype == MEDIASUBTYPE_RGB32 ? size_t(w) * h * 4 : size_t(w) * h * 3 / 2);
            for (int q = 0; q < 4; ++q) {
                SCOPED_TRACE(q);
                const int x = w * (q % 2 ? 3 : 1) / 4, y = h * (q / 2 ? 3 : 1) / 4;
                const unsigned colour = zp::test::QuadrantColour(t.quarter[q]);
                if (*subtype == MEDIASUBTYPE_RGB32) {
                    // Bottom-up rows: the shown row y is stored h-1-y rows down.
                    const int row = vih->bmiHeader.biHeight > 0 ? h - 1 - y : y;
                    const BYTE* p = data.data() + (size_t(row) * w + x) * 4;
                    EXPECT_NEAR(p[2], (colour >> 16) & 0xFF, 40);
                    EXPECT_NEAR(p[1], (colour >> 8) & 0xFF, 40);
                    EXPECT_NEAR(p[0], colour & 0xFF, 40);
                } else {
                    int wy, wcb, wcr;
                    ToYuv(colour, wy, wcb, wcr);
                    const size_t luma = size_t(w) * h, chroma = size_t(w / 2) * (h / 2);
                    const size_t u = *subtype == MEDIASUBTYPE_YV12 ? luma + chroma : luma;
                    const size_t v = *subtype == MEDIASUBTYPE_YV12 ? luma : luma + chroma;
                    const size_t c = size_t(y / 2) * (w / 2) + x / 2;
                    EXPECT_NEAR(data[size_t(y) * w + x], wy, 12);
                    EXPECT_NEAR(data[u + c], wcb, 12);
                    EXPECT_NEAR(data[v + c], wcr, 12);
                }
            }
        }
    }
}

// The number of EC_LENGTH_CHANGED events waiting in the graph's queue (the others are taken too).
int LengthChanges(IMediaEventEx* events) {
    int changes = 0;
    LONG ev = 0;
    LONG_PTR p1 = 0, p2 = 0;
    while (events->GetEvent(&ev, &p1, &p2, 0) == S_OK) {
        changes += ev == EC_LENGTH_CHANGED;
        events->FreeEventParams(ev, p1, p2);
    }
    return changes;
}

TEST_F(RealMediaSourceTest, HeaderClaimingTooShortALengthPlaysToTheEnd) {
    // Two seconds whose header claims 0.3 s, as a recording whose header was never brought up to
    // date leaves it: the demuxer believes the header.
    const std::string whole = zp::test::FfmpegFixture(
        "source-two-seconds.mkv",
        {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-c:v", "mpeg4", "-q:v", "2"});
    ASSERT_FALSE(whole.empty());
    const std::string clip = zp::test::ClaimingLength(whole, 0.3);
    Build(clip, MEDIASUBTYPE_I420);
    LONGLONG estimate = 0;
    ASSERT_EQ(m_seeking->GetDuration(&estimate), S_OK);
    ASSERT_EQ(estimate, 3 * kSecond / 10) << "the length the header claims";
    // As a player starts: from the start to the length it was told.
    LONGLONG start = 0, stop = estimate;
    ASSERT_EQ(m_seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning),
              S_OK);
    RunToTheEnd();
    auto frames = m_video->Records();
    ASSERT_EQ(int(frames.size()), zp::test::DecodedPictureCount(clip)) << "every picture of the two seconds";
    ASSERT_EQ(frames.size(), 50u);
    EXPECT_EQ(frames.back().mediaStart, 49);
    LONGLONG duration = 0, position = 0;
    ASSERT_EQ(m_seeking->GetDuration(&duration), S_OK);
    EXPECT_EQ(duration, frames.back().stop) << "the length grew to the end of the last picture";
    EXPECT_NEAR(double(duration), 2.0 * kSecond, 0.05 * kSecond);
    ASSERT_EQ(m_seeking->GetCurrentPosition(&position), S_OK);
    EXPECT_EQ(position, duration);
    EXPECT_GT(LengthChanges(m_events), 0) << "whoever shows the length was told it changed";

    // A stop before the end still ends playback there.
    ASSERT_EQ(m_control->Stop(), S_OK);
    start = 0;
    stop = kSecond;
    ASSERT_EQ(m_seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning),
              S_OK);
    size_t before = m_video->Records().size();
    RunToTheEnd();
    EXPECT_NEAR(double(m_video->Records().size() - before), 25.0, 1.0);
    EXPECT_LT(m_video->Records().back().start, kSecond);
}

// A file whose demuxer can only estimate its length from the bit rate.
struct EstimatedLength {
    const char* name;
    std::vector<std::string> args;  // ffmpeg's, making it
    bool video;
    double seconds;                 // what was encoded
    double frameSeconds;            // one frame of its stream
};

// The demuxer's length of a file and whether it is the bit rate's estimate.
double DemuxerLength(const std::string& path, bool& fromBitRate) {
    AVFormatContext* fmt = nullptr;
    fromBitRate = false;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return -1;
    double seconds = -1;
    if (avformat_find_stream_info(fmt, nullptr) >= 0 && fmt->duration != AV_NOPTS_VALUE) {
        seconds = double(fmt->duration) / AV_TIME_BASE;
        fromBitRate = fmt->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
    }
    avformat_close_input(&fmt);
    return seconds;
}

TEST_F(RealMediaSourceTest, LengthsEstimatedFromTheBitRateAreRightFromTheOpen) {
    // MP3 of variable bit rate without a Xing header: the estimate takes the bit rate of the first
    // frames, far too low for quiet sound before noise, far too high the other way round.
    const std::vector<std::string> quietThenNoise = {
        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=10", "-f", "lavfi", "-i",
        "anoisesrc=color=white:sample_rate=44100:amplitude=0.8:duration=20", "-filter_complex",
        "[0][1]concat=n=2:v=0:a=1", "-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0"};
    const std::vector<std::string> noiseThenQuiet = {
        "-f", "lavfi", "-i", "anoisesrc=color=white:sample_rate=44100:amplitude=0.8:duration=20", "-f", "lavfi",
        "-i", "sine=frequency=440:sample_rate=44100:duration=10", "-filter_complex", "[0][1]concat=n=2:v=0:a=1",
        "-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0"};
    const EstimatedLength kFiles[] = {
        {"source-vbr-quiet-first.mp3", quietThenNoise, false, 30.0, 1152.0 / 44100},
        {"source-vbr-noise-first.mp3", noiseThenQuiet, false, 30.0, 1152.0 / 44100},
        // The bit rate of its first picture gives this one a few hundredths of a second.
        {"source-elementary.m1v",
         {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-c:v", "mpeg1video", "-q:v", "2", "-f",
          "mpeg1video"},
         true, 2.0, 0.04},
    };
    for (const EstimatedLength& f : kFiles) {
        SCOPED_TRACE(f.name);
        TearDown();
        SetUp();
        const std::string clip = zp::test::FfmpegFixture(f.name, f.args);
        ASSERT_FALSE(clip.empty()) << "the fixture could not be made";
        bool fromBitRate = false;
        const double estimate = DemuxerLength(clip, fromBitRate);
        ASSERT_TRUE(fromBitRate) << "the demuxer estimates this file's length";
        ASSERT_GT(std::fabs(estimate - f.seconds), 5 * f.frameSeconds) << "and the estimate is off";

        CComPtr<TestSink> sink;
        if (f.video) {
            Build(clip, MEDIASUBTYPE_I420);
            sink = m_video;
        } else {
            m_source = AddSource(clip);
            ASSERT_TRUE(m_source);
            sink = MakeSink(CLSID_TestAudioSink, [](const AM_MEDIA_TYPE& mt) { return IsPcm(mt, 44100, 1); });
            ASSERT_EQ(m_graph->AddFilter(sink, u"Audio Sink"), S_OK);
            ASSERT_EQ(m_graph->ConnectDirect(SourcePin(m_source, MEDIATYPE_Audio), PinOf(sink, PINDIR_INPUT), nullptr),
                      S_OK);
            TakeInterfaces();
        }
        LONGLONG atOpen = 0;
        ASSERT_EQ(m_seeking->GetDuration(&atOpen), S_OK);
        // An encoder's delay and its last frame's padding come on top of what was encoded.
        EXPECT_NEAR(double(atOpen) / kSecond, f.seconds, 2 * f.frameSeconds) << "the length right after the open";

        RunToTheEnd();
        const auto records = sink->Records();
        ASSERT_FALSE(records.empty());
        const double played = f.video ? double(records.back().stop) / kSecond : double(sink->Audio().size()) / 44100;
        // Pictures of an elementary stream carry only their decoding time: the decoder's guess
        // may put the last a frame later.
        EXPECT_LE(std::fabs(double(atOpen) / kSecond - played), f.frameSeconds + 1e-6) << "the length is what plays";
        LONGLONG atEnd = 0;
        ASSERT_EQ(m_seeking->GetDuration(&atEnd), S_OK);
        EXPECT_EQ(atEnd, atOpen) << "the length stays as it was";
        EXPECT_EQ(LengthChanges(m_events), 0);
    }
}

TEST_F(RealMediaSourceTest, FramesThatChangeSizeKeepComingAtTheConnectedSize) {
    const std::string grey = zp::test::FfmpegFixture(
        "source-size-a.m1v", {"-f", "lavfi", "-i", "color=c=0x808080:size=320x240:rate=25:duration=0.4", "-c:v",
                              "mpeg1video", "-f", "mpeg1video"});
    const std::string white = zp::test::FfmpegFixture(
        "source-size-b.m1v", {"-f", "lavfi", "-i", "color=c=white:size=176x144:rate=25:duration=0.4", "-c:v",
                              "mpeg1video", "-f", "mpeg1video"});
    ASSERT_FALSE(grey.empty() || white.empty());
    Build(zp::test::JoinedFiles("source-size-change.m1v", {grey, white}), MEDIASUBTYPE_I420);
    const VIDEOINFOHEADER* vih = Format();
    ASSERT_TRUE(vih);
    EXPECT_EQ(vih->bmiHeader.biWidth, 320);
    EXPECT_EQ(vih->bmiHeader.biHeight, 240);
    RunToTheEnd();
    auto frames = m_video->Records();
    const std::string joined = zp::test::JoinedFiles("source-size-change.m1v", {grey, white});
    ASSERT_EQ(int(frames.size()), zp::test::DecodedPictureCount(joined))
        << "the pictures after the change are delivered too (FFmpeg's decode loses one where they meet)";
    size_t greys = 0, whites = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].length, 320 * 240 * 3 / 2);
        if (std::abs(frames[i].firstByte - 126) <= 8 && whites == 0) ++greys;
        else if (std::abs(frames[i].firstByte - 235) <= 8) ++whites;
        else ADD_FAILURE() << "first byte " << frames[i].firstByte << ": grey, then white filling the picture";
    }
    EXPECT_GE(greys, 8u);
    EXPECT_GE(whites, 8u);
}

}  // namespace
}  // namespace zp::dshow::test
