// The picture class: loading every format by its bytes, refusing bad and oversized files,
// quarter-turn rotation, mirroring and drawing parts of the picture, fast and smooth.
#include <gtest/gtest.h>

#include <extImage.h>
#include <wingdi.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "../imagekit/GifWriter.h"
#include "../imagekit/TempDir.h"
#include "DrawTarget.h"
#include "MagickReference.h"
#include "PictureWriter.h"
#include "SpecialFiles.h"

using namespace zptest;

namespace {

bool Near(COLORREF a, COLORREF b, int tolerance)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// A picture whose every pixel tells where it is: red = 20 x, green = 20 y.
RgbaImage CoordinateImage(int w, int h)
{
    RgbaImage img{w, h, std::vector<Rgba>(static_cast<size_t>(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.At(x, y) = {static_cast<std::uint8_t>(20 * x), static_cast<std::uint8_t>(20 * y), 100, 255};
    return img;
}

// A PNG header (signature and IHDR with a correct checksum) of any size, and no image data.
std::vector<std::uint8_t> PngHeaderOnly(std::uint32_t w, std::uint32_t h)
{
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
    std::vector<std::uint8_t> chunk = {'I', 'H', 'D', 'R'};
    for (std::uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8)
            chunk.push_back(static_cast<std::uint8_t>(v >> s));
    for (std::uint8_t b : {8, 6, 0, 0, 0})
        chunk.push_back(b);
    const uLong crc = crc32(0, chunk.data(), static_cast<uInt>(chunk.size()));
    out.insert(out.end(), chunk.begin(), chunk.end());
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<std::uint8_t>(crc >> s));
    return out;
}

// Writes the picture as "alpha.png" with its alpha channel and loads it.
bool LoadAlphaPng(const TempDir& dir, const RgbaImage& img, extImage& pic)
{
    return WritePng(dir.Path("alpha.png"), img, true) && pic.loadFile(dir.WidePath("alpha.png").c_str(), 0) == 1;
}

GifPlan ThreeFrameGif()
{
    GifPlan s{12, 8, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, 0, 0, {}};
    s.frames.push_back(SolidFrame(0, 0, 12, 8, 1));
    s.frames.push_back(SolidFrame(2, 2, 4, 4, 2));
    s.frames.push_back(SolidFrame(6, 2, 4, 4, 3));
    return s;
}

}  // namespace

TEST(ExtImageLoad, FormatsAreFoundFromTheBytesNotTheName)
{
    TempDir dir;
    const RgbaImage quad = QuadrantImage(16, 12);
    ASSERT_TRUE(WriteJpeg(dir.Path("jpeg.png"), quad));
    ASSERT_TRUE(WritePng(dir.Path("png.jpg"), quad, false));
    ASSERT_TRUE(WriteBmp24(dir.Path("bmp.gif"), quad));
    GifPlan still{16, 12, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}, 0, -1, {}};
    GifFramePlan f = SolidFrame(0, 0, 16, 12, 0);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            f.indices[y * 16 + x] = static_cast<std::uint8_t>((y >= 6 ? 2 : 0) + (x >= 8 ? 1 : 0));
    still.frames.push_back(f);
    ASSERT_TRUE(WriteGif(dir.Path("gif.bmp"), still));
    ASSERT_TRUE(WriteGif(dir.Path("anim.dat"), ThreeFrameGif()));

    struct Case {
        const char* file;
        int kind;
        int width, height;
        BOOL animate;
        int frames;
        int tolerance;  // JPEG is lossy
    } cases[] = {
        {"jpeg.png", extImage::KIND_JPEG, 16, 12, FALSE, 1, 24},
        {"png.jpg", extImage::KIND_PNG, 16, 12, FALSE, 1, 0},
        {"bmp.gif", extImage::KIND_BMP, 16, 12, FALSE, 1, 0},
        {"gif.bmp", extImage::KIND_GIF, 16, 12, FALSE, 1, 0},
        {"anim.dat", extImage::KIND_GIF, 12, 8, TRUE, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        extImage img;
        img.Delete();
        img.InitDataGroup();
        ASSERT_EQ(img.loadFile(dir.WidePath(c.file).c_str(), 0), 1);
        int w = -1, h = -1;
        EXPECT_EQ(img.GetImageInfo(&w, &h), c.kind);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(img.IsAnimate(), c.animate);
        EXPECT_EQ(img.GetFrameCount(), c.frames);
        if (c.animate) {
            EXPECT_EQ(img.GetPixelColor(0, 0), RGB(255, 0, 0));  // the first frame
            EXPECT_EQ(img.GetPixelColor(3, 3), RGB(255, 0, 0));
        } else {
            EXPECT_TRUE(Near(img.GetPixelColor(1, 1), RGB(255, 0, 0), c.tolerance));
            EXPECT_TRUE(Near(img.GetPixelColor(14, 1), RGB(0, 255, 0), c.tolerance));
            EXPECT_TRUE(Near(img.GetPixelColor(1, 10), RGB(0, 0, 255), c.tolerance));
            EXPECT_TRUE(Near(img.GetPixelColor(14, 10), RGB(255, 255, 255), c.tolerance));
        }
    }
}

TEST(ExtImageLoad, PngTransparencyIsComposedOverBlack)
{
    TempDir dir;
    extImage pic;
    ASSERT_TRUE(LoadAlphaPng(dir, {3, 1, {{200, 100, 50, 255}, {200, 100, 50, 128}, {255, 255, 255, 0}}}, pic));
    EXPECT_EQ(pic.GetPixelColor(0, 0), RGB(200, 100, 50));
    EXPECT_EQ(pic.GetPixelColor(1, 0), RGB(100, 50, 25));
    EXPECT_EQ(pic.GetPixelColor(2, 0), RGB(0, 0, 0));
}

TEST(ExtImageLoad, BadFilesFailAndLeaveThePictureEmpty)
{
    TempDir dir;
    const RgbaImage quad = QuadrantImage(64, 48);
    ASSERT_TRUE(WriteJpeg(dir.Path("good.jpg"), quad));
    ASSERT_TRUE(WritePng(dir.Path("good.png"), quad, false));
    ASSERT_TRUE(WriteGif(dir.Path("good.gif"), ThreeFrameGif()));
    const std::vector<std::uint8_t> jpeg = ReadBytes(dir.Path("good.jpg"));
    const std::vector<std::uint8_t> png = ReadBytes(dir.Path("good.png"));
    const std::vector<std::uint8_t> gif = ReadBytes(dir.Path("good.gif"));
    ASSERT_GT(jpeg.size(), 200u);

    WriteBytes(dir.Path("cut.jpg"), std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2));
    {
        // The frame header (SOF0) claims a height of 0.
        std::vector<std::uint8_t> bad = jpeg;
        for (size_t i = 0; i + 8 < bad.size(); ++i)
            if (bad[i] == 0xFF && bad[i + 1] == 0xC0) {
                bad[i + 5] = 0;
                bad[i + 6] = 0;
                break;
            }
        WriteBytes(dir.Path("zeroheight.jpg"), bad);
    }
    // The frame header names another size: beyond a side's limit, or a phone sensor's 12032 x 9024
    // (108 megapixels, allowed for a JPEG) whose data is then far too short.
    auto resized = [&jpeg](int w, int h) {
        std::vector<std::uint8_t> b = jpeg;
        for (size_t i = 0; i + 8 < b.size(); ++i)
            if (b[i] == 0xFF && b[i + 1] == 0xC0) {
                b[i + 5] = static_cast<std::uint8_t>(h >> 8);
                b[i + 6] = static_cast<std::uint8_t>(h);
                b[i + 7] = static_cast<std::uint8_t>(w >> 8);
                b[i + 8] = static_cast<std::uint8_t>(w);
                break;
            }
        return b;
    };
    WriteBytes(dir.Path("wide.jpg"), resized(16385, 64));
    WriteBytes(dir.Path("sensor.jpg"), resized(12032, 9024));
    // A file beyond the 512 MB read limit (sparse: it takes no disk space).
    WriteBytes(dir.Path("long.jpg"), jpeg);
    std::filesystem::resize_file(dir.Path("long.jpg"), (std::uintmax_t(512) << 20) + 1);
    WriteBytes(dir.Path("signature.jpg"), std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 3));
    WriteBytes(dir.Path("huge.png"), PngHeaderOnly(20000, 20000));
    WriteBytes(dir.Path("wide.png"), PngHeaderOnly(16385, 10));
    WriteBytes(dir.Path("area.png"), PngHeaderOnly(12000, 9000));
    {
        std::vector<std::uint8_t> bad = png;
        bad[bad.size() / 2] ^= 0x55;  // inside the compressed data: its checksum no longer holds
        WriteBytes(dir.Path("crc.png"), bad);
    }
    WriteBytes(dir.Path("cut.png"), std::vector<std::uint8_t>(png.begin(), png.begin() + png.size() - 20));
    WriteBytes(dir.Path("cut.gif"), std::vector<std::uint8_t>(gif.begin(), gif.begin() + gif.size() - 12));
    WriteBytes(dir.Path("text.jpg"), std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'});
    WriteBytes(dir.Path("empty.png"), {});
    WriteBytes(dir.Path("bmpheader.bmp"), std::vector<std::uint8_t>{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
                                                                     40, 0, 0, 0, 0x20, 0x4E, 0, 0, 0x20, 0x4E, 0, 0,
                                                                     1, 0, 24, 0});

    // Each refusal says why: the file, its kind, its size or its data.
    const struct {
        const char* name;
        int error;
    } bad[] = {
        {"missing.jpg", extImage::LOAD_ERROR_FILE},        {"cut.jpg", extImage::LOAD_ERROR_DAMAGED},
        {"zeroheight.jpg", extImage::LOAD_ERROR_DAMAGED},  {"signature.jpg", extImage::LOAD_ERROR_DAMAGED},
        {"huge.png", extImage::LOAD_ERROR_TOO_LARGE},      {"wide.png", extImage::LOAD_ERROR_TOO_LARGE},
        {"area.png", extImage::LOAD_ERROR_TOO_LARGE},      {"crc.png", extImage::LOAD_ERROR_DAMAGED},
        {"cut.png", extImage::LOAD_ERROR_DAMAGED},         {"cut.gif", extImage::LOAD_ERROR_DAMAGED},
        {"text.jpg", extImage::LOAD_ERROR_FORMAT},         {"empty.png", extImage::LOAD_ERROR_FORMAT},
        {"bmpheader.bmp", extImage::LOAD_ERROR_TOO_LARGE}, {"wide.jpg", extImage::LOAD_ERROR_TOO_LARGE},
        {"sensor.jpg", extImage::LOAD_ERROR_DAMAGED},      {"long.jpg", extImage::LOAD_ERROR_TOO_LARGE},
    };
    for (const auto& [name, error] : bad) {
        SCOPED_TRACE(name);
        extImage img;
        ASSERT_EQ(img.loadFile(dir.WidePath("good.png").c_str(), 0), 1);
        EXPECT_EQ(img.GetLoadError(), extImage::LOAD_OK);
        EXPECT_EQ(img.loadFile(dir.WidePath(name).c_str(), 0), 0);
        EXPECT_EQ(img.GetLoadError(), error);
        int w = -1, h = -1;
        EXPECT_EQ(img.GetImageInfo(&w, &h), extImage::KIND_NONE);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
        EXPECT_TRUE(img.IsEmpty());
        EXPECT_FALSE(img.IsAnimate());
    }
    extImage img;
    EXPECT_EQ(img.loadFile(nullptr, 0), 0);
    EXPECT_EQ(img.GetLoadError(), extImage::LOAD_ERROR_FILE);
    EXPECT_EQ(img.loadFile(u"", 0), 0);
    EXPECT_EQ(img.GetLoadError(), extImage::LOAD_ERROR_FILE);
    EXPECT_EQ(img.loadFile(dir.WidePath("good.png").c_str(), 1), 0);  // unknown flags
    EXPECT_EQ(img.Rotate(90, FALSE), 0);
    EXPECT_FALSE(img.FlipVert());
    EXPECT_FALSE(img.FlipHorz());
}

// A FIFO without a writer, a socket, a folder and a device, each named as every still format
// is, and symbolic links to them: each is refused at once as a file that cannot be read.
TEST(ExtImageLoad, SpecialFilesAreRefusedAtOnceAsUnreadable)
{
    TempDir dir;
    SpecialFiles special(dir.Path(""), {".jpg", ".png", ".bmp", ".gif", ".webp", ".tif", ".ico"});
    ASSERT_TRUE(special.Valid());
    special.StartWatchdog(std::chrono::seconds(3));
    for (const std::string& name : special.Names()) {
        SCOPED_TRACE(name);
        extImage img;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(img.loadFile(dir.WidePath(name).c_str(), 0), 0);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 2.0) << "the load waited on the file";
        EXPECT_EQ(img.GetLoadError(), extImage::LOAD_ERROR_FILE);
        EXPECT_TRUE(img.IsEmpty());
    }
}

