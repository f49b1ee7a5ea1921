// The file source starts video on a single-threaded decoder and hands over to the frame-threaded
// one: every frame must come out once, in order, with its own picture, whichever decoder made it,
// from the start of a clip and after seeks onto and between key frames. The graph runs without a
// clock so that a whole clip plays in a moment.
#include "GraphTestSupport.h"

namespace zp::dshow::test {
namespace {

constexpr int kKeyInterval = 12;  // key frames 0, 12, 24, 36, 48; B-frames between them

const char* CodecName(zp::test::VideoCodec c) { return c == zp::test::VideoCodec::H264 ? "H.264" : "MPEG-4"; }

class DecoderStartTest : public FreeRunningGraphTest {
protected:
    void Build(zp::test::VideoCodec codec, zp::test::AudioCodec audio = zp::test::AudioCodec::None, int frames = 50,
               int keyInterval = kKeyInterval) {
        m_frames = frames;
        zp::test::ClipSpec spec;
        spec.video = codec;
        spec.keyInterval = keyInterval;
        spec.seconds = frames / 25.0;
        spec.audio = audio;
        spec.sampleRate = 44100;
        spec.channels = 1;
        std::string clip = zp::test::MediaClip(spec);
        ASSERT_FALSE(clip.empty());
        m_source = AddSource(clip);
        ASSERT_TRUE(m_source);
        m_video = MakeSink(CLSID_TestVideoSink, [](const AM_MEDIA_TYPE& mt) { return IsVideoOf(mt, MEDIASUBTYPE_I420); });
        ASSERT_EQ(m_graph->AddFilter(m_video, u"Video Sink"), S_OK);
        ASSERT_EQ(m_graph->ConnectDirect(SourcePin(m_source, MEDIATYPE_Video), PinOf(m_video, PINDIR_INPUT), nullptr), S_OK);
        if (audio != zp::test::AudioCodec::None) {
            m_audio = MakeSink(CLSID_TestAudioSink, [](const AM_MEDIA_TYPE& mt) { return IsPcm(mt, 44100, 1); });
            ASSERT_EQ(m_graph->AddFilter(m_audio, u"Audio Sink"), S_OK);
            ASSERT_EQ(m_graph->ConnectDirect(SourcePin(m_source, MEDIATYPE_Audio), PinOf(m_audio, PINDIR_INPUT), nullptr),
                      S_OK)
                << "the audio pin reads the stream the probe found, with its rate and channels";
        }
        TakeInterfaces();
    }
    // The frames received (from the `skip`-th record on) are `first`, first + 1, ... up to the
    // clip's last, each with its picture.
    void ExpectFramesFrom(int first, size_t skip = 0) {
        auto records = m_video->Records();
        ASSERT_GE(records.size(), skip);
        records.erase(records.begin(), records.begin() + std::ptrdiff_t(skip));
        ASSERT_EQ(records.size(), size_t(m_frames - first));
        for (size_t i = 0; i < records.size(); ++i) {
            int frame = first + int(i);
            SCOPED_TRACE(frame);
            EXPECT_EQ(records[i].mediaStart, frame);
            EXPECT_NEAR(records[i].firstByte, zp::test::FrameLuma(frame), 3) << "the picture is that frame's";
            EXPECT_EQ(records[i].start, LONGLONG(frame - first) * 400000) << "time stamps run on unchanged";
            EXPECT_EQ(records[i].discontinuity, i == 0);
        }
    }

