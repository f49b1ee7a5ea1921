// A JPEG of a current phone sensor's size (12032 x 9024, 108 megapixels, more than the pixels a
// picture may hold): it loads with its real size, is held at 1/8 for a fitted view and at 1/2 (the
// finest scale within the held-pixel bound) when a view zooms in, and turns as any picture does.
#include <gtest/gtest.h>

#include <extImage.h>
#include <wingdi.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "../imagekit/TempDir.h"
#include "DrawTarget.h"
#include "PictureWriter.h"

using namespace zptest;

namespace {

bool Near(COLORREF a, COLORREF b, int tolerance)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// The process's peak resident memory in megabytes (VmHWM).
long PeakResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kb = 0;
            status >> kb;
            return kb / 1024;
        }
        std::getline(status, key);
    }
    return -1;
}

}  // namespace

TEST(ExtImageLargeJpeg, A108MegapixelJpegLoadsWithItsRealSizeWithinTheHeldPixelBound)
{
    TempDir dir;
    const int w = 12032, h = 9024;
    // Quadrants: red top left, green top right, blue bottom left, white bottom right.
    ASSERT_TRUE(WriteJpegRows(dir.Path("sensor.jpg"), w, h, 80, [w, h](int y, std::uint8_t* rgb) {
        for (int x = 0; x < w; ++x) {
            const bool right = x >= w / 2, bottom = y >= h / 2;
            rgb[x * 3] = static_cast<std::uint8_t>(!bottom ? (right ? 0 : 255) : (right ? 255 : 0));
            rgb[x * 3 + 1] = static_cast<std::uint8_t>(!bottom ? (right ? 255 : 0) : (right ? 255 : 0));
            rgb[x * 3 + 2] = static_cast<std::uint8_t>(bottom ? 255 : 0);
        }
    }));
    const long before = PeakResidentMegabytes();
    const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255), white = RGB(255, 255, 255);

    extImage img;
    img.SetViewSizeHint(1280, 720);
    ASSERT_EQ(img.loadFile(dir.WidePath("sensor.jpg").c_str(), 0), 1) << "load error " << img.GetLoadError();
    int iw = 0, ih = 0;
    EXPECT_EQ(img.GetImageInfo(&iw, &ih), extImage::KIND_JPEG);
    EXPECT_EQ(iw, w);
    EXPECT_EQ(ih, h);

    Target fitted(960, 720);
    ASSERT_TRUE(img.DrawPart(fitted.dc(), {0, 0, w, h}, {0, 0, 960, 720}, 1));
    EXPECT_TRUE(Near(fitted.At(240, 180), red, 12)) << std::hex << fitted.At(240, 180);
    EXPECT_TRUE(Near(fitted.At(720, 180), green, 12)) << std::hex << fitted.At(720, 180);
    EXPECT_TRUE(Near(fitted.At(240, 540), blue, 12)) << std::hex << fitted.At(240, 540);
    EXPECT_TRUE(Near(fitted.At(720, 540), white, 12)) << std::hex << fitted.At(720, 540);

    // One picture pixel to one device pixel where the quadrants meet: decoded again, at 1/2.
    Target zoomed(200, 200);
    ASSERT_TRUE(img.DrawPart(zoomed.dc(), {w / 2 - 100, h / 2 - 100, w / 2 + 100, h / 2 + 100}, {0, 0, 200, 200}, 1));
    EXPECT_TRUE(Near(zoomed.At(90, 90), red, 12)) << std::hex << zoomed.At(90, 90);
    EXPECT_TRUE(Near(zoomed.At(110, 90), green, 12)) << std::hex << zoomed.At(110, 90);
    EXPECT_TRUE(Near(zoomed.At(90, 110), blue, 12)) << std::hex << zoomed.At(90, 110);
    EXPECT_TRUE(Near(zoomed.At(110, 110), white, 12)) << std::hex << zoomed.At(110, 110);
    // Decoded again finer than the fitted view's 1/8: the edge between red and green is sharp.
    int blended = 0;
    for (int x = 80; x < 120; ++x)
        blended += !Near(zoomed.At(x, 50), red, 40) && !Near(zoomed.At(x, 50), green, 40);
    EXPECT_LE(blended, 4) << "pixels between red and green along one row";
    EXPECT_EQ(img.GetBits(), nullptr) << "the whole pixels are beyond the bound and never held";
    EXPECT_TRUE(Near(img.GetPixelColor(w - 10, 10), green, 12));

    ASSERT_EQ(img.Rotate(90, FALSE), 1);
    EXPECT_EQ(img.GetWidth(), h);
    EXPECT_EQ(img.GetHeight(), w);
    Target turned(240, 320);
    ASSERT_TRUE(img.DrawPart(turned.dc(), {0, 0, h, w}, {0, 0, 240, 320}, 1));
    EXPECT_TRUE(Near(turned.At(60, 80), blue, 12)) << std::hex << turned.At(60, 80);
    EXPECT_TRUE(Near(turned.At(180, 80), red, 12)) << std::hex << turned.At(180, 80);

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The held pixels (at most 27 megapixels here, twice that during the turn) and the file's
    // bytes: far below the 434 MB the whole picture would take.
    const long peak = PeakResidentMegabytes();
    EXPECT_LT(peak - before, 380) << "peak resident memory rose from " << before << " MB to " << peak << " MB";
#endif
}
