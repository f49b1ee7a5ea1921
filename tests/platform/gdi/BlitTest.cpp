// Blits between memory DCs: colour keys, stretching and its modes, clipping, raster operations,
// DIB orientation, bitmap descriptions and compatible formats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GdiTestUtil.h"

using gditest::DibCanvas;
using gditest::FillSolid;

namespace {

// Checks GDI calls by drawing into small in-memory bitmaps and reading pixels back. The copying
// tests fill a source with known colours and the destination with a contrasting background, make
// the call, then compare what lies inside and outside the area it may touch. Parameterised suites
// run one test body over tables of rectangles, offsets or raster operations. DibCanvas supplies
// the DCs and bitmaps for pixel-level checks, while RawDib exposes a section's bytes so that alpha
// and row padding can be compared too. The tests share constants but no mutable state.
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kGreen = RGB(0, 128, 0);

TEST(TransparentBlt, KeysOutExactlyTheGivenColour) {
    DibCanvas src(4, 2), dst(4, 2);
    ASSERT_TRUE(src.ok() && dst.ok());
    // Top row: the key and three colours one step away from it; bottom row: ordinary colours.
    const COLORREF row0[4] = {kMagenta, RGB(254, 0, 255), RGB(255, 1, 255), RGB(255, 0, 254)};
    const COLORREF row1[4] = {RGB(10, 20, 30), kMagenta, RGB(0, 0, 0), RGB(255, 255, 255)};
    for (int x = 0; x < 4; ++x) {
        src.Set(x, 0, row0[x]);
        src.Set(x, 1, row1[x]);
    }
    dst.Fill(kGreen);
    ASSERT_TRUE(TransparentBlt(dst.dc(), 0, 0, 4, 2, src.dc(), 0, 0, 4, 2, kMagenta));
    for (int x = 0; x < 4; ++x) {
        // The background green isn't among the source colours, so a skipped pixel can't be
        // mistaken for a copied one. A key match that tolerated a difference of one in a channel
        // would leave green at x = 1, 2 or 3.
        EXPECT_EQ(dst.At(x, 0), row0[x] == kMagenta ? kGreen : row0[x]) << "x=" << x;
        EXPECT_EQ(dst.At(x, 1), row1[x] == kMagenta ? kGreen : row1[x]) << "x=" << x;
    }
}

TEST(TransparentBlt, StretchedCopyKeepsTheKeyedAreaAndRefusesMirroring) {
    DibCanvas src(2, 2), dst(6, 6);
    src.Fill(RGB(0, 0, 200));
    src.Set(1, 1, kMagenta);
    dst.Fill(kGreen);
    // Doubling turns each source pixel into a 2x2 block, so the keyed pixel (1, 1) covers columns
    // and rows 3 and 4 of the destination. The one-pixel border around the 4x4 target shows
    // whether the copy spills over.
    ASSERT_TRUE(TransparentBlt(dst.dc(), 1, 1, 4, 4, src.dc(), 0, 0, 2, 2, kMagenta));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            bool inside = x >= 1 && x < 5 && y >= 1 && y < 5;
            bool keyed = x >= 3 && y >= 3;
            EXPECT_EQ(dst.At(x, y), inside && !keyed ? RGB(0, 0, 200) : kGreen) << x << "," << y;
        }
    // A negative width is an error here, whereas StretchBlt accepts one and mirrors the picture.
    EXPECT_FALSE(TransparentBlt(dst.dc(), 4, 0, -2, 2, src.dc(), 0, 0, 2, 2, kMagenta));
    EXPECT_FALSE(TransparentBlt(dst.dc(), 0, 0, 2, 2, nullptr, 0, 0, 2, 2, kMagenta));
}

// The whole sw x sh source is stretched to dw x dh at (dx, dy). A negative dw mirrors. The
// expected rectangle excludes its right and bottom edges.
struct StretchCase {
    int sw, sh, dx, dy, dw, dh;
    RECT expected;  // the area the copy must cover exactly
};

class StretchDimensions : public ::testing::TestWithParam<StretchCase> {};

TEST_P(StretchDimensions, CoverExactlyTheDestinationRectangle) {
    const StretchCase& c = GetParam();
    DibCanvas src(c.sw, c.sh), dst(40, 40);
    src.Fill(RGB(255, 255, 255));
    dst.Fill(RGB(0, 0, 0));
    for (int mode : {COLORONCOLOR, HALFTONE}) {
        // Cleared for each mode, otherwise pixels left by COLORONCOLOR could make a faulty
        // HALFTONE copy pass.
        dst.Fill(RGB(0, 0, 0));
        SetStretchBltMode(dst.dc(), mode);
        ASSERT_TRUE(StretchBlt(dst.dc(), c.dx, c.dy, c.dw, c.dh, src.dc(), 0, 0, c.sw, c.sh, SRCCOPY));
        RECT box = dst.BoxNot(RGB(0, 0, 0));
        EXPECT_EQ(box.left, c.expected.left) << "mode " << mode;
        EXPECT_EQ(box.top, c.expected.top) << "mode " << mode;
        EXPECT_EQ(box.right, c.expected.right) << "mode " << mode;
        EXPECT_EQ(box.bottom, c.expected.bottom) << "mode " << mode;
        // The bounding box alone would miss a gap inside the area, so the count of written pixels
        // must also equal its size. The 7x3 source stretched to 13x9 at (2, 1) must give the box
        // 2, 1, 15, 10 and 117 pixels.
        EXPECT_EQ(dst.CountNot(RGB(0, 0, 0)),
                  (c.expected.right - c.expected.left) * (c.expected.bottom - c.expected.top))
            << "mode " << mode;
    }
}

