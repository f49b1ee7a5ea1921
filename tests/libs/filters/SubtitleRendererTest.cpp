// The libass renderer drawing SAMI cues onto real frames: where text lands, what it leaves alone,
// colour conversion, class selection, style and when layout runs again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "subtitle/SamiParser.h"
#include "subtitle/SubtitleRenderer.h"

using namespace zp::subtitle;

namespace {

// Wraps cue markup in a complete SAMI document. The style block declares two classes in a fixed
// order, and the tests count on it: KRCC is index 0 and ENCC is index 1.
std::shared_ptr<const CSamiDocument> Doc(const std::string& body) {
    const std::string text = "<SAMI><HEAD><STYLE>.KRCC{Name:Korean;lang:ko-KR}.ENCC{Name:English;lang:en-US}</STYLE>"
                             "</HEAD><BODY>" + body + "</BODY></SAMI>";
    return std::make_shared<CSamiDocument>(
        CSamiParser::Parse(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

// A packed I420 picture with no padding between rows or planes. Copying it copies the pixels, so a
// copy taken before Render serves as the reference to compare with.
struct I420Image {
    int w, h;
    std::vector<uint8_t> data;
    I420Image(int width, int height, uint8_t y = 16) : w(width), h(height) {
        // All planes get 128 first, which leaves the chroma neutral, then the first w * h bytes
        // become luma. At 320x240 that is 76800 luma bytes and two chroma planes of 19200.
        data.assign(SubtitleFrame::PackedSize(SubtitleFrameFormat::I420, w, h), 128);
        std::fill(data.begin(), data.begin() + w * h, y);
    }
    // The frame points into data, so drawing on it changes this image, and it must not be used
    // after the image is gone. The optional is dereferenced unchecked, so the size must be one
    // that FromPackedBuffer accepts.
    SubtitleFrame Frame() { return *SubtitleFrame::FromPackedBuffer(SubtitleFrameFormat::I420, data.data(), data.size(), w, h); }
    // Rows of the luma plane that differ from the reference, as [first, last]; {-1,-1} when none.
    std::pair<int, int> ChangedRows(const I420Image& ref) const {
        // Both images must have the same size, since w and h of this one index both buffers. The
        // first differing row is kept once, while last moves on with each further one.
        int first = -1, last = -1;
        for (int y = 0; y < h; ++y) {
            if (std::memcmp(&data[static_cast<size_t>(y * w)], &ref.data[static_cast<size_t>(y * w)], static_cast<size_t>(w)) != 0) {
                if (first < 0) first = y;
                last = y;
            }
        }
        return {first, last};
    }
    size_t ChangedLuma(const I420Image& ref) const {
        size_t n = 0;
        // Each comparison adds 0 or 1, so n counts changed pixels, however small the change.
        // Chroma is not looked at.
        for (int i = 0; i < w * h; ++i) n += data[static_cast<size_t>(i)] != ref.data[static_cast<size_t>(i)];
        return n;
    }
};

// Text shows from 1000 up to 2000 and from 3000 up to 4000. The &nbsp; cues end the text before
// them, which gives the tests gaps with nothing to draw.
const char* kTwoCues =
    "<SYNC Start=1000><P Class=KRCC>Hello subtitles<br>second line"
    "<SYNC Start=2000><P Class=KRCC>&nbsp;"
    "<SYNC Start=3000><P Class=KRCC>안녕하세요 자막"
    "<SYNC Start=4000><P Class=KRCC>&nbsp;";

class SubtitleRendererTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. Each test gets its own fixture and
    // renderer, so LayoutPasses starts again from 0.
    void SetUp() override { ASSERT_TRUE(m_renderer.IsReady()); }
    CSubtitleRenderer m_renderer;
};

TEST_F(SubtitleRendererTest, CueDrawsTextInTheBottomAreaOnly) {
    m_renderer.SetDocument(Doc(kTwoCues));
    I420Image image(320, 240);
    const I420Image before = image;
    ASSERT_TRUE(m_renderer.Render(image.Frame(), 1500));
    const auto [first, last] = image.ChangedRows(before);
    EXPECT_GE(first, 240 / 2) << "text reaches into the top half";
    EXPECT_GT(last, 240 * 3 / 4);
    EXPECT_LT(last, 240);
    EXPECT_GT(image.ChangedLuma(before), 300u);
    // Top half of luma and chroma untouched.
    EXPECT_EQ(std::memcmp(image.data.data(), before.data.data(), 320 * 120), 0);
    // A chroma plane is 160x120 here, so its top half is 60 rows of 160 bytes. The second plane
    // starts at lumaSize + chromaSize.
    const size_t chromaRow = 160, lumaSize = 320 * 240, chromaSize = 160 * 120;
    EXPECT_EQ(std::memcmp(&image.data[lumaSize], &before.data[lumaSize], chromaRow * 60), 0);
    EXPECT_EQ(std::memcmp(&image.data[lumaSize + chromaSize], &before.data[lumaSize + chromaSize], chromaRow * 60), 0);
}

TEST_F(SubtitleRendererTest, NoCueLeavesTheFrameUntouched) {
    m_renderer.SetDocument(Doc(kTwoCues));
    I420Image image(320, 240);
    const I420Image before = image;
    // The times sit on the edges: 999 is just before the first cue, while 2000 and 4000 are the
    // exact moments a cue ends, so the end time no longer belongs to the cue.
    for (int64_t t : {0, 999, 2000, 2500, 4000, 100000}) {
        EXPECT_FALSE(m_renderer.Render(image.Frame(), t)) << t;
    }
    EXPECT_EQ(image.data, before.data);
    // Times without text must not cost a layout either.
    EXPECT_EQ(m_renderer.LayoutPasses(), 0u);
}

TEST_F(SubtitleRendererTest, HangulRendersGlyphs) {
    m_renderer.SetDocument(Doc(kTwoCues));
    I420Image image(320, 240);
    const I420Image before = image;
    ASSERT_TRUE(m_renderer.Render(image.Frame(), 3500));
    EXPECT_GT(image.ChangedLuma(before), 300u);
}

TEST_F(SubtitleRendererTest, LayoutRunsOnlyWhenTheCueChanges) {
    m_renderer.SetDocument(Doc(kTwoCues));
    I420Image image(320, 240);
    const I420Image blank = image;
    std::vector<uint8_t> firstResult;
    // Ten renders, from 1000 to 1900, fall within one cue. The image is reset each time because
    // text drawn over the previous text would blend with it and change the edge pixels.
    for (int64_t t = 1000; t < 2000; t += 100) {
        image = blank;
        ASSERT_TRUE(m_renderer.Render(image.Frame(), t));
        if (firstResult.empty()) firstResult = image.data;
        EXPECT_EQ(image.data, firstResult) << "the same cue draws the same pixels at " << t;
    }
    // Ten renders share one layout. The cue at 3000 brings the count to 2, and the larger frame
    // with that same cue brings it to 3.
    EXPECT_EQ(m_renderer.LayoutPasses(), 1u);
    ASSERT_TRUE(m_renderer.Render(image.Frame(), 3000));
    EXPECT_EQ(m_renderer.LayoutPasses(), 2u);
    // A new frame size lays the text out again.
    I420Image larger(640, 480);
    ASSERT_TRUE(m_renderer.Render(larger.Frame(), 3000));
    EXPECT_EQ(m_renderer.LayoutPasses(), 3u);
}

TEST_F(SubtitleRendererTest, HiddenSubtitlesDrawNothing) {
    m_renderer.SetDocument(Doc(kTwoCues));
    m_renderer.Show(false);
    I420Image image(320, 240);
    const I420Image before = image;
    EXPECT_FALSE(m_renderer.Render(image.Frame(), 1500));
    EXPECT_EQ(image.data, before.data);
    m_renderer.Show(true);
    EXPECT_TRUE(m_renderer.Render(image.Frame(), 1500));
    EXPECT_NE(image.data, before.data);
}

TEST_F(SubtitleRendererTest, SelectedClassChoosesTheText) {
    // Both paragraphs belong to one SYNC, so both classes have text at time 10 and only the
    // selection decides which is drawn.
    m_renderer.SetDocument(Doc("<SYNC Start=0><P Class=KRCC>가<P Class=ENCC>A much longer English line"));
    EXPECT_EQ(m_renderer.SelectedClass(), 0);
    I420Image korean(320, 240), english(320, 240);
    const I420Image blank(320, 240);
    ASSERT_TRUE(m_renderer.Render(korean.Frame(), 10));
    // Only indexes 0 and 1 exist. A refused index must leave the earlier selection in place.
    EXPECT_FALSE(m_renderer.SelectClass(2));
    EXPECT_EQ(m_renderer.SelectedClass(), 0);
    ASSERT_TRUE(m_renderer.SelectClass(1));
    ASSERT_TRUE(m_renderer.Render(english.Frame(), 10));
    // One Hangul syllable against a long line: the factor of two shows that the text really
    // changed, without depending on the font.
    EXPECT_GT(english.ChangedLuma(blank), 2 * korean.ChangedLuma(blank));
}

TEST_F(SubtitleRendererTest, StyleSetsHeightMarginAndColour) {
    m_renderer.SetDocument(Doc("<SYNC Start=0><P Class=KRCC>Height"));
    // Renders the cue in the given style on a fresh image and returns the luma rows it touched.
    // The renderer is shared, so each call replaces the style of the one before.
    auto rowsWith = [&](SubtitleStyle style) {
        m_renderer.SetStyle(style);
        I420Image image(640, 480);
        const I420Image blank = image;
        EXPECT_TRUE(m_renderer.Render(image.Frame(), 0));
        return image.ChangedRows(blank);
    };
    SubtitleStyle small;
    small.m_nFontHeightPx = 20;
    small.m_nBottomMarginPx = 10;
    SubtitleStyle large = small;
    large.m_nFontHeightPx = 60;
    SubtitleStyle raised = small;
    raised.m_nBottomMarginPx = 200;
    const auto s = rowsWith(small), l = rowsWith(large), r = rowsWith(raised);
    // The font height triples from 20 to 60, but only more than double is required, as the rows
    // measured depend on glyph shapes and the outline.
    EXPECT_GT(l.second - l.first, 2 * (s.second - s.first));
    // The last row must lie below 458, close to the margin line at 470. For the raised style the
    // margin line is 280, and the last row must fall between 260 and 285.
    EXPECT_GT(s.second, 480 - 10 - 12);
    EXPECT_LT(r.second, 480 - 200 + 5);
    EXPECT_GT(r.second, 480 - 200 - 20);
}

TEST_F(SubtitleRendererTest, Rgb32ColourAndBottomUpRows) {
    // A red cue with no outline on black: the drawn pixels are red; with bottom-up rows the text
    // is in the first rows of memory.
    m_renderer.SetDocument(Doc("<SYNC Start=0><P Class=KRCC><font color=\"#FF0000\">Red text</font>"));
    SubtitleStyle style;
    // An outline would add pixels of another colour around the glyphs and spoil the checks on the
    // single channels.
    style.m_nOutlinePx = 0;
    style.m_nFontHeightPx = 40;
    m_renderer.SetStyle(style);
    const int w = 320, h = 240;
    std::vector<uint8_t> buffer(static_cast<size_t>(w * h * 4), 0);
    const auto frame = SubtitleFrame::FromPackedBuffer(SubtitleFrameFormat::RGB32, buffer.data(), buffer.size(), w, h, true);
    ASSERT_TRUE(frame.has_value());
    ASSERT_TRUE(m_renderer.Render(*frame, 0));
    int firstRow = -1, lastRow = -1, strongRed = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* px = &buffer[static_cast<size_t>((y * w + x) * 4)];
            // Bytes are in the order blue, green, red. Smoothed edges over black give darker reds,
            // so blue and green must be 0 in every drawn pixel, while strongRed counts only those
            // nearly fully covered.
            if (px[0] | px[1] | px[2]) {
                if (firstRow < 0) firstRow = y;
                lastRow = y;
                EXPECT_EQ(px[0], 0);
                EXPECT_EQ(px[1], 0);
            }
            strongRed += px[2] > 200;
        }
    }
    EXPECT_GT(strongRed, 100);
    EXPECT_GE(firstRow, 0);
    EXPECT_LT(lastRow, h / 2) << "bottom-up rows put the bottom of the picture first in memory";
}

TEST_F(SubtitleRendererTest, PlanarColourBecomesYuvAndYv12SwapsChroma) {
    m_renderer.SetDocument(Doc("<SYNC Start=0><P Class=KRCC><font color=\"#FF0000\">RED</font>"));
    SubtitleStyle style;
    style.m_nOutlinePx = 0;
    style.m_nFontHeightPx = 40;
    m_renderer.SetStyle(style);
    for (SubtitleFrameFormat format : {SubtitleFrameFormat::I420, SubtitleFrameFormat::YV12}) {
        const int w = 320, h = 240;
        std::vector<uint8_t> buffer(SubtitleFrame::PackedSize(format, w, h), 128);
        // Luma 16 with chroma 128 is black, so the red text is brighter than everything around it.
        std::fill(buffer.begin(), buffer.begin() + w * h, 16);
        const auto frame = SubtitleFrame::FromPackedBuffer(format, buffer.data(), buffer.size(), w, h);
        ASSERT_TRUE(m_renderer.Render(*frame, 0));
        const uint8_t* first = buffer.data() + w * h;
        const uint8_t* second = first + (w / 2) * (h / 2);
        // I420 stores U before V and YV12 stores V before U. Picking the pointers by format lets
        // the same checks catch swapped planes.
        const uint8_t* u = format == SubtitleFrameFormat::I420 ? first : second;
        const uint8_t* v = format == SubtitleFrameFormat::I420 ? second : first;
        int maxV = 0, minU = 255;
        for (int i = 0; i < (w / 2) * (h / 2); ++i) {
            // Extremes are used because untouched samples stay at 128 and partly covered ones lie
            // in between. Only samples fully inside a glyph reach the pure colour.
            maxV = std::max<int>(maxV, v[i]);
            minU = std::min<int>(minU, u[i]);
        }
        // Pure red in BT.601 limited range is Y 81, U 90, V 240.
        EXPECT_GE(maxV, 235);
        EXPECT_LE(minU, 95);
        const uint8_t maxY = *std::max_element(buffer.begin(), buffer.begin() + w * h);
        // The background is 16, so the highest luma comes from the text.
        EXPECT_NEAR(maxY, 81, 2);
    }
}

TEST_F(SubtitleRendererTest, BracesAndBackslashesAreText) {
    // Override-tag syntax in a cue is shown, not obeyed: the braced text must widen the drawing.
    auto width = [&](const std::string& body) {
        // A separate renderer for each measurement keeps cached layouts and styles out of the
        // comparison.
        CSubtitleRenderer renderer;
        renderer.SetDocument(Doc("<SYNC Start=0><P Class=KRCC>" + body));
        I420Image image(640, 240);
        const I420Image blank = image;
        EXPECT_TRUE(renderer.Render(image.Frame(), 0));
        // These start values make the first changed pixel set both ends. If nothing is drawn the
        // result is -641, and the Render expectation above fails as well.
        int minX = 640, maxX = -1;
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 640; ++x) {
                if (image.data[static_cast<size_t>(y * 640 + x)] != blank.data[static_cast<size_t>(y * 640 + x)]) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                }
            }
        }
        return maxX - minX;
    };
    // The cue holds the seven characters {\fs80} between x and y. Obeyed as a tag they would not
    // be drawn, so the text would lack their width.
    EXPECT_GT(width("x{\\fs80}y"), width("xy") + 40);
    // In ASS text \N breaks the line, which would stack a over b and make the drawing narrower
    // instead of wider.
    EXPECT_GT(width("a\\Nb"), width("ab") + 10);
}

