// The animation control's fitted frame, kept up to date by recomputing only what a frame changed:
// after every frame the target must hold exactly the kit's smooth resize of that frame.
#include <gtest/gtest.h>

#include <imagekit.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "GifFrameScaler.h"

namespace {

const int kBitmapSize = static_cast<int>(sizeof(IKBITMAP));

// A packed 24-bit frame with its own stride (padded to four bytes, as DIB rows are).
struct Frame {
    int width, height;
    LONG stride;
    std::vector<BYTE> bits;
    Frame(int w, int h) : width(w), height(h), stride((w * 3 + 3) & ~3), bits(static_cast<std::size_t>(stride) * h, 0) {}
    BYTE* Pixel(int x, int y) { return bits.data() + y * stride + x * 3; }
};

void FillRandom(Frame& f, int x0, int y0, int x1, int y1, std::mt19937& rng)
{
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c)
                f.Pixel(x, y)[c] = static_cast<BYTE>(byte(rng));
}

// What the control painted before: the frame copied into a kit bitmap and resized with flag 2.
std::vector<BYTE> KitResize(const Frame& f, int dw, int dh)
{
    IKBITMAP bmp;
    std::memset(&bmp, 0, sizeof bmp);
    ikInitBitmap(&bmp, kBitmapSize, 1, 1, 1);
    std::vector<BYTE> out;
    if (ikCreateBitmap(&bmp, kBitmapSize, 1, f.width, f.height, 24, 1, 0, 1, 0, 0) != IK_OK)
        return out;
    for (int y = 0; y < f.height; ++y)
        std::memcpy(bmp.pBits + y * bmp.nStride, f.bits.data() + y * f.stride, static_cast<std::size_t>(f.width) * 3);
    if (ikResizeBitmap(&bmp, dw, dh, 2) == IK_OK) {
        out.resize(static_cast<std::size_t>(dw) * 3 * dh);
        for (int y = 0; y < dh; ++y)
            std::memcpy(out.data() + static_cast<std::size_t>(y) * dw * 3, bmp.pBits + y * bmp.nStride,
                        static_cast<std::size_t>(dw) * 3);
    }
    ikFreeBitmap(&bmp);
    return out;
}

// The target area of a larger canvas, packed for comparison.
std::vector<BYTE> Packed(const Frame& canvas, int x0, int y0, int w, int h)
{
    std::vector<BYTE> out(static_cast<std::size_t>(w) * 3 * h);
    for (int y = 0; y < h; ++y)
        std::memcpy(out.data() + static_cast<std::size_t>(y) * w * 3, canvas.bits.data() + (y0 + y) * canvas.stride + x0 * 3,
                    static_cast<std::size_t>(w) * 3);
    return out;
}

int FirstDifference(const std::vector<BYTE>& a, const std::vector<BYTE>& b)
{
    if (a.size() != b.size())
        return -2;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return static_cast<int>(i);
    return -1;
}

}  // namespace

TEST(GifFrameScaler, EveryFrameEqualsTheKitsSmoothResize)
{
    struct Case {
        int sw, sh, dw, dh;
    };
    const Case cases[] = {
        {500, 500, 800, 800},  // the common case: a small animation in a large window
        {7, 5, 23, 11},        // odd factors
        {2, 2, 3, 9},          // the smallest source
        {13, 7, 13, 20},       // one side kept
        {40, 30, 40, 30},      // both sides kept
        {33, 17, 97, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) + "x" +
                     std::to_string(c.dh));
        std::mt19937 rng(static_cast<unsigned>(c.sw * 131 + c.dh));
        Frame src(c.sw, c.sh);
        // The target sits inside a larger canvas whose other pixels must stay as they are.
        Frame canvas(c.dw + 5, c.dh + 3);
        std::memset(canvas.bits.data(), 0x5A, canvas.bits.size());
        const int ox = 3, oy = 2;
        CGifFrameScaler scaler;
        FillRandom(src, 0, 0, c.sw, c.sh, rng);
        for (int frame = 0; frame < 12; ++frame) {
            if (frame > 0) {
                // Small patches, some at the edges and corners, and now and then the whole frame.
                std::uniform_int_distribution<int> px(0, c.sw - 1), py(0, c.sh - 1);
                const int patches = frame % 5 == 4 ? 0 : 1 + frame % 3;
                for (int k = 0; k < patches; ++k) {
                    int x0 = frame % 3 == 0 ? 0 : px(rng), y0 = frame % 4 == 1 ? c.sh - 1 : py(rng);
                    int x1 = std::min(c.sw, x0 + 1 + px(rng) / 4), y1 = std::min(c.sh, y0 + 1 + py(rng) / 4);
                    FillRandom(src, x0, y0, x1, y1, rng);
                }
                if (frame == 7)
                    FillRandom(src, 0, 0, c.sw, c.sh, rng);
            }
            const std::vector<BYTE> before = Packed(canvas, ox, oy, c.dw, c.dh);
            std::vector<RECT> changed;
            ASSERT_TRUE(scaler.Scale(src.bits.data(), src.stride, c.sw, c.sh, canvas.Pixel(ox, oy), canvas.stride, c.dw,
                                     c.dh, FALSE, &changed));
            const std::vector<BYTE> after = Packed(canvas, ox, oy, c.dw, c.dh);
            EXPECT_EQ(FirstDifference(after, KitResize(src, c.dw, c.dh)), -1) << "frame " << frame;
            // Every pixel that differs from the frame before lies in a reported rectangle.
            if (frame > 0) {
                for (int y = 0; y < c.dh; ++y)
                    for (int x = 0; x < c.dw; ++x) {
                        const std::size_t i = (static_cast<std::size_t>(y) * c.dw + x) * 3;
                        if (std::memcmp(&before[i], &after[i], 3) == 0)
                            continue;
                        bool covered = false;
                        for (const RECT& rc : changed)
                            covered = covered || (x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom);
                        ASSERT_TRUE(covered) << "frame " << frame << " pixel " << x << "," << y;
                    }
            }
        }
        // Outside the target the canvas is untouched.
        for (int y = 0; y < canvas.height; ++y)
            for (int x = 0; x < canvas.width; ++x) {
                if (x < ox || y < oy || x >= ox + c.dw || y >= oy + c.dh) {
                    ASSERT_EQ(canvas.Pixel(x, y)[0], 0x5A) << x << "," << y;
                }
            }
    }
}