// With dx 20 and dw -10 the origin column belongs to the copy, so columns 20 down to 11 are
// written and the rectangle runs from 11 to 21. In the last case 30 + 20 passes the canvas edge at
// 40, which leaves 10x10 pixels.
INSTANTIATE_TEST_SUITE_P(
    Sizes, StretchDimensions,
    ::testing::Values(StretchCase{10, 10, 0, 0, 20, 20, {0, 0, 20, 20}}, StretchCase{10, 10, 3, 4, 5, 5, {3, 4, 8, 9}},
                      StretchCase{7, 3, 2, 1, 13, 9, {2, 1, 15, 10}}, StretchCase{1, 1, 5, 5, 16, 16, {5, 5, 21, 21}},
                      StretchCase{16, 16, 0, 0, 1, 1, {0, 0, 1, 1}},
                      // A negative width mirrors and covers the pixels left of the origin.
                      StretchCase{8, 8, 20, 0, -10, 10, {11, 0, 21, 10}},
                      // Partly outside the destination: only the inside is written.
                      StretchCase{8, 8, 30, 30, 20, 20, {30, 30, 40, 40}}));

TEST(StretchBlt, MirroredCopyReversesColumns) {
    DibCanvas src(3, 1), dst(3, 1);
    src.Set(0, 0, RGB(255, 0, 0));
    src.Set(1, 0, RGB(0, 255, 0));
    src.Set(2, 0, RGB(0, 0, 255));
    // The copy starts at column 2 and runs left, so source columns 0, 1 and 2 land at 2, 1 and 0.
    ASSERT_TRUE(StretchBlt(dst.dc(), 2, 0, -3, 1, src.dc(), 0, 0, 3, 1, SRCCOPY));
    EXPECT_EQ(dst.At(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(dst.At(1, 0), RGB(0, 255, 0));
    EXPECT_EQ(dst.At(2, 0), RGB(255, 0, 0));
}

TEST(StretchBlt, HalftoneSmoothsWhereColorOnColorPicksPixels) {
    // Enlarging black|white: the smooth mode makes a ramp, the fast one keeps two colours.
    DibCanvas src(2, 1), dst(16, 1);
    src.Set(0, 0, RGB(0, 0, 0));
    src.Set(1, 0, RGB(255, 255, 255));
    EXPECT_EQ(SetStretchBltMode(dst.dc(), COLORONCOLOR), BLACKONWHITE);  // the default mode
    ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 16, 1, src.dc(), 0, 0, 2, 1, SRCCOPY));
    // Each of the two source pixels covers 16 / 2 = 8 columns, so the colour changes exactly at x
    // = 8.
    for (int x = 0; x < 16; ++x) EXPECT_EQ(dst.At(x, 0), x < 8 ? RGB(0, 0, 0) : RGB(255, 255, 255)) << x;

    // The setter returns the mode it replaces, which also confirms that the copy above ran with
    // COLORONCOLOR.
    EXPECT_EQ(SetStretchBltMode(dst.dc(), HALFTONE), COLORONCOLOR);
    EXPECT_EQ(GetStretchBltMode(dst.dc()), HALFTONE);
    ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 16, 1, src.dc(), 0, 0, 2, 1, SRCCOPY));
    // Starting at -1 lets the first column be black. Equal neighbours are allowed too, so flat
    // ends pass as long as the values don't fall.
    int between = 0, previous = -1;
    for (int x = 0; x < 16; ++x) {
        int v = GetRValue(dst.At(x, 0));
        EXPECT_GE(v, previous) << "the ramp rises left to right, x=" << x;
        previous = v;
        between += v > 0 && v < 255;
    }
    // Asks for at least four greys and not for exact values, so the test doesn't depend on one
    // particular smoothing filter.
    EXPECT_GE(between, 4);

    // Shrinking a one-pixel checkerboard by half: the smooth mode averages to grey.
    DibCanvas board(8, 8), small(4, 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) board.Set(x, y, (x + y) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0));
    SetStretchBltMode(small.dc(), HALFTONE);
    ASSERT_TRUE(StretchBlt(small.dc(), 0, 0, 4, 4, board.dc(), 0, 0, 8, 8, SRCCOPY));
    // Each 2x2 block holds two black and two white pixels, which average to 127.5. The tolerance
    // of 2 leaves room for either rounding.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_NEAR(GetRValue(small.At(x, y)), 128, 2) << x << "," << y;
    SetStretchBltMode(small.dc(), COLORONCOLOR);
    ASSERT_TRUE(StretchBlt(small.dc(), 0, 0, 4, 4, board.dc(), 0, 0, 8, 8, SRCCOPY));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            int v = GetRValue(small.At(x, y));
            // This mode takes over an existing source pixel, so grey would mean blending. Which of
            // the pixels it picks is left open.
            EXPECT_TRUE(v == 0 || v == 255) << x << "," << y << " = " << v;
        }
}