TEST_F(SubtitleRendererTest, BadFramesAreRefused) {
    m_renderer.SetDocument(Doc(kTwoCues));
    // A default frame has no picture behind it, so here Render itself must refuse. The cases below
    // are already stopped when the frame is built.
    SubtitleFrame empty;
    EXPECT_FALSE(m_renderer.Render(empty, 1500));
    std::vector<uint8_t> small(10);
    // 320x240 in I420 needs 115200 bytes and the buffer has 10.
    EXPECT_FALSE(SubtitleFrame::FromPackedBuffer(SubtitleFrameFormat::I420, small.data(), small.size(), 320, 240).has_value());
    EXPECT_FALSE(SubtitleFrame::FromPackedBuffer(SubtitleFrameFormat::RGB32, nullptr, 0, 2, 2).has_value());
    EXPECT_FALSE(SubtitleFrame::FromPackedBuffer(SubtitleFrameFormat::RGB32, small.data(), small.size(), 0, 2).has_value());
    // Odd sizes: chroma rounds up and nothing is written outside the buffer.
    I420Image odd(101, 77);
    // With chroma rounded up the planes are 51x39, so their last column and row each cover a
    // single luma column or row.
    EXPECT_TRUE(m_renderer.Render(odd.Frame(), 1500));
}

}  // namespace
