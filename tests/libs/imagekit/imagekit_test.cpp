// The imaging kit: frame lists, bitmaps and animation playback, with every composed GIF frame
// compared to ImageMagick's coalesced frames of the same file.
#include <gtest/gtest.h>

#include <imagekit.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "GifWriter.h"
#include "SpecialFiles.h"
#include "TempDir.h"

using namespace zptest;

namespace {

// The kit takes the caller's structure size along with the bitmap and compares it: passing 12
// instead gives IK_ERR_ARGUMENT, as the bitmap limits test shows.
const int kBmp = static_cast<int>(sizeof(IKBITMAP));

// An IKBITMAP that frees its pixels when the test ends.
struct KitBitmap {
    IKBITMAP bmp{};
    // Initialised before any other call, so the destructor can hand the bitmap to ikFreeBitmap
    // even when a test returns early or a create call failed.
    KitBitmap() { ikInitBitmap(&bmp, kBmp, 1, 1, 1); }
    ~KitBitmap() { ikFreeBitmap(&bmp); }
    // Lets the tests write &frame where the kit wants an IKBITMAP pointer. The usual address-of on
    // a KitBitmap is therefore gone, and std::addressof is needed to get the holder's own address.
    // Pass the holder by reference: a copy would give the same pixel pointer to two destructors.
    IKBITMAP* operator&() { return &bmp; }
    // Reads the pixel straight from memory, so it holds for 24-bit bitmaps only. Rows are nStride
    // bytes apart and a pixel is stored blue, green, red, which is why the bytes are swapped for
    // RGB. At(2, 1) reads the three bytes from nStride + 6. Coordinates are not checked.
    COLORREF At(int x, int y) const
    {
        const BYTE* p = bmp.pBits + y * bmp.nStride + x * 3;
        return RGB(p[2], p[1], p[0]);
    }
};

// Frees the list on every way out of a test, including the early return a failed ASSERT makes. A
// handle still null, as after a failed load, is left alone.
struct FrameListHolder {
    HIKFRAMES h = nullptr;
    ~FrameListHolder()
    {
        if (h)
            ikFreeFrameList(h);
    }
};

// Index 0 is black, 1 red, 2 green and 3 blue. Several tests compare pixels with these colours
// written out as literals, such as RGB(20, 240, 40) for index 2, so a change here must be made
// there too.
std::vector<GifRgb> Palette4()
{
    return {{0, 0, 0}, {250, 30, 20}, {20, 240, 40}, {30, 40, 230}};
}

// Eight different colours, so a pixel drawn with the wrong index shows up in a comparison.
std::vector<GifRgb> Palette8()
{
    return {{10, 10, 10}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {200, 200, 0}, {0, 200, 200}, {200, 0, 200}, {255, 255, 255}};
}

// A frame whose indices follow a pattern, so misplaced rows or columns show.
GifFramePlan PatternFrame(int left, int top, int width, int height, int first, int colours)
{
    // Indices are stored row by row from the top. With first 1 and colours 3, row 0 runs 1 1 2 2 3
    // 3 1 1 and row 1 starts one colour later, 2 2 3 3 1 1. The highest index is first + colours -
    // 1, which has to lie inside the palette the frame uses.
    GifFramePlan f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            f.indices.push_back(static_cast<std::uint8_t>(first + (x / 2 + y) % colours));
    return f;
}

// The name also becomes the GIF's file name, which CoalescedFrames puts between single quotes in a
// shell command, so it must not contain a quote or a slash.
struct GifCase {
    const char* name;
    GifPlan plan;
};

// A frame's disposal takes effect when the next frame is composed. Each frame here with disposal 2
// (background) or 3 (previous) is therefore followed by another frame that makes the result
// visible.
std::vector<GifCase> ComparisonCases()
{
    std::vector<GifCase> cases;
    {  // Leave and unspecified disposal, a transparent index over earlier frames.
        GifPlan s{20, 14, Palette4(), 0, 0, {}};
        s.frames.push_back(PatternFrame(0, 0, 20, 14, 1, 3));
        // Index 0 is the transparent one and frame 1 uses only 1 to 3, so black inside this area
        // would mean that a transparent pixel had been painted.
        GifFramePlan f2 = PatternFrame(3, 2, 9, 7, 0, 4);
        f2.transparent = 0;
        f2.disposal = 1;
        s.frames.push_back(f2);
        GifFramePlan f3 = SolidFrame(10, 6, 8, 6, 3);
        f3.disposal = 0;
        s.frames.push_back(f3);
        cases.push_back({"leave_and_transparency", s});
    }
    {  // Background disposal: the area is cleared before the next frame.
        GifPlan s{20, 14, Palette4(), 2, 0, {}};
        GifFramePlan f1 = PatternFrame(0, 0, 20, 14, 1, 3);
        f1.disposal = 1;
        s.frames.push_back(f1);
        GifFramePlan f2 = SolidFrame(4, 3, 10, 6, 2);
        f2.disposal = 2;
        s.frames.push_back(f2);
        // Overlaps the lower right part of the area just cleared, and is itself disposed to the
        // background, so two clearings follow one another.
        GifFramePlan f3 = SolidFrame(8, 5, 6, 6, 3);
        f3.disposal = 2;
        s.frames.push_back(f3);
        // Gives the third frame's disposal a frame to show up in. It covers columns and rows 0 to
        // 4 and so leaves nearly all of the cleared areas open to comparison.
        s.frames.push_back(SolidFrame(0, 0, 5, 5, 1));
        cases.push_back({"background_disposal", s});
    }
    {  // Previous disposal: the area gets back what was under the frame.
        GifPlan s{20, 14, Palette4(), 0, 0, {}};
        GifFramePlan f1 = PatternFrame(0, 0, 20, 14, 1, 3);
        f1.disposal = 1;
        s.frames.push_back(f1);
        GifFramePlan f2 = SolidFrame(2, 2, 10, 8, 3);
        f2.disposal = 3;
        s.frames.push_back(f2);
        // Overlaps the second frame's area at columns 6 to 11 and rows 4 to 9. Its transparent
        // pixels there must show frame 1, not the blue of frame 2, so the second frame has to be
        // undone before the pixels under this one are saved.
        GifFramePlan f3 = PatternFrame(6, 4, 10, 8, 0, 4);
        f3.transparent = 0;
        f3.disposal = 3;
        s.frames.push_back(f3);
        GifFramePlan f4 = SolidFrame(12, 8, 6, 5, 2);
        f4.disposal = 1;
        s.frames.push_back(f4);
        cases.push_back({"previous_disposal", s});
    }
    {  // Local palettes on every frame, one with transparency and background disposal.
        GifPlan s{24, 16, Palette4(), 0, 0, {}};
        // Uses indices 0 to 7 while the global palette has four entries, so the frame can only be
        // drawn with its local palette.
        GifFramePlan f1 = PatternFrame(0, 0, 24, 16, 0, 8);
        f1.localPalette = Palette8();
        f1.disposal = 1;
        s.frames.push_back(f1);
        GifFramePlan f2 = PatternFrame(10, 6, 12, 9, 2, 6);
        f2.localPalette = Palette8();
        // Reversing moves the colour of index i to 7 - i, so no index keeps its colour. Index 2 is
        // now (0, 200, 200) instead of (0, 200, 0), and drawing with the first frame's palette
        // would give every opaque pixel the wrong colour.
        std::reverse(f2.localPalette.begin(), f2.localPalette.end());
        f2.transparent = 4;
        f2.disposal = 2;
        s.frames.push_back(f2);
        // Sets no local palette, so indices 1 to 3 must go back to the global colours after two
        // frames that used their own.
        s.frames.push_back(PatternFrame(0, 0, 6, 6, 1, 3));
        cases.push_back({"local_palette", s});
    }
    {  // Interlaced frames and a previous disposal on the very first frame.
        // The height of 19 is not a multiple of 8, so the four interlace passes have uneven
        // lengths: 3, 2, 5 and 9 rows. The second frame's 11 rows split into 2, 1, 3 and 5.
        GifPlan s{16, 19, Palette8(), 1, 0, {}};
        GifFramePlan f1 = PatternFrame(0, 0, 16, 19, 0, 8);
        f1.interlaced = true;
        // No frame comes before this one, so what has to be put back is the canvas as it was at
        // the start.
        f1.disposal = 3;
        s.frames.push_back(f1);
        GifFramePlan f2 = PatternFrame(1, 3, 13, 11, 2, 5);
        f2.interlaced = true;
        s.frames.push_back(f2);
        cases.push_back({"interlaced_previous_first", s});
    }
    return cases;
}

// ImageMagick's coalesced frames of a file as RGBA bytes, one vector per frame.
std::vector<std::vector<std::uint8_t>> CoalescedFrames(const TempDir& dir, const std::string& gif, size_t frames)
{
    const std::string prefix = dir.Path("im");
    // With +adjoin and %d in the name, convert writes one file per frame, numbered from 0.
    // Coalescing makes each of them the full canvas, and depth 8 makes a pixel four bytes.
    const std::string cmd = "convert '" + gif + "' -coalesce +adjoin -depth 8 'rgba:" + prefix + "-%d.rgba'";
    std::vector<std::vector<std::uint8_t>> out;
    // A failed command returns an empty list, which the caller's check of the frame count turns
    // into a test failure.
    if (std::system(cmd.c_str()) != 0)
        return out;
    for (size_t i = 0; i < frames; ++i) {
        // A file that is not there reads as an empty vector and still counts as a frame. It is the
        // byte count check in ExpectSameFrame that catches it.
        std::ifstream in(prefix + "-" + std::to_string(i) + ".rgba", std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return out;
}

// Compares one composed frame with ImageMagick's: where ImageMagick shows transparency the kit's
// frame must show the colour it was composed over.
void ExpectSameFrame(const KitBitmap& ours, const std::vector<std::uint8_t>& im, int w, int h, COLORREF under,
                     const std::string& what)
{
    // Guards the indexing below: a 20 x 14 frame must be exactly 1120 bytes. A failure here leaves
    // only this function, and the calling test goes on.
    ASSERT_EQ(im.size(), static_cast<size_t>(w) * h * 4) << what;
    // Both loops stop at five mismatches, so a frame that is wrong throughout does not fill the
    // log with hundreds of lines.
    int mismatches = 0;
    for (int y = 0; y < h && mismatches < 5; ++y) {
        for (int x = 0; x < w && mismatches < 5; ++x) {
            const std::uint8_t* p = &im[(static_cast<size_t>(y) * w + x) * 4];
            // A GIF pixel is either opaque or fully transparent, so testing alpha for exactly 0 is
            // enough and no blending is needed.
            const COLORREF expected = p[3] == 0 ? under : RGB(p[0], p[1], p[2]);
            if (ours.At(x, y) != expected) {
                ++mismatches;
                // The coordinates print in decimal and the colours after std::hex. A COLORREF has
                // red in its lowest byte, so RGB(250, 30, 20) appears as 141efa.
                ADD_FAILURE() << what << " pixel (" << x << "," << y << "): ours " << std::hex << ours.At(x, y)
                              << " expected " << expected;
            }
        }
    }
}

}  // namespace

// Composes each case by both routes, ikGetFrame by frame number and playback on a working bitmap,
// and holds both against the same reference frames.
TEST(ImageKitCompose, EveryFrameEqualsImageMagickCoalesce)
{
    TempDir dir;
    for (const GifCase& c : ComparisonCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path(std::string(c.name) + ".gif");
        ASSERT_TRUE(WriteGif(path, c.plan));
        const size_t n = c.plan.frames.size();
        const auto im = CoalescedFrames(dir, path, n);
        ASSERT_EQ(im.size(), n) << "ImageMagick's convert must be installed";

        FrameListHolder list;
        IKFILEINFO info{};
        info.dwSize = sizeof info;
        const std::u16string wide = dir.WidePath(std::string(c.name) + ".gif");
        ASSERT_EQ(ikLoadFrameList(wide.c_str(), &list.h, 0, 0, 0, &info), IK_OK);
        ASSERT_EQ(info.nWidth, c.plan.width);
        ASSERT_EQ(info.nHeight, c.plan.height);
        ASSERT_EQ(info.nFrameCount, static_cast<LONG>(n));

        // Frame access: each frame as the animation shows it, over the file's background colour.
        for (size_t i = 0; i < n; ++i) {
            KitBitmap frame;
            // The kit counts frames from 1 while the reference vector counts from 0.
            ASSERT_EQ(ikGetFrame(list.h, static_cast<int>(i) + 1, &frame, kBmp), IK_OK);
            ExpectSameFrame(frame, im[i], c.plan.width, c.plan.height, info.crBackground,
                            std::string(c.name) + " frame " + std::to_string(i + 1));
        }

        // Playback: the same frames composed one after another on a working bitmap. ImageMagick
        // starts from the file's background colour, so the working bitmap does too.
        KitBitmap working;
        ASSERT_EQ(ikCreateBitmap(&working, kBmp, 1, c.plan.width, c.plan.height, 24, 1, 0, 1, 0, 0), IK_OK);
        const COLORREF start = info.crBackground;
        // A new bitmap is black, so it has to be filled before the first advance. Otherwise areas
        // no frame has painted would differ from the colour passed to ExpectSameFrame below.
        ASSERT_EQ(ikFillBitmap(&working, start), IK_OK);
        HIKPLAY play = nullptr;
        ASSERT_EQ(ikCreatePlayback(&play, &working, list.h), IK_OK);
        size_t shown = 0;
        // Bounds the polling loop: if playback stops delivering frames, the loop ends after five
        // seconds and the count check after it fails instead of the test hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int state = 0;
        while (shown < n && std::chrono::steady_clock::now() < deadline) {
            ASSERT_EQ(ikAdvancePlayback(play, &state), IK_OK);
            if (state == IK_PLAY_FRAME || state == IK_PLAY_LAST_FRAME) {
                // The last frame of a pass has its own state. With n = 4, frames 1 to 3 report
                // IK_PLAY_FRAME and frame 4 IK_PLAY_LAST_FRAME.
                EXPECT_EQ(state, shown + 1 == n ? IK_PLAY_LAST_FRAME : IK_PLAY_FRAME);
                ExpectSameFrame(working, im[shown], c.plan.width, c.plan.height, start,
                                std::string(c.name) + " played frame " + std::to_string(shown + 1));
                ++shown;
                ikCancelPlaybackWait(play);  // no need to wait the frame's delay here
            }
        }
        EXPECT_EQ(shown, n);
        // Playback was created over the working bitmap and the list, so it is destroyed here,
        // before their holders go out of scope.
        EXPECT_EQ(ikDestroyPlayback(play, 0), IK_OK);
    }
}

TEST(ImageKitPlayback, StatesFollowPassesAndLoopCount)
{
    TempDir dir;
    struct Case {
        int loopCount;
        int passes;  // passes until finished
    };
    // The loop count is the number of repetitions after the first pass, so 1 means two passes and
    // 2 means three, while -1 plays once.
    for (const Case c : {Case{-1, 1}, Case{1, 2}, Case{2, 3}}) {
        SCOPED_TRACE(c.loopCount);
        GifPlan s{4, 4, Palette4(), 0, c.loopCount, {SolidFrame(0, 0, 4, 4, 1), SolidFrame(0, 0, 4, 4, 2)}};
        // Two hundredths is 20 ms. A delay of 0 or 1 would be counted as 100 ms and make the test
        // slower.
        s.frames[0].delayCs = 2;
        s.frames[1].delayCs = 2;
        ASSERT_TRUE(WriteGif(dir.Path("loop.gif"), s));
        FrameListHolder list;
        ASSERT_EQ(ikLoadFrameList(dir.WidePath("loop.gif").c_str(), &list.h, 0, 0, 0, nullptr), IK_OK);
        KitBitmap working;
        ASSERT_EQ(ikCreateBitmap(&working, kBmp, 1, 4, 4, 24, 1, 0, 1, 0, 0), IK_OK);
        HIKPLAY play = nullptr;
        ASSERT_EQ(ikCreatePlayback(&play, &working, list.h), IK_OK);
        std::vector<int> states;
        int state = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (state != IK_PLAY_FINISHED && std::chrono::steady_clock::now() < deadline) {
            ASSERT_EQ(ikAdvancePlayback(play, &state), IK_OK);
            // How many idle answers arrive between frames depends on timing, so they are left out
            // and the remaining sequence can be compared exactly.
            if (state != IK_PLAY_IDLE)
                states.push_back(state);
            // The state variable is input as well as output: writing IK_PLAY_CONTINUE into it lets
            // the next advance leave the end of the pass. This comes after the push above, so the
            // list records the pass end and not the reply.
            if (state == IK_PLAY_PASS_END)
                state = IK_PLAY_CONTINUE;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::vector<int> expected;
        // The final pass reports its end too, and only the advance after that says finished. Loop
        // count 1 therefore gives two groups of three states plus IK_PLAY_FINISHED, seven in all.
        for (int pass = 0; pass < c.passes; ++pass) {
            expected.push_back(IK_PLAY_FRAME);
            expected.push_back(IK_PLAY_LAST_FRAME);
            expected.push_back(IK_PLAY_PASS_END);
        }
        expected.push_back(IK_PLAY_FINISHED);
        EXPECT_EQ(states, expected);
        EXPECT_EQ(working.At(0, 0), RGB(20, 240, 40));  // the last frame stays
        EXPECT_EQ(ikDestroyPlayback(play, 0), IK_OK);
        // A destroyed playback handle must be refused with an error.
        EXPECT_EQ(ikAdvancePlayback(play, &state), IK_ERR_HANDLE);
    }
}

TEST(ImageKitPlayback, PassEndWaitsUntilTheCallerContinues)
{
    TempDir dir;
    GifPlan s{2, 2, Palette4(), 0, 0, {SolidFrame(0, 0, 2, 2, 1)}};
    s.frames[0].delayCs = 2;
    ASSERT_TRUE(WriteGif(dir.Path("one.gif"), s));
    FrameListHolder list;
    ASSERT_EQ(ikLoadFrameList(dir.WidePath("one.gif").c_str(), &list.h, 0, 0, 0, nullptr), IK_OK);
    KitBitmap working;
    ASSERT_EQ(ikCreateBitmap(&working, kBmp, 1, 2, 2, 24, 1, 0, 1, 0, 0), IK_OK);
    HIKPLAY play = nullptr;
    ASSERT_EQ(ikCreatePlayback(&play, &working, list.h), IK_OK);
    int state = 0;
    ASSERT_EQ(ikAdvancePlayback(play, &state), IK_OK);
    EXPECT_EQ(state, IK_PLAY_LAST_FRAME);  // a single frame is also the last of its pass
    ikCancelPlaybackWait(play);
    ASSERT_EQ(ikAdvancePlayback(play, &state), IK_OK);
    EXPECT_EQ(state, IK_PLAY_PASS_END);
    ASSERT_EQ(ikAdvancePlayback(play, &state), IK_OK);
    EXPECT_EQ(state, IK_PLAY_PASS_END);  // not continued: still at the end of the pass
    state = IK_PLAY_CONTINUE;
    ASSERT_EQ(ikAdvancePlayback(play, &state), IK_OK);
    EXPECT_EQ(state, IK_PLAY_LAST_FRAME);  // loop count 0 repeats for ever
    EXPECT_EQ(ikDestroyPlayback(play, 0), IK_OK);
}

TEST(ImageKitPlayback, FrameWaitsItsDelayAndCancelEndsTheWait)
{
    TempDir dir;
    struct Case {
        int delayCs;
        int expectedMs;
    };
    GifPlan s{2, 2, Palette4(), 0, -1, {}};
    // Delays of 0 and 1 hundredths count as 100 ms. From 2 upwards the value is taken as written,
    // ten milliseconds to the hundredth.
    const Case cases[] = {{0, 100}, {1, 100}, {2, 20}, {7, 70}, {500, 5000}};
    for (const Case& c : cases) {
        GifFramePlan f = SolidFrame(0, 0, 2, 2, 1);
        f.delayCs = c.delayCs;
        s.frames.push_back(f);
    }
    // A sixth frame keeps the five-second one from being the last, so cancelling that wait has a
    // frame to lead to.
    s.frames.push_back(SolidFrame(0, 0, 2, 2, 2));
    ASSERT_TRUE(WriteGif(dir.Path("delays.gif"), s));
    FrameListHolder list;
    ASSERT_EQ(ikLoadFrameList(dir.WidePath("delays.gif").c_str(), &list.h, 0, 0, 0, nullptr), IK_OK);
    for (size_t i = 0; i < std::size(cases); ++i) {
        int ms = -1;
        ASSERT_EQ(ikGetFrameDelay(list.h, static_cast<int>(i) + 1, &ms), IK_OK);
        EXPECT_EQ(ms, cases[i].expectedMs) << "delay of " << cases[i].delayCs << " hundredths";
    }

    KitBitmap working;
    ASSERT_EQ(ikCreateBitmap(&working, kBmp, 1, 2, 2, 24, 1, 0, 1, 0, 0), IK_OK);
    HIKPLAY play = nullptr;
    ASSERT_EQ(ikCreatePlayback(&play, &working, list.h), IK_OK);
    int state = 0;
    ASSERT_EQ(ikAdvancePlayback(play, &state), IK_OK);
    ASSERT_EQ(state, IK_PLAY_FRAME);
    // The first frame's delay (0, counted as 100 ms) holds the next frame back.
    const auto shown = std::chrono::steady_clock::now();
    // Counts the frames shown so far, the first one included, and so is also the index of the next
    // frame's minimum below.
    int frames = 1;
    while (frames < 4) {
        ASSERT_EQ(ikAdvancePlayback(play, &state), IK_OK);
        if (state == IK_PLAY_FRAME) {
            const auto elapsed = std::chrono::steady_clock::now() - shown;
            // Earliest times since the first frame, adding up the delays before each: 100 for
            // frame 2, 100 + 100 for frame 3, 200 + 20 for frame 4. Entry 0 is not used. Only
            // lower bounds are checked, so a slow machine that shows a frame late still passes.
            const int minimum[] = {0, 100, 200, 220};
            EXPECT_GE(elapsed, std::chrono::milliseconds(minimum[frames])) << "frame " << frames + 1;
            ++frames;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Now frame 4 (70 ms) is shown; wait for frame 5, whose delay is 5 s, then cancel that wait.
    while (state != IK_PLAY_FRAME || frames < 5) {
        ASSERT_EQ(ikAdvancePlayback(play, &state), IK_OK);
        // The loop is entered with the state still set from frame 4, so it is the count that keeps
        // it running until frame 5 is on the bitmap.
        if (state == IK_PLAY_FRAME)
            ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Frame 5 has just been shown and holds for five seconds, so this advance has nothing to do
    // and answers idle.
    ASSERT_EQ(ikAdvancePlayback(play, &state), IK_OK);
    EXPECT_EQ(state, IK_PLAY_IDLE);
    ASSERT_EQ(ikCancelPlaybackWait(play), IK_OK);
    ASSERT_EQ(ikAdvancePlayback(play, &state), IK_OK);
    EXPECT_EQ(state, IK_PLAY_LAST_FRAME);
    EXPECT_EQ(working.At(1, 1), RGB(20, 240, 40));
    EXPECT_EQ(ikDestroyPlayback(play, 0), IK_OK);
}

TEST(ImageKitPlayback, FrameAskingForInputReportsTheWaitUntilCancelled)
{
    TempDir dir;
    GifPlan plan{2, 2, Palette4(), 0, -1, {SolidFrame(0, 0, 2, 2, 1), SolidFrame(0, 0, 2, 2, 2)}};
    // With this flag the wait after the frame is reported as IK_PLAY_WAIT_INPUT, where an ordinary
    // delay reports IK_PLAY_IDLE, so a caller can tell the two apart.
    plan.frames[0].userInput = true;
    plan.frames[0].delayCs = 1000;  // ten seconds unless the wait is cancelled
    ASSERT_TRUE(WriteGif(dir.Path("input.gif"), plan));
    FrameListHolder list;
    ASSERT_EQ(ikLoadFrameList(dir.WidePath("input.gif").c_str(), &list.h, 0, 0, 0, nullptr), IK_OK);
    KitBitmap working;
    ASSERT_EQ(ikCreateBitmap(&working, kBmp, 1, 2, 2, 24, 1, 0, 1, 0, 0), IK_OK);
    HIKPLAY play = nullptr;
    ASSERT_EQ(ikCreatePlayback(&play, &working, list.h), IK_OK);
    int state = 0;
    ASSERT_EQ(ikAdvancePlayback(play, &state), IK_OK);
    EXPECT_EQ(state, IK_PLAY_FRAME);
    ASSERT_EQ(ikAdvancePlayback(play, &state), IK_OK);
    EXPECT_EQ(state, IK_PLAY_WAIT_INPUT);
    ASSERT_EQ(ikAdvancePlayback(play, &state), IK_OK);
    EXPECT_EQ(state, IK_PLAY_WAIT_INPUT);  // still waiting
    ASSERT_EQ(ikCancelPlaybackWait(play), IK_OK);
    ASSERT_EQ(ikAdvancePlayback(play, &state), IK_OK);
    EXPECT_EQ(state, IK_PLAY_LAST_FRAME);
    EXPECT_EQ(working.At(0, 0), RGB(20, 240, 40));
    EXPECT_EQ(ikDestroyPlayback(play, 0), IK_OK);
}

TEST(ImageKitPlayback, ChangedAreaCoversWhatWasComposed)
{
    TempDir dir;
    GifPlan s{20, 10, Palette4(), 0, -1, {SolidFrame(0, 0, 20, 10, 1), SolidFrame(5, 2, 4, 3, 2)}};
    s.frames[1].disposal = 1;
    ASSERT_TRUE(WriteGif(dir.Path("area.gif"), s));
    FrameListHolder list;
    ASSERT_EQ(ikLoadFrameList(dir.WidePath("area.gif").c_str(), &list.h, 0, 0, 0, nullptr), IK_OK);
    KitBitmap working;
    ASSERT_EQ(ikCreateBitmap(&working, kBmp, 1, 20, 10, 24, 1, 0, 1, 0, 0), IK_OK);
    HIKPLAY play = nullptr;
    ASSERT_EQ(ikCreatePlayback(&play, &working, list.h), IK_OK);
    int state = 0;
    RECT rc{};
    ASSERT_EQ(ikAdvancePlayback(play, &state), IK_OK);
    // TRUE empties the area once it has been read. The next query then finds nothing, and the one
    // after the second frame returns that frame's rectangle alone.
    ASSERT_EQ(ikGetChangedArea(play, &rc, TRUE), IK_OK);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right, 20);
    EXPECT_EQ(rc.bottom, 10);
    ASSERT_EQ(ikGetChangedArea(play, &rc, TRUE), IK_OK);
    EXPECT_TRUE(rc.right <= rc.left);  // cleared
    ikCancelPlaybackWait(play);
    ASSERT_EQ(ikAdvancePlayback(play, &state), IK_OK);
    ASSERT_EQ(state, IK_PLAY_LAST_FRAME);
    ASSERT_EQ(ikGetChangedArea(play, &rc, FALSE), IK_OK);
    EXPECT_EQ(rc.left, 5);
    EXPECT_EQ(rc.top, 2);
    // Right and bottom are exclusive: 5 + 4 = 9, and below it 2 + 3 = 5.
    EXPECT_EQ(rc.right, 9);
    EXPECT_EQ(rc.bottom, 5);
    EXPECT_EQ(ikDestroyPlayback(play, 0), IK_OK);
}

TEST(ImageKitFiles, BadFilesAndHandlesFailCleanly)
{
    TempDir dir;
    {
        // Each of these streams is a temporary that closes at the end of its statement, so the
        // files are complete on disk before the kit opens them.
        std::ofstream(dir.Path("text.gif")) << "this is not a picture";
        std::ofstream(dir.Path("empty.gif"));
        std::ofstream(dir.Path("header.gif"), std::ios::binary) << "GIF89a";
        // A valid screen descriptor of 20000 x 20000 and nothing else.
        const unsigned char huge[] = {'G', 'I', 'F', '8', '9', 'a', 0x20, 0x4E, 0x20, 0x4E, 0x00, 0x00, 0x00, 0x3B};
        // Written by length because the bytes include zeros. 0x20, 0x4E is 0x4E20 with the low
        // byte first, which is 20000. At three bytes a pixel such a canvas would need 1.2 GB, and
        // the expected answer is too large, not bad format, although the file has no frame either.
        std::ofstream(dir.Path("huge.gif"), std::ios::binary).write(reinterpret_cast<const char*>(huge), sizeof huge);
        GifPlan s{8, 8, Palette4(), 0, -1, {PatternFrame(0, 0, 8, 8, 0, 4)}};
        ASSERT_TRUE(WriteGif(dir.Path("whole.gif"), s));
        std::ifstream in(dir.Path("whole.gif"), std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Cut inside the first frame's image data: not one frame is complete.
        std::ofstream(dir.Path("cut.gif"), std::ios::binary) << bytes.substr(0, bytes.size() - 8);
    }
    struct Case {
        const char* file;
        int expected;
    } cases[] = {
        {"missing.gif", IK_ERR_FILE}, {"text.gif", IK_ERR_FORMAT},   {"empty.gif", IK_ERR_FORMAT},
        {"header.gif", IK_ERR_FORMAT}, {"huge.gif", IK_ERR_TOO_LARGE}, {"cut.gif", IK_ERR_FORMAT},
    };
    for (const Case& c : cases) {
        // Starts from a made-up non-null value, so finding null afterwards proves that the failed
        // load wrote to the handle.
        HIKFRAMES h = reinterpret_cast<HIKFRAMES>(0x1234);
        IKFILEINFO info{};
        EXPECT_EQ(ikLoadFrameList(dir.WidePath(c.file).c_str(), &h, 0, 0, 0, &info), c.expected) << c.file;
        EXPECT_EQ(h, nullptr) << c.file;
    }
    {
        // A file that breaks off in its last frame keeps the frames before it, marked damaged.
        GifPlan three{8, 8, Palette4(), 0, 0, {SolidFrame(0, 0, 8, 8, 1), SolidFrame(0, 0, 8, 8, 2)}};
        three.frames.push_back(PatternFrame(0, 0, 8, 8, 0, 4));
        ASSERT_TRUE(WriteGif(dir.Path("three.gif"), three));
        std::ifstream in(dir.Path("three.gif"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(dir.Path("tail.gif"), std::ios::binary) << bytes.substr(0, bytes.size() - 6);
        FrameListHolder list;
        IKFILEINFO info{};
        ASSERT_EQ(ikLoadFrameList(dir.WidePath("tail.gif").c_str(), &list.h, 0, 0, 0, &info), IK_OK);
        int frames = 0;
        EXPECT_EQ(ikGetFrameCount(list.h, &frames), IK_OK);
        EXPECT_EQ(frames, 2);
        EXPECT_EQ(info.nFrameCount, 2);
        EXPECT_TRUE(info.bDamaged);
        // The structure went in with dwSize 0, which the kit accepts and fills in. A size that is
        // neither 0 nor right, such as the 12 used below, is refused.
        EXPECT_EQ(info.dwSize, sizeof(IKFILEINFO));
    }
    HIKFRAMES h = nullptr;
    EXPECT_EQ(ikLoadFrameList(nullptr, &h, 0, 0, 0, nullptr), IK_ERR_ARGUMENT);
    EXPECT_EQ(ikLoadFrameList(dir.WidePath("whole.gif").c_str(), nullptr, 0, 0, 0, nullptr), IK_ERR_ARGUMENT);
    IKFILEINFO badSize{};
    badSize.dwSize = 12;
    EXPECT_EQ(ikLoadFrameList(dir.WidePath("whole.gif").c_str(), &h, 0, 0, 0, &badSize), IK_ERR_ARGUMENT);

    // Stale and null handles.
    ASSERT_EQ(ikLoadFrameList(dir.WidePath("whole.gif").c_str(), &h, 0, 0, 0, nullptr), IK_OK);
    int count = 0;
    EXPECT_EQ(ikGetFrameCount(h, &count), IK_OK);
    EXPECT_EQ(count, 1);
    KitBitmap frame;
    // The list has one frame and numbers start at 1, so both 2 and 0 are out of range.
    EXPECT_EQ(ikGetFrame(h, 2, &frame, kBmp), IK_ERR_ARGUMENT);
    EXPECT_EQ(ikGetFrame(h, 0, &frame, kBmp), IK_ERR_ARGUMENT);
    EXPECT_EQ(ikFreeFrameList(h), IK_OK);
    EXPECT_EQ(ikFreeFrameList(h), IK_ERR_HANDLE);
    EXPECT_EQ(ikGetFrameCount(h, &count), IK_ERR_HANDLE);
    // The count was 1 before the call, so the failed query must have reset it.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ikGetFrameCount(nullptr, &count), IK_ERR_HANDLE);
    EXPECT_EQ(ikGetFrame(h, 1, &frame, kBmp), IK_ERR_HANDLE);
    HIKPLAY play = nullptr;
    KitBitmap working;
    ASSERT_EQ(ikCreateBitmap(&working, kBmp, 1, 4, 4, 24, 1, 0, 1, 0, 0), IK_OK);
    EXPECT_EQ(ikCreatePlayback(&play, &working, h), IK_ERR_HANDLE);
    EXPECT_EQ(play, nullptr);
    int state = 0;
    EXPECT_EQ(ikAdvancePlayback(nullptr, &state), IK_ERR_HANDLE);
    EXPECT_EQ(ikCancelPlaybackWait(nullptr), IK_ERR_HANDLE);
    EXPECT_EQ(ikDestroyPlayback(nullptr, 0), IK_ERR_HANDLE);
}

TEST(ImageKitFiles, SpecialFilesAreRefusedAtOnceWithTheirError)
{
    TempDir dir;
    const SpecialFiles special(dir.Path(""), {".gif"});
    ASSERT_TRUE(special.Valid());
    const std::vector<SpecialFile>& files = special.Files();
    // Without this an empty list would let the loop below pass without testing anything.
    ASSERT_FALSE(files.empty());
    for (const SpecialFile& f : files) {
        HIKFRAMES h = reinterpret_cast<HIKFRAMES>(0x1234);
        ::SetLastError(0);
        EXPECT_EQ(ikLoadFrameList(dir.WidePath(f.name).c_str(), &h, 0, 0, 0, nullptr), IK_ERR_FILE) << f.name;
        // The last error was set to 0 before the load, so a matching value comes from this attempt
        // and not from an earlier one.
        EXPECT_EQ(::GetLastError(), f.error) << f.name;
        EXPECT_EQ(h, nullptr) << f.name;
    }
}

TEST(ImageKitBitmaps, CreateFillCopyResizeAndLimits)
{
    KitBitmap a;
    ASSERT_EQ(ikCreateBitmap(&a, kBmp, 1, 40, 30, 24, 1, 0, 1, 0, 0), IK_OK);
    EXPECT_EQ(a.bmp.nWidth, 40);
    EXPECT_EQ(a.bmp.nHeight, 30);
    EXPECT_EQ(a.bmp.nBitsPerPixel, 24);
    EXPECT_EQ(a.At(39, 29), RGB(0, 0, 0));  // new pixels are black
    ASSERT_EQ(ikFillBitmap(&a, RGB(10, 20, 30)), IK_OK);
    EXPECT_EQ(a.At(0, 0), RGB(10, 20, 30));
    EXPECT_EQ(a.At(39, 29), RGB(10, 20, 30));

    KitBitmap b;
    ASSERT_EQ(ikCopyBitmap(&b, &a, kBmp), IK_OK);
    // The original is changed after the copy was made, so pixels shared between the two would show
    // up in the next check.
    ASSERT_EQ(ikFillBitmap(&a, RGB(200, 100, 0)), IK_OK);
    EXPECT_EQ(b.At(5, 5), RGB(10, 20, 30));  // the copy is independent
    EXPECT_NE(b.bmp.hBitmap, a.bmp.hBitmap);

    // Smooth resize of a half-black, half-white picture: a uniform area keeps its colour and the
    // border between them is averaged.
    KitBitmap c;
    ASSERT_EQ(ikCreateBitmap(&c, kBmp, 1, 8, 2, 24, 1, 0, 1, 0, 0), IK_OK);
    for (int y = 0; y < 2; ++y)
        for (int x = 4; x < 8; ++x)
            std::memset(c.bmp.pBits + y * c.bmp.nStride + x * 3, 255, 3);
    // Each target pixel covers a 2 x 2 block and the border at column 4 falls between two blocks,
    // so the result is still pure black and pure white.
    ASSERT_EQ(ikResizeBitmap(&c, 4, 1, IK_RESIZE_SMOOTH), IK_OK);
    EXPECT_EQ(c.bmp.nWidth, 4);
    EXPECT_EQ(c.bmp.nHeight, 1);
    EXPECT_EQ(c.At(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(c.At(3, 0), RGB(255, 255, 255));
    ASSERT_EQ(ikResizeBitmap(&c, 3, 1, IK_RESIZE_SMOOTH), IK_OK);
    // Going from four pixels to three, the middle one spans 1.33 to 2.67: two thirds of a pixel of
    // black and as much white. That gives 127.5, and the tolerance of 1 allows rounding either
    // way.
    EXPECT_NEAR(GetRValue(c.At(1, 0)), 128, 1);  // the middle third covers black and white equally
    EXPECT_EQ(ikResizeBitmap(&c, 0, 5, IK_RESIZE_SMOOTH), IK_ERR_ARGUMENT);
    EXPECT_EQ(ikResizeBitmap(&c, 5, 5, 7), IK_ERR_ARGUMENT);

    KitBitmap big;
    EXPECT_EQ(ikCreateBitmap(&big, kBmp, 1, 20000, 20000, 24, 1, 0, 1, 0, 0), IK_ERR_TOO_LARGE);
    EXPECT_EQ(ikCreateBitmap(&big, kBmp, 1, 16, 16, 8, 1, 0, 1, 0, 0), IK_ERR_UNSUPPORTED);
    EXPECT_EQ(ikCreateBitmap(&big, kBmp, 1, -1, 16, 24, 1, 0, 1, 0, 0), IK_ERR_ARGUMENT);
    // Works as a test of an empty bitmap only because each create call on it above has failed.
    EXPECT_EQ(ikFillBitmap(&big, 0), IK_ERR_EMPTY);
    EXPECT_EQ(ikCreateBitmap(&big, 12, 1, 16, 16, 24, 1, 0, 1, 0, 0), IK_ERR_ARGUMENT);
    EXPECT_EQ(ikFillBitmap(nullptr, 0), IK_ERR_ARGUMENT);
}

TEST(ImageKitBitmaps, DCDrawsIntoTheBitmapAndPaintStretches)
{
    KitBitmap src;
    ASSERT_EQ(ikCreateBitmap(&src, kBmp, 1, 4, 4, 24, 1, 0, 1, 0, 0), IK_OK);
    HDC hdc = ikGetBitmapDC(&src);
    ASSERT_NE(hdc, nullptr);
    EXPECT_EQ(ikGetBitmapDC(&src), nullptr);  // one DC per bitmap
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // Right and bottom are exclusive, so the brush fills pixels 0 and 1 in each direction and (2,
    // 2) stays black.
    RECT topLeft{0, 0, 2, 2};
    FillRect(hdc, &topLeft, red);
    DeleteObject(red);
    EXPECT_EQ(src.At(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(src.At(2, 2), RGB(0, 0, 0));
    EXPECT_EQ(ikCreatePaintPalette(hdc, &src), nullptr);  // true colour needs no palette
    EXPECT_EQ(ikReleaseBitmapDC(hdc), IK_OK);
    EXPECT_EQ(ikReleaseBitmapDC(hdc), IK_ERR_HANDLE);

    KitBitmap dst;
    ASSERT_EQ(ikCreateBitmap(&dst, kBmp, 1, 12, 12, 24, 1, 0, 1, 0, 0), IK_OK);
    ASSERT_EQ(ikFillBitmap(&dst, RGB(0, 0, 255)), IK_OK);
    HDC target = ikGetBitmapDC(&dst);
    ASSERT_NE(target, nullptr);
    // Eight pixels square for a 4 x 4 source, so each source pixel becomes 2 x 2. The red quarter
    // lands on 2 to 5, black on 6 to 9, and 10 is already outside.
    RECT rc{2, 2, 10, 10};
    EXPECT_EQ(ikPaintBitmap(target, &src, nullptr, nullptr, &rc, &rc, SRCCOPY), IK_OK);
    EXPECT_EQ(ikReleaseBitmapDC(target), IK_OK);
    EXPECT_EQ(dst.At(1, 1), RGB(0, 0, 255));   // outside the rectangle
    EXPECT_EQ(dst.At(2, 2), RGB(255, 0, 0));   // the red quarter, twice as large
    EXPECT_EQ(dst.At(5, 5), RGB(255, 0, 0));
    EXPECT_EQ(dst.At(6, 6), RGB(0, 0, 0));
    EXPECT_EQ(dst.At(9, 9), RGB(0, 0, 0));
    EXPECT_EQ(dst.At(10, 10), RGB(0, 0, 255));
    EXPECT_EQ(ikPaintBitmap(nullptr, &src, nullptr, nullptr, &rc, &rc, SRCCOPY), IK_ERR_ARGUMENT);
}

// Background disposal worked out by hand, without the peer: the area of a frame disposed to the
// background shows the background colour in the next frame, and only that area.
TEST(ImageKitCompose, BackgroundDisposalClearsOnlyTheFramesArea)
{
    TempDir dir;
    GifPlan s{20, 10, Palette4(), 0, 0, {}};
    GifFramePlan f1 = SolidFrame(0, 0, 20, 10, 1);
    f1.disposal = 1;
    // Covers columns 4 to 9 and rows 2 to 5. The third frame starts at column 12, so nothing hides
    // the cleared area from the probes.
    GifFramePlan f2 = SolidFrame(4, 2, 6, 4, 2);
    f2.disposal = 2;
    GifFramePlan f3 = SolidFrame(12, 2, 4, 4, 3);
    s.frames = {f1, f2, f3};
    const std::string path = dir.Path("background.gif");
    ASSERT_TRUE(WriteGif(path, s));
    FrameListHolder list;
    IKFILEINFO info{};
    info.dwSize = sizeof info;
    ASSERT_EQ(ikLoadFrameList(dir.WidePath("background.gif").c_str(), &list.h, 0, 0, 0, &info), IK_OK);
    // The colours of palette indices 1, 2 and 3, which frames 1, 2 and 3 are filled with.
    const COLORREF red = RGB(250, 30, 20), green = RGB(20, 240, 40), blue = RGB(30, 40, 230);
    KitBitmap second, third;
    ASSERT_EQ(ikGetFrame(list.h, 2, &second, kBmp), IK_OK);
    ASSERT_EQ(ikGetFrame(list.h, 3, &third, kBmp), IK_OK);
    // Each probe names a pixel and the colour worked out for it. Those on frame 3 sit on both
    // sides of the cleared area's edge: (9, 5) is its last pixel, while (10, 3) and (5, 6) are one
    // step beyond.
    struct Probe {
        const char* where;
        const KitBitmap& frame;
        int x, y;
        COLORREF colour;
    } probes[] = {
        {"frame 2 inside its area", second, 5, 3, green},
        {"frame 2 outside its area", second, 1, 1, red},
        {"frame 3 where frame 2 was: background", third, 5, 3, info.crBackground},
        {"frame 3 at frame 2's last pixel", third, 9, 5, info.crBackground},
        {"frame 3 just right of frame 2's area", third, 10, 3, red},
        {"frame 3 just below frame 2's area", third, 5, 6, red},
        {"frame 3 inside its own area", third, 13, 3, blue},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(p.frame.At(p.x, p.y), p.colour) << p.where << std::hex << ": " << p.frame.At(p.x, p.y);
    // If the background were red as well, a cleared area would look the same as an untouched one
    // and the probes would prove nothing.
    EXPECT_NE(info.crBackground, red);
}