TEST(SetStretchBltMode, RefusesUnknownModes) {
    DibCanvas c(1, 1);
    // Valid modes run from BLACKONWHITE (1) to HALFTONE (4), so 0 and 5 lie just outside. The
    // return value 0 means failure, and the refused calls must leave the default mode in place.
    EXPECT_EQ(SetStretchBltMode(c.dc(), 0), 0);
    EXPECT_EQ(SetStretchBltMode(c.dc(), 5), 0);
    EXPECT_EQ(GetStretchBltMode(c.dc()), BLACKONWHITE);
}

// A source whose every pixel tells where it came from.
void FillCoordinates(DibCanvas& c) {
    // Pixel (3, 5) becomes RGB(3, 5, 7). Coordinates must stay below 256 to remain distinct, and
    // the fixed blue of 7 keeps these colours apart from kGreen, whose blue is 0.
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) c.Set(x, y, RGB(x, y, 7));
}

TEST(BitBlt, ClipRegionLimitsTheCopy) {
    DibCanvas src(32, 32), dst(32, 32);
    FillCoordinates(src);
    dst.Fill(kGreen);
    EXPECT_EQ(IntersectClipRect(dst.dc(), 10, 12, 20, 18), SIMPLEREGION);
    RECT clip;
    EXPECT_EQ(GetClipBox(dst.dc(), &clip), SIMPLEREGION);
    EXPECT_EQ(clip.left, 10);
    EXPECT_EQ(clip.top, 12);
    EXPECT_EQ(clip.right, 20);
    EXPECT_EQ(clip.bottom, 18);
    // Asks for the whole 32x32 surface, so the clip region alone decides what changes: columns 10
    // to 19 and rows 12 to 17.
    ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 32, 32, src.dc(), 0, 0, SRCCOPY));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            bool in = x >= 10 && x < 20 && y >= 12 && y < 18;
            EXPECT_EQ(dst.At(x, y), in ? RGB(x, y, 7) : kGreen) << x << "," << y;
        }
    // A region with a hole: ExcludeClipRect makes it complex, and the hole stays untouched.
    EXPECT_EQ(SelectClipRgn(dst.dc(), nullptr), SIMPLEREGION);
    dst.Fill(kGreen);
    // Resetting the clip first means the hole is cut from the full surface and not from the
    // earlier box. It covers 4 to 7 in both directions, so (3, 5) lies just left of it and (8, 8)
    // is the first pixel past its corner.
    EXPECT_EQ(ExcludeClipRect(dst.dc(), 4, 4, 8, 8), COMPLEXREGION);
    ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 32, 32, src.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(dst.At(5, 5), kGreen);
    EXPECT_EQ(dst.At(3, 5), RGB(3, 5, 7));
    EXPECT_EQ(dst.At(8, 8), RGB(8, 8, 7));
}

// Destination origin, source origin and size. Origins may be negative and the rectangle may run
// past either 24x24 bitmap, which is what the cases try.
struct OffsetCase {
    int dx, dy, sx, sy, w, h;
};

class BitBltOffsets : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(BitBltOffsets, EachPixelComesFromItsSourcePosition) {
    const OffsetCase& c = GetParam();
    DibCanvas src(24, 24), dst(24, 24);
    FillCoordinates(src);
    dst.Fill(kGreen);
    ASSERT_TRUE(BitBlt(dst.dc(), c.dx, c.dy, c.w, c.h, src.dc(), c.sx, c.sy, SRCCOPY));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            // Maps a destination pixel back to its source. For {2, 2, 20, 20, 10, 10}, x = 5 reads
            // column 23, the last one, while x = 6 would need column 24. Columns 6 to 11 therefore
            // stay green even though they are inside the requested rectangle.
            int sx = x - c.dx + c.sx, sy = y - c.dy + c.sy;
            bool inDst = x >= c.dx && x < c.dx + c.w && y >= c.dy && y < c.dy + c.h;
            bool inSrc = sx >= 0 && sx < 24 && sy >= 0 && sy < 24;
            EXPECT_EQ(dst.At(x, y), inDst && inSrc ? RGB(sx, sy, 7) : kGreen) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Offsets, BitBltOffsets,
                         ::testing::Values(OffsetCase{0, 0, 0, 0, 24, 24}, OffsetCase{5, 3, 0, 0, 10, 8},
                                           OffsetCase{-4, -2, 0, 0, 24, 24}, OffsetCase{0, 0, 6, 9, 24, 24},
                                           OffsetCase{18, 18, 2, 2, 30, 30}, OffsetCase{2, 2, 20, 20, 10, 10}));

TEST(BitBlt, OverlappingCopyWithinOneBitmap) {
    DibCanvas c(16, 1);
    FillCoordinates(c);
    // Source columns 0 to 9 overlap target columns 2 to 11. A plain left-to-right copy would read
    // pixels it had already replaced: column 4 would get the colour of column 0 instead of column
    // 2.
    ASSERT_TRUE(BitBlt(c.dc(), 2, 0, 10, 1, c.dc(), 0, 0, SRCCOPY));
    for (int x = 2; x < 12; ++x) EXPECT_EQ(c.At(x, 0), RGB(x - 2, 0, 7)) << x;
    EXPECT_EQ(c.At(1, 0), RGB(1, 0, 7));
}

