// The frame cache's partial copies: a kept frame drawn over the frame before it writes only where
// the two differ, and the pixels end equal to the frame, byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "GifFrameCache.h"

namespace {

constexpr int kWidth = 70, kHeight = 50;  // rows cross several bands, columns are not a multiple of 8
constexpr LONG kStride = kWidth * 3 + 6;  // the canvas's rows are wider than the frame's

using Pixels = std::vector<BYTE>;

Pixels Frame(BYTE base)
{
    Pixels p(static_cast<std::size_t>(kStride) * kHeight, 0xEE);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * 3; ++x)
            p[static_cast<std::size_t>(y) * kStride + x] = static_cast<BYTE>(base + x + 3 * y);
    return p;
}

// The frame with one colour channel of a rectangle changed.
Pixels Patched(Pixels p, const RECT& rc, int channel)
{
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
            p[static_cast<std::size_t>(y) * kStride + x * 3 + channel] ^= 0x5A;
    return p;
}

long Area(const std::vector<RECT>& rects)
{
    long area = 0;
    for (const RECT& rc : rects)
        area += (rc.right - rc.left) * (rc.bottom - rc.top);
    return area;
}

bool Covers(const std::vector<RECT>& rects, int x, int y)
{
    for (const RECT& rc : rects)
        if (x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom)
            return true;
    return false;
}

// The frame's own pixels (the padding of each row is not the frame's).
bool SameFrame(const Pixels& a, const Pixels& b)
{
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * 3; ++x)
            if (a[static_cast<std::size_t>(y) * kStride + x] != b[static_cast<std::size_t>(y) * kStride + x])
                return false;
    return true;
}

// Draws every frame over the frame before it (the last before the first) and checks the result,
// that the reported rectangles cover every pixel that differs, and how much they cover at most.
void CheckPartialDraws(const CGifFrameCache& cache, const std::vector<Pixels>& frames, long maxArea)
{
    const int n = static_cast<int>(frames.size());
    for (int nFrame = 1; nFrame <= n; ++nFrame) {
        SCOPED_TRACE("frame " + std::to_string(nFrame));
        const int nBefore = nFrame > 1 ? nFrame - 1 : n;
        Pixels canvas = frames[nBefore - 1];
        std::vector<RECT> rects;
        ASSERT_TRUE(cache.Draw(nFrame, canvas.data(), kStride, nBefore, &rects));
        EXPECT_TRUE(SameFrame(canvas, frames[nFrame - 1]));
        EXPECT_LE(Area(rects), maxArea);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * kStride + x * 3;
                bool differs = false;
                for (int c = 0; c < 3; ++c)
                    differs |= frames[nFrame - 1][at + c] != frames[nBefore - 1][at + c];
                if (differs) {
                    ASSERT_TRUE(Covers(rects, x, y)) << "pixel " << x << "," << y << " changed but not reported";
                }
            }
    }
}

}  // namespace

TEST(GifFrameCache, AFrameOverTheOneBeforeItCopiesOnlyWhatDiffers)
{
    // Patches at the frame's edges, across a band boundary, one pixel, and no change at all.
    const Pixels base = Frame(10);
    const struct {
        const char* what;
        RECT rc;
        int channel;
    } patches[] = {
        {"top left corner", {0, 0, 5, 3}, 0},
        {"right edge, last column", {kWidth - 1, 20, kWidth, 30}, 2},
        {"across the band boundary at row 16", {30, 14, 40, 18}, 1},
        {"the last row", {10, kHeight - 1, 20, kHeight}, 0},
        {"one pixel, last channel", {33, 33, 34, 34}, 2},
        {"nothing", {0, 0, 0, 0}, 0},
        {"nothing again: the same frame once more", {0, 0, 0, 0}, 0},
    };
    std::vector<Pixels> frames;
    for (const auto& patch : patches)
        frames.push_back(Patched(base, patch.rc, patch.channel));
    CGifFrameCache cache;
    cache.Reset(static_cast<int>(frames.size()), kWidth, kHeight);
    for (std::size_t i = 0; i < frames.size(); ++i)
        cache.Store(static_cast<int>(i + 1), frames[i].data(), kStride);
    ASSERT_TRUE(cache.Complete());
    // Two patches apart at most, each within its band of 16 rows.
    CheckPartialDraws(cache, frames, 2L * kWidth * 16);

    // A frame equal to the one before it is drawn without writing anything.
    std::vector<RECT> rects{{1, 1, 2, 2}};
    Pixels canvas = frames[5];
    ASSERT_TRUE(cache.Draw(7, canvas.data(), kStride, 6, &rects));
    EXPECT_TRUE(rects.empty());
    EXPECT_TRUE(SameFrame(canvas, frames[6]));
    // Over any other frame, or over nothing known, the whole frame is copied.
    for (int nShown : {0, 3}) {
        canvas = Frame(200);
        ASSERT_TRUE(cache.Draw(6, canvas.data(), kStride, nShown, &rects));
        EXPECT_TRUE(SameFrame(canvas, frames[5])) << "over " << nShown;
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_EQ(Area(rects), static_cast<long>(kWidth) * kHeight);
    }
    // The frame the pixels hold already is not copied again.
    canvas = frames[2];
    ASSERT_TRUE(cache.Draw(3, canvas.data(), kStride, 3, &rects));
    EXPECT_TRUE(rects.empty());
}

TEST(GifFrameCache, ChangesGivenOnStoreAndFramesStoredAgainStayExact)
{
    const Pixels base = Frame(90);
    std::vector<Pixels> frames = {Patched(base, {2, 2, 12, 8}, 0), Patched(base, {50, 30, 60, 45}, 1),
                                  Patched(base, {20, 20, 25, 25}, 2)};
    CGifFrameCache cache;
    cache.Reset(3, kWidth, kHeight);
    cache.Store(1, frames[0].data(), kStride);
    // The caller knows where frames 2 and 3 differ from the frames before them (more than that).
    const std::vector<RECT> given2 = {{2, 2, 12, 8}, {48, 28, 62, 46}};
    const std::vector<RECT> given3 = {{50, 30, 60, 45}, {20, 20, 25, 25}, {-5, 40, 10, kHeight + 9}};
    cache.Store(2, frames[1].data(), kStride, &given2);
    cache.Store(3, frames[2].data(), kStride, &given3);
    CheckPartialDraws(cache, frames, 2L * kWidth * 16);
    std::vector<RECT> rects;
    Pixels canvas = frames[0];
    ASSERT_TRUE(cache.Draw(2, canvas.data(), kStride, 1, &rects));
    EXPECT_EQ(Area(rects), Area(given2));  // copied as given, not compared again
    // Given rectangles are kept within the frame.
    canvas = frames[1];
    ASSERT_TRUE(cache.Draw(3, canvas.data(), kStride, 2, &rects));
    for (const RECT& rc : rects) {
        EXPECT_GE(rc.left, 0);
        EXPECT_LE(rc.bottom, kHeight);
    }

    // Frame 2 stored again with other pixels: its own changes and those of frame 3 follow it.
    frames[1] = Patched(Frame(7), {0, 0, 3, 3}, 1);
    cache.Store(2, frames[1].data(), kStride);
    CheckPartialDraws(cache, frames, static_cast<long>(kWidth) * kHeight);
}
