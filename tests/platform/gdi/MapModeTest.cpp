// Coordinate mapping: map modes, extents and origins really move what is drawn, and the clip box
// is reported in logical units.
#include <gtest/gtest.h>

#include "GdiTestUtil.h"

using gditest::DibCanvas;
using gditest::FillSolid;

namespace {

// Checks that map modes, extents and origins set on the DC of an in-memory canvas give the
// expected coordinates and also move the drawn pixels. A table of cases runs through one
// parameterised test, which converts a point to device units and back, then fills one logical unit
// and looks for its corner in the canvas. Separate tests cover the isotropic adjustment, ignored
// or refused settings, the clip box and a scaled blit. Where extents are meant to act, the mode is
// set first and the window extent before the viewport extent.
struct MappingCase {
    const char* name;
    int mode;
    SIZE windowExt, viewportExt;
    POINT windowOrg, viewportOrg;
    POINT logical, device;
};

class Mapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(Mapping, TransformsPointsAndDrawing) {
    const MappingCase& c = GetParam();
    DibCanvas canvas(100, 100);
    canvas.Fill(RGB(0, 0, 0));
    HDC dc = canvas.dc();
    // SetMapMode returns the mode it replaces, so this also proves that a fresh canvas starts in
    // MM_TEXT. It has to come before the extents, which MM_TEXT would ignore.
    EXPECT_EQ(SetMapMode(dc, c.mode), MM_TEXT);
    EXPECT_EQ(GetMapMode(dc), c.mode);
    EXPECT_TRUE(SetWindowExtEx(dc, c.windowExt.cx, c.windowExt.cy, nullptr));
    EXPECT_TRUE(SetViewportExtEx(dc, c.viewportExt.cx, c.viewportExt.cy, nullptr));
    EXPECT_TRUE(SetWindowOrgEx(dc, c.windowOrg.x, c.windowOrg.y, nullptr));
    EXPECT_TRUE(SetViewportOrgEx(dc, c.viewportOrg.x, c.viewportOrg.y, nullptr));
    POINT p = c.logical;
    // Device = (logical - window origin) * viewport extent / window extent + viewport origin. With
    // both origins set, x is (4 - 2) * 50 / 10 + 10 = 20 and y is (6 - 2) * 50 / 10 + 0 = 20.
    ASSERT_TRUE(LPtoDP(dc, &p, 1));
    EXPECT_EQ(p.x, c.device.x) << c.name;
    EXPECT_EQ(p.y, c.device.y) << c.name;
    ASSERT_TRUE(DPtoLP(dc, &p, 1));
    EXPECT_EQ(p.x, c.logical.x) << c.name;
    EXPECT_EQ(p.y, c.logical.y) << c.name;
    // A fill from the logical point to one unit beyond lands with its corner at the device point.
    RECT unit{c.logical.x, c.logical.y, c.logical.x + 1, c.logical.y + 1};
    FillSolid(dc, unit, RGB(255, 255, 255));
    RECT box = canvas.BoxNot(RGB(0, 0, 0));
    // With y up the unit grows towards smaller device y: logical y 30 to 31 becomes device 70 to
    // 69, so the device point is the bottom edge of the box. Hence either edge may match.
    bool cornerInBox = (box.left == c.device.x || box.right == c.device.x) &&
                       (box.top == c.device.y || box.bottom == c.device.y);
    EXPECT_TRUE(cornerInBox) << c.name << ": box " << box.left << "," << box.top << "," << box.right << ","
                             << box.bottom;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Mapping,
    ::testing::Values(
        MappingCase{"text with a window origin", MM_TEXT, {1, 1}, {1, 1}, {30, 40}, {0, 0}, {35, 45}, {5, 5}},
        MappingCase{"text with a viewport origin", MM_TEXT, {1, 1}, {1, 1}, {0, 0}, {10, 20}, {5, 5}, {15, 25}},
        MappingCase{"anisotropic 10x5", MM_ANISOTROPIC, {10, 10}, {100, 50}, {0, 0}, {0, 0}, {3, 4}, {30, 20}},
        MappingCase{"anisotropic with both origins", MM_ANISOTROPIC, {10, 10}, {50, 50}, {2, 2}, {10, 0},
                    {4, 6}, {20, 20}},
        MappingCase{"anisotropic with y up", MM_ANISOTROPIC, {100, 100}, {100, -100}, {0, 0}, {0, 100}, {20, 30},
                    {20, 70}},
        // The viewport 100x50 for a square window is narrowed to 50x50 to keep units square.
        MappingCase{"isotropic keeps units square", MM_ISOTROPIC, {10, 10}, {100, 50}, {0, 0}, {0, 0}, {4, 6},
                    {20, 30}}),
    [](const ::testing::TestParamInfo<MappingCase>& info) {
        // Test names may hold only letters, digits and underscores, and must be unique, so two
        // case names must not differ in punctuation alone.
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(MapMode, IsotropicAdjustsTheViewportExtent) {
    DibCanvas canvas(10, 10);
    HDC dc = canvas.dc();
    SetMapMode(dc, MM_ISOTROPIC);
    SetWindowExtEx(dc, 10, 10, nullptr);
    // 100x50 over a 10x10 window would give 10 and 5 pixels a unit; the smaller scale wins, so cx
    // shrinks to 10 * 5 = 50.
    SetViewportExtEx(dc, 100, 50, nullptr);
    SIZE v{};
    ASSERT_TRUE(GetViewportExtEx(dc, &v));
    EXPECT_EQ(v.cx, 50);
    EXPECT_EQ(v.cy, 50);
    // Here the scales are 3 and 30, so the height shrinks to 3 * 10.
    SetViewportExtEx(dc, 30, -300, nullptr);
    ASSERT_TRUE(GetViewportExtEx(dc, &v));
    EXPECT_EQ(v.cx, 30);
    EXPECT_EQ(v.cy, -30);  // the sign is kept, the size shrinks
}

TEST(MapMode, ExtentsChangeOnlyInTheScalableModes) {
    DibCanvas canvas(10, 10);
    HDC dc = canvas.dc();
    SIZE previous{};
    EXPECT_TRUE(SetWindowExtEx(dc, 50, 50, &previous));
    EXPECT_EQ(previous.cx, 1);
    SIZE now{};
    GetWindowExtEx(dc, &now);
    EXPECT_EQ(now.cx, 1);  // MM_TEXT ignores extents
    SetMapMode(dc, MM_ANISOTROPIC);
    EXPECT_FALSE(SetWindowExtEx(dc, 0, 5, nullptr));
    EXPECT_FALSE(SetViewportExtEx(dc, 5, 0, nullptr));
    // The modes run from 1 (MM_TEXT) to 8 (MM_ANISOTROPIC); 0 and 9 fail with 0 and leave the
    // current mode in place.
    EXPECT_EQ(SetMapMode(dc, 0), 0);
    EXPECT_EQ(SetMapMode(dc, 9), 0);
    EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
    EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_ANISOTROPIC);
    POINT p{7, 8};
    LPtoDP(dc, &p, 1);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 8);
}

TEST(MapMode, ClipBoxIsInLogicalUnits) {
    // An off-screen buffer for the area (30, 40)-(130, 140) draws with its window origin there.
    DibCanvas canvas(100, 100);
    HDC dc = canvas.dc();
    SetWindowOrgEx(dc, 30, 40, nullptr);
    RECT box{};
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 30);
    EXPECT_EQ(box.top, 40);
    EXPECT_EQ(box.right, 130);
    EXPECT_EQ(box.bottom, 140);
    // One logical unit now covers two pixels, so the edge at pixel 100 reads as 50. The window
    // origin goes back to zero first, or it would shift the box.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, 1, 1, nullptr);
    SetViewportExtEx(dc, 2, 2, nullptr);
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box.right, 50);
    EXPECT_EQ(box.bottom, 50);
}

TEST(MapMode, StretchedBlitFollowsTheMapping) {
    DibCanvas src(2, 2), dst(40, 40);
    src.Fill(RGB(255, 255, 255));
    dst.Fill(RGB(0, 0, 0));
    HDC dc = dst.dc();
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1, 1, nullptr);
    SetViewportExtEx(dc, 4, 4, nullptr);
    // The source DC keeps its one-to-one mapping while the target scales by 4, so BitBlt must
    // stretch: (1, 2) sized 2x2 lands at (4, 8) sized 8x8.
    ASSERT_TRUE(BitBlt(dc, 1, 2, 2, 2, src.dc(), 0, 0, SRCCOPY));
    RECT box = dst.BoxNot(RGB(0, 0, 0));
    EXPECT_EQ(box.left, 4);
    EXPECT_EQ(box.top, 8);
    EXPECT_EQ(box.right, 12);
    EXPECT_EQ(box.bottom, 16);
}

}  // namespace