// The callback receives destination, source and pattern colours in that order. It is a plain
// function pointer, so the lambdas in the table can't capture anything.
struct RopCase {
    DWORD rop;
    COLORREF (*expected)(COLORREF dst, COLORREF src, COLORREF pat);
};

class RasterOperations : public ::testing::TestWithParam<RopCase> {};

TEST_P(RasterOperations, CombineDestinationSourceAndBrush) {
    // The bit patterns differ enough to tell the operations apart. In the red channel 0x12 and
    // 0xF0 give 0x10 for AND, 0xF2 for OR and 0xE2 for XOR.
    const COLORREF d0 = RGB(0x12, 0x34, 0x56), s0 = RGB(0xF0, 0x0F, 0x3C), p0 = RGB(0x81, 0x42, 0x24);
    DibCanvas src(2, 2), dst(2, 2);
    src.Fill(s0);
    dst.Fill(d0);
    HBRUSH brush = CreateSolidBrush(p0);
    // The pattern operand comes from the brush selected in the destination DC, so it must be
    // selected before the blit.
    HGDIOBJ old = SelectObject(dst.dc(), brush);
    ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, GetParam().rop));
    EXPECT_EQ(dst.At(1, 1), GetParam().expected(d0, s0, p0)) << std::hex << GetParam().rop;
    // The old brush goes back first, because a brush must not be deleted while a DC still has it
    // selected.
    SelectObject(dst.dc(), old);
    DeleteObject(brush);
}

// Inversions are masked to 24 bits because ~ also sets the unused top byte of a COLORREF: the
// destination 0x563412 inverts to 0xFFA9CBED, and 0xA9CBED is what a pixel can return.
INSTANTIATE_TEST_SUITE_P(
    Rops, RasterOperations,
    ::testing::Values(RopCase{SRCCOPY, [](COLORREF, COLORREF s, COLORREF) { return s; }},
                      RopCase{BLACKNESS, [](COLORREF, COLORREF, COLORREF) { return COLORREF(0); }},
                      RopCase{WHITENESS, [](COLORREF, COLORREF, COLORREF) { return COLORREF(0xFFFFFF); }},
                      RopCase{PATCOPY, [](COLORREF, COLORREF, COLORREF p) { return p; }},
                      RopCase{DSTINVERT, [](COLORREF d, COLORREF, COLORREF) { return COLORREF(~d & 0xFFFFFF); }},
                      RopCase{SRCINVERT, [](COLORREF d, COLORREF s, COLORREF) { return COLORREF(d ^ s); }},
                      RopCase{SRCAND, [](COLORREF d, COLORREF s, COLORREF) { return COLORREF(d & s); }},
                      RopCase{SRCPAINT, [](COLORREF d, COLORREF s, COLORREF) { return COLORREF(d | s); }},
                      RopCase{NOTSRCCOPY, [](COLORREF, COLORREF s, COLORREF) { return COLORREF(~s & 0xFFFFFF); }},
                      RopCase{PATINVERT, [](COLORREF d, COLORREF, COLORREF p) { return COLORREF(d ^ p); }}));

TEST(PatBlt, FillsWithTheSelectedBrushWithoutASource) {
    DibCanvas c(8, 8);
    c.Fill(kGreen);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HGDIOBJ old = SelectObject(c.dc(), brush);
    ASSERT_TRUE(PatBlt(c.dc(), 2, 2, 3, 3, PATCOPY));
    EXPECT_EQ(c.At(2, 2), RGB(1, 2, 3));
    EXPECT_EQ(c.At(5, 5), kGreen);
    // The 3x3 rectangle covers 2 to 4 in both directions, which makes nine pixels and leaves (5,
    // 5) as the first one outside.
    EXPECT_EQ(c.CountNot(kGreen), 9);
    EXPECT_FALSE(PatBlt(c.dc(), 0, 0, 8, 8, SRCCOPY));  // a source operation has no source here
    SelectObject(c.dc(), old);
    DeleteObject(brush);
}

