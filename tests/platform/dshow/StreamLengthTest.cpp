// The stream length read from the packets' time stamps: the end of the last packet when the scan
// reaches the end of the file, and no length when its time budget runs out first or there is no
// such stream.
#include <gtest/gtest.h>

#include <chrono>

extern "C" {
#include <libavformat/avformat.h>
}

#include "filters/StreamLength.h"
#include "media_fixtures.h"

namespace zp::dshow {
namespace {

using namespace std::chrono_literals;

class StreamLengthTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two seconds of MPEG-1 video at 25 pictures a second, whose later packets carry only
        // their decoding time.
        const std::string clip = zp::test::FfmpegFixture(
            "length-elementary.m1v", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-c:v",
                                      "mpeg1video", "-q:v", "2", "-f", "mpeg1video"});
        ASSERT_FALSE(clip.empty());
        ASSERT_EQ(avformat_open_input(&m_fmt, clip.c_str(), nullptr, nullptr), 0);
        ASSERT_GE(avformat_find_stream_info(m_fmt, nullptr), 0);
    }
    void TearDown() override { avformat_close_input(&m_fmt); }
    double Seconds(int64_t ts) const { return double(ts) * av_q2d(m_fmt->streams[0]->time_base); }

    AVFormatContext* m_fmt = nullptr;
};

TEST_F(StreamLengthTest, ScanToTheEndGivesTheLastPacketsEnd) {
    EXPECT_TRUE(LengthIsEstimated(m_fmt));
    const int64_t end = StreamEndFromPackets(m_fmt, 0, 10s);
    ASSERT_NE(end, AV_NOPTS_VALUE);
    EXPECT_NEAR(Seconds(end), 2.0, 0.001);
}

TEST_F(StreamLengthTest, NoLengthWithoutTimeOrStream) {
    EXPECT_EQ(StreamEndFromPackets(m_fmt, 0, 0s), AV_NOPTS_VALUE) << "the budget ran out before the end";
    EXPECT_EQ(StreamEndFromPackets(m_fmt, 1, 10s), AV_NOPTS_VALUE) << "no second stream";
    EXPECT_EQ(StreamEndFromPackets(m_fmt, -1, 10s), AV_NOPTS_VALUE);
    EXPECT_EQ(StreamEndFromPackets(nullptr, 0, 10s), AV_NOPTS_VALUE);
    EXPECT_FALSE(LengthIsEstimated(nullptr));
}

}  // namespace
}  // namespace zp::dshow
