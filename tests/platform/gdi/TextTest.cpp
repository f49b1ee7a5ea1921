// Text through installed fonts: glyphs land inside the measured extent in the text colour, Hangul
// comes from a fallback font, backgrounds follow the mode, and DrawTextW lays out and measures.
#include <gtest/gtest.h>

#include "GdiTestUtil.h"

using gditest::DibCanvas;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

class Text : public ::testing::Test {
protected:
    void SetUp() override {
        font = CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override { DeleteObject(font); }
    HFONT font = nullptr;
};

TEST_F(Text, GlyphsLandInsideTheMeasuredExtent) {
    DibCanvas c(300, 60);
    c.Fill(kWhite);
    HGDIOBJ old = SelectObject(c.dc(), font);
    SetBkMode(c.dc(), TRANSPARENT);
    SetTextColor(c.dc(), RGB(200, 0, 0));
    SIZE ext{};
    ASSERT_TRUE(GetTextExtentPoint32W(c.dc(), u"Hello, world", 12, &ext));
    EXPECT_GT(ext.cx, 60);
    ASSERT_TRUE(TextOutW(c.dc(), 10, 15, u"Hello, world", 12));
    RECT box = c.BoxNot(kWhite);
    EXPECT_GE(box.left, 10);
    EXPECT_GE(box.top, 15);
    EXPECT_LE(box.right, 10 + ext.cx + 1);
    EXPECT_LE(box.bottom, 15 + ext.cy);
    EXPECT_GT(box.right - box.left, ext.cx / 2);
    // Fully covered pixels carry the text colour exactly.
    int solid = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) solid += c.At(x, y) == RGB(200, 0, 0);
    EXPECT_GT(solid, 20);
    // A longer text measures wider; an empty one has no width but a line height.
    SIZE longer{};
    GetTextExtentPoint32W(c.dc(), u"Hello, world!!", 14, &longer);
    EXPECT_GT(longer.cx, ext.cx);
    SIZE none{};
    ASSERT_TRUE(GetTextExtentPoint32W(c.dc(), u"", 0, &none));
    EXPECT_EQ(none.cx, 0);
    EXPECT_EQ(none.cy, ext.cy);
    SelectObject(c.dc(), old);
}

TEST_F(Text, HangulIsDrawnFromAFallbackFont) {
    DibCanvas a(80, 40), b(80, 40);
    for (DibCanvas* c : {&a, &b}) {
        c->Fill(kWhite);
        SelectObject(c->dc(), font);
        SetBkMode(c->dc(), TRANSPARENT);
    }
    ASSERT_TRUE(TextOutW(a.dc(), 5, 5, u"\uD55C", 1));  // 한
    ASSERT_TRUE(TextOutW(b.dc(), 5, 5, u"\uAE00", 1));  // 글
    EXPECT_GT(a.CountNot(kWhite), 20);
    EXPECT_GT(b.CountNot(kWhite), 20);
    // Two different syllables give two different pictures: neither is the missing-glyph box.
    int differ = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) differ += a.At(x, y) != b.At(x, y);
    EXPECT_GT(differ, 10);
    SIZE ext{};
    ASSERT_TRUE(GetTextExtentPoint32W(a.dc(), u"\uD55C\uAE00", 2, &ext));
    EXPECT_GE(ext.cx, 20);
    SelectObject(a.dc(), GetStockObject(SYSTEM_FONT));
    SelectObject(b.dc(), GetStockObject(SYSTEM_FONT));
}