TEST(GifFrameScaler, APaintedOverTargetIsRestoredWhenAskedOrMoved)
{
    std::mt19937 rng(7);
    Frame src(50, 40);
    FillRandom(src, 0, 0, 50, 40, rng);
    Frame canvas(90, 70);
    CGifFrameScaler scaler;
    ASSERT_TRUE(scaler.Scale(src.bits.data(), src.stride, 50, 40, canvas.Pixel(0, 0), canvas.stride, 80, 64, FALSE));
    const std::vector<BYTE> expected = KitResize(src, 80, 64);
    ASSERT_EQ(FirstDifference(Packed(canvas, 0, 0, 80, 64), expected), -1);

    // The same frame again changes nothing and reports nothing.
    std::vector<RECT> changed{{0, 0, 1, 1}};
    std::memset(canvas.bits.data(), 0, canvas.bits.size());
    ASSERT_TRUE(scaler.Scale(src.bits.data(), src.stride, 50, 40, canvas.Pixel(0, 0), canvas.stride, 80, 64, FALSE,
                             &changed));
    EXPECT_TRUE(changed.empty());
    // The canvas was painted over: bFull brings every pixel back.
    ASSERT_TRUE(scaler.Scale(src.bits.data(), src.stride, 50, 40, canvas.Pixel(0, 0), canvas.stride, 80, 64, TRUE));
    EXPECT_EQ(FirstDifference(Packed(canvas, 0, 0, 80, 64), expected), -1);
    // A new place in the canvas is painted whole too.
    ASSERT_TRUE(scaler.Scale(src.bits.data(), src.stride, 50, 40, canvas.Pixel(10, 6), canvas.stride, 80, 64, FALSE));
    EXPECT_EQ(FirstDifference(Packed(canvas, 10, 6, 80, 64), expected), -1);
    // After Reset as well.
    std::memset(canvas.bits.data(), 0, canvas.bits.size());
    scaler.Reset();
    ASSERT_TRUE(scaler.Scale(src.bits.data(), src.stride, 50, 40, canvas.Pixel(10, 6), canvas.stride, 80, 64, FALSE));
    EXPECT_EQ(FirstDifference(Packed(canvas, 10, 6, 80, 64), expected), -1);
}

TEST(GifFrameScaler, RefusesWhatItDoesNotHandleAndLeavesTheTarget)
{
    Frame src(20, 20), canvas(40, 40);
    std::memset(canvas.bits.data(), 0x33, canvas.bits.size());
    const std::vector<BYTE> untouched = canvas.bits;
    CGifFrameScaler scaler;
    struct Case {
        const char* what;
        const BYTE* src;
        int sw, sh, dw, dh;
        LONG srcStride;
    };
    const Case cases[] = {
        {"shrinking", src.bits.data(), 20, 20, 10, 30, src.stride},
        {"one pixel wide", src.bits.data(), 1, 20, 30, 30, src.stride},
        {"one pixel high", src.bits.data(), 20, 1, 30, 30, src.stride},
        {"no source", nullptr, 20, 20, 30, 30, src.stride},
        {"stride too short", src.bits.data(), 20, 20, 30, 30, 10},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(scaler.Scale(c.src, c.srcStride, c.sw, c.sh, canvas.bits.data(), canvas.stride, c.dw, c.dh, FALSE))
            << c.what;
        EXPECT_EQ(canvas.bits, untouched) << c.what;
    }
    EXPECT_FALSE(scaler.Scale(src.bits.data(), src.stride, 20, 20, nullptr, canvas.stride, 30, 30, FALSE));
    EXPECT_FALSE(CGifFrameScaler::CanScale(20, 20, 19, 30));
    EXPECT_TRUE(CGifFrameScaler::CanScale(20, 20, 20, 20));
}
