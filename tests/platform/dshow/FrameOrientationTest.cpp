// The turned plane copy against a pixel-by-pixel reference, for every orientation, odd and block
// sizes, both pixel sizes and bottom-up destinations; display matrices as libavutil writes them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "filters/FrameOrientation.h"

extern "C" {
#include <libavutil/display.h>
}

namespace zp::dshow {
namespace {

// Where stored (x, y) of a w x h picture shows, by the definition of Orientation.
void Shown(const Orientation& o, int w, int h, int x, int y, int& sx, int& sy) {
    int dw = o.transpose ? h : w, dh = o.transpose ? w : h;
    sx = o.transpose ? y : x;
    sy = o.transpose ? x : y;
    if (o.flipX) sx = dw - 1 - sx;
    if (o.flipY) sy = dh - 1 - sy;
}

TEST(FrameOrientationTest, EveryOrientationMatchesThePixelByPixelCopy) {
    std::mt19937 random(7);
    const int sizes[][2] = {{1, 1}, {7, 5}, {8, 8}, {16, 8}, {17, 9}, {64, 48}, {33, 70}, {160, 96}};
    for (int bytes : {1, 4}) {
        for (auto size : sizes) {
            const int w = size[0], h = size[1];
            const int srcStride = w * bytes + 5;  // padded rows
            std::vector<std::uint8_t> src(size_t(srcStride) * h);
            for (auto& b : src) b = std::uint8_t(random());
            for (int bits = 0; bits < 8; ++bits) {
                for (bool bottomUp : {false, true}) {
                    Orientation o{(bits & 4) != 0, (bits & 2) != 0, (bits & 1) != 0};
                    SCOPED_TRACE(testing::Message() << bytes << "-byte " << w << "x" << h << " transpose " << o.transpose
                                                    << " flipX " << o.flipX << " flipY " << o.flipY
                                                    << (bottomUp ? " bottom-up" : ""));
                    const int dw = o.transpose ? h : w, dh = o.transpose ? w : h;
                    const int dstStride = dw * bytes + 3;
                    std::vector<std::uint8_t> dst(size_t(dstStride) * dh, 0xEE);
                    std::uint8_t* base = bottomUp ? dst.data() + size_t(dstStride) * (dh - 1) : dst.data();
                    OrientPlane(src.data(), srcStride, w, h, bytes, base, bottomUp ? -dstStride : dstStride, o);
                    int wrong = 0;
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            int sx, sy;
                            Shown(o, w, h, x, y, sx, sy);
                            const std::uint8_t* d = base + std::ptrdiff_t(bottomUp ? -sy : sy) * dstStride + sx * bytes;
                            const std::uint8_t* s = src.data() + size_t(y) * srcStride + size_t(x) * bytes;
                            for (int b = 0; b < bytes; ++b) wrong += d[b] != s[b];
                        }
                    EXPECT_EQ(0, wrong);
                    // Bands of shown rows, copied one by one, give the same picture.
                    std::vector<std::uint8_t> banded(dst.size(), 0xEE);
                    std::uint8_t* bandedBase = bottomUp ? banded.data() + size_t(dstStride) * (dh - 1) : banded.data();
                    for (int first = 0; first < dh; first += 8)
                        OrientPlaneRows(src.data(), srcStride, w, h, bytes, bandedBase,
                                        bottomUp ? -dstStride : dstStride, o, first, 8);
                    EXPECT_EQ(dst, banded);
                    // Nothing is written beside the rows.
                    for (int y = 0; y < dh; ++y)
                        for (int pad = dw * bytes; pad < dstStride; ++pad)
                            EXPECT_EQ(0xEE, dst[size_t(y) * dstStride + pad]);
                }
            }
        }
    }
}

TEST(FrameOrientationTest, DisplayMatricesAsLibavutilWritesThem) {
    struct Row {
        double rotation;
        bool hflip, vflip;
        Orientation expected;
    };
    // av_display_rotation_set turns clockwise as the picture is shown: 90 puts the stored left
    // column on top, read from the bottom up (a transpose, then a mirror left to right).
    const Row rows[] = {
        {0, false, false, {false, false, false}}, {90, false, false, {true, true, false}},
        {180, false, false, {false, true, true}}, {270, false, false, {true, false, true}},
        {-90, false, false, {true, false, true}}, {0, true, false, {false, true, false}},
        {0, false, true, {false, false, true}},   {90, true, false, {true, false, false}},
        {270, true, false, {true, true, true}},   {89.6, false, false, {true, true, false}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.rotation << (r.hflip ? " hflip" : "") << (r.vflip ? " vflip" : ""));
        std::int32_t matrix[9];
        av_display_rotation_set(matrix, r.rotation);
        av_display_matrix_flip(matrix, r.hflip, r.vflip);
        Orientation o = OrientationFromMatrix(matrix);
        EXPECT_EQ(r.expected.transpose, o.transpose);
        EXPECT_EQ(r.expected.flipX, o.flipX);
        EXPECT_EQ(r.expected.flipY, o.flipY);
    }
    // Nothing, or a matrix that flattens the picture, shows it as stored.
    EXPECT_TRUE(OrientationFromMatrix(nullptr).Identity());
    const std::int32_t flat[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1 << 30};
    EXPECT_TRUE(OrientationFromMatrix(flat).Identity());
}

}  // namespace
}  // namespace zp::dshow