TEST_F(Text, BackgroundModeAndOpaqueRectangle) {
    DibCanvas c(200, 40);
    c.Fill(kWhite);
    SelectObject(c.dc(), font);
    SetBkColor(c.dc(), RGB(0, 0, 255));
    ASSERT_EQ(GetBkMode(c.dc()), OPAQUE);
    SIZE ext{};
    GetTextExtentPoint32W(c.dc(), u"ab", 2, &ext);
    ASSERT_TRUE(TextOutW(c.dc(), 0, 0, u"ab", 2));
    // The whole cell is filled with the background colour where no glyph covers it.
    EXPECT_EQ(c.At(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(c.At(ext.cx - 1, ext.cy - 1), RGB(0, 0, 255));
    EXPECT_EQ(c.At(ext.cx + 1, 1), kWhite);
    // ETO_OPAQUE without text fills the rectangle: the solid fill a DC class makes of it.
    SetBkColor(c.dc(), RGB(0, 0, 0));
    RECT rc{100, 10, 150, 30};
    ASSERT_TRUE(ExtTextOutW(c.dc(), 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr));
    EXPECT_EQ(c.At(100, 10), RGB(0, 0, 0));
    EXPECT_EQ(c.At(149, 29), RGB(0, 0, 0));
    EXPECT_EQ(c.At(150, 29), kWhite);
    EXPECT_EQ(c.At(99, 10), kWhite);
    EXPECT_FALSE(ExtTextOutW(c.dc(), 0, 0, 0, nullptr, nullptr, 3, nullptr));
}

TEST_F(Text, FontHeightsFollowTheSystemsSignConvention) {
    DibCanvas c(10, 10);
    TEXTMETRICW tm{};
    SelectObject(c.dc(), font);
    ASSERT_TRUE(GetTextMetricsW(c.dc(), &tm));
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);  // negative height: the em size
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    HFONT cell = CreateFontW(30, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
    SelectObject(c.dc(), cell);
    ASSERT_TRUE(GetTextMetricsW(c.dc(), &tm));
    EXPECT_EQ(tm.tmHeight, 30);  // positive height: the cell
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
    WCHAR face[LF_FACESIZE] = {};
    EXPECT_GT(GetTextFaceW(c.dc(), LF_FACESIZE, face), 1);
    EXPECT_EQ(std::u16string(face), u"DejaVu Sans");
    SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(cell);
}

TEST_F(Text, DrawTextMeasuresAndAligns) {
    DibCanvas c(200, 100);
    c.Fill(kWhite);
    SelectObject(c.dc(), font);
    SetBkMode(c.dc(), TRANSPARENT);
    TEXTMETRICW tm{};
    GetTextMetricsW(c.dc(), &tm);
    SIZE ext{};
    GetTextExtentPoint32W(c.dc(), u"Wide", 4, &ext);

    RECT calc{0, 0, 0, 0};
    EXPECT_EQ(DrawTextW(c.dc(), u"Wide", -1, &calc, DT_SINGLELINE | DT_CALCRECT), tm.tmHeight);
    EXPECT_EQ(calc.right, ext.cx);
    RECT two{0, 0, 0, 0};
    EXPECT_EQ(DrawTextW(c.dc(), u"one\ntwo", -1, &two, DT_CALCRECT), 2 * tm.tmHeight);
    // "&&" shows one ampersand and a single '&' marks a prefix: both measure like the plain text.
    RECT pre{0, 0, 0, 0}, plain{0, 0, 0, 0};
    DrawTextW(c.dc(), u"&File", -1, &pre, DT_SINGLELINE | DT_CALCRECT);
    DrawTextW(c.dc(), u"File", -1, &plain, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(pre.right, plain.right);

    RECT area{0, 0, 200, 100};
    EXPECT_EQ(DrawTextW(c.dc(), u"Wide", -1, &area, DT_SINGLELINE | DT_CENTER | DT_VCENTER), tm.tmHeight);
    RECT box = c.BoxNot(kWhite);
    int middleX = (box.left + box.right) / 2, middleY = (box.top + box.bottom) / 2;
    EXPECT_NEAR(middleX, 100, 4);
    EXPECT_NEAR(middleY, 50, tm.tmHeight / 2);

    // Clipped to the rectangle unless DT_NOCLIP.
    c.Fill(kWhite);
    RECT narrow{10, 10, 20, 40};
    DrawTextW(c.dc(), u"Wide text", -1, &narrow, DT_SINGLELINE);
    box = c.BoxNot(kWhite);
    EXPECT_GE(box.left, 10);
    EXPECT_LE(box.right, 20);
    EXPECT_EQ(DrawTextW(c.dc(), u"x", -1, nullptr, 0), 0);
    SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
}

}  // namespace

// The reference point of TextOutW under each alignment a host may set: the ink lies on the side
// of it that the flags name, measured against the font's own metrics.
TEST_F(Text, AlignmentFlagsPlaceTheTextAroundTheReferencePoint) {
    constexpr int kX = 150, kY = 50;
    DibCanvas probe(10, 10);
    HGDIOBJ oldProbe = SelectObject(probe.dc(), font);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(probe.dc(), &tm));
    SIZE ext{};
    ASSERT_TRUE(GetTextExtentPoint32W(probe.dc(), u"Hg", 2, &ext));
    SelectObject(probe.dc(), oldProbe);
    ASSERT_GT(tm.tmDescent, 0);

    struct Case {
        const char* name;
        UINT align;
        int left, right;   // where the extent's box must start and end horizontally
        int top, bottom;   // and vertically
    } cases[] = {
        {"TA_TOP | TA_LEFT", TA_TOP | TA_LEFT, kX, kX + ext.cx, kY, kY + tm.tmHeight},
        {"TA_BOTTOM", TA_BOTTOM | TA_LEFT, kX, kX + ext.cx, kY - tm.tmHeight, kY},
        {"TA_BASELINE", TA_BASELINE | TA_LEFT, kX, kX + ext.cx, kY - tm.tmAscent, kY + tm.tmDescent},
        {"TA_RIGHT", TA_TOP | TA_RIGHT, kX - ext.cx, kX, kY, kY + tm.tmHeight},
        {"TA_CENTER | TA_BASELINE", TA_CENTER | TA_BASELINE, kX - ext.cx / 2 - 1, kX + ext.cx / 2 + 1, kY - tm.tmAscent,
         kY + tm.tmDescent},
    };
    for (const Case& c : cases) {
        DibCanvas canvas(300, 100);
        canvas.Fill(kWhite);
        HGDIOBJ old = SelectObject(canvas.dc(), font);
        SetBkMode(canvas.dc(), TRANSPARENT);
        SetTextColor(canvas.dc(), RGB(0, 0, 0));
        SetTextAlign(canvas.dc(), c.align);
        EXPECT_EQ(GetTextAlign(canvas.dc()), c.align) << c.name;
        ASSERT_TRUE(TextOutW(canvas.dc(), kX, kY, u"Hg", 2)) << c.name;
        SelectObject(canvas.dc(), old);
        const RECT ink = canvas.BoxNot(kWhite);
        ASSERT_LT(ink.left, ink.right) << c.name << ": nothing drawn";
        EXPECT_GE(ink.left, c.left - 1) << c.name;
        EXPECT_LE(ink.right, c.right + 1) << c.name;
        EXPECT_GE(ink.top, c.top) << c.name;
        EXPECT_LE(ink.bottom, c.bottom) << c.name;
        // The ink reaches across most of its box, so a text drawn elsewhere fails above.
        EXPECT_GT(ink.right - ink.left, ext.cx * 2 / 3) << c.name;
        EXPECT_GT(ink.bottom - ink.top, tm.tmAscent / 2) << c.name;
    }
    // The descender of "g" hangs below the baseline, the "H" stands on it.
    DibCanvas canvas(300, 100);
    canvas.Fill(kWhite);
    HGDIOBJ old = SelectObject(canvas.dc(), font);
    SetBkMode(canvas.dc(), TRANSPARENT);
    SetTextAlign(canvas.dc(), TA_BASELINE);
    TextOutW(canvas.dc(), kX, kY, u"H", 1);
    EXPECT_LE(canvas.BoxNot(kWhite).bottom, kY + 1);
    canvas.Fill(kWhite);
    TextOutW(canvas.dc(), kX, kY, u"g", 1);
    EXPECT_GT(canvas.BoxNot(kWhite).bottom, kY + 2);
    SelectObject(canvas.dc(), old);
}