    int m_frames = 0;
    CComPtr<IBaseFilter> m_source;
    CComPtr<TestSink> m_video, m_audio;
};

TEST_F(DecoderStartTest, FromTheStartEveryFrameComesOnceInOrder) {
    for (auto codec : {zp::test::VideoCodec::H264, zp::test::VideoCodec::Mpeg4}) {
        for (bool pausedFirst : {false, true}) {
            SCOPED_TRACE(CodecName(codec));
            SCOPED_TRACE(pausedFirst ? "paused first" : "run at once");
            TearDown();
            SetUp();
            Build(codec);
            if (pausedFirst) {
                // The still picture comes from the first decoder, the rest from the second.
                ASSERT_EQ(m_control->Pause(), S_OK);
                ASSERT_TRUE(WaitFor([&] { return m_video->Stills().size() == 1; }));
                EXPECT_EQ(m_video->Stills()[0], 0);
            }
            RunToTheEnd();
            ExpectFramesFrom(0);
        }
    }
}

TEST_F(DecoderStartTest, ClipsShorterThanTheThreadsEndOnTheFirstDecoder) {
    for (int frames : {1, 2, 5}) {
        SCOPED_TRACE(frames);
        TearDown();
        SetUp();
        Build(zp::test::VideoCodec::H264, zp::test::AudioCodec::None, frames);
        RunToTheEnd();
        ExpectFramesFrom(0);
    }
}

TEST_F(DecoderStartTest, SeeksOntoAndBetweenKeyFramesPlayOnConsecutively) {
    // 24 and 0 are key frames (the picture to show is the first decoded); 30 and 13 lie inside a
    // group, and play on across the following key frames.
    for (auto codec : {zp::test::VideoCodec::H264, zp::test::VideoCodec::Mpeg4}) {
        for (int target : {24, 30, 13, 0}) {
            SCOPED_TRACE(CodecName(codec));
            SCOPED_TRACE(target);
            TearDown();
            SetUp();
            Build(codec);
            ASSERT_EQ(m_control->Pause(), S_OK);
            ASSERT_TRUE(WaitFor([&] { return m_video->Stills().size() == 1; }));
            LONGLONG pos = LONGLONG(target) * 400000;
            ASSERT_EQ(m_seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
                      S_OK);
            ASSERT_TRUE(WaitFor([&] { return m_video->Stills().size() == 2; }));
            EXPECT_EQ(m_video->Stills()[1], target);
            RunToTheEnd();
            ExpectFramesFrom(target);
        }
    }
}

TEST_F(DecoderStartTest, SeekAheadWithinAGroupDecodesOnAndEveryFrameComesOnce) {
    // One key frame for 48 frames. Played on the clock for a while and paused, the decoder stands
    // a few frames on; a seek further into the same group decodes on from there, one to the frame
    // after the last shown (-1: sent to the decoder already, or out of it and on its way) too, and
    // one back within the group (behind what was decoded) goes back to the key frame.
    for (auto codec : {zp::test::VideoCodec::H264, zp::test::VideoCodec::Mpeg4}) {
        for (int wanted : {30, 40, 2, -1}) {
            SCOPED_TRACE(CodecName(codec));
            SCOPED_TRACE(wanted);
            TearDown();
            SetUp();
            Build(codec, zp::test::AudioCodec::None, 50, 48);
            CComQIPtr<IMediaFilter> filter(m_graph.p);
            CComPtr<IReferenceClock> clock;
            ASSERT_EQ(CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                                       reinterpret_cast<void**>(&clock)),
                      S_OK);
            ASSERT_EQ(filter->SetSyncSource(clock), S_OK);
            ASSERT_EQ(m_control->Run(), S_OK);
            ASSERT_TRUE(WaitFor([&] { return m_video->Records().size() >= 4; }));
            ASSERT_EQ(m_control->Pause(), S_OK);
            const size_t played = m_video->Records().size(), stills = m_video->Stills().size();
            ASSERT_LT(played, 20u) << "paused in the first half of the group";
            const int target = wanted >= 0 ? wanted : int(played);
            LONGLONG pos = LONGLONG(target) * 400000;
            ASSERT_EQ(m_seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
                      S_OK);
            ASSERT_TRUE(WaitFor([&] { return m_video->Stills().size() > stills; }));
            ASSERT_EQ(m_video->Stills().size(), stills + 1);
            EXPECT_EQ(m_video->Stills().back(), target) << "the still picture is the one sought";
            EXPECT_EQ(m_video->Records().size(), played) << "nothing more was shown while paused";
            RunToTheEnd();
            ExpectFramesFrom(target, played);
        }
    }
}

TEST_F(DecoderStartTest, SoundBesideTheVideoKeepsItsStreamAndFormat) {
    // MP4 with AAC and Matroska with PCM: the audio pin analyses only its own stream.
    for (auto audio : {zp::test::AudioCodec::Aac, zp::test::AudioCodec::Pcm}) {
        SCOPED_TRACE(audio == zp::test::AudioCodec::Aac ? "AAC in MP4" : "PCM in Matroska");
        TearDown();
        SetUp();
        Build(zp::test::VideoCodec::H264, audio);
        RunToTheEnd();
        ExpectFramesFrom(0);
        EXPECT_NEAR(double(m_audio->Audio().size()) / 44100, m_frames / 25.0, 0.1);
    }
}

}  // namespace
}  // namespace zp::dshow::test
