// The crop of a zoomed picture: the source span covers every visible pixel's samples, keeps the
// whole picture's scale and stays the size of what shows, however far the picture is zoomed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "renderers/VisiblePart.h"

namespace zp::dshow {
namespace {

TEST(VisiblePartTest, CropCoversWhatShowsAtTheWholePicturesScale) {
    struct Case {
        int src, dst, begin, end, align;
    };
    const Case cases[] = {
        {640, 64000, 32000, 32200, 2},    // zoom 100, the middle
        {640, 64000, 0, 200, 2},          // zoom 100, the left edge
        {640, 64000, 63800, 64000, 2},    // zoom 100, the right edge
        {360, 18360, 9100, 9250, 2},      // zoom 51 down the side
        {1920, 2880, 1000, 1901, 1},      // zoom 1.5, RGB
        {3840, 960, 100, 500, 2},         // made smaller
        {641, 64100, 64000, 64100, 2},    // an odd width ends on its last pixel
        {640, 5120, 2496, 2696, 2},       // zoom 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.src << " to " << c.dst << ", visible " << c.begin << ".." << c.end);
        const CropSpan s = CropForVisible(c.src, c.dst, c.begin, c.end, c.align);
        EXPECT_EQ(s.srcBegin % c.align, 0);
        EXPECT_TRUE(s.srcEnd == c.src || s.srcEnd % c.align == 0) << s.srcEnd;
        EXPECT_GE(s.srcBegin, 0);
        EXPECT_LE(s.srcEnd, c.src);
        EXPECT_LE(s.dstBegin, c.begin);
        EXPECT_GE(s.dstEnd, c.end);
        // The two source pixels each visible pixel's bilinear sample reads lie in the crop.
        const double firstSample = (c.begin + 0.5) * c.src / c.dst - 0.5, lastSample = (c.end - 0.5) * c.src / c.dst - 0.5;
        EXPECT_LE(s.srcBegin, std::max(0.0, std::floor(firstSample)));
        EXPECT_GE(s.srcEnd, std::min(double(c.src), std::floor(lastSample) + 2));
        // Its ends sit where they do in the whole picture, to the nearest pixel.
        EXPECT_NEAR(s.dstBegin, double(s.srcBegin) * c.dst / c.src, 0.5);
        if (s.srcEnd < c.src) EXPECT_NEAR(s.dstEnd, double(s.srcEnd) * c.dst / c.src, 0.5);
        else EXPECT_EQ(s.dstEnd, c.dst);
        // And it is what shows plus a few source pixels' worth, not the picture.
        const double zoom = double(c.dst) / c.src;
        EXPECT_LE(s.dstEnd - s.dstBegin, (c.end - c.begin) + 2 * (2 + c.align) * zoom + 2);
    }
}

TEST(VisiblePartTest, NothingToCropGivesAnEmptySpan) {
    for (const auto& [src, dst] : {std::pair{0, 100}, std::pair{100, 0}, std::pair{-5, 10}}) {
        const CropSpan s = CropForVisible(src, dst, 0, 10, 1);
        EXPECT_EQ(s.srcEnd - s.srcBegin, 0);
        EXPECT_EQ(s.dstEnd - s.dstBegin, 0);
    }
    // A visible span outside the picture is cut to it.
    const CropSpan s = CropForVisible(100, 1000, -50, 2000, 1);
    EXPECT_EQ(s.srcBegin, 0);
    EXPECT_EQ(s.srcEnd, 100);
    EXPECT_EQ(s.dstBegin, 0);
    EXPECT_EQ(s.dstEnd, 1000);
}

}  // namespace
}  // namespace zp::dshow