// A CMYK JPEG whose data breaks off or is garbled part-way fails while its rows are decoded; what
// the decoder took for the rows is given back (the sanitizer build's leak check sees it).
TEST(ExtImageLoad, DamagedCmykJpegFailsAndGivesBackItsMemory)
{
    TempDir dir;
    RgbaImage busy{160, 120, std::vector<Rgba>(160 * 120)};
    for (int y = 0; y < busy.height; ++y)
        for (int x = 0; x < busy.width; ++x)
            busy.At(x, y) = {static_cast<std::uint8_t>((x * 7) ^ (y * 13)), static_cast<std::uint8_t>(x + y),
                             static_cast<std::uint8_t>(x * y), 255};
    ASSERT_TRUE(WritePng(dir.Path("p.png"), busy, false));
    ASSERT_TRUE(RunShell("convert '" + dir.Path("p.png") + "' -colorspace cmyk -quality 90 '" + dir.Path("cmyk.jpg") +
                         "'"))
        << "ImageMagick's convert must be installed";
    const std::vector<std::uint8_t> good = ReadBytes(dir.Path("cmyk.jpg"));
    ASSERT_GT(good.size(), 4000u) << "the entropy data should be most of the file";
    {
        extImage img;
        ASSERT_EQ(img.loadFile(dir.WidePath("cmyk.jpg").c_str(), 0), 1);
        RgbPicture ref;
        ASSERT_TRUE(MagickDecode(dir.Path("cmyk.jpg"), "", ref));
        EXPECT_GE(Psnr(img, ref), 30.0);
    }
    std::vector<std::uint8_t> garbled = good;
    for (size_t i = garbled.size() / 2; i < garbled.size() - 2; ++i)
        garbled[i] = 0xFF;  // a run of markers inside the entropy data
    WriteBytes(dir.Path("cut.jpg"), std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() * 2 / 3));
    WriteBytes(dir.Path("garbled.jpg"), garbled);
    for (const char* name : {"cut.jpg", "garbled.jpg"}) {
        SCOPED_TRACE(name);
        extImage img;
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(img.loadFile(dir.WidePath(name).c_str(), 0), 0);
        EXPECT_EQ(img.GetLoadError(), extImage::LOAD_ERROR_DAMAGED);
        EXPECT_TRUE(img.IsEmpty());
    }
}

