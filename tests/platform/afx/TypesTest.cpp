// CRect, CPoint and CSize: edges, set operations and operators.
#include <atltypes.h>
#include <gtest/gtest.h>

namespace {

TEST(CRectTest, PtInRectExcludesRightAndBottomEdges)
{
    const CRect rc(10, 20, 30, 40);
    struct Case {
        CPoint pt;
        BOOL inside;
    } cases[] = {
        {{10, 20}, TRUE},  {{29, 39}, TRUE},  {{30, 20}, FALSE}, {{10, 40}, FALSE},
        {{30, 40}, FALSE}, {{9, 25}, FALSE},  {{15, 19}, FALSE}, {{20, 30}, TRUE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rc.PtInRect(c.pt), c.inside) << c.pt.x << "," << c.pt.y;
    EXPECT_FALSE(CRect(5, 5, 5, 9).PtInRect(CPoint(5, 6)));  // no width, no points
}

TEST(CRectTest, SizeAndEmptiness)
{
    CRect rc(-5, 2, 15, 12);
    EXPECT_EQ(rc.Width(), 20);
    EXPECT_EQ(rc.Height(), 10);
    EXPECT_EQ(rc.Size(), CSize(20, 10));
    EXPECT_EQ(rc.CenterPoint(), CPoint(5, 7));
    EXPECT_FALSE(rc.IsRectEmpty());
    EXPECT_TRUE(CRect(3, 3, 3, 10).IsRectEmpty());
    EXPECT_TRUE(CRect(4, 4, 2, 8).IsRectEmpty());
    EXPECT_TRUE(CRect().IsRectNull());
    EXPECT_FALSE(CRect(0, 0, 0, 1).IsRectNull());
}

TEST(CRectTest, IntersectUnionAndSubtract)
{
    CRect a(0, 0, 100, 50), b(60, 20, 160, 80), r;
    EXPECT_TRUE(r.IntersectRect(&a, &b));
    EXPECT_EQ(r, CRect(60, 20, 100, 50));
    EXPECT_EQ(a & b, CRect(60, 20, 100, 50));
    EXPECT_EQ(a | b, CRect(0, 0, 160, 80));
    // Touching edges do not overlap.
    CRect c(100, 0, 120, 50);
    EXPECT_FALSE(r.IntersectRect(&a, &c));
    EXPECT_TRUE(r.IsRectNull());
    // An empty rectangle adds nothing to a union.
    CRect empty(500, 500, 500, 500);
    EXPECT_EQ(a | empty, a);
    // Subtracting a full-height band from the right keeps the left part.
    CRect cut(80, -10, 200, 60);
    EXPECT_TRUE(r.SubtractRect(&a, &cut));
    EXPECT_EQ(r, CRect(0, 0, 80, 50));
    // A hole in the middle cannot be a rectangle: the source stays.
    CRect hole(10, 10, 20, 20);
    EXPECT_TRUE(r.SubtractRect(&a, &hole));
    EXPECT_EQ(r, a);
    // Null arguments give an empty result, not a crash.
    EXPECT_FALSE(r.IntersectRect(nullptr, &a));
    EXPECT_TRUE(r.IsRectNull());
}

TEST(CRectTest, OffsetInflateAndOperators)
{
    CRect rc(0, 0, 10, 10);
    rc.OffsetRect(5, -2);
    EXPECT_EQ(rc, CRect(5, -2, 15, 8));
    rc.InflateRect(1, 2);
    EXPECT_EQ(rc, CRect(4, -4, 16, 10));
    rc.DeflateRect(1, 2);
    EXPECT_EQ(rc, CRect(5, -2, 15, 8));
    EXPECT_EQ(rc + CPoint(1, 1), CRect(6, -1, 16, 9));
    EXPECT_EQ(rc - CSize(5, -2), CRect(0, 0, 10, 10));
    rc += CPoint(-5, 2);
    EXPECT_EQ(rc, CRect(0, 0, 10, 10));
    CRect n(10, 10, 0, 0);
    n.NormalizeRect();
    EXPECT_EQ(n, CRect(0, 0, 10, 10));
    rc.MoveToXY(100, 200);
    EXPECT_EQ(rc, CRect(100, 200, 110, 210));
    EXPECT_EQ(rc.TopLeft(), CPoint(100, 200));
    EXPECT_EQ(rc.BottomRight(), CPoint(110, 210));
    rc.BottomRight() = CPoint(120, 230);
    EXPECT_EQ(rc.Height(), 30);
}

TEST(CPointSizeTest, ArithmeticAndMouseCoordinates)
{
    CPoint a(3, 4), b(10, 20);
    EXPECT_EQ(b - a, CSize(7, 16));  // the difference of points is a size
    EXPECT_EQ(a + CSize(1, 1), CPoint(4, 5));
    EXPECT_EQ(-a, CPoint(-3, -4));
    a += CPoint(1, 2);
    EXPECT_EQ(a, CPoint(4, 6));
    EXPECT_EQ(CSize(2, 3) + CSize(4, 5), CSize(6, 8));
    EXPECT_TRUE(CSize(1, 2) != CSize(2, 1));
    // A mouse message's lParam holds signed 16-bit coordinates.
    CPoint m(static_cast<LPARAM>(MAKELPARAM(-12, 300)));
    EXPECT_EQ(m, CPoint(-12, 300));
    CSize s(static_cast<DWORD>(MAKELONG(640, 480)));
    EXPECT_EQ(s, CSize(640, 480));
}

}  // namespace