TEST(StretchDIBits, BottomUpRowsAreMeasuredFromTheLowerLeftCorner) {
    // Two rows, bottom-up: the first row in memory is the picture's bottom row.
    const std::uint32_t bits[4] = {0xFF0000FF, 0xFF0000FF, 0xFFFF0000, 0xFFFF0000};  // blue bottom, red top
    // Zero initialisation leaves biCompression at BI_RGB, so the 32-bit words are read as blue,
    // green, red and an unused byte from the lowest address up.
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = 2;
    bmi.bmiHeader.biHeight = 2;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    DibCanvas dst(2, 2);
    EXPECT_EQ(StretchDIBits(dst.dc(), 0, 0, 2, 2, 0, 0, 2, 2, bits, &bmi, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(dst.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(dst.At(1, 1), RGB(0, 0, 255));
    // The bottom row alone (ySrc 0, height 1), stretched over the whole destination.
    dst.Fill(kGreen);
    // The result counts source scan lines, not destination rows, so one line stretched over two
    // rows returns 1.
    EXPECT_EQ(StretchDIBits(dst.dc(), 0, 0, 2, 2, 0, 0, 2, 1, bits, &bmi, DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_EQ(dst.At(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(dst.At(1, 1), RGB(0, 0, 255));
    // A top-down image is read top row first.
    bmi.bmiHeader.biHeight = -2;
    EXPECT_EQ(StretchDIBits(dst.dc(), 0, 0, 2, 2, 0, 0, 2, 2, bits, &bmi, DIB_RGB_COLORS, SRCCOPY), 2);
    // The same memory now gives the opposite picture to the first call: blue, the first row
    // stored, is on top.
    EXPECT_EQ(dst.At(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(dst.At(0, 1), RGB(255, 0, 0));
    // No bits or no header: nothing is drawn and the call fails.
    EXPECT_EQ(StretchDIBits(dst.dc(), 0, 0, 2, 2, 0, 0, 2, 2, nullptr, &bmi, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(dst.dc(), 0, 0, 2, 2, 0, 0, 2, 2, bits, nullptr, DIB_RGB_COLORS, SRCCOPY), 0);
}

TEST(SetDIBitsToDevice, BandsOfABottomUpImageLandAtTheirRows) {
    // A 1x4 image, bottom-up: rows from the bottom are red, green, blue, white.
    const std::uint32_t rows[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = 1;
    bmi.bmiHeader.biHeight = 4;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    DibCanvas dst(1, 4);
    dst.Fill(kGreen);
    // The band of scan lines 2 and 3 (the top two rows) comes alone.
    EXPECT_EQ(SetDIBitsToDevice(dst.dc(), 0, 0, 1, 4, 0, 0, 2, 2, rows + 2, &bmi, DIB_RGB_COLORS), 2);
    EXPECT_EQ(dst.At(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(dst.At(0, 1), RGB(0, 0, 255));
    EXPECT_EQ(dst.At(0, 2), kGreen);
    EXPECT_EQ(SetDIBitsToDevice(dst.dc(), 0, 0, 1, 4, 0, 0, 0, 4, rows, &bmi, DIB_RGB_COLORS), 4);
    // The image's green is RGB(0, 255, 0) and the background's is RGB(0, 128, 0), so this check
    // tells a drawn row from an untouched one.
    EXPECT_EQ(dst.At(0, 2), RGB(0, 255, 0));
    EXPECT_EQ(dst.At(0, 3), RGB(255, 0, 0));
    // Five scan lines are more than the header's height of 4, and the call reports that none were
    // set.
    EXPECT_EQ(SetDIBitsToDevice(dst.dc(), 0, 0, 1, 4, 0, 0, 0, 5, rows, &bmi, DIB_RGB_COLORS), 0);
}

TEST(CreateDIBSection, EightBitSectionUsesItsColourTable) {
    // BITMAPINFO declares room for a single colour, so this struct places all 256 entries of an
    // 8-bit table directly behind the header and is cast for the call.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[256];
    } info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = 3;
    info.h.biHeight = -1;
    info.h.biPlanes = 1;
    info.h.biBitCount = 8;
    // RGBQUAD lists blue, green, red, so the third value is red. Entry 0 stays zeroed and serves
    // as black for the third pixel.
    info.colours[1] = RGBQUAD{0, 0, 255, 0};    // red
    info.colours[2] = RGBQUAD{255, 0, 0, 0};    // blue
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                                       nullptr, 0);
    ASSERT_NE(section, nullptr);
    ASSERT_NE(bits, nullptr);
    auto* px = static_cast<std::uint8_t*>(bits);
    px[0] = 1;
    px[1] = 2;
    px[2] = 0;
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, section);
    DibCanvas dst(3, 1);
    ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 3, 1, mem, 0, 0, SRCCOPY));
    EXPECT_EQ(dst.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(dst.At(1, 0), RGB(0, 0, 255));
    EXPECT_EQ(dst.At(2, 0), RGB(0, 0, 0));
    // The section must leave the DC before it is deleted, so the DC's original bitmap is selected
    // back first.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(section);
}

TEST(CreateDIBSection, RefusesHeadersThatDescribeNoImage) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biPlanes = 1;
    struct Bad {
        LONG w, h;
        WORD bpp;
        DWORD compression;
    };
    // One fault per entry: zero width, zero height, negative width, a depth of 7, bit fields at 24
    // bits, JPEG compression, and a size of 40,000,000,000 bytes that doesn't fit in 32 bits. A
    // negative height isn't listed because it validly means top-down.
    const Bad cases[] = {{0, 4, 32, BI_RGB},  {4, 0, 32, BI_RGB},     {-4, 4, 32, BI_RGB},
                         {4, 4, 7, BI_RGB},   {4, 4, 24, BI_BITFIELDS}, {4, 4, 32, BI_JPEG},
                         {100000, 100000, 32, BI_RGB}};
    for (const Bad& b : cases) {
        bmi.bmiHeader.biWidth = b.w;
        bmi.bmiHeader.biHeight = b.h;
        bmi.bmiHeader.biBitCount = b.bpp;
        bmi.bmiHeader.biCompression = b.compression;
        // Starts as a non-null value so that the check below proves the failing call itself
        // cleared the pointer.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr)
            << b.w << "x" << b.h << " bpp " << b.bpp;
        EXPECT_EQ(bits, nullptr);
    }
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST(GetObjectW, DescribesBitmapsInTheThirtyTwoBitRecordSize) {
    DibCanvas dib(7, 5, false);
    BITMAP bm{};
    // Callers written for 32-bit pointers pass 24 bytes and get everything up to bmBits.
    EXPECT_EQ(GetObjectW(dib.bitmap(), 24, &bm), 24);
    EXPECT_EQ(bm.bmWidth, 7);
    EXPECT_EQ(bm.bmHeight, 5);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(bm.bmPlanes, 1);
    // Seven pixels of four bytes make 28, already a multiple of four, so the row has no padding.
    EXPECT_EQ(bm.bmWidthBytes, 28);
    // With a null buffer the call reports the size needed. For a DIB section that is the larger
    // DIBSECTION, not BITMAP.
    EXPECT_EQ(GetObjectW(dib.bitmap(), 0, nullptr), int(sizeof(DIBSECTION)));
    DIBSECTION ds{};
    EXPECT_EQ(GetObjectW(dib.bitmap(), sizeof(ds), &ds), int(sizeof(DIBSECTION)));
    EXPECT_EQ(ds.dsBmih.biHeight, 5);  // bottom-up as created
    EXPECT_NE(ds.dsBm.bmBits, nullptr);
    EXPECT_EQ(GetObjectW(dib.bitmap(), 10, &bm), 0);  // too small for the record
}

TEST(CreateCompatibleBitmap, TakesTheFormatOfTheDc) {
    HDC mem = CreateCompatibleDC(nullptr);
    BITMAP bm{};
    // A fresh memory DC holds the 1x1 monochrome default bitmap, so its compatible bitmaps are mono.
    HBITMAP mono = CreateCompatibleBitmap(mem, 10, 4);
    ASSERT_NE(mono, nullptr);
    // A compatible bitmap isn't a DIB section, so even a query for its full description returns
    // the size of a BITMAP.
    ASSERT_EQ(GetObjectW(mono, sizeof(bm), &bm), int(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmBitsPixel, 1);
    DibCanvas screenLike(2, 2);
    HBITMAP colour = CreateCompatibleBitmap(screenLike.dc(), 10, 4);
    ASSERT_NE(colour, nullptr);
    ASSERT_EQ(GetObjectW(colour, sizeof(bm), &bm), int(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmBitsPixel, 32);
    EXPECT_EQ(bm.bmWidth, 10);
    EXPECT_EQ(bm.bmHeight, 4);
    // Drawing into it and copying back keeps the colours.
    HGDIOBJ old = SelectObject(mem, colour);
    // Keeps the DC's default bitmap, which has to be selected again before the colour bitmap can
    // be used elsewhere.
    ASSERT_NE(old, nullptr);
    FillSolid(mem, RECT{0, 0, 10, 4}, RGB(9, 99, 199));
    DibCanvas out(10, 4);
    ASSERT_TRUE(BitBlt(out.dc(), 0, 0, 10, 4, mem, 0, 0, SRCCOPY));
    EXPECT_EQ(out.At(9, 3), RGB(9, 99, 199));
    // A bitmap is selected into one DC at a time.
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(other, colour), nullptr);
    // Selecting the old bitmap releases the colour one from the first DC, and the same selection
    // that failed above now succeeds.
    SelectObject(mem, old);
    EXPECT_NE(SelectObject(other, colour), nullptr);
    // Deleting the second DC releases the colour bitmap, which lets it be deleted at the end.
    DeleteDC(other);
    EXPECT_NE(CreateCompatibleBitmap(mem, 0, 0), nullptr);  // the 1x1 bitmap, as the system gives
    EXPECT_EQ(CreateCompatibleBitmap(mem, -1, 4), nullptr);
    // 2^40 pixels would need 2^37 bytes even at one bit each, so the request must fail and not
    // wrap to a small size.
    EXPECT_EQ(CreateCompatibleBitmap(mem, 1 << 20, 1 << 20), nullptr);
    DeleteDC(mem);
    DeleteObject(mono);
    DeleteObject(colour);
}

TEST(Palettes, AreValidNoOpsOnTrueColour) {
    DibCanvas c(2, 2);
    c.Fill(RGB(10, 20, 30));
    // LOGPALETTE ends in a one-entry array, so this struct supplies the same header with room for
    // two entries.
    struct {
        WORD version, count;
        PALETTEENTRY entries[2];
    } lp{0x300, 2, {{255, 0, 0, 0}, {0, 0, 255, 0}}};
    HPALETTE pal = CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
    ASSERT_NE(pal, nullptr);
    HPALETTE previous = SelectPalette(c.dc(), pal, TRUE);
    EXPECT_EQ(previous, GetStockObject(DEFAULT_PALETTE));
    // The result counts palette entries that were remapped. A 32-bit surface has none, and the
    // pixel below must keep its colour.
    EXPECT_EQ(RealizePalette(c.dc()), 0u);
    EXPECT_EQ(c.At(1, 1), RGB(10, 20, 30));
    // Putting the default palette back returns the test's own handle and frees it for deletion.
    EXPECT_EQ(SelectPalette(c.dc(), previous, TRUE), pal);
    EXPECT_EQ(RealizePalette(c.dc()), 0u);
    PALETTEENTRY e{};
    EXPECT_EQ(GetPaletteEntries(pal, 1, 1, &e), 1u);
    // PALETTEENTRY lists red, green, blue, the reverse of RGBQUAD, so entry 1 is blue.
    EXPECT_EQ(e.peBlue, 255);
    EXPECT_TRUE(DeleteObject(pal));
    // A deleted handle must be refused and not selected as a stale palette.
    EXPECT_EQ(SelectPalette(c.dc(), pal, TRUE), nullptr);
    EXPECT_EQ(RealizePalette(nullptr), UINT(GDI_ERROR));
}

TEST(BkColor, SetReturnsThePreviousColour) {
    DibCanvas c(1, 1);
    // A fresh DC starts with a white background, opaque mode and black text. Since each setter
    // returns the value it replaces, the calls below check the defaults and the changes together.
    EXPECT_EQ(GetBkColor(c.dc()), RGB(255, 255, 255));
    EXPECT_EQ(SetBkColor(c.dc(), RGB(1, 2, 3)), RGB(255, 255, 255));
    EXPECT_EQ(GetBkColor(c.dc()), RGB(1, 2, 3));
    EXPECT_EQ(SetBkMode(c.dc(), TRANSPARENT), OPAQUE);
    EXPECT_EQ(GetBkMode(c.dc()), TRANSPARENT);
    // Zero is the failure result, because valid background modes are TRANSPARENT (1) and OPAQUE
    // (2).
    EXPECT_EQ(SetBkMode(c.dc(), 7), 0);
    EXPECT_EQ(SetTextColor(c.dc(), RGB(4, 5, 6)), RGB(0, 0, 0));
    EXPECT_EQ(GetTextColor(c.dc()), RGB(4, 5, 6));
}

TEST(PrinterDc, ReportsARasterPrinterAndDrawsOnItsPage) {
    HDC printer = CreateDCW(u"WINSPOOL", u"Page Printer", nullptr, nullptr);
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(GetDeviceCaps(printer, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_GT(GetDeviceCaps(printer, HORZRES), 0);
    HDC compatible = CreateCompatibleDC(printer);
    // A compatible DC takes its device description from the DC it was made from, so it reports a
    // printer although it draws to memory.
    EXPECT_EQ(GetDeviceCaps(compatible, TECHNOLOGY), DT_RASPRINTER);
    DeleteDC(compatible);
    FillSolid(printer, RECT{0, 0, 10, 10}, RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(printer, 5, 5), RGB(0, 0, 0));
    // Lies outside the 10x10 fill and shows that an unprinted page reads as white.
    EXPECT_EQ(GetPixel(printer, 15, 5), RGB(255, 255, 255));
    DibCanvas screen(1, 1);
    EXPECT_EQ(GetDeviceCaps(screen.dc(), TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_EQ(GetDeviceCaps(screen.dc(), BITSPIXEL), 32);
    EXPECT_EQ(CreateDCW(u"WINSPOOL", nullptr, nullptr, nullptr), nullptr);
    EXPECT_TRUE(DeleteDC(printer));
    // The first call ended the handle's life, so deleting it again must report failure.
    EXPECT_FALSE(DeleteDC(printer));
}

TEST(GetDIBits, RoundTripsThroughTwentyFourBitRows) {
    DibCanvas c(3, 2);
    FillCoordinates(c);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    HDC screen = GetDC(nullptr);
    // A header without a bit count asks for the description only.
    EXPECT_NE(GetDIBits(screen, c.bitmap(), 0, 0, nullptr, &bmi, DIB_RGB_COLORS), 0);
    // The query fills in the header, and the width is kept for the real read below, where the
    // depth, height and compression are set explicitly.
    EXPECT_EQ(bmi.bmiHeader.biWidth, 3);
    EXPECT_EQ(bmi.bmiHeader.biBitCount, 32);
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biHeight = 2;  // bottom-up rows
    bmi.bmiHeader.biCompression = BI_RGB;
    // Three pixels of three bytes make 9, and DIB rows are padded to a multiple of four, hence 12
    // bytes per row.
    std::uint8_t rows[2][12] = {};
    EXPECT_EQ(GetDIBits(screen, c.bitmap(), 0, 2, rows, &bmi, DIB_RGB_COLORS), 2);
    // Row 0 of the output is the bottom row (y = 1): pixel (2, 1) is B=7, G=1, R=2.
    EXPECT_EQ(rows[0][6], 7);
    EXPECT_EQ(rows[0][7], 1);
    EXPECT_EQ(rows[0][8], 2);
    // Row 1 of the output is y = 0. Pixel 1 starts at byte 3 and its red follows blue and green,
    // two bytes further.
    EXPECT_EQ(rows[1][3 + 2], 1);  // (1, 0): red channel = x = 1
    ReleaseDC(nullptr, screen);
}

}  // namespace

namespace {

// A DIB section of 24 or 32 bits per pixel whose raw bytes the test reads and writes.
class RawDib {
public:
    RawDib(int width, int height, int bpp, bool topDown) : m_height(height), m_bpp(bpp), m_topDown(topDown) {
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = width;
        bmi.bmiHeader.biHeight = topDown ? -height : height;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = WORD(bpp);
        bmi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<BYTE*>(bits);
        // Rounds a row up to whole 32-bit units. Seven pixels at 24 bits are 168 bits: (168 + 31)
        // / 32 = 6 units, so 24 bytes, of which 21 hold pixels and 3 are padding.
        m_stride = ((width * bpp + 31) / 32) * 4;
        m_dc = CreateCompatibleDC(nullptr);
        m_old = SelectObject(m_dc, m_bitmap);
    }
    ~RawDib() {
        // Undoes the constructor in reverse: the section leaves the DC before either is deleted.
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
    }
    // A copy would hold the same handles and delete them a second time, so copying is disabled.
    RawDib(const RawDib&) = delete;
    RawDib& operator=(const RawDib&) = delete;
    // Has to hold before At, Bytes or Scribble is used, since they read or write through m_bits
    // without a check.
    bool ok() const { return m_dc && m_bitmap && m_bits; }
    HDC dc() const { return m_dc; }
    // The bytes of pixel x in row y from the top.
    BYTE* At(int x, int y) const { return m_bits + std::size_t(m_topDown ? y : m_height - 1 - y) * m_stride + x * (m_bpp / 8); }
    // Takes the bytes in memory order with row padding, so a bottom-up section starts with its
    // lowest row.
    std::vector<BYTE> Bytes() const { return std::vector<BYTE>(m_bits, m_bits + std::size_t(m_stride) * m_height); }
    void Scribble(int seed) {
        // Covers padding as well as pixels. The seed shifts the pattern, so byte 0 is 11 for seed
        // 1 and 22 for seed 2, and i >> 5 keeps it from simply repeating every 256 bytes.
        for (std::size_t i = 0; i < std::size_t(m_stride) * m_height; ++i) m_bits[i] = BYTE(i * 37 + seed * 11 + (i >> 5));
    }

private:
    int m_height, m_bpp;
    bool m_topDown;
    int m_stride = 0;
    HBITMAP m_bitmap = nullptr;
    // Points into memory owned by the section, so it is valid until m_bitmap is deleted.
    BYTE* m_bits = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
};

}  // namespace

// Copies between 24- and 32-bit sections move whole rows: every copied pixel takes the source's
// colour (a 32-bit copy keeps the stored word, a 24-bit source gives full alpha), and not one byte
// outside the destination rectangle changes, row padding and neighbouring pixels included.
TEST(BitBlt, CopiesBetweenTwentyFourAndThirtyTwoBitSectionsPixelForPixel) {
    struct Case {
        int srcBpp, dstBpp, width;
        bool srcTopDown, dstTopDown;
    };
    // The 24-bit entries vary how much padding ends a row, and mixed orientations make source and
    // destination rows run in opposite directions in memory.
    const Case cases[] = {
        {24, 32, 1, true, true},  {24, 32, 2, true, false}, {24, 32, 7, false, true}, {24, 32, 13, true, true},
        {32, 24, 1, true, true},  {32, 24, 5, false, false}, {32, 24, 13, true, false},
        {24, 24, 7, true, true},  {24, 24, 10, false, true}, {32, 32, 9, true, false}, {32, 32, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.srcBpp) + " to " + std::to_string(c.dstBpp) + " bits, width " + std::to_string(c.width));
        const int h = 4;
        // The extra columns and rows leave a margin on all sides of the copied area, so a write
        // one pixel too far in any direction hits bytes that are checked.
        RawDib src(c.width + 3, h + 2, c.srcBpp, c.srcTopDown), dst(c.width + 4, h + 3, c.dstBpp, c.dstTopDown);
        ASSERT_TRUE(src.ok() && dst.ok());
        src.Scribble(1);
        dst.Scribble(2);
        // Taken after the scribble and before the blit, as the reference for the bytes that must
        // not change.
        const std::vector<BYTE> before = dst.Bytes();
        // Source (2, 1) .. (2 + width, 1 + h) lands at (1, 2).
        ASSERT_TRUE(BitBlt(dst.dc(), 1, 2, c.width, h, src.dc(), 2, 1, SRCCOPY));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Both depths store blue, green, red from the lowest address, so the first three
                // bytes compare index by index without conversion.
                const BYTE* s = src.At(2 + x, 1 + y);
                const BYTE* d = dst.At(1 + x, 2 + y);
                EXPECT_EQ(d[0], s[0]) << x << "," << y;
                EXPECT_EQ(d[1], s[1]) << x << "," << y;
                EXPECT_EQ(d[2], s[2]) << x << "," << y;
                if (c.dstBpp == 32) {
                    EXPECT_EQ(d[3], c.srcBpp == 32 ? s[3] : 0xFF) << x << "," << y;
                }
            }
        // Everything else is as it was: compare after putting the copied pixels back. The lowest
        // address of the section is its first row when top-down, its last when bottom-up.
        const int bytes = c.dstBpp / 8;
        std::vector<BYTE> now = dst.Bytes();
        // Row h + 2 is the last of the h + 3 rows. Subtracting this base turns an address from At
        // into an index into the byte vectors, whichever way the rows run.
        const BYTE* memory = c.dstTopDown ? dst.At(0, 0) : dst.At(0, h + 2);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < c.width; ++x) {
                // For the top-down 24-bit destination of width 7, a row has 11 pixels and 36
                // bytes, so the copied area starts at 2 * 36 + 3 = 75.
                const std::size_t off = std::size_t(dst.At(1 + x, 2 + y) - memory);
                for (int k = 0; k < bytes; ++k) now[off + k] = before[off + k];
            }
        // With the copied pixels restored, any remaining difference is a write outside the
        // rectangle, including into padding or a neighbour's alpha.
        EXPECT_TRUE(now == before);
    }
}