TEST(ExtImageRotate, QuarterTurnsMoveEveryPixel)
{
    TempDir dir;
    const int w = 5, h = 3;
    ASSERT_TRUE(WritePng(dir.Path("coords.png"), CoordinateImage(w, h), false));
    struct Case {
        int degrees;
        BOOL counterClockwise;
        int result;
        int quarters;  // clockwise quarter turns expected
    } cases[] = {
        {90, FALSE, 1, 1},  {270, FALSE, 1, 3}, {-90, FALSE, 1, 3}, {450, FALSE, 1, 1}, {180, FALSE, 1, 2},
        {360, FALSE, 1, 0}, {-180, FALSE, 1, 2}, {0, FALSE, 1, 0},  {90, TRUE, 1, 3},   {45, FALSE, 0, 0},
        {100, FALSE, 0, 0}, {-30, FALSE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        extImage img;
        ASSERT_EQ(img.loadFile(dir.WidePath("coords.png").c_str(), 0), 1);
        EXPECT_EQ(img.Rotate(c.degrees, c.counterClockwise), c.result);
        const bool swapped = c.quarters % 2 == 1;
        ASSERT_EQ(img.GetWidth(), swapped ? h : w);
        ASSERT_EQ(img.GetHeight(), swapped ? w : h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int nx = x, ny = y;
                switch (c.quarters) {
                case 1: nx = h - 1 - y; ny = x; break;
                case 2: nx = w - 1 - x; ny = h - 1 - y; break;
                case 3: nx = y; ny = w - 1 - x; break;
                }
                EXPECT_EQ(img.GetPixelColor(nx, ny), RGB(20 * x, 20 * y, 100)) << "pixel " << x << "," << y;
            }
    }
}

TEST(ExtImageFlip, MirrorsRowsAndColumns)
{
    TempDir dir;
    const int w = 4, h = 3;
    ASSERT_TRUE(WritePng(dir.Path("coords.png"), CoordinateImage(w, h), false));
    extImage img;
    ASSERT_EQ(img.loadFile(dir.WidePath("coords.png").c_str(), 0), 1);
    ASSERT_TRUE(img.FlipVert());
    EXPECT_EQ(img.GetPixelColor(1, 0), RGB(20, 40, 100));
    EXPECT_EQ(img.GetPixelColor(1, 2), RGB(20, 0, 100));
    EXPECT_EQ(img.GetPixelColor(1, 1), RGB(20, 20, 100));
    ASSERT_TRUE(img.FlipHorz());
    EXPECT_EQ(img.GetPixelColor(0, 0), RGB(60, 40, 100));
    EXPECT_EQ(img.GetPixelColor(3, 2), RGB(0, 0, 100));
    EXPECT_EQ(img.GetWidth(), w);
    EXPECT_EQ(img.GetHeight(), h);
}

TEST(ExtImageDraw, DrawsTheSourcePartIntoTheDestination)
{
    TempDir dir;
    ASSERT_TRUE(WritePng(dir.Path("quad.png"), QuadrantImage(4, 4), false));
    extImage img;
    ASSERT_EQ(img.loadFile(dir.WidePath("quad.png").c_str(), 0), 1);
    Target t(10, 10);
    ASSERT_TRUE(t.Valid());

    struct Case {
        RECT src, dst;
        int flag;
        POINT probe;
        COLORREF expected;
    } cases[] = {
        {{0, 0, 4, 4}, {1, 1, 9, 9}, 0, {1, 1}, RGB(255, 0, 0)},
        {{0, 0, 4, 4}, {1, 1, 9, 9}, 0, {4, 4}, RGB(255, 0, 0)},
        {{0, 0, 4, 4}, {1, 1, 9, 9}, 0, {5, 5}, RGB(255, 255, 255)},
        {{0, 0, 4, 4}, {1, 1, 9, 9}, 0, {0, 0}, RGB(0, 0, 255)},    // outside the destination
        {{0, 0, 4, 4}, {1, 1, 9, 9}, 0, {9, 9}, RGB(0, 0, 255)},
        {{2, 0, 4, 2}, {0, 0, 6, 6}, 0, {5, 5}, RGB(0, 255, 0)},    // the green quarter alone
        {{2, 0, 4, 2}, {0, 0, 6, 6}, 1, {0, 0}, RGB(0, 255, 0)},
        {{0, 2, 2, 4}, {0, 0, 10, 10}, 1, {9, 9}, RGB(0, 0, 255)},  // blue, enlarged smoothly
        {{0, 0, 4, 4}, {0, 0, 10, 10}, 1, {1, 8}, RGB(0, 0, 255)},
    };
    for (const Case& c : cases) {
        t.Fill(RGB(0, 0, 255));
        EXPECT_TRUE(img.DrawPart(t.dc(), c.src, c.dst, c.flag));
        EXPECT_EQ(t.At(c.probe.x, c.probe.y), c.expected) << "probe " << c.probe.x << "," << c.probe.y;
        // Drawing the same view again (from what was kept) gives the same pixels.
        t.Fill(RGB(0, 0, 255));
        EXPECT_TRUE(img.DrawPart(t.dc(), c.src, c.dst, c.flag));
        EXPECT_EQ(t.At(c.probe.x, c.probe.y), c.expected) << "again, probe " << c.probe.x << "," << c.probe.y;
    }

    // A drawn view is not reused once the picture changed.
    t.Fill(RGB(0, 0, 0));
    ASSERT_TRUE(img.DrawPart(t.dc(), {0, 0, 4, 4}, {0, 0, 4, 4}, 0));
    EXPECT_EQ(t.At(0, 0), RGB(255, 0, 0));
    ASSERT_EQ(img.Rotate(90, FALSE), 1);
    ASSERT_TRUE(img.DrawPart(t.dc(), {0, 0, 4, 4}, {0, 0, 4, 4}, 0));
    EXPECT_EQ(t.At(0, 0), RGB(0, 0, 255));  // blue came round to the top left
    ASSERT_TRUE(img.FlipHorz());
    ASSERT_TRUE(img.DrawPart(t.dc(), {0, 0, 4, 4}, {0, 0, 4, 4}, 0));
    EXPECT_EQ(t.At(0, 0), RGB(255, 0, 0));

    RECT none{0, 0, 0, 0};
    EXPECT_FALSE(img.DrawPart(t.dc(), none, {0, 0, 4, 4}, 0));
    EXPECT_FALSE(img.DrawPart(t.dc(), {0, 0, 4, 4}, none, 0));
    EXPECT_FALSE(img.DrawPart(nullptr, {0, 0, 4, 4}, {0, 0, 4, 4}, 0));
    EXPECT_FALSE(img.DrawPart(t.dc(), {10, 10, 20, 20}, {0, 0, 4, 4}, 0));  // wholly outside the picture
    extImage empty;
    t.Fill(RGB(0, 0, 0));
    EXPECT_FALSE(empty.DrawPart(t.dc(), {0, 0, 4, 4}, {0, 0, 4, 4}, 1));
    EXPECT_EQ(t.At(1, 1), RGB(0, 0, 0));
}

// A transparent picture keeps its coverage: drawn over black by default (as its colours read),
// over a chosen colour or the checkerboard when asked, opaque pixels untouched either way.
TEST(ExtImageDraw, TransparentPixelsAreComposedOverTheChosenBackground)
{
    TempDir dir;
    // Left column clear, middle half covered red, right column opaque black (text on nothing).
    extImage pic;
    ASSERT_TRUE(LoadAlphaPng(dir, {3, 1, {{255, 255, 255, 0}, {255, 0, 0, 128}, {0, 0, 0, 255}}}, pic));
    EXPECT_TRUE(pic.HasTransparency());
    ASSERT_NE(pic.GetBits(), nullptr);
    EXPECT_EQ(pic.GetBits()[3], 0) << "the clear pixel's coverage";
    EXPECT_EQ(pic.GetBits()[7], 128);
    EXPECT_EQ(pic.GetBits()[11], 255);

    // Each picture pixel drawn 16 device pixels wide: (4, 4) lies on a light square, (12, 4) on a dark one.
    Target t(48, 16);
    ASSERT_TRUE(t.Valid());
    struct Case {
        COLORREF background;
        POINT probe;
        COLORREF expected;
    } cases[] = {
        {RGB(0, 0, 0), {4, 4}, RGB(0, 0, 0)},
        {RGB(0, 0, 0), {20, 4}, RGB(128, 0, 0)},
        {RGB(0, 0, 0), {40, 4}, RGB(0, 0, 0)},
        {RGB(0, 0, 255), {4, 4}, RGB(0, 0, 255)},
        {RGB(0, 0, 255), {20, 4}, RGB(128, 0, 127)},
        {RGB(0, 0, 255), {40, 4}, RGB(0, 0, 0)},
        {extImage::BACKGROUND_CHECKERBOARD, {4, 4}, RGB(0xCC, 0xCC, 0xCC)},
        {extImage::BACKGROUND_CHECKERBOARD, {12, 4}, RGB(0x99, 0x99, 0x99)},
        {extImage::BACKGROUND_CHECKERBOARD, {4, 12}, RGB(0x99, 0x99, 0x99)},
        {extImage::BACKGROUND_CHECKERBOARD, {20, 4}, RGB(128 + 102, 102, 102)},
        {extImage::BACKGROUND_CHECKERBOARD, {28, 4}, RGB(128 + 76, 76, 76)},
        {extImage::BACKGROUND_CHECKERBOARD, {40, 4}, RGB(0, 0, 0)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(pic.SetBackground(c.background));
        EXPECT_EQ(pic.GetBackground(), c.background);
        t.Fill(RGB(0, 255, 0));
        ASSERT_TRUE(pic.DrawPart(t.dc(), {0, 0, 3, 1}, {0, 0, 48, 16}, 0));
        EXPECT_TRUE(Near(t.At(c.probe.x, c.probe.y), c.expected, 1))
            << "background " << std::hex << c.background << std::dec << " probe " << c.probe.x << "," << c.probe.y
            << " got " << std::hex << t.At(c.probe.x, c.probe.y);
    }
    // The pattern is laid from the picture's corner, not from the drawn part's: the part from picture
    // x 1, 12 device pixels a picture pixel, starts 12 pixels into the pattern, on a dark square.
    t.Fill(RGB(0, 255, 0));
    ASSERT_TRUE(pic.SetBackground(extImage::BACKGROUND_CHECKERBOARD));
    ASSERT_TRUE(pic.DrawPart(t.dc(), {1, 0, 3, 1}, {0, 0, 24, 12}, 0));
    EXPECT_TRUE(Near(t.At(1, 1), RGB(128 + 76, 76, 76), 1)) << std::hex << t.At(1, 1);
    EXPECT_TRUE(Near(t.At(6, 1), RGB(128 + 102, 102, 102), 1)) << std::hex << t.At(6, 1);

    // Values that are neither a colour nor the checkerboard change nothing.
    EXPECT_FALSE(pic.SetBackground(CLR_INVALID));
    EXPECT_FALSE(pic.SetBackground(0x02000000));
    EXPECT_EQ(pic.GetBackground(), extImage::BACKGROUND_CHECKERBOARD);
    // The choice outlives a load.
    ASSERT_EQ(pic.loadFile(dir.WidePath("alpha.png").c_str(), 0), 1);
    EXPECT_EQ(pic.GetBackground(), extImage::BACKGROUND_CHECKERBOARD);
}

TEST(ExtImageDraw, OpaquePictureDrawsTheSameOverAnyBackground)
{
    TempDir dir;
    ASSERT_TRUE(WritePng(dir.Path("coords.png"), CoordinateImage(12, 9), true));  // an alpha channel, all 255
    extImage pic;
    ASSERT_EQ(pic.loadFile(dir.WidePath("coords.png").c_str(), 0), 1);
    EXPECT_FALSE(pic.HasTransparency());
    for (int flag : {0, 1}) {
        Target plain(37, 29), checked(37, 29);
        ASSERT_TRUE(pic.SetBackground(RGB(0, 0, 0)));
        ASSERT_TRUE(pic.DrawPart(plain.dc(), {1, 1, 12, 9}, {0, 0, 37, 29}, flag));
        ASSERT_TRUE(pic.SetBackground(extImage::BACKGROUND_CHECKERBOARD));
        ASSERT_TRUE(pic.DrawPart(checked.dc(), {1, 1, 12, 9}, {0, 0, 37, 29}, flag));
        for (int y = 0; y < 29; ++y)
            for (int x = 0; x < 37; ++x)
                ASSERT_EQ(plain.At(x, y), checked.At(x, y)) << "flag " << flag << " at " << x << "," << y;
    }
}

TEST(ExtImageDraw, SmoothFlagAveragesWhereTheFastOnePicks)
{
    TempDir dir;
    RgbaImage checker{16, 16, std::vector<Rgba>(256)};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            checker.At(x, y) = (x + y) % 2 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255};
    ASSERT_TRUE(WritePng(dir.Path("checker.png"), checker, false));
    extImage img;
    ASSERT_EQ(img.loadFile(dir.WidePath("checker.png").c_str(), 0), 1);
    Target t(4, 4);
    ASSERT_TRUE(img.DrawPart(t.dc(), {0, 0, 16, 16}, {0, 0, 4, 4}, 1));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_TRUE(Near(t.At(x, y), RGB(128, 128, 128), 2)) << x << "," << y;
    ASSERT_TRUE(img.DrawPart(t.dc(), {0, 0, 16, 16}, {0, 0, 4, 4}, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const COLORREF c = t.At(x, y);
            EXPECT_TRUE(c == RGB(0, 0, 0) || c == RGB(255, 255, 255)) << x << "," << y;
        }
}

// A large JPEG is held at a reduced scale while only reduced views of it are drawn: its size, its
// views, zoomed views, turns and flips, and its pixels must all be those of the whole picture.
TEST(ExtImageLargeJpeg, ReducedViewsZoomTurnsAndPixelsAgreeWithTheWholePicture)
{
    TempDir dir;
    const int w = 2400, h = 1800;  // large enough to be held reduced
    ASSERT_TRUE(WriteJpeg(dir.Path("large.jpg"), QuadrantImage(w, h), 90));
    const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255), white = RGB(255, 255, 255);
    struct Probe {
        int x, y;
        COLORREF expected;
    };
    auto check = [](const Target& t, std::initializer_list<Probe> probes) {
        for (const Probe& p : probes)
            EXPECT_TRUE(Near(t.At(p.x, p.y), p.expected, 12)) << "view pixel " << p.x << "," << p.y << " is "
                                                               << std::hex << t.At(p.x, p.y);
    };

    // Without a view size, and with the sizes of views that take 1/8, 1/4 and the whole picture.
    const SIZE hints[] = {{0, 0}, {300, 225}, {600, 400}, {4000, 4000}};
    for (const SIZE& hint : hints) {
        SCOPED_TRACE(testing::Message() << "view size " << hint.cx << "x" << hint.cy);
        extImage img;
        img.SetViewSizeHint(hint.cx, hint.cy);
        ASSERT_EQ(img.loadFile(dir.WidePath("large.jpg").c_str(), 0), 1);
        int iw = 0, ih = 0;
        EXPECT_EQ(img.GetImageInfo(&iw, &ih), extImage::KIND_JPEG);
        EXPECT_EQ(iw, w);
        EXPECT_EQ(ih, h);
        for (int flag : {0, 1}) {
            SCOPED_TRACE(flag);
            Target fitted(300, 225);
            ASSERT_TRUE(img.DrawPart(fitted.dc(), {0, 0, w, h}, {0, 0, 300, 225}, flag));
            check(fitted, {{75, 56, red}, {225, 56, green}, {75, 168, blue}, {225, 168, white}});
        }
        // One picture pixel to one device pixel around the centre: the quadrants meet at (100, 100).
        Target zoomed(200, 200);
        ASSERT_TRUE(img.DrawPart(zoomed.dc(), {1100, 800, 1300, 1000}, {0, 0, 200, 200}, 1));
        check(zoomed, {{90, 90, red}, {110, 90, green}, {90, 110, blue}, {110, 110, white}});
    }

    // A quarter turn clockwise and a mirror left to right transpose the picture.
    extImage turned;
    ASSERT_EQ(turned.loadFile(dir.WidePath("large.jpg").c_str(), 0), 1);
    Target before(300, 225);
    ASSERT_TRUE(turned.DrawPart(before.dc(), {0, 0, w, h}, {0, 0, 300, 225}, 1));
    ASSERT_EQ(turned.Rotate(90, FALSE), 1);
    ASSERT_TRUE(turned.FlipHorz());
    EXPECT_EQ(turned.GetWidth(), h);
    EXPECT_EQ(turned.GetHeight(), w);
    Target after(180, 240);
    ASSERT_TRUE(turned.DrawPart(after.dc(), {0, 0, h, w}, {0, 0, 180, 240}, 1));
    check(after, {{45, 60, red}, {135, 60, blue}, {45, 180, green}, {135, 180, white}});
    const Probe full[] = {{100, 100, red}, {1700, 100, blue}, {100, 2300, green}, {1700, 2300, white},
                          {890, 1190, red}, {910, 1190, blue}, {890, 1210, green}, {910, 1210, white}};
    for (const Probe& p : full)
        EXPECT_TRUE(Near(turned.GetPixelColor(p.x, p.y), p.expected, 12)) << "pixel " << p.x << "," << p.y;
    ASSERT_NE(turned.GetBits(), nullptr);
    EXPECT_EQ(turned.GetPixelColor(h, 0), CLR_INVALID);

    // A large file cut short fails when it loads, not when it is drawn.
    const std::vector<std::uint8_t> bytes = ReadBytes(dir.Path("large.jpg"));
    WriteBytes(dir.Path("cut.jpg"), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + bytes.size() * 2 / 3));
    for (const SIZE& hint : hints) {
        extImage cut;
        cut.SetViewSizeHint(hint.cx, hint.cy);
        EXPECT_EQ(cut.loadFile(dir.WidePath("cut.jpg").c_str(), 0), 0);
        EXPECT_TRUE(cut.IsEmpty());
    }
}
