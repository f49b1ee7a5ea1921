// The bitmap reader on images written here at every depth it reads, damaged images, and bitmap
// resources loaded through LoadBitmapW.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "GdiTestUtil.h"
#include "zp/BmpReader.h"
#include "zp/Resources.h"

using gditest::DibCanvas;
using zp::gdi::BmpImage;
using zp::gdi::BmpResult;
using zp::gdi::ReadBmp;

namespace {

// A picture to encode: colours by position, and the palette the indexed depths use.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB
    std::vector<int> index;              // per pixel, top row first (indexed depths)
    std::vector<std::uint32_t> rgb;      // per pixel, top row first (24 and 32 bits)
};

// Stores the low 16 bits of v, low byte first, the order BMP fields use on disk: 0x0102 becomes 02
// 01.
void Put16(std::vector<std::uint8_t>& b, unsigned v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}

// Writes a .bmp file (with its file header) or a resource (starting at the info header).
std::vector<std::uint8_t> Encode(const Picture& p, int bpp, bool topDown, bool fileHeader) {
    // Rows are padded to whole 32-bit units: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, so 16 bytes for 15 bytes of pixels.
    std::size_t stride = ((std::size_t(p.width) * std::size_t(bpp) + 31) / 32) * 4;
    std::size_t colours = bpp <= 8 ? (std::size_t(1) << bpp) : 0;
    // The palette is written at full size for the depth, since the header below leaves the
    // used-colours field at 0. An 8-bit file has its pixels at 14 + 40 + 256 * 4 = 1078.
    std::size_t headerBytes = (fileHeader ? 14 : 0) + 40 + colours * 4;
    std::vector<std::uint8_t> b;
    if (fileHeader) {
        b.push_back('B');
        b.push_back('M');
        Put32(b, std::uint32_t(headerBytes + stride * std::size_t(p.height)));
        Put32(b, 0);
        Put32(b, std::uint32_t(headerBytes));
    }
    Put32(b, 40);
    Put32(b, std::uint32_t(p.width));
    // A negative height marks rows stored top first; the pixel loop below must pick the same
    // order.
    Put32(b, std::uint32_t(topDown ? -p.height : p.height));
    Put16(b, 1);
    Put16(b, unsigned(bpp));
    Put32(b, 0);  // BI_RGB
    Put32(b, std::uint32_t(stride * std::size_t(p.height)));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    for (std::size_t i = 0; i < colours; ++i) Put32(b, i < p.palette.size() ? p.palette[i] : 0);
    for (int r = 0; r < p.height; ++r) {
        // r counts rows as stored and y rows as seen. Bottom-up with height 5, the first stored
        // row is y = 4.
        int y = topDown ? r : p.height - 1 - r;
        std::vector<std::uint8_t> row(stride, 0);
        for (int x = 0; x < p.width; ++x) {
            std::size_t i = std::size_t(y) * std::size_t(p.width) + std::size_t(x);
            switch (bpp) {
            // The leftmost pixel sits in the highest bit: x = 9 goes to byte 1, shifted by 6. The
            // row starts zeroed, so OR-ing is enough and the padding stays 0.
            case 1: row[std::size_t(x) / 8] |= std::uint8_t((p.index[i] & 1) << (7 - x % 8)); break;
            // Two pixels share a byte, the even x in the high half.
            case 4: row[std::size_t(x) / 2] |= std::uint8_t((p.index[i] & 15) << (x % 2 ? 0 : 4)); break;
            case 8: row[std::size_t(x)] = std::uint8_t(p.index[i]); break;
            case 24:
                // Stored as blue, green, red, so the low byte of 0x00RRGGBB goes first.
                row[std::size_t(x) * 3] = std::uint8_t(p.rgb[i]);
                row[std::size_t(x) * 3 + 1] = std::uint8_t(p.rgb[i] >> 8);
                row[std::size_t(x) * 3 + 2] = std::uint8_t(p.rgb[i] >> 16);
                break;
            case 32: std::memcpy(&row[std::size_t(x) * 4], &p.rgb[i], 4); break;
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

Picture MakePicture(int bpp, int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    int colours = bpp <= 8 ? 1 << bpp : 0;
    // 37 is odd, so the red byte differs for each of up to 256 entries and a wrong index always
    // shows as a wrong colour. Entry 1 is 0x255BF2.
    for (int i = 0; i < colours; ++i)
        p.palette.push_back(std::uint32_t((i * 37) & 0xFF) << 16 | std::uint32_t((i * 91) & 0xFF) << 8 |
                            std::uint32_t((255 - i * 13) & 0xFF));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Indices change along both axes, so swapped or shifted rows are noticed: (2, 1) gives
            // 6 + 5 = 11, which is index 11 at 4 bits and 1 at 1 bit.
            if (colours) p.index.push_back((x * 3 + y * 5) % colours);
            // Red follows x and green follows y, so (2, 1) is 0x281E5A. The top byte stays 0,
            // which makes the 32-bit pictures carry no alpha.
            p.rgb.push_back(std::uint32_t(x * 20 % 256) << 16 | std::uint32_t(y * 30 % 256) << 8 | 0x5A);
        }
    return p;
}

// The pixel the reader should give: 0xFFRRGGBB, with indexed depths looked up in the palette.
// Coordinates count from the top whichever way the rows were stored.
std::uint32_t Expected(const Picture& p, int bpp, int x, int y) {
    std::size_t i = std::size_t(y) * std::size_t(p.width) + std::size_t(x);
    return 0xFF000000u | (bpp <= 8 ? p.palette[std::size_t(p.index[i])] : (p.rgb[i] & 0xFFFFFF));
}

// One combination of depth, size, row order and container; topDown and fileHeader go straight to
// Encode.
struct DepthCase {
    int bpp;
    int width, height;  // odd widths exercise the row padding
    bool topDown;
    bool fileHeader;
};

class BmpDepths : public ::testing::TestWithParam<DepthCase> {};

TEST_P(BmpDepths, DecodesEveryPixel) {
    const DepthCase& c = GetParam();
    Picture p = MakePicture(c.bpp, c.width, c.height);
    std::vector<std::uint8_t> file = Encode(p, c.bpp, c.topDown, c.fileHeader);
    BmpImage img;
    ASSERT_EQ(ReadBmp(file.data(), file.size(), img), BmpResult::Ok);
    EXPECT_EQ(img.width, c.width);
    EXPECT_EQ(img.height, c.height);
    EXPECT_EQ(img.bitsPerPixel, c.bpp);
    // Checked with ASSERT because the loop below indexes pixels by width and height.
    ASSERT_EQ(img.pixels.size(), std::size_t(c.width) * std::size_t(c.height));
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            ASSERT_EQ(img.pixels[std::size_t(y) * std::size_t(c.width) + std::size_t(x)], Expected(p, c.bpp, x, y))
                << "bpp " << c.bpp << " at " << x << "," << y;
}

// Widths cover rows with and without padding: 32 pixels at 1 bit fill 4 bytes exactly, while 10 at
// 4 bits use 5 bytes of an 8-byte row. Each depth appears twice, with differing sizes and headers.
INSTANTIATE_TEST_SUITE_P(Depths, BmpDepths,
                         ::testing::Values(DepthCase{1, 13, 5, false, true}, DepthCase{1, 32, 3, true, false},
                                           DepthCase{4, 7, 4, false, true}, DepthCase{4, 10, 3, false, false},
                                           DepthCase{8, 5, 6, false, true}, DepthCase{8, 9, 2, true, true},
                                           DepthCase{24, 5, 3, false, true}, DepthCase{24, 6, 4, true, false},
                                           DepthCase{32, 4, 4, false, true}, DepthCase{32, 3, 5, true, false}));

// MakePicture leaves the fourth byte of every pixel 0. Taken as alpha that would make the whole
// image invisible, so the reader has to report no alpha and return 0xFF instead.
TEST(BmpReader, ThirtyTwoBitsWithoutAlphaAreOpaque) {
    Picture p = MakePicture(32, 2, 2);
    std::vector<std::uint8_t> file = Encode(p, 32, false, true);
    BmpImage img;
    ASSERT_EQ(ReadBmp(file.data(), file.size(), img), BmpResult::Ok);
    EXPECT_FALSE(img.hasAlpha);
    EXPECT_FALSE(img.alphaFromMask);
    for (std::uint32_t px : img.pixels) EXPECT_EQ(px >> 24, 0xFFu);
}

TEST(BmpReader, RefusesDamagedImages) {
    Picture p = MakePicture(8, 6, 6);
    // The undamaged file is 1078 bytes of headers and palette plus 6 rows of 8 bytes, 1126 in all.
    // Each case below damages its own copy.
    const std::vector<std::uint8_t> good = Encode(p, 8, false, true);
    struct Damage {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> apply;
        BmpResult expected;
    };
    // Offsets count from the file header: pixel offset at 10, header size at 14, width at 18,
    // height at 22, planes at 26, depth at 28, compression at 30. "huge" sets the top bytes of
    // width and height, making both 0x7F000006, still positive. "pixels past the end" turns the
    // offset 1078 into 65535, beyond the 1126 bytes present.
    const Damage cases[] = {
        {"empty", [](auto& b) { b.clear(); }, BmpResult::Truncated},
        {"file header only", [](auto& b) { b.resize(14); }, BmpResult::Truncated},
        {"cut in the palette", [](auto& b) { b.resize(14 + 40 + 100); }, BmpResult::Truncated},
        {"cut in the pixels", [](auto& b) { b.resize(b.size() - 5); }, BmpResult::Truncated},
        {"unknown header size", [](auto& b) { b[14] = 41; }, BmpResult::BadHeader},
        {"zero width", [](auto& b) { std::memset(&b[18], 0, 4); }, BmpResult::BadHeader},
        {"two planes", [](auto& b) { b[26] = 2; }, BmpResult::BadHeader},
        {"seven bits", [](auto& b) { b[28] = 7; }, BmpResult::Unsupported},
        {"JPEG inside", [](auto& b) { b[30] = 4; }, BmpResult::Unsupported},
        {"huge", [](auto& b) { b[21] = 0x7F; b[25] = 0x7F; }, BmpResult::TooLarge},
        {"pixels past the end", [](auto& b) { b[10] = 0xFF; b[11] = 0xFF; }, BmpResult::Truncated},
    };
    for (const Damage& d : cases) {
        std::vector<std::uint8_t> bad = good;
        d.apply(bad);
        BmpImage img;
        EXPECT_EQ(ReadBmp(bad.data(), bad.size(), img), d.expected) << d.what;
        // A refused image must leave no pixels behind, whichever stage refused it.
        EXPECT_TRUE(img.pixels.empty()) << d.what;
    }
    BmpImage img;
    // A null pointer with a claimed size is a bad header, whereas the "empty" case, with size 0,
    // counts as truncated.
    EXPECT_EQ(ReadBmp(nullptr, 100, img), BmpResult::BadHeader);
}

// Run-length codes of both depths, as a resource would hold them: encoded runs (a repeating pair
// of pixels for RLE4), absolute runs padded to 16 bits, a delta, end of line, and an end of
// bitmap that leaves the rows above it at index 0.
TEST(BmpReader, RunLengthCodesOfBothDepths) {
    struct Case {
        const char* what;
        int bpp, width, height;
        // Codes run from the bottom row up. In "RLE8 delta", 2,1 sets x 0 and 1 of the bottom row,
        // 0,2,1,1 moves one right and one up to x = 3, and 1,2 sets that pixel. After 0,0 ends the
        // row, 4,3 fills the top one. Skipped pixels keep index 0.
        std::vector<std::uint8_t> codes;
        std::vector<std::vector<int>> rows;  // expected indices, top row first
    } const cases[] = {
        {"RLE8 runs and an absolute run", 8, 4, 2, {4, 1, 0, 0, 0, 3, 2, 3, 1, 0, 1, 1, 0, 1}, {{2, 3, 1, 1}, {1, 1, 1, 1}}},
        {"RLE8 delta", 8, 4, 3, {2, 1, 0, 2, 1, 1, 1, 2, 0, 0, 4, 3, 0, 1}, {{3, 3, 3, 3}, {0, 0, 0, 2}, {1, 1, 0, 0}}},
        {"RLE8 early end of bitmap", 8, 3, 3, {3, 5, 0, 1}, {{0, 0, 0}, {0, 0, 0}, {5, 5, 5}}},
        {"RLE4 pairs and an odd absolute run", 4, 5, 2, {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0x67, 0, 1},
         {{3, 4, 5, 6, 7}, {1, 2, 1, 2, 1}}},
        {"RLE4 absolute run padded to a word", 4, 6, 1, {0, 6, 0x12, 0x34, 0x56, 0, 0, 1},
         {{1, 2, 3, 4, 5, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the palette of this picture is used; its pixels are replaced by the codes.
        Picture p = MakePicture(c.bpp, c.width, c.height);
        std::vector<std::uint8_t> b = Encode(p, c.bpp, false, false);
        // Without a file header the info header starts at 0, so compression is at 16 rather than
        // 30.
        b[16] = c.bpp == 8 ? 1 : 2;  // BI_RLE8, BI_RLE4
        // Cuts off the uncompressed rows Encode wrote, leaving header and palette (1064 bytes at 8
        // bits, 104 at 4), so the codes start where the pixels did.
        b.resize(40 + (std::size_t(1) << c.bpp) * 4);
        b.insert(b.end(), c.codes.begin(), c.codes.end());
        BmpImage img;
        ASSERT_EQ(ReadBmp(b.data(), b.size(), img), BmpResult::Ok);
        ASSERT_EQ(img.width, c.width);
        ASSERT_EQ(img.height, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(img.pixels[std::size_t(y * c.width + x)],
                          0xFF000000u | p.palette[std::size_t(c.rows[std::size_t(y)][std::size_t(x)])])
                    << x << "," << y;
        // The same codes cut before their end refuse the bitmap.
        b.resize(b.size() - 3);
        // The three bytes removed are the 0,1 end marker and the byte before it, so the codes stop
        // inside a pair or ahead of a pad byte.
        EXPECT_EQ(ReadBmp(b.data(), b.size(), img), BmpResult::Truncated);
    }
}

TEST(LoadBitmapW, LoadsRegisteredResourcesAtEveryDepth) {
    for (int bpp : {1, 4, 8, 24, 32}) {
        SCOPED_TRACE(bpp);
        Picture p = MakePicture(bpp, 9, 7);
        std::vector<std::uint8_t> res = Encode(p, bpp, false, false);
        // A separate id for each depth, 201 to 232, keeps one pass from loading the bitmap of
        // another.
        WORD id = WORD(200 + bpp);
        ASSERT_TRUE(zp::RegisterResource(nullptr, RT_BITMAP, MAKEINTRESOURCEW(id), res.data(), res.size()));
        HBITMAP bmp = LoadBitmapW(nullptr, MAKEINTRESOURCEW(id));
        ASSERT_NE(bmp, nullptr);
        BITMAP bm{};
        // The first 24 bytes cover the width and height read below; the return value is the number
        // of bytes written.
        ASSERT_EQ(GetObjectW(bmp, 24, &bm), 24);
        EXPECT_EQ(bm.bmWidth, 9);
        EXPECT_EQ(bm.bmHeight, 7);
        HDC mem = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(mem, bmp);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) {
                std::uint32_t e = Expected(p, bpp, x, y);
                // COLORREF holds red in its low byte, the reverse of Expected's order: 0xFF281E5A
                // has to come back as 0x5A1E28.
                EXPECT_EQ(GetPixel(mem, x, y), RGB((e >> 16) & 0xFF, (e >> 8) & 0xFF, e & 0xFF)) << x << "," << y;
            }
        // The bitmap has to leave the DC first, as DeleteObject refuses one that is still
        // selected.
        SelectObject(mem, old);
        DeleteDC(mem);
        EXPECT_TRUE(DeleteObject(bmp));
    }
}

TEST(LoadBitmapW, MissingOrDamagedResourcesGiveNull) {
    EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(4999)), nullptr);
    EXPECT_EQ(LoadBitmapW(nullptr, nullptr), nullptr);
    // Eight bytes are too few for the 40-byte info header, so registering succeeds and only the
    // load fails.
    const std::uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(zp::RegisterResource(nullptr, RT_BITMAP, MAKEINTRESOURCEW(4998), junk, sizeof(junk)));
    EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(4998)), nullptr);
}

}  // namespace
