// The renderer's conversion, on one thread for a new size and on slice threads later, gives exactly
// the picture of the same single-threaded swscale steps (a picture of another size scaled as 4:2:0,
// then converted), for frames large enough to be cut into slices, and refuses bad arguments.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "base/ProcessCores.h"
#include "renderers/ThreadedScaler.h"

namespace {

// A random 4:2:0 picture and what the same swscale steps on one thread make of it at dw x dh.
struct Picture {
    int sw, sh;
    std::vector<std::uint8_t> y, u, v;
    const std::uint8_t* src[4];
    int srcStride[4];

    Picture(int w, int h, std::mt19937& random)
        : sw(w), sh(h), y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size()),
          src{y.data(), u.data(), v.data(), nullptr}, srcStride{w, w / 2, w / 2, 0} {
        for (auto* plane : {&y, &u, &v})
            for (auto& b : *plane) b = static_cast<std::uint8_t>(random());
    }

    // One thread: a picture of another size is scaled as 4:2:0, then converted to BGRA.
    std::vector<std::uint8_t> Expected(int dw, int dh) const {
        std::vector<std::uint8_t> expected(size_t(dw) * dh * 4);
        std::vector<std::uint8_t> scaled(size_t(dw) * dh * 3 / 2);
        const std::uint8_t* from[4] = {src[0], src[1], src[2], nullptr};
        int fromStride[4] = {srcStride[0], srcStride[1], srcStride[2], 0};
        if (sw != dw || sh != dh) {
            SwsContext* scale = sws_getContext(sw, sh, AV_PIX_FMT_YUV420P, dw, dh, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                               nullptr, nullptr, nullptr);
            if (!scale) return {};
            std::uint8_t* planes[4] = {scaled.data(), scaled.data() + dw * dh,
                                       scaled.data() + dw * dh + (dw / 2) * (dh / 2), nullptr};
            const int planeStride[4] = {dw, dw / 2, dw / 2, 0};
            sws_scale(scale, src, srcStride, 0, sh, planes, planeStride);
            sws_freeContext(scale);
            for (int p = 0; p < 3; ++p) {
                from[p] = planes[p];
                fromStride[p] = planeStride[p];
            }
        }
        SwsContext* one = sws_getContext(dw, dh, AV_PIX_FMT_YUV420P, dw, dh, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                         nullptr, nullptr);
        if (!one) return {};
        std::uint8_t* dst[4] = {expected.data(), nullptr, nullptr, nullptr};
        const int dstStride[4] = {dw * 4, 0, 0, 0};
        sws_scale(one, from, fromStride, 0, dh, dst, dstStride);
        sws_freeContext(one);
        return expected;
    }

    std::vector<std::uint8_t> Scaled(zp::dshow::ThreadedScaler& scaler, int dw, int dh) const {
        std::vector<std::uint8_t> actual(size_t(dw) * dh * 4, 0);
        if (!scaler.Scale(src, srcStride, sw, sh, AV_PIX_FMT_YUV420P, actual.data(), dw * 4, dw, dh)) return {};
        return actual;
    }
};

}  // namespace

// The first frame of a size is scaled on one thread, the later ones on slice threads once those
// are made: every one is the single-threaded picture.
TEST(ThreadedScalerTest, SlicedConversionEqualsOneThread) {
    struct Case {
        int sw, sh, dw, dh;
    } cases[] = {{1920, 1080, 1280, 720}, {1280, 720, 1920, 1080}, {640, 360, 640, 360}};
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
        const Picture picture(c.sw, c.sh, random);
        const std::vector<std::uint8_t> expected = picture.Expected(c.dw, c.dh);
        ASSERT_FALSE(expected.empty());
        zp::dshow::ThreadedScaler scaler;
        EXPECT_TRUE(picture.Scaled(scaler, c.dw, c.dh) == expected);
        EXPECT_EQ(scaler.WaitForThreads(), zp::dshow::ProcessCores() > 1);
        EXPECT_TRUE(picture.Scaled(scaler, c.dw, c.dh) == expected);
        // Again with the contexts it keeps.
        EXPECT_TRUE(picture.Scaled(scaler, c.dw, c.dh) == expected);
    }
}

// A size that changes while the threaded contexts of the one before are being made gets its own
// picture at once and its own threaded contexts after, never the other size's.
TEST(ThreadedScalerTest, SizeChangedWhileThreadsAreMade) {
    std::mt19937 random(11);
    const Picture picture(1920, 1080, random);
    const std::vector<std::uint8_t> small = picture.Expected(640, 360), large = picture.Expected(1280, 720);
    ASSERT_FALSE(small.empty());
    ASSERT_FALSE(large.empty());
    zp::dshow::ThreadedScaler scaler;
    EXPECT_TRUE(picture.Scaled(scaler, 1280, 720) == large);
    EXPECT_TRUE(picture.Scaled(scaler, 640, 360) == small);
    EXPECT_EQ(scaler.WaitForThreads(), zp::dshow::ProcessCores() > 1);
    EXPECT_TRUE(picture.Scaled(scaler, 640, 360) == small);
    // And back to the first size.
    EXPECT_TRUE(picture.Scaled(scaler, 1280, 720) == large);
    EXPECT_EQ(scaler.WaitForThreads(), zp::dshow::ProcessCores() > 1);
    EXPECT_TRUE(picture.Scaled(scaler, 1280, 720) == large);
}

TEST(ThreadedScalerTest, RefusesEmptyArguments) {
    zp::dshow::ThreadedScaler scaler;
    std::vector<std::uint8_t> plane(64 * 64 * 4);
    const std::uint8_t* src[4] = {plane.data(), nullptr, nullptr, nullptr};
    const int stride[4] = {64 * 4, 0, 0, 0};
    EXPECT_FALSE(scaler.Scale(src, stride, 0, 64, AV_PIX_FMT_BGRA, plane.data(), 256, 64, 64));
    EXPECT_FALSE(scaler.Scale(src, stride, 64, 64, AV_PIX_FMT_BGRA, nullptr, 256, 64, 64));
    EXPECT_FALSE(scaler.Scale(nullptr, stride, 64, 64, AV_PIX_FMT_BGRA, plane.data(), 256, 64, 64));
    EXPECT_FALSE(scaler.Scale(src, stride, 64, 64, AV_PIX_FMT_BGRA, plane.data(), 256, 64, -1));
}
