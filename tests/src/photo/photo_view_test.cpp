// The photo window's arithmetic: fitted and zoomed geometry, dragging with its edge clamps, the
// photo information texts and the drawn hand cursors.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <string>

#include "PhotoCursorImage.h"
#include "PhotoGeometry.h"
#include "PhotoInfoText.h"

namespace {

// Drops the high half of each UTF-16 unit, so it is right only for ASCII text, which is what the
// expected strings here hold.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Turns a rectangle into text so that one EXPECT_EQ compares all four edges and a failure prints
// both rectangles.
std::string Str(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// Builds the state the cases start from: the whole picture as source, scale 1.0, and the view and
// destination left at zero by the value initialisation. Tests that expect nothing to change
// compare against these values.
CPhotoGeometry::VIEWSTATE Loaded(int iw, int ih)
{
    CPhotoGeometry::VIEWSTATE st{};
    st.nViewMode = CPhotoGeometry::VIEW_FIT;
    st.dZoomScale = 1.0;
    st.bLoaded = TRUE;
    st.rcImage = {0, 0, iw, ih};
    st.rcSrc = st.rcImage;
    st.dScale = 1.0;
    return st;
}

}  // namespace

// The expected numbers follow from the smaller ratio in a fit: 1600x1200 in 1280x720 gives
// min(0.8, 0.6) = 0.6, so 960x720, centred from (1280 - 960) / 2 = 160.
TEST(PhotoGeometry, FitAndZoomExamples)
{
    struct Case {
        const char* name;
        int iw, ih, cw, ch;
        bool fitFirst;  // a fit computed before, as the host does after every open
        int mode;
        double zoom;
        RECT view, dest, src;
        BOOL scrollable;
        double scale;
        // What Recalc must return: FALSE in the fit rows and TRUE in the zoom rows, even where the
        // zoomed picture does not scroll.
        BOOL invalidates;
    } cases[] = {
        {"fit enlarges 400x300 into 800x600", 400, 300, 800, 600, false, 0, 1.0,
         {0, 0, 800, 600}, {0, 0, 800, 600}, {0, 0, 400, 300}, FALSE, 2.0, FALSE},
        {"fit 1600x1200 into 1280x720", 1600, 1200, 1280, 720, false, 0, 1.0,
         {160, 0, 1120, 720}, {160, 0, 1120, 720}, {0, 0, 1600, 1200}, FALSE, 0.6, FALSE},
        {"zoom 2.0 after a fit", 1600, 1200, 800, 600, true, 2, 2.0,
         {0, 0, 3200, 2400}, {0, 0, 3200, 2400}, {0, 0, 400, 300}, TRUE, 2.0, TRUE},
        {"zoom 0.5 is centred", 1600, 1200, 1000, 700, true, 2, 0.5,
         {100, 50, 900, 650}, {100, 50, 900, 650}, {0, 0, 1600, 1200}, FALSE, 0.5, TRUE},
        {"only the width exceeds", 1600, 600, 800, 800, true, 2, 1.0,
         {0, 100, 1600, 700}, {0, 100, 1600, 700}, {0, 0, 800, 600}, TRUE, 1.0, TRUE},
        {"800 pixels at zoom 3.0 show 266", 1000, 1000, 800, 600, true, 2, 3.0,
         {0, 0, 3000, 3000}, {0, 0, 3000, 3000}, {0, 0, 266, 200}, TRUE, 3.0, TRUE},
        {"a centred fit carried into a zoom is placed by its source", 1600, 1200, 1280, 720, true, 2, 2.0,
         {0, 0, 3200, 2400}, {0, 0, 3200, 2400}, {0, 0, 640, 360}, TRUE, 2.0, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPhotoGeometry::VIEWSTATE st = Loaded(c.iw, c.ih);
        const RECT client{0, 0, c.cw, c.ch};
        // The fit leaves its rcDest and rcSrc in the state, and the zoom then starts from them.
        // The last row depends on this: the fit's left edge of 160 must not carry over, so the
        // zoomed picture starts at 0.
        if (c.fitFirst)
            CPhotoGeometry::Recalc(st, client);
        st.nViewMode = c.mode;
        st.dZoomScale = c.zoom;
        EXPECT_EQ(CPhotoGeometry::Recalc(st, client), c.invalidates);
        EXPECT_EQ(Str(st.rcView), Str(c.view));
        EXPECT_EQ(Str(st.rcDest), Str(c.dest));
        // The source size is the client size divided by the scale with the fraction dropped: 800 /
        // 3.0 = 266.67 gives 266, and 600 / 3.0 gives 200.
        EXPECT_EQ(Str(st.rcSrc), Str(c.src));
        EXPECT_EQ(st.bScrollable, c.scrollable);
        EXPECT_DOUBLE_EQ(st.dScale, c.scale);
    }
}

// At 2.0 an 800x600 window shows 400x300 of the picture. A source running to 1900 of 1600 and 1300
// of 1200 is shifted, not shrunk, to start at 1200 and 900.
TEST(PhotoGeometry, SourcePastTheEdgeIsMovedBackToEndAtIt)
{
    CPhotoGeometry::VIEWSTATE st = Loaded(1600, 1200);
    st.nViewMode = CPhotoGeometry::VIEW_ZOOM;
    st.dZoomScale = 2.0;
    st.rcSrc = {1500, 1000, 1900, 1300};        // carried from a view further right and down
    st.rcDest = {-3000, -1800, 200, 600};
    CPhotoGeometry::Recalc(st, {0, 0, 800, 600});
    EXPECT_EQ(Str(st.rcSrc), Str({1200, 900, 1600, 1200}));
    // The destination is derived from the corrected source: -1200 * 2 = -2400 and -900 * 2 =
    // -1800, with the right edge at -2400 + 3200 = 800.
    EXPECT_EQ(Str(st.rcDest), Str({-2400, -1800, 800, 600}));  // shows exactly that source
}

TEST(PhotoGeometry, DraggedPositionSurvivesARecompute)
{
    CPhotoGeometry::VIEWSTATE st = Loaded(1600, 1200);
    const RECT client{0, 0, 800, 600};
    CPhotoGeometry::Recalc(st, client);
    st.nViewMode = CPhotoGeometry::VIEW_ZOOM;
    st.dZoomScale = 2.0;
    CPhotoGeometry::Recalc(st, client);
    // The new point comes first and the previous one second, so this moves the picture by (-100,
    // -60). The source goes the other way, divided by the scale: (50, 30).
    CPhotoGeometry::Drag({300, 240}, {400, 300}, st.dScale, client, st.rcDest, &st.rcSrc);
    // A recompute with unchanged mode, zoom and client must keep the dragged place instead of
    // going back to the top-left corner.
    CPhotoGeometry::Recalc(st, client);
    EXPECT_EQ(Str(st.rcDest), Str({-100, -60, 3100, 2340}));
    EXPECT_EQ(Str(st.rcSrc), Str({50, 30, 450, 330}));
}

TEST(PhotoGeometry, OtherModesBadFactorsAndNoPictureComputeOnlyTheView)
{
    const RECT client{0, 0, 640, 480};
    const double bad[] = {0.0, -1.5, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()};
    for (double zoom : bad) {
        CPhotoGeometry::VIEWSTATE st = Loaded(100, 100);
        st.nViewMode = CPhotoGeometry::VIEW_ZOOM;
        st.dZoomScale = zoom;
        // Recognisable values that no computation here would give, so an unwanted write to rcDest
        // shows up.
        st.rcDest = {1, 2, 3, 4};
        EXPECT_FALSE(CPhotoGeometry::Recalc(st, client));
        EXPECT_EQ(Str(st.rcDest), Str({1, 2, 3, 4}));
        EXPECT_DOUBLE_EQ(st.dScale, 1.0);
    }
    CPhotoGeometry::VIEWSTATE mode1 = Loaded(100, 100);
    // Neither of the modes used in the table above, where 0 fits and 2 zooms. The view becomes the
    // whole client area and the destination stays as it was.
    mode1.nViewMode = 1;
    mode1.rcDest = {1, 2, 3, 4};
    EXPECT_FALSE(CPhotoGeometry::Recalc(mode1, client));
    EXPECT_EQ(Str(mode1.rcView), Str(client));
    EXPECT_EQ(Str(mode1.rcDest), Str({1, 2, 3, 4}));

    CPhotoGeometry::VIEWSTATE empty = Loaded(100, 100);
    // Without a loaded picture the view still follows the client area, but the source must not be
    // touched.
    empty.bLoaded = FALSE;
    empty.rcSrc = {5, 6, 7, 8};
    EXPECT_FALSE(CPhotoGeometry::Recalc(empty, client));
    EXPECT_EQ(Str(empty.rcView), Str(client));
    EXPECT_EQ(Str(empty.rcSrc), Str({5, 6, 7, 8}));
}

// Each case is one continuous drag: its steps share the same state, so a step's expected
// rectangles build on those of the step before.
TEST(PhotoGeometry, DragMovesClampsAndDerivesTheSource)
{
    struct Step {
        POINT to;
        RECT dest, src;
    };
    struct Case {
        const char* name;
        int iw, ih, cw, ch;
        double zoom;
        POINT press;
        std::vector<Step> steps;
    } cases[] = {
        {"drag by (-100,-60)", 1600, 1200, 800, 600, 2.0, {400, 300},
         {{{300, 240}, {-100, -60, 3100, 2340}, {50, 30, 450, 330}}}},
        {"past the left and top edges, then back without a dead zone", 1600, 1200, 800, 600, 2.0, {400, 300},
         {{{450, 330}, {0, 0, 3200, 2400}, {0, 0, 400, 300}},
          {{440, 330}, {-10, 0, 3190, 2400}, {5, 0, 405, 300}},
          {{440, 320}, {-10, -10, 3190, 2390}, {5, 5, 405, 305}}}},
        {"as far as it goes right and down, then back", 1600, 1200, 800, 600, 2.0, {400, 300},
         {{{-3000, -3000}, {-2400, -1800, 800, 600}, {1200, 900, 1600, 1200}},
          {{-2990, -2996}, {-2390, -1796, 810, 604}, {1195, 898, 1595, 1198}}}},
        {"only the width exceeds: the picture stays centred vertically", 1600, 600, 800, 800, 1.0, {400, 400},
         {{{300, 350}, {-100, 100, 1500, 700}, {100, 0, 900, 600}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPhotoGeometry::VIEWSTATE st = Loaded(c.iw, c.ih);
        const RECT client{0, 0, c.cw, c.ch};
        // The fit comes before the zoom, in the order the host uses, so the drag starts from
        // rectangles that a real zoom would have left.
        CPhotoGeometry::Recalc(st, client);
        st.nViewMode = CPhotoGeometry::VIEW_ZOOM;
        st.dZoomScale = c.zoom;
        CPhotoGeometry::Recalc(st, client);
        ASSERT_TRUE(st.bScrollable);
        POINT last = c.press;
        for (const Step& s : c.steps) {
            CPhotoGeometry::Drag(s.to, last, st.dScale, client, st.rcDest, &st.rcSrc);
            // The pointer's place is taken over even when the edge stopped the picture. That is
            // why going from 450 back to 440 gives -10 at once, without first making up for the 50
            // pixels that had no effect.
            last = s.to;
            // The left edge stays between client width minus picture width and 0: a pull of -3400
            // stops at 800 - 3200 = -2400. A side that fits does not move, so the 600 high picture
            // in 800 keeps its top at 100.
            EXPECT_EQ(Str(st.rcDest), Str(s.dest)) << "to " << s.to.x << "," << s.to.y;
            EXPECT_EQ(Str(st.rcSrc), Str(s.src)) << "to " << s.to.x << "," << s.to.y;
        }
    }
}

// Odd multiples of 90 swap the sides, whatever the sign and beyond a full turn: 450 is 360 + 90.
// An angle that is no quarter turn, such as 45, does not.
TEST(PhotoGeometry, RotationsThatSwapWidthAndHeight)
{
    struct Case {
        int degrees;
        BOOL swaps;
    } cases[] = {{90, TRUE}, {270, TRUE}, {-90, TRUE}, {450, TRUE}, {-270, TRUE},
                 {180, FALSE}, {360, FALSE}, {0, FALSE}, {-180, FALSE}, {45, FALSE}};
    for (const Case& c : cases)
        EXPECT_EQ(CPhotoGeometry::SwapsSides(c.degrees), c.swaps) << c.degrees;
}

// Any started kilobyte counts: 1025 bytes give 2 KB, while 1263616 is exactly 1234 * 1024. In the
// last row 2^41 bytes are 2147483648 KB and the one extra byte adds another.
TEST(PhotoInfoText, KilobytesRoundUpWithThousandsSeparators)
{
    struct Case {
        unsigned long long bytes;
        const char* text;
    } cases[] = {
        {0, "0 KB"},
        {1, "1 KB"},
        {1024, "1 KB"},
        {1025, "2 KB"},
        {1263616, "1,234 KB"},
        {999 * 1024ULL, "999 KB"},
        {1000 * 1024ULL, "1,000 KB"},
        {1234567 * 1024ULL, "1,234,567 KB"},
        {(1ULL << 41) + 1, "2,147,483,649 KB"},  // beyond 32 bits: no wrap to a negative count
    };
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(CPhotoInfoText::Kilobytes(c.bytes)), c.text) << c.bytes;
}

TEST(PhotoInfoText, PixelSizeAndLocalTimes)
{
    EXPECT_EQ(Narrow(CPhotoInfoText::PixelSize(1600, 1200)), "1600 x 1200");
    struct Case {
        int year, month, day, hour, minute;
        const char* text;
    } cases[] = {
        {2008, 4, 7, 8, 9, "Apr. 7. 2008 08:09"},
        {2010, 1, 2, 0, 0, "Jan. 2. 2010 00:00"},
        {2026, 12, 31, 23, 59, "Dec. 31. 2026 23:59"},
        {1999, 10, 10, 10, 10, "Oct. 10. 1999 10:10"},
    };
    for (const Case& c : cases) {
        std::tm t{};
        // std::tm counts years from 1900 and months from 0, so April is stored as 3.
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        // Lets mktime work out whether daylight saving applies. A fixed 0 or 1 could shift the
        // hour in some time zones and fail the comparison.
        t.tm_isdst = -1;
        const std::time_t when = std::mktime(&t);
        std::tm local{};
        ASSERT_NE(localtime_r(&when, &local), nullptr);
        EXPECT_EQ(Narrow(CPhotoInfoText::DateTime(&local)), c.text);
    }
    // A missing time still gives text: an empty month name, zero day and year, and -1 for hour and
    // minute.
    EXPECT_EQ(Narrow(CPhotoInfoText::DateTime(nullptr)), ". 0. 0 -1:-1");
    // Month numbers run from 1 to 12 here, unlike tm_mon; a number outside gives an empty string,
    // not a null pointer.
    EXPECT_STREQ(CPhotoInfoText::MonthName(0), "");
    EXPECT_STREQ(CPhotoInfoText::MonthName(13), "");
    EXPECT_STREQ(CPhotoInfoText::MonthName(5), "May");
}

TEST(PhotoCursorImage, HandsAre32By32TwoColoursWithTheHotSpotOnTheHand)
{
    const int n = CPhotoCursorImage::CURSOR_SIZE;
    const std::vector<BYTE> grab = CPhotoCursorImage::DrawHand(IDC_PHOTO_HAND_GRAB);
    const std::vector<BYTE> open = CPhotoCursorImage::DrawHand(IDC_PHOTO_HAND_OPEN);
    ASSERT_EQ(grab.size(), static_cast<size_t>(n * n));
    ASSERT_EQ(open.size(), static_cast<size_t>(n * n));
    EXPECT_NE(grab, open);
    for (const auto* hand : {&grab, &open}) {
        int counts[3] = {0, 0, 0};
        for (BYTE p : *hand) {
            // Must stop the test, not just report, because the value indexes the three counters on
            // the next line.
            ASSERT_LE(p, 2);
            ++counts[p];
        }
        EXPECT_GT(counts[CPhotoCursorImage::PIXEL_CLEAR], 0);
        EXPECT_GT(counts[CPhotoCursorImage::PIXEL_BLACK], 0);
        EXPECT_GT(counts[CPhotoCursorImage::PIXEL_WHITE], 0);
        // The pixel at (16, 16) is the hot spot that the cursor resource names, so it has to lie
        // inside the hand.
        EXPECT_EQ((*hand)[16 * n + 16], CPhotoCursorImage::PIXEL_WHITE);
        // Every white pixel is enclosed: none touches the clear area directly.
        for (int y = 1; y < n - 1; ++y)
            for (int x = 1; x < n - 1; ++x)
                if ((*hand)[y * n + x] == CPhotoCursorImage::PIXEL_WHITE) {
                    // Steps to the left, right, upper and lower neighbour in the row-by-row array.
                    // The loops leave out the outermost rows and columns so that these indexes
                    // stay inside it.
                    for (int d : {-1, 1, -n, n}) {
                        EXPECT_NE((*hand)[y * n + x + d], CPhotoCursorImage::PIXEL_CLEAR) << x << "," << y;
                    }
                }
    }
    // An id that belongs to neither hand gives an empty picture.
    EXPECT_TRUE(CPhotoCursorImage::DrawHand(10002).empty());
}

TEST(PhotoCursorImage, ResourceBytesDescribeTheCursor)
{
    // The resource fields are little-endian and are put together byte by byte, so neither
    // alignment nor the machine's byte order matters.
    auto word = [](const std::vector<BYTE>& b, size_t at) { return b[at] | (b[at + 1] << 8); };
    auto dword = [&](const std::vector<BYTE>& b, size_t at) { return word(b, at) | (word(b, at + 2) << 16); };
    for (UINT id : {IDC_PHOTO_HAND_GRAB, IDC_PHOTO_HAND_OPEN}) {
        SCOPED_TRACE(id);
        const std::vector<BYTE> cursor = CPhotoCursorImage::CursorResource(id);
        // Hot spot 4, bitmap header 40, two palette entries 8, then two masks of 32 rows with 4
        // bytes each: 308 bytes in all.
        ASSERT_EQ(cursor.size(), 4u + 40 + 8 + 128 + 128);
        EXPECT_EQ(word(cursor, 0), 16);   // hot spot
        EXPECT_EQ(word(cursor, 2), 16);
        EXPECT_EQ(dword(cursor, 4), 40);  // bitmap header
        EXPECT_EQ(dword(cursor, 8), 32);
        EXPECT_EQ(dword(cursor, 12), 64);  // both masks
        EXPECT_EQ(word(cursor, 18), 1);    // bits per pixel
        // The palette follows the header at 4 + 40. Black is entry 0 and white entry 1, so a set
        // bit in the XOR mask means white.
        EXPECT_EQ(dword(cursor, 44), 0x000000);
        EXPECT_EQ(dword(cursor, 48), 0xFFFFFF);

        // The 7 is an arbitrary cursor id that must come back in the last field of the group
        // entry.
        const std::vector<BYTE> group = CPhotoCursorImage::GroupResource(id, 7);
        ASSERT_EQ(group.size(), 20u);
        EXPECT_EQ(word(group, 2), 2);  // cursors
        EXPECT_EQ(word(group, 4), 1);
        EXPECT_EQ(word(group, 6), 32);
        EXPECT_EQ(word(group, 8), 64);
        EXPECT_EQ(dword(group, 14), static_cast<int>(cursor.size()));
        EXPECT_EQ(word(group, 18), 7);

        // The masks of the resource (bottom row first) agree with the planes and the picture.
        std::vector<BYTE> andPlane, xorPlane;
        CPhotoCursorImage::Planes(id, andPlane, xorPlane);
        ASSERT_EQ(andPlane.size(), 128u);
        ASSERT_EQ(xorPlane.size(), 128u);
        const std::vector<BYTE> pixels = CPhotoCursorImage::DrawHand(id);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // The leftmost pixel is the highest bit of its byte: x = 10 is bit 0x20 of byte 1.
                const bool andBit = andPlane[y * 4 + x / 8] & (0x80 >> (x % 8));
                const bool xorBit = xorPlane[y * 4 + x / 8] & (0x80 >> (x % 8));
                const BYTE p = pixels[y * 32 + x];
                // A set AND bit keeps the screen, so it marks clear pixels. White has only the XOR
                // bit set and black has neither.
                EXPECT_EQ(andBit, p == CPhotoCursorImage::PIXEL_CLEAR);
                EXPECT_EQ(xorBit, p == CPhotoCursorImage::PIXEL_WHITE);
                // The picture's top row is stored last: y = 0 is row 31, at 52 + 124 = 176 in the
                // XOR mask and 128 bytes later in the AND mask.
                const size_t row = 31 - y;
                EXPECT_EQ(cursor[52 + row * 4 + x / 8], xorPlane[y * 4 + x / 8]);
                EXPECT_EQ(cursor[52 + 128 + row * 4 + x / 8], andPlane[y * 4 + x / 8]);
            }
    }
    EXPECT_TRUE(CPhotoCursorImage::CursorResource(1).empty());
    EXPECT_TRUE(CPhotoCursorImage::GroupResource(1, 1).empty());
}
