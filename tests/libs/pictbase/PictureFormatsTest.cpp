// The formats users bring, each against ImageMagick's decode of the same file: JPEGs with every
// EXIF orientation (against its -auto-orient, also after our own turns and flips), WebP and TIFF
// in their common layouts (a TIFF's orientation tag too), bitmaps run-length coded or with bit
// fields (and an alpha mask); and damaged files of
// those formats, which must fail to load and leave the picture empty.
#include <gtest/gtest.h>

#include <extImage.h>
#include <wingdi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>

#include "../imagekit/TempDir.h"
#include "DrawTarget.h"
#include "MagickReference.h"
#include "PictureWriter.h"

using namespace zptest;

namespace {

// Red grows to the right, green downwards and blue changes between the quadrants, so that every
// turn and mirror of it looks different.
RgbaImage Pattern(int w, int h, bool alpha = false)
{
    RgbaImage img{w, h, std::vector<Rgba>(static_cast<size_t>(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool other = (x < w / 2) != (y < h / 2);
            img.At(x, y) = {static_cast<std::uint8_t>(x * 255 / (w - 1)), static_cast<std::uint8_t>(y * 255 / (h - 1)),
                            static_cast<std::uint8_t>(other ? 220 : 30),
                            static_cast<std::uint8_t>(alpha ? 255 - x * 200 / (w - 1) : 255)};
        }
    return img;
}

// Blocks of sixteen flat colours, for palette formats.
RgbaImage Blocks(int w, int h, int colours)
{
    RgbaImage img{w, h, std::vector<Rgba>(static_cast<size_t>(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = (x / 3 + (y / 2) * 5) % colours;
            img.At(x, y) = {static_cast<std::uint8_t>(i * 37 % 256), static_cast<std::uint8_t>(255 - i * 16),
                            static_cast<std::uint8_t>(i * 91 % 256), 255};
        }
    return img;
}

void ExpectLike(const extImage& img, const RgbPicture& ref, int maxDiff, double meanDiff, int step = 1)
{
    const Difference d = step == 1 ? Compare(img, ref) : CompareSampled(img, ref, step);
    ASSERT_TRUE(d.sameSize) << "ours " << img.GetWidth() << "x" << img.GetHeight() << ", ImageMagick's " << ref.width
                            << "x" << ref.height;
    EXPECT_LE(d.maximum, maxDiff) << "mean difference " << d.mean;
    EXPECT_LE(d.mean, meanDiff) << "largest difference " << d.maximum;
}

// A fitted view of a (smooth) picture against the reference at the same places.
void ExpectFittedViewLike(extImage& img, const RgbPicture& ref, int tw, int th)
{
    Target t(tw, th);
    ASSERT_TRUE(img.DrawPart(t.dc(), {0, 0, img.GetWidth(), img.GetHeight()}, {0, 0, tw, th}, 1));
    const double fx[] = {0.2, 0.8, 0.3, 0.7, 0.6};
    const double fy[] = {0.2, 0.2, 0.8, 0.7, 0.4};
    for (int i = 0; i < 5; ++i) {
        const int x = static_cast<int>(tw * fx[i]), y = static_cast<int>(th * fy[i]);
        const int rx = (2 * x + 1) * ref.width / (2 * tw), ry = (2 * y + 1) * ref.height / (2 * th);
        const std::uint8_t* r = ref.rgb.data() + (static_cast<size_t>(ry) * ref.width + rx) * 3;
        const COLORREF ours = t.At(x, y);
        const int channels[3] = {GetRValue(ours), GetGValue(ours), GetBValue(ours)};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(channels[c], r[c], 12) << "view pixel " << x << "," << y << " channel " << c;
    }
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Appends little-endian numbers to the bytes of a file being built.
struct LittleEndian {
    std::vector<std::uint8_t>& bytes;
    void U16(unsigned v)
    {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
};

// One directory entry of a TIFF file: a value of type SHORT (3) and count 1 is stored in place,
// any other value is a LONG or an offset.
struct TiffEntry {
    unsigned tag, type;
    std::uint32_t count, value;
};

// A TIFF directory, the last of its file, appended at the end of the bytes.
void AppendTiffDirectory(LittleEndian& le, const std::vector<TiffEntry>& entries)
{
    le.U16(static_cast<unsigned>(entries.size()));
    for (const TiffEntry& e : entries) {
        le.U16(e.tag);
        le.U16(e.type);
        le.U32(e.count);
        if (e.type == 3 && e.count == 1) {
            le.U16(e.value);
            le.U16(0);
        } else {
            le.U32(e.value);
        }
    }
    le.U32(0);
}

}  // namespace

// Every orientation, in both byte orders of the EXIF block; a picture large enough to be held
// reduced too, whose finer pixels are decoded again and turned the same way.
TEST(PictureFormats, JpegExifOrientationsStandAsImageMagickAutoOrientsThem)
{
    TempDir dir;
    struct Case {
        int orientation;
        int width, height;
        bool bigEndian;
    } cases[] = {
        {1, 40, 24, false}, {2, 40, 24, true},  {3, 40, 24, false}, {4, 40, 24, true},
        {5, 40, 24, false}, {6, 40, 24, true},  {7, 40, 24, false}, {8, 40, 24, true},
        {6, 2400, 1800, false}, {5, 2400, 1800, true}, {3, 2400, 1800, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << ", " << c.width << "x" << c.height);
        const std::string name = "o" + std::to_string(c.orientation) + "-" + std::to_string(c.width) + ".jpg";
        const std::string file = dir.Path(name);
        ASSERT_TRUE(WriteJpeg(file, Pattern(c.width, c.height), 92, c.orientation, c.bigEndian));
        const bool large = c.width > 1000;
        const bool turned = c.orientation >= 5;
        RgbPicture upright, changed;
        ASSERT_TRUE(MagickDecode(file, "-auto-orient", upright)) << "ImageMagick's convert must be installed";
        ASSERT_TRUE(MagickDecode(file, "-auto-orient -rotate 90 -flip", changed));

        extImage img;
        if (large) img.SetViewSizeHint(300, 300);
        ASSERT_EQ(img.loadFile(dir.WidePath(name).c_str(), 0), 1);
        int w = 0, h = 0;
        EXPECT_EQ(img.GetImageInfo(&w, &h), extImage::KIND_JPEG);
        EXPECT_EQ(w, turned ? c.height : c.width);
        EXPECT_EQ(h, turned ? c.width : c.height);
        if (large) ExpectFittedViewLike(img, upright, w / 8, h / 8);
        ExpectLike(img, upright, 24, 1.5, large ? 29 : 1);

        // Our own quarter turn and mirror come after the orientation.
        ASSERT_EQ(img.Rotate(90, FALSE), 1);
        ASSERT_TRUE(img.FlipVert());
        EXPECT_EQ(img.GetWidth(), turned ? c.width : c.height);
        ExpectLike(img, changed, 24, 1.5, large ? 29 : 1);
    }
}

// The same orientations worked out by hand from the EXIF definition, without ImageMagick: which
// stored quarter each shown quarter of a four-colour picture comes from.
TEST(PictureFormats, JpegExifOrientationsPutEachQuarterWhereTheTagSays)
{
    TempDir dir;
    constexpr COLORREF R = RGB(255, 0, 0), G = RGB(0, 255, 0), B = RGB(0, 0, 255), W = RGB(255, 255, 255);
    struct Case {
        int orientation;
        COLORREF topLeft, topRight, bottomLeft, bottomRight;  // as shown
    } cases[] = {
        {1, R, G, B, W}, {2, G, R, W, B}, {3, W, B, G, R}, {4, B, W, R, G},
        {5, R, B, G, W}, {6, B, R, W, G}, {7, W, G, B, R}, {8, G, W, R, B},
    };
    for (const Case& c : cases) {
        const std::string name = "q" + std::to_string(c.orientation) + ".jpg";
        ASSERT_TRUE(WriteJpeg(dir.Path(name), QuadrantImage(64, 32), 95, c.orientation));
        extImage img;
        ASSERT_EQ(img.loadFile(dir.WidePath(name).c_str(), 0), 1) << c.orientation;
        const bool turned = c.orientation >= 5;
        const int w = turned ? 32 : 64, h = turned ? 64 : 32;
        ASSERT_EQ(img.GetWidth(), w) << "orientation " << c.orientation;
        ASSERT_EQ(img.GetHeight(), h) << "orientation " << c.orientation;
        Target t(w, h);
        ASSERT_TRUE(img.DrawPart(t.dc(), {0, 0, w, h}, {0, 0, w, h}, 1));
        const struct {
            const char* quarter;
            int x, y;
            COLORREF colour;
        } probes[] = {{"top left", w / 4, h / 4, c.topLeft},
                      {"top right", 3 * w / 4, h / 4, c.topRight},
                      {"bottom left", w / 4, 3 * h / 4, c.bottomLeft},
                      {"bottom right", 3 * w / 4, 3 * h / 4, c.bottomRight}};
        for (const auto& p : probes) {
            const COLORREF seen = t.At(p.x, p.y);
            const COLORREF want = p.colour;
            EXPECT_TRUE(std::abs(GetRValue(seen) - GetRValue(want)) < 40 && std::abs(GetGValue(seen) - GetGValue(want)) < 40 &&
                        std::abs(GetBValue(seen) - GetBValue(want)) < 40)
                << "orientation " << c.orientation << ", " << p.quarter << ": shows " << std::hex << seen << ", wanted "
                << want;
        }
    }
}

TEST(PictureFormats, WebPVariantsDecodeAsImageMagickDecodesThem)
{
    TempDir dir;
    ASSERT_TRUE(WritePng(dir.Path("p.png"), Pattern(60, 36), false));
    ASSERT_TRUE(WritePng(dir.Path("a.png"), Pattern(60, 36, true), true));
    ASSERT_TRUE(WritePng(dir.Path("b.png"), Blocks(60, 36, 16), false));
    ASSERT_TRUE(WritePng(dir.Path("big.png"), Pattern(2400, 1800), false));
    const std::string in = dir.Path("");
    struct Case {
        const char* name;
        std::string make;     // writes NAME.webp
        const char* frame;    // ImageMagick's frame selector
        int frames;
        int hintW, hintH;     // the view size hint
        int maxDiff;
        double meanDiff;
    } cases[] = {
        {"lossy", "cwebp -quiet -q 90 p.png -o lossy.webp", "", 1, 0, 0, 2, 0.3},
        {"lossless", "cwebp -quiet -lossless p.png -o lossless.webp", "", 1, 0, 0, 0, 0},
        {"lossy-alpha", "cwebp -quiet -q 90 -alpha_q 100 a.png -o lossy-alpha.webp", "", 1, 0, 0, 2, 0.5},
        {"lossless-alpha", "cwebp -quiet -lossless -exact a.png -o lossless-alpha.webp", "", 1, 0, 0, 1, 0.5},
        {"animated", "img2webp -lossless b.png -d 80 p.png -o animated.webp", "[0]", 2, 0, 0, 0, 0},
        {"large", "cwebp -quiet -q 85 big.png -o large.webp", "", 1, 0, 0, 4, 0.5},
        {"large-hint", "cp large.webp large-hint.webp", "", 1, 640, 400, 4, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".webp";
        ASSERT_TRUE(RunShell("cd " + Quote(in) + " && " + c.make)) << "the webp tools must be installed";
        RgbPicture ref;
        ASSERT_TRUE(MagickDecode(dir.Path(name) + c.frame, "", ref));
        extImage img;
        img.SetViewSizeHint(c.hintW, c.hintH);
        ASSERT_EQ(img.loadFile(dir.WidePath(name).c_str(), 0), 1);
        int w = 0, h = 0;
        EXPECT_EQ(img.GetImageInfo(&w, &h), extImage::KIND_WEBP);
        EXPECT_EQ(w, ref.width);
        EXPECT_EQ(h, ref.height);
        EXPECT_EQ(img.GetFrameCount(), c.frames);
        EXPECT_FALSE(img.IsAnimate());  // shown as a still picture: its first frame
        const bool large = ref.width > 1000;
        // A large one is held at the size of its first view (or 1/8): that view first, then its
        // whole pixels, decoded again.
        if (large) ExpectFittedViewLike(img, ref, c.hintW ? 533 : 300, c.hintW ? 400 : 225);
        ExpectLike(img, ref, c.maxDiff, c.meanDiff, large ? 7 : 1);
        if (large) {
            ASSERT_EQ(img.Rotate(-90, FALSE), 1);
            RgbPicture turned;
            ASSERT_TRUE(MagickDecode(dir.Path(name), "-rotate -90", turned));
            ExpectLike(img, turned, c.maxDiff, c.meanDiff, 7);
        }
    }
}

TEST(PictureFormats, TiffVariantsDecodeAsImageMagickDecodesThem)
{
    TempDir dir;
    ASSERT_TRUE(WritePng(dir.Path("p.png"), Pattern(50, 30), false));
    ASSERT_TRUE(WritePng(dir.Path("a.png"), Pattern(50, 30, true), true));
    ASSERT_TRUE(WritePng(dir.Path("b.png"), Blocks(50, 30, 16), false));
    ASSERT_TRUE(WritePng(dir.Path("big.png"), Pattern(1500, 1000), false));
    const std::string in = dir.Path("");
    const std::string base = "convert p.png -depth 8 -compress none base.tif && ";
    struct Case {
        const char* name;
        std::string make;  // writes NAME.tif
        const char* page;
        int pages;
        int maxDiff;
        const char* operators = "";  // for ImageMagick's reference
    } cases[] = {
        {"rgb8-none", "convert p.png -depth 8 -compress none rgb8-none.tif", "", 1, 0},
        {"rgb8-lzw", base + "tiffcp -c lzw base.tif rgb8-lzw.tif", "", 1, 0},
        {"rgb8-lzw-predictor", base + "tiffcp -c lzw:2 base.tif rgb8-lzw-predictor.tif", "", 1, 0},
        {"rgb8-deflate", base + "tiffcp -c zip base.tif rgb8-deflate.tif", "", 1, 0},
        {"rgb8-packbits", base + "tiffcp -c packbits base.tif rgb8-packbits.tif", "", 1, 0},
        {"rgb8-tiles", base + "tiffcp -t -w 16 -l 16 -c zip base.tif rgb8-tiles.tif", "", 1, 0},
        {"rgb16-deflate", "convert p.png -depth 16 -compress zip rgb16-deflate.tif", "", 1, 1},
        {"grey8-lzw", "convert p.png -colorspace gray -depth 8 -compress lzw grey8-lzw.tif", "", 1, 0},
        {"grey16-packbits", "convert p.png -colorspace gray -depth 16 -compress rle grey16-packbits.tif", "", 1, 1},
        {"palette-lzw", "convert b.png -type palette -depth 8 -compress lzw palette-lzw.tif", "", 1, 0},
        {"rgba-deflate", "convert a.png -depth 8 -compress zip rgba-deflate.tif", "", 1, 1},
        {"two-pages", "convert p.png b.png -compress lzw two-pages.tif", "[0]", 2, 0},
        {"cmyk-lzw", "convert p.png -colorspace cmyk -depth 8 -compress lzw cmyk-lzw.tif", "", 1, 2},
        {"jpeg-in-tiff", "convert p.png -depth 8 -compress jpeg -quality 95 jpeg-in-tiff.tif", "", 1, 8},
        {"large-strips", "convert big.png -depth 8 -compress none bigbase.tif && tiffcp -c lzw:2 -r 16 bigbase.tif large-strips.tif", "", 1, 0},
        {"large-tiles", "convert big.png -depth 8 -compress none bigbase.tif && tiffcp -c zip -t -w 64 -l 64 bigbase.tif large-tiles.tif", "", 1, 0},
        // The orientation tag, as the EXIF one: the picture stands as ImageMagick's -auto-orient sets it.
        {"orient-2", base + "tiffcp -c lzw base.tif orient-2.tif && tiffset -s 274 2 orient-2.tif", "", 1, 0, "-auto-orient"},
        {"orient-4", base + "tiffcp -c lzw base.tif orient-4.tif && tiffset -s 274 4 orient-4.tif", "", 1, 0, "-auto-orient"},
        {"orient-5", base + "tiffcp -c lzw base.tif orient-5.tif && tiffset -s 274 5 orient-5.tif", "", 1, 0, "-auto-orient"},
        {"orient-6", base + "tiffcp -c lzw base.tif orient-6.tif && tiffset -s 274 6 orient-6.tif", "", 1, 0, "-auto-orient"},
        {"orient-7", base + "tiffcp -c lzw base.tif orient-7.tif && tiffset -s 274 7 orient-7.tif", "", 1, 0, "-auto-orient"},
        {"orient-8", base + "tiffcp -c lzw base.tif orient-8.tif && tiffset -s 274 8 orient-8.tif", "", 1, 0, "-auto-orient"},
        {"large-orient-3", "convert big.png -depth 8 -compress none bigbase.tif && tiffcp -c zip -r 8 bigbase.tif large-orient-3.tif && tiffset -s 274 3 large-orient-3.tif", "", 1, 0, "-auto-orient"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name) + ".tif";
        ASSERT_TRUE(RunShell("cd " + Quote(in) + " && " + c.make)) << "ImageMagick and the libtiff tools must be installed";
        RgbPicture ref;
        ASSERT_TRUE(MagickDecode(dir.Path(name) + c.page, c.operators, ref));
        extImage img;
        ASSERT_EQ(img.loadFile(dir.WidePath(name).c_str(), 0), 1);
        int w = 0, h = 0;
        EXPECT_EQ(img.GetImageInfo(&w, &h), extImage::KIND_TIFF);
        EXPECT_EQ(w, ref.width);
        EXPECT_EQ(h, ref.height);
        EXPECT_EQ(img.GetFrameCount(), c.pages);
        ExpectLike(img, ref, c.maxDiff, c.maxDiff ? 1.0 : 0);
    }
}

namespace {

// A bitmap file with an info header, a palette and run-length data (RLE8 or RLE4).
std::vector<std::uint8_t> RleBitmap(int w, int h, int bpp, const std::vector<Rgba>& palette,
                                    const std::vector<std::uint8_t>& data)
{
    const std::uint32_t offset = 14 + 40 + static_cast<std::uint32_t>(palette.size()) * 4;
    std::vector<std::uint8_t> f;
    LittleEndian le{f};
    f.push_back('B');
    f.push_back('M');
    le.U32(offset + static_cast<std::uint32_t>(data.size()));
    le.U32(0);
    le.U32(offset);
    le.U32(40);
    le.U32(static_cast<std::uint32_t>(w));
    le.U32(static_cast<std::uint32_t>(h));
    le.U16(1);
    le.U16(static_cast<unsigned>(bpp));
    le.U32(bpp == 8 ? 1 : 2);  // BI_RLE8, BI_RLE4
    le.U32(static_cast<std::uint32_t>(data.size()));
    le.U32(2835);
    le.U32(2835);
    le.U32(static_cast<std::uint32_t>(palette.size()));
    le.U32(0);
    for (const Rgba& c : palette) {
        f.push_back(c.b);
        f.push_back(c.g);
        f.push_back(c.r);
        f.push_back(0);
    }
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// Run-length codes for rows of indices (bottom row first): runs of equal pixels (RLE8) or of a
// repeating pair (RLE4) as encoded runs, the rest as absolute runs padded to a word, and a delta
// that skips a few pixels in one row.
std::vector<std::uint8_t> RleEncode(const std::vector<std::vector<std::uint8_t>>& rows, int bpp, int skipRow)
{
    const int rowsCoded = static_cast<int>(rows.size());
    std::vector<std::uint8_t> out;
    auto literal = [&](const std::vector<std::uint8_t>& px, size_t from, size_t n) {
        if (n < 3) {  // absolute runs are at least three pixels long
            for (size_t i = 0; i < n; ++i) {
                out.push_back(1);
                out.push_back(bpp == 8 ? px[from + i] : static_cast<std::uint8_t>(px[from + i] << 4));
            }
            return;
        }
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(n));
        size_t bytes = 0;
        if (bpp == 8) {
            for (size_t i = 0; i < n; ++i) out.push_back(px[from + i]);
            bytes = n;
        } else {
            for (size_t i = 0; i < n; i += 2)
                out.push_back(static_cast<std::uint8_t>((px[from + i] << 4) | (i + 1 < n ? px[from + i + 1] : 0)));
            bytes = (n + 1) / 2;
        }
        if (bytes & 1) out.push_back(0);
    };
    for (int r = 0; r < rowsCoded; ++r) {
        const std::vector<std::uint8_t>& px = rows[static_cast<size_t>(r)];
        size_t x = 0, lit = 0;
        if (r == skipRow) {  // a delta: three pixels right, none up
            out.insert(out.end(), {0, 2, 3, 0});
            x = lit = 3;
        }
        while (x < px.size()) {
            size_t run = 1;
            if (bpp == 8) {
                while (x + run < px.size() && px[x + run] == px[x] && run < 255) ++run;
            } else {
                while (x + run < px.size() && px[x + run] == px[x + (run & 1)] && run < 255) ++run;
            }
            if (run >= 4) {
                literal(px, lit, x - lit);
                out.push_back(static_cast<std::uint8_t>(run));
                out.push_back(bpp == 8 ? px[x] : static_cast<std::uint8_t>((px[x] << 4) | (run > 1 ? px[x + 1] : 0)));
                x += run;
                lit = x;
            } else if (x + 1 - lit == 255) {
                literal(px, lit, x + 1 - lit);
                lit = ++x;
            } else {
                ++x;
            }
        }
        literal(px, lit, px.size() - lit);
        out.push_back(0);
        out.push_back(0);  // end of line
    }
    out.push_back(0);
    out.push_back(1);  // end of bitmap
    return out;
}

// Rows of indices (bottom first) with runs, repeating pairs and stretches of changing pixels.
std::vector<std::vector<std::uint8_t>> RleRows(int w, int h, int colours)
{
    std::vector<std::vector<std::uint8_t>> rows(static_cast<size_t>(h), std::vector<std::uint8_t>(static_cast<size_t>(w)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v;
            if (x < w / 3) v = (y * 3) % colours;                       // one long run
            else if (x < w / 2) v = (x & 1) ? 1 : (y % colours);        // a repeating pair
            else v = (x * 7 + y * 3) % colours;                         // changing pixels
            rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = static_cast<std::uint8_t>(v);
        }
    return rows;
}

std::vector<Rgba> Palette(int n)
{
    std::vector<Rgba> p;
    for (int i = 0; i < n; ++i)
        p.push_back({static_cast<std::uint8_t>(i * 53 % 256), static_cast<std::uint8_t>(i * 29 % 256),
                     static_cast<std::uint8_t>(255 - i * 11 % 256), 255});
    return p;
}

std::uint32_t Compression(const std::vector<std::uint8_t>& bmp) { return bmp.size() > 34 ? bmp[30] | (bmp[31] << 8) : 0; }

}  // namespace

TEST(PictureFormats, RunLengthAndBitFieldBitmapsDecodeAsImageMagickDecodesThem)
{
    TempDir dir;
    ASSERT_TRUE(WritePng(dir.Path("p.png"), Pattern(45, 27), false));
    ASSERT_TRUE(WritePng(dir.Path("a.png"), Pattern(45, 27, true), true));
    ASSERT_TRUE(WritePng(dir.Path("b.png"), Blocks(45, 27, 150), false));
    const int w = 45, h = 27;
    WriteBytes(dir.Path("rle8-ours.bmp"), RleBitmap(w, h, 8, Palette(64), RleEncode(RleRows(w, h, 64), 8, 5)));
    WriteBytes(dir.Path("rle4-ours.bmp"), RleBitmap(w, h, 4, Palette(16), RleEncode(RleRows(w, h, 16), 4, 7)));
    const std::string in = dir.Path("");
    struct Case {
        const char* name;
        std::string make;  // writes the file, unless it is ours
        std::uint32_t compression;
        int maxDiff;
    } cases[] = {
        {"rle8-magick.bmp", "convert b.png -colors 150 -compress RLE BMP3:rle8-magick.bmp", 1, 0},
        {"rle8-ours.bmp", "", 1, 0},
        {"rle4-ours.bmp", "", 2, 0},
        {"bitfields-565.bmp", "convert p.png -define bmp:subtype=RGB565 bitfields-565.bmp", 3, 8},
        {"bitfields-555.bmp", "convert p.png -define bmp:subtype=RGB555 bitfields-555.bmp", 3, 8},
        // A version 5 header with an alpha mask: composed over black.
        {"bitfields-alpha.bmp", "convert a.png BMP:bitfields-alpha.bmp", 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.make.empty()) {
            ASSERT_TRUE(RunShell("cd " + Quote(in) + " && " + c.make));
        }
        ASSERT_EQ(Compression(ReadBytes(dir.Path(c.name))), c.compression) << "the fixture is not what it should be";
        RgbPicture ref;
        ASSERT_TRUE(MagickDecode(dir.Path(c.name), "", ref));
        extImage img;
        ASSERT_EQ(img.loadFile(dir.WidePath(c.name).c_str(), 0), 1);
        EXPECT_EQ(img.GetImageInfo(nullptr, nullptr), extImage::KIND_BMP);
        ExpectLike(img, ref, c.maxDiff, c.maxDiff ? 3.0 : 0);
    }
}

namespace {

// A TIFF file by hand: one page of 8-bit RGB, uncompressed, in one strip.
std::vector<std::uint8_t> HandTiff(std::uint32_t w, std::uint32_t h, std::uint32_t stripOffset, std::uint32_t stripBytes)
{
    std::vector<std::uint8_t> f = {'I', 'I', 42, 0, 8, 0, 0, 0};
    LittleEndian le{f};
    AppendTiffDirectory(le, {{256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 2},
                             {273, 4, 1, stripOffset}, {277, 3, 1, 3}, {278, 4, 1, h}, {279, 4, 1, stripBytes}});
    return f;
}

std::vector<std::uint8_t> Cut(const std::vector<std::uint8_t>& b, size_t keep)
{
    return std::vector<std::uint8_t>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(keep, b.size())));
}

}  // namespace

TEST(PictureFormats, DamagedWebPTiffAndRunLengthFilesFailCleanly)
{
    TempDir dir;
    ASSERT_TRUE(WritePng(dir.Path("p.png"), Pattern(64, 40), false));
    const std::string in = dir.Path("");
    ASSERT_TRUE(RunShell("cd " + Quote(in) +
                    " && cwebp -quiet -q 80 p.png -o lossy.webp && cwebp -quiet -lossless p.png -o lossless.webp"
                    " && img2webp -lossless p.png p.png -o anim.webp"
                    " && convert p.png -depth 8 -compress lzw lzw.tif && convert p.png -depth 8 -compress zip zip.tif"
                    " && convert p.png -depth 8 -compress none plain.tif"));
    const auto lossy = ReadBytes(dir.Path("lossy.webp")), lossless = ReadBytes(dir.Path("lossless.webp"));
    const auto anim = ReadBytes(dir.Path("anim.webp"));
    const auto lzw = ReadBytes(dir.Path("lzw.tif")), zip = ReadBytes(dir.Path("zip.tif"));
    const auto plain = ReadBytes(dir.Path("plain.tif"));
    const auto rle8 = RleBitmap(45, 27, 8, Palette(64), RleEncode(RleRows(45, 27, 64), 8, -1));
    const auto rle4 = RleBitmap(45, 27, 4, Palette(16), RleEncode(RleRows(45, 27, 16), 4, -1));
    const size_t rleData = 14 + 40 + 64 * 4;

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"lossy-cut.webp", Cut(lossy, lossy.size() * 2 / 3)},
        {"lossless-cut.webp", Cut(lossless, lossless.size() / 2)},
        {"anim-cut.webp", Cut(anim, anim.size() - 40)},
        {"header-only.webp", Cut(lossy, 30)},
        {"lzw-cut.tif", Cut(lzw, lzw.size() / 2)},
        {"zip-cut.tif", Cut(zip, zip.size() / 2)},
        {"header-only.tif", Cut(plain, 8)},
        {"strip-outside.tif", HandTiff(64, 40, 1 << 20, 64 * 40 * 3)},
        {"huge.tif", HandTiff(20000, 20000, 8, 3)},
        {"rle8-cut.bmp", Cut(rle8, rleData + (rle8.size() - rleData) / 2)},
        {"rle4-cut.bmp", Cut(rle4, 14 + 40 + 16 * 4 + 30)},
    };
    {
        // The IFD points past the end of the file.
        std::vector<std::uint8_t> b = plain;
        b[4] = 0xF0;
        b[5] = 0xFF;
        b[6] = 0xFF;
        b[7] = 0x0F;
        cases.push_back({"ifd-outside.tif", b});
    }
    {
        // A lossless WebP whose header claims 16384 x 16384 pixels, more than a picture may have.
        std::vector<std::uint8_t> b = lossless;
        const std::uint32_t bits = (16383u) | (16383u << 14) | (1u << 28);  // alpha flag, version 0
        for (size_t i = 0; i + 25 < b.size(); ++i)
            if (std::memcmp(b.data() + i, "VP8L", 4) == 0) {
                for (int k = 0; k < 4; ++k) b[i + 9 + static_cast<size_t>(k)] = static_cast<std::uint8_t>(bits >> (8 * k));
                break;
            }
        cases.push_back({"huge.webp", b});
    }
    {
        // RLE4 coding in a bitmap of 8 bits per pixel.
        std::vector<std::uint8_t> b = rle8;
        b[30] = 2;
        cases.push_back({"rle-mismatch.bmp", b});
    }
    {
        // An absolute run longer than the data left.
        std::vector<std::uint8_t> b = Cut(rle8, rleData);
        b.insert(b.end(), {0, 200, 1, 2, 3});
        cases.push_back({"rle8-absolute-past-end.bmp", b});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteBytes(dir.Path(c.name), c.bytes));
        extImage img;
        ASSERT_EQ(img.loadFile(dir.WidePath("lossless.webp").c_str(), 0), 1);
        EXPECT_EQ(img.loadFile(dir.WidePath(c.name).c_str(), 0), 0);
        int w = -1, h = -1;
        EXPECT_EQ(img.GetImageInfo(&w, &h), extImage::KIND_NONE);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
        EXPECT_TRUE(img.IsEmpty());
    }
}

namespace {

void PutU16(std::vector<std::uint8_t>& b, size_t at, unsigned v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void PutU32(std::vector<std::uint8_t>& b, size_t at, std::uint32_t v)
{
    PutU16(b, at, v & 0xFFFF);
    PutU16(b, at + 2, v >> 16);
}
std::uint32_t GetU32(const std::vector<std::uint8_t>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

// An icon (type 1) or cursor (type 2) file around the images given: each a PNG file, or a bitmap
// file whose info header and pixels become an entry with an AND mask that makes the left quarter
// of the picture transparent.
std::vector<std::uint8_t> IconFile(int type, const std::vector<std::vector<std::uint8_t>>& images)
{
    std::vector<std::vector<std::uint8_t>> entries;
    std::vector<std::pair<int, int>> sizes;
    for (const std::vector<std::uint8_t>& file : images) {
        if (file.size() > 8 && file[0] == 0x89) {
            entries.push_back(file);
            sizes.push_back({static_cast<int>(file[19] | (file[18] << 8)), static_cast<int>(file[23] | (file[22] << 8))});
            continue;
        }
        std::vector<std::uint8_t> dib(file.begin() + 14, file.end());
        const int w = static_cast<int>(GetU32(dib, 4)), h = static_cast<int>(GetU32(dib, 8));
        // A 16-bit entry in the layout icons use: 5 bits a channel without bit fields.
        if (GetU32(dib, 16) == 3 && dib[14] == 16 && GetU32(dib, 40) == 0x7C00 && GetU32(dib, 44) == 0x03E0 &&
            GetU32(dib, 48) == 0x001F) {
            PutU32(dib, 16, 0);
            dib.erase(dib.begin() + 40, dib.begin() + 52);
        }
        // Icon readers take a full palette for the depth, whatever the header counts.
        const int bits = dib[14];
        const std::uint32_t used = GetU32(dib, 32);
        if (bits <= 8 && used != 0 && used < (1u << bits)) {
            dib.insert(dib.begin() + 40 + used * 4, ((1u << bits) - used) * 4, 0);
            PutU32(dib, 32, 0);
        }
        PutU32(dib, 8, static_cast<std::uint32_t>(h * 2));
        const size_t stride = static_cast<size_t>((w + 31) / 32 * 4);
        for (int y = 0; y < h; ++y)
            for (size_t i = 0; i < stride; ++i) {
                std::uint8_t bits = 0;
                for (int k = 0; k < 8; ++k)
                    if (static_cast<int>(i * 8) + k < w / 4)
                        bits |= static_cast<std::uint8_t>(0x80 >> k);
                dib.push_back(bits);
            }
        entries.push_back(dib);
        sizes.push_back({w, h});
    }
    std::vector<std::uint8_t> out(6 + 16 * entries.size(), 0);
    PutU16(out, 2, static_cast<unsigned>(type));
    PutU16(out, 4, static_cast<unsigned>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t e = 6 + 16 * i;
        out[e] = static_cast<std::uint8_t>(sizes[i].first >= 256 ? 0 : sizes[i].first);
        out[e + 1] = static_cast<std::uint8_t>(sizes[i].second >= 256 ? 0 : sizes[i].second);
        PutU16(out, e + 4, type == 2 ? 3 : 1);   // the hot spot's x for a cursor, planes for an icon
        PutU16(out, e + 6, type == 2 ? 2 : 32);  // its y, or the bit count
        PutU32(out, e + 8, static_cast<std::uint32_t>(entries[i].size()));
        PutU32(out, e + 12, static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), entries[i].begin(), entries[i].end());
    }
    return out;
}

}  // namespace

// Icons and cursors, 16-bit and floating-point TIFF samples in both planar layouts, a CMYK JPEG and
// a PNG with a file gamma, each against ImageMagick's decode of the same file.
TEST(PictureFormats, IconsTiffSamplesAndGammaDecodeAsImageMagickDecodesThem)
{
    TempDir dir;
    ASSERT_TRUE(WritePng(dir.Path("p.png"), Pattern(60, 36), false));
    ASSERT_TRUE(WritePng(dir.Path("a.png"), Pattern(60, 36, true), true));
    ASSERT_TRUE(WritePng(dir.Path("big.png"), Pattern(1200, 900), false));
    ASSERT_TRUE(WritePng(dir.Path("linear.png"), Pattern(60, 36), false, 1.0));
    ASSERT_TRUE(WritePng(dir.Path("srgb-gamma.png"), Pattern(60, 36), false, 1 / 2.2));
    const std::string in = dir.Path("");
    ASSERT_TRUE(RunShell("cd " + Quote(in) +
                         " && convert p.png -monochrome -compress none BMP3:m1.bmp && convert p.png -colors 16 -compress none BMP3:c4.bmp"
                         " && convert p.png -colors 200 -compress none BMP3:c8.bmp && convert p.png -type truecolor BMP3:c24.bmp"
                         " && convert p.png -resize 40x24! -type truecolor BMP3:small24.bmp"
                         " && convert p.png -define bmp:subtype=RGB555 BMP3:c16.bmp"
                         " && convert a.png -resize 256x256! png32:a256.png"))
        << "ImageMagick's convert must be installed";
    for (const char* bmp : {"m1", "c4", "c8", "c16", "c24", "small24"})
        ASSERT_TRUE(WriteBytes(in + bmp + ".ico", IconFile(1, {ReadBytes(in + bmp + ".bmp")})));
    ASSERT_TRUE(WriteBytes(in + "largest-last.ico", IconFile(1, {ReadBytes(in + "small24.bmp"), ReadBytes(in + "c24.bmp")})));
    ASSERT_TRUE(WriteBytes(in + "cursor.cur", IconFile(2, {ReadBytes(in + "c8.bmp")})));
    ASSERT_TRUE(WriteBytes(in + "png-entry.ico", IconFile(1, {ReadBytes(in + "small24.bmp"), ReadBytes(in + "a256.png")})));
    const std::string f32 = "-define quantum:format=floating-point -depth 32";
    const std::string f64 = "-define quantum:format=floating-point -depth 64";
    struct Case {
        const char* name;
        std::string make;       // writes the file, when it is not made above
        const char* reference;  // ImageMagick's frame or page
        int kind;
        int w, h;
        // Where ImageMagick cannot read the file itself: the file it decodes instead, and how it
        // draws on it.
        const char* referenceFile = nullptr;
        const char* referenceOperators = "";
    } cases[] = {
        {"m1.ico", "", "", extImage::KIND_ICO, 60, 36},
        {"c4.ico", "", "", extImage::KIND_ICO, 60, 36},
        {"c8.ico", "", "", extImage::KIND_ICO, 60, 36},
        // ImageMagick reads no 16-bit icon: the bitmap it came from, its left quarter masked black.
        {"c16.ico", "", "", extImage::KIND_ICO, 60, 36, "c16.bmp", "-fill black -draw 'rectangle 0,0 14,35'"},
        {"c24.ico", "", "", extImage::KIND_ICO, 60, 36},
        {"largest-last.ico", "", "[1]", extImage::KIND_ICO, 60, 36},
        {"cursor.cur", "", "", extImage::KIND_ICO, 60, 36},
        {"png-entry.ico", "", "[1]", extImage::KIND_ICO, 256, 256},
        {"magick.ico", "convert a.png -define icon:auto-resize=48,16 magick.ico", "[0]", extImage::KIND_ICO, 48, 48},
        {"f32-contig.tif", "convert p.png " + f32 + " f32-contig.tif", "", extImage::KIND_TIFF, 60, 36},
        {"f32-planes.tif", "convert p.png " + f32 + " -interlace plane f32-planes.tif", "", extImage::KIND_TIFF, 60, 36},
        {"f64-contig.tif", "convert p.png " + f64 + " -compress zip f64-contig.tif", "", extImage::KIND_TIFF, 60, 36},
        {"f64-planes.tif", "convert p.png " + f64 + " -interlace plane f64-planes.tif", "", extImage::KIND_TIFF, 60, 36},
        {"f32-grey.tif", "convert p.png -colorspace gray " + f32 + " f32-grey.tif", "", extImage::KIND_TIFF, 60, 36},
        {"f32-alpha-planes.tif", "convert a.png " + f32 + " -interlace plane f32-alpha-planes.tif", "", extImage::KIND_TIFF, 60, 36},
        {"f32-predictor.tif", "convert p.png " + f32 + " -compress zip -define tiff:predictor=3 f32-predictor.tif", "",
         extImage::KIND_TIFF, 60, 36},
        {"f32-tiles.tif", "convert p.png " + f32 + " -define tiff:tile-geometry=16x16 f32-tiles.tif", "", extImage::KIND_TIFF, 60, 36},
        {"f32-large-planes.tif", "convert big.png " + f32 + " -interlace plane -compress zip f32-large-planes.tif", "",
         extImage::KIND_TIFF, 1200, 900},
        {"u16-planes.tif", "convert p.png -depth 16 -interlace plane -compress zip u16-planes.tif", "", extImage::KIND_TIFF, 60, 36},
        {"u16-contig.tif", "convert p.png -depth 16 u16-contig.tif", "", extImage::KIND_TIFF, 60, 36},
        {"u16-alpha-planes.tif", "convert a.png -depth 16 -interlace plane u16-alpha-planes.tif", "", extImage::KIND_TIFF, 60, 36},
        {"u16-large-planes.tif", "convert big.png -depth 16 -interlace plane -compress lzw u16-large-planes.tif", "",
         extImage::KIND_TIFF, 1200, 900},
        // libtiff's own copier: floats with the floating-point predictor in tiles, and 16-bit planes in tiles.
        {"f32-tiffcp-tiles.tif",
         "convert p.png " + f32 + " -compress zip -define tiff:rows-per-strip=1 f32base.tif"
         " && tiffcp -t -w 16 -l 16 -c zip:3 f32base.tif f32-tiffcp-tiles.tif",
         "", extImage::KIND_TIFF, 60, 36},
        {"u16-tiffcp-plane-tiles.tif",
         "convert p.png -depth 16 -interlace plane -compress zip -define tiff:rows-per-strip=1 u16base.tif"
         " && tiffcp -t -w 16 -l 16 -c lzw:2 u16base.tif u16-tiffcp-plane-tiles.tif",
         "", extImage::KIND_TIFF, 60, 36},
        {"cmyk.jpg", "convert p.png -colorspace cmyk -quality 95 cmyk.jpg", "", extImage::KIND_JPEG, 60, 36},
        {"linear.png", "", "", extImage::KIND_PNG, 60, 36},
        {"srgb-gamma.png", "", "", extImage::KIND_PNG, 60, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.make.empty()) {
            ASSERT_TRUE(RunShell("cd " + Quote(in) + " && " + c.make));
        }
        RgbPicture ref;
        ASSERT_TRUE(c.referenceFile ? MagickDecode(dir.Path(c.referenceFile), c.referenceOperators, ref)
                                    : MagickDecode(dir.Path(c.name) + c.reference, "", ref));
        extImage img;
        ASSERT_EQ(img.loadFile(dir.WidePath(c.name).c_str(), 0), 1) << "load error " << img.GetLoadError();
        int w = 0, h = 0;
        EXPECT_EQ(img.GetImageInfo(&w, &h), c.kind);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_GE(Psnr(img, ref), 30.0);
    }

    // Damaged icons: cut inside the image, an entry pointing past the end, a PNG entry whose
    // compressed data no longer matches its checksum.
    const std::vector<std::uint8_t> icon = ReadBytes(in + "c4.ico"), withPng = ReadBytes(in + "png-entry.ico");
    std::vector<std::uint8_t> outside = icon, corrupt = withPng;
    PutU32(outside, 6 + 12, static_cast<std::uint32_t>(icon.size() + 100));
    const char idat[] = "IDAT";
    const auto found = std::search(corrupt.begin(), corrupt.end(), idat, idat + 4);
    ASSERT_NE(found, corrupt.end());
    found[20] ^= 0x5A;
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } damaged[] = {{"cut.ico", Cut(icon, icon.size() / 2)}, {"outside.ico", outside}, {"png-corrupt.ico", corrupt}};
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(WriteBytes(in + d.name, d.bytes));
        extImage img;
        EXPECT_EQ(img.loadFile(dir.WidePath(d.name).c_str(), 0), 0);
        EXPECT_EQ(img.GetLoadError(), extImage::LOAD_ERROR_DAMAGED);
        EXPECT_TRUE(img.IsEmpty());
    }
    // An entry whose bytes run past the end is passed over: the next largest image is shown.
    ASSERT_TRUE(WriteBytes(in + "png-cut.ico", Cut(withPng, withPng.size() - 40)));
    extImage img;
    ASSERT_EQ(img.loadFile(dir.WidePath("png-cut.ico").c_str(), 0), 1);
    EXPECT_EQ(img.GetWidth(), 40);
    EXPECT_EQ(img.GetHeight(), 24);
}

// A linear PNG (gAMA 1.0) is shown brighter than its stored values, one with sRGB's gamma as
// stored: the sRGB encoding of the linear light, as ImageMagick shows it, and not the identity.
TEST(PictureFormats, FileGammaChangesOnlyPicturesWhoseGammaIsNotSrgbs)
{
    TempDir dir;
    RgbaImage grey{3, 1, {{36, 36, 36, 255}, {72, 72, 72, 255}, {218, 218, 218, 255}}};
    ASSERT_TRUE(WritePng(dir.Path("linear.png"), grey, false, 1.0));
    ASSERT_TRUE(WritePng(dir.Path("srgb.png"), grey, false, 1 / 2.2));
    ASSERT_TRUE(WritePng(dir.Path("none.png"), grey, false));
    const struct {
        const char* name;
        int expected[3];
    } cases[] = {{"linear.png", {105, 145, 238}}, {"srgb.png", {36, 72, 218}}, {"none.png", {36, 72, 218}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        extImage img;
        ASSERT_EQ(img.loadFile(dir.WidePath(c.name).c_str(), 0), 1);
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(GetRValue(img.GetPixelColor(x, 0)), c.expected[x]) << "pixel " << x;
    }
}

namespace {

// An uncompressed floating-point RGB TIFF by hand (one strip, this machine's byte order), with the
// samples given, as scientific cameras and renderers write them: values outside 0..1 and NaN too.
std::vector<std::uint8_t> FloatTiff(std::uint32_t w, std::uint32_t h, const std::vector<float>& samples)
{
    std::vector<std::uint8_t> f = {'I', 'I', 42, 0, 0, 0, 0, 0};
    LittleEndian le{f};
    const std::uint32_t dataAt = 8;
    const std::uint32_t bytes = static_cast<std::uint32_t>(samples.size() * 4);
    f.resize(dataAt + bytes);
    std::memcpy(f.data() + dataAt, samples.data(), bytes);
    const std::uint32_t bitsAt = static_cast<std::uint32_t>(f.size());
    le.U16(32);
    le.U16(32);
    le.U16(32);
    const std::uint32_t ifdAt = static_cast<std::uint32_t>(f.size());
    for (int k = 0; k < 4; ++k) f[4 + static_cast<size_t>(k)] = static_cast<std::uint8_t>(ifdAt >> (8 * k));
    AppendTiffDirectory(le, {{256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 3, bitsAt}, {259, 3, 1, 1}, {262, 3, 1, 2},
                             {273, 4, 1, dataAt}, {277, 3, 1, 3}, {278, 4, 1, h}, {279, 4, 1, bytes},
                             {284, 3, 1, 1}, {339, 3, 1, 3}});
    return f;
}

}  // namespace

// Floats beyond 0..1 are clamped and NaN is black, as ImageMagick shows them.
TEST(PictureFormats, FloatTiffSamplesOutsideTheUnitRangeAreClamped)
{
    TempDir dir;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> samples = {0.5f, 2.0f, -1.0f, nan, 0.25f, 1.0f, 4000.0f, 0.0f, 0.75f, 1e-3f, 0.999f, -0.0f};
    ASSERT_TRUE(WriteBytes(dir.Path("range.tif"), FloatTiff(4, 1, samples)));
    RgbPicture ref;
    ASSERT_TRUE(MagickDecode(dir.Path("range.tif"), "", ref));
    extImage img;
    ASSERT_EQ(img.loadFile(dir.WidePath("range.tif").c_str(), 0), 1) << "load error " << img.GetLoadError();
    const int expected[12] = {128, 255, 0, 0, 64, 255, 255, 0, 191, 0, 255, 0};
    for (int x = 0; x < 4; ++x) {
        const COLORREF c = img.GetPixelColor(x, 0);
        const int ours[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(ours[k], expected[x * 3 + k]) << "pixel " << x << " channel " << k;
            EXPECT_NEAR(ours[k], ref.rgb[static_cast<size_t>(x) * 3 + k], 1) << "ImageMagick's, pixel " << x << " channel " << k;
        }
    }
}
