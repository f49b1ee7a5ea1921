// The renderer's conversion gives exactly the picture of the same single-threaded swscale steps (a
// picture of another size scaled as 4:2:0, then converted), for ordinary frames done on one thread
// and for 4K frames large enough to be cut into slices, and refuses bad arguments.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "renderers/ThreadedScaler.h"

// Checks the scaler byte for byte against a reference that the test builds with swscale itself.
// For each pair of sizes, random 4:2:0 planes go through an optional scaling pass and a conversion
// pass into one buffer, and through the scaler into another, and the two must be equal. The scaler
// then runs a second time on the same input. A separate test passes arguments that must make the
// call return false.
TEST(ThreadedScalerTest, SlicedConversionEqualsOneThread) {
    struct Case {
        int sw, sh, dw, dh;
    } cases[] = {{1920, 1080, 1280, 720}, {1280, 720, 1920, 1080}, {640, 360, 640, 360},
                 {3840, 2160, 1920, 1080}, {3840, 2160, 3840, 2160}};
    // The fixed seed gives the same noise on every run, so a failing size fails again with the
    // same input.
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
        // Every size in the table is even, so halving loses no row or column: 640x360 gives 230400
        // luma bytes and 57600 for each chroma plane.
        std::vector<std::uint8_t> y(size_t(c.sw) * c.sh), u(size_t(c.sw / 2) * (c.sh / 2)), v(u.size());
        for (auto* plane : {&y, &u, &v})
            for (auto& b : *plane) b = static_cast<std::uint8_t>(random());
        const std::uint8_t* src[4] = {y.data(), u.data(), v.data(), nullptr};
        const int srcStride[4] = {c.sw, c.sw / 2, c.sw / 2, 0};

        // One thread: a picture of another size is scaled as 4:2:0, then converted to BGRA.
        std::vector<std::uint8_t> expected(size_t(c.dw) * c.dh * 4), actual(expected.size(), 0);
        // Luma plus two quarter-size chroma planes: 1280x720 needs 921600 + 2 * 230400 = 1382400
        // bytes.
        std::vector<std::uint8_t> scaled(size_t(c.dw) * c.dh * 3 / 2);
        // These start at the source planes, so a case whose sizes match skips the scaling pass and
        // converts the source directly.
        const std::uint8_t* from[4] = {src[0], src[1], src[2], nullptr};
        int fromStride[4] = {srcStride[0], srcStride[1], srcStride[2], 0};
        if (c.sw != c.dw || c.sh != c.dh) {
            SwsContext* scale = sws_getContext(c.sw, c.sh, AV_PIX_FMT_YUV420P, c.dw, c.dh, AV_PIX_FMT_YUV420P,
                                               SWS_BILINEAR, nullptr, nullptr, nullptr);
            ASSERT_TRUE(scale);
            // The three planes lie back to back without padding; at 1280x720 U starts at byte
            // 921600 and V at 1152000.
            std::uint8_t* planes[4] = {scaled.data(), scaled.data() + c.dw * c.dh,
                                       scaled.data() + c.dw * c.dh + (c.dw / 2) * (c.dh / 2), nullptr};
            const int planeStride[4] = {c.dw, c.dw / 2, c.dw / 2, 0};
            sws_scale(scale, src, srcStride, 0, c.sh, planes, planeStride);
            sws_freeContext(scale);
            for (int p = 0; p < 3; ++p) {
                from[p] = planes[p];
                fromStride[p] = planeStride[p];
            }
        }
        // Both sides have the destination size, so this pass only changes the pixel format.
        SwsContext* one = sws_getContext(c.dw, c.dh, AV_PIX_FMT_YUV420P, c.dw, c.dh, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                         nullptr, nullptr, nullptr);
        ASSERT_TRUE(one);
        std::uint8_t* dst[4] = {expected.data(), nullptr, nullptr, nullptr};
        const int dstStride[4] = {c.dw * 4, 0, 0, 0};
        sws_scale(one, from, fromStride, 0, c.dh, dst, dstStride);
        sws_freeContext(one);

        // A new scaler for each case, so the second call below meets a context made for the same
        // sizes.
        zp::dshow::ThreadedScaler scaler;
        ASSERT_TRUE(scaler.Scale(src, srcStride, c.sw, c.sh, AV_PIX_FMT_YUV420P, actual.data(), c.dw * 4, c.dw, c.dh));
        EXPECT_TRUE(expected == actual);
        // Again with the context it keeps.
        std::fill(actual.begin(), actual.end(), 0);
        ASSERT_TRUE(scaler.Scale(src, srcStride, c.sw, c.sh, AV_PIX_FMT_YUV420P, actual.data(), c.dw * 4, c.dw, c.dh));
        EXPECT_TRUE(expected == actual);
    }
}

TEST(ThreadedScalerTest, RefusesEmptyArguments) {
    zp::dshow::ThreadedScaler scaler;
    std::vector<std::uint8_t> plane(64 * 64 * 4);
    const std::uint8_t* src[4] = {plane.data(), nullptr, nullptr, nullptr};
    const int stride[4] = {64 * 4, 0, 0, 0};
    // Each of these calls spoils one argument and keeps the rest usable, so a refusal can be
    // traced to it: zero source width, null destination, null plane array, negative destination
    // height.
    EXPECT_FALSE(scaler.Scale(src, stride, 0, 64, AV_PIX_FMT_BGRA, plane.data(), 256, 64, 64));
    EXPECT_FALSE(scaler.Scale(src, stride, 64, 64, AV_PIX_FMT_BGRA, nullptr, 256, 64, 64));
    EXPECT_FALSE(scaler.Scale(nullptr, stride, 64, 64, AV_PIX_FMT_BGRA, plane.data(), 256, 64, 64));
    EXPECT_FALSE(scaler.Scale(src, stride, 64, 64, AV_PIX_FMT_BGRA, plane.data(), 256, 64, -1));
}
