// The first picture decoded ahead: the file's first video frame with the packet it came from,
// handed over once, and only for the stream and time base asked for; a file without video or
// that cannot be opened gives nothing.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "filters/FirstPicture.h"
#include "media_fixtures.h"

namespace zp::dshow {
namespace {

struct Owned {
    AVFrame* picture = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    ~Owned() {
        av_frame_free(&picture);
        av_packet_free(&packet);
    }
};

// The index and time base of a file's first video stream.
bool VideoStream(const std::string& path, int& index, AVRational& timeBase) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return false;
    index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0) timeBase = fmt->streams[index]->time_base;
    avformat_close_input(&fmt);
    return index >= 0;
}

TEST(FirstPictureTest, GivesTheFirstFrameOnceForItsStreamOnly) {
    zp::test::ClipSpec spec;  // H.264 and AAC in MP4: the video is not necessarily stream 0
    const std::string clip = zp::test::MediaClip(spec);
    ASSERT_FALSE(clip.empty());
    int index = -1;
    AVRational timeBase{0, 1};
    ASSERT_TRUE(VideoStream(clip, index, timeBase));

    Owned got;
    auto wrongStream = FirstPicture::Start(clip);
    ASSERT_TRUE(wrongStream);
    EXPECT_FALSE(wrongStream->Take(index + 1, timeBase, got.picture, got.packet));
    auto wrongBase = FirstPicture::Start(clip);
    ASSERT_TRUE(wrongBase);
    EXPECT_FALSE(wrongBase->Take(index, AVRational{timeBase.num, timeBase.den * 2}, got.picture, got.packet));

    auto first = FirstPicture::Start(clip);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->Take(index, timeBase, got.picture, got.packet));
    EXPECT_EQ(got.packet->stream_index, index);
    EXPECT_TRUE(got.packet->flags & AV_PKT_FLAG_KEY);
    EXPECT_EQ(got.picture->width, spec.width);
    EXPECT_EQ(got.picture->height, spec.height);
    EXPECT_NEAR(got.picture->data[0][0], zp::test::FrameLuma(0), 3) << "the picture of frame 0";
    EXPECT_FALSE(first->Take(index, timeBase, got.picture, got.packet)) << "handed over once";
}

TEST(FirstPictureTest, NothingWithoutVideoOrFile) {
    zp::test::ClipSpec sound;
    sound.video = zp::test::VideoCodec::None;
    const std::string audioOnly = zp::test::MediaClip(sound);
    ASSERT_FALSE(audioOnly.empty());
    Owned got;
    for (const std::string& path : {audioOnly, std::string("/nonexistent/clip.mp4")}) {
        SCOPED_TRACE(path);
        auto first = FirstPicture::Start(path);
        ASSERT_TRUE(first);
        for (int stream : {0, 1}) EXPECT_FALSE(first->Take(stream, AVRational{1, 48000}, got.picture, got.packet));
    }
}

}  // namespace
}  // namespace zp::dshow
