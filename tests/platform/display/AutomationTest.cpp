// The headless display through the automation API: pixels, PNG files, injected input, dropped
// files and the recorded message box.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>

#include "shellapi.h"
#include "windows.h"
#include "zp/Automation.h"

namespace {

// Paints a parent and a child window in two flat colours on the headless display and drives them
// through zp::automation. The windows of the fixture share PaintProc, which stores input and drops
// in file-level vectors that the tests read after pumping the message queue. SetUp empties those
// vectors, creates the windows and pumps until their paint is done, so a test starts from finished
// pixels. Two tests register window classes of their own, one to keep a drop handle alive and one
// to leave its paint pending.
constexpr COLORREF kFrame = RGB(30, 60, 200);
constexpr COLORREF kChild = RGB(250, 200, 10);

std::vector<UINT> g_seen;
std::vector<std::u16string> g_dropped;
POINT g_dropPoint{};

LRESULT CALLBACK PaintProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc{};
        GetClientRect(h, &rc);
        // The child is created with control ID 7 and the frame has none, so one procedure can give
        // each its own colour.
        HBRUSH b = CreateSolidBrush(GetDlgCtrlID(h) == 7 ? kChild : kFrame);
        FillRect(dc, &rc, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_KEYDOWN:
        // A recorded message adds two entries, the message and then its lParam. For a mouse
        // message that is the packed client position, so (5,5) is stored as 0x00050005.
        g_seen.push_back(msg);
        g_seen.push_back(static_cast<UINT>(l));
        return 0;
    case WM_DROPFILES: {
        auto drop = reinterpret_cast<HDROP>(w);
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < n; ++i) {
            // With a null buffer the call returns the length without the terminator. The second
            // call passes len + 1 because its size includes the terminator, which lands in the
            // string's own closing slot.
            UINT len = DragQueryFileW(drop, i, nullptr, 0);
            std::u16string name(len, u'\0');
            DragQueryFileW(drop, i, name.data(), len + 1);
            g_dropped.push_back(name);
        }
        // The point has to be read before DragFinish, which ends the handle's life.
        DragQueryPoint(drop, &g_dropPoint);
        DragFinish(drop);
        return 0;
    }
    default: return DefWindowProcW(h, msg, w, l);
    }
}

class AutomationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A class name can be registered only once per process, so the static runs this for the
        // first test and keeps the result for the later ones.
        static bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = PaintProc;
            wc.lpszClassName = u"ZpAutomationPainted";
            return RegisterClassW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        g_seen.clear();
        g_dropped.clear();
        // WS_CLIPCHILDREN keeps the frame's fill out of the child's area. Without it, a frame
        // painted after the child would cover the child's colour.
        m_frame = CreateWindowExW(0, u"ZpAutomationPainted", u"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN,
                                  40, 30, 160, 120, nullptr, nullptr, nullptr, nullptr);
        // The child covers x 20 to 79 and y 30 to 69 of the frame, which the pixel and click
        // positions below rely on. For a WS_CHILD window the menu argument carries the control ID.
        m_child = CreateWindowExW(0, u"ZpAutomationPainted", u"child", WS_CHILD | WS_VISIBLE, 20, 30, 60, 40, m_frame,
                                  reinterpret_cast<HMENU>(7), nullptr, nullptr);
        ASSERT_NE(m_child, nullptr);
        ASSERT_GE(zp::automation::PumpUntilIdle(), 0);
    }
    void TearDown() override {
        // Destroying the frame destroys its child as well, so m_child needs no call of its own.
        DestroyWindow(m_frame);
        zp::automation::PumpUntilIdle();
    }
    HWND m_frame{}, m_child{};
};

// Decodes a PNG into tightly packed RGB bytes, top row first. It returns false when the file can't
// be opened or decoded; if the header already fails, the outputs keep their old values.
bool ReadPng(const std::string& path, int& w, int& h, std::vector<unsigned char>& rgb) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    // The format must be set before PNG_IMAGE_SIZE, which computes the buffer from it: 160 x 120
    // pixels at 3 bytes give 57600.
    img.format = PNG_FORMAT_RGB;
    w = static_cast<int>(img.width);
    h = static_cast<int>(img.height);
    rgb.resize(PNG_IMAGE_SIZE(img));
    bool ok = png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr) != 0;
    png_image_free(&img);
    return ok;
}

}  // namespace

TEST_F(AutomationTest, HeadlessIsTheDisplayInTests) { EXPECT_EQ(zp::automation::BackendName(), "headless"); }

TEST_F(AutomationTest, PaintedPixelsShowFrameAndChild) {
    COLORREF c = 0;
    ASSERT_TRUE(zp::automation::PixelAt(m_frame, 5, 5, c));
    EXPECT_EQ(c, kFrame);
    // The child's origin plus a point inside it, so (50,50) on the frame's surface.
    ASSERT_TRUE(zp::automation::PixelAt(m_frame, 20 + 30, 30 + 20, c));
    EXPECT_EQ(c, kChild);
    // Columns run from 0 to 159, so 160 is the first one outside.
    EXPECT_FALSE(zp::automation::PixelAt(m_frame, 160, 0, c));
    EXPECT_FALSE(zp::automation::PixelAt(m_child, 0, 0, c));  // a child has no surface of its own
    EXPECT_GT(zp::automation::PresentCount(m_frame), 0u);
}

TEST_F(AutomationTest, SavePngWritesTheWindowsPixels) {
    auto path = (std::filesystem::temp_directory_path() / "zp_automation_test.png").string();
    ASSERT_TRUE(zp::automation::SavePng(m_frame, path));
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(ReadPng(path, w, h, rgb));
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
    auto at = [&](int x, int y) {
        // Rows follow each other without padding: pixel (79,69) starts at (69 * 160 + 79) * 3 =
        // 33357.
        size_t i = (static_cast<size_t>(y) * w + x) * 3;
        return RGB(rgb[i], rgb[i + 1], rgb[i + 2]);
    };
    EXPECT_EQ(at(2, 2), kFrame);
    EXPECT_EQ(at(159, 119), kFrame);
    // The child's first and last pixels, then the one diagonally past its corner, catch an offset
    // or size that is wrong by one.
    EXPECT_EQ(at(20, 30), kChild);
    EXPECT_EQ(at(79, 69), kChild);
    EXPECT_EQ(at(80, 70), kFrame);
    std::filesystem::remove(path);
    // Bad handle and unwritable path fail.
    EXPECT_FALSE(zp::automation::SavePng(nullptr, path));
    EXPECT_FALSE(zp::automation::SavePng(m_frame, "/nonexistent-dir/x.png"));
}

TEST_F(AutomationTest, InjectedInputArrivesAtSurfaceCoordinates) {
    ASSERT_TRUE(zp::automation::Click(m_frame, 0, 25, 35));  // in the child at (5,5)
    // PaintProc records the right button only when it goes up, so this press leaves no entry.
    ASSERT_TRUE(zp::automation::MouseDown(m_frame, 1, 100, 100));
    ASSERT_TRUE(zp::automation::MouseUp(m_frame, 1, 100, 100));
    // Keys go to the window with the focus, so it must be set before the key is injected.
    SetFocus(m_child);
    zp::automation::KeyPress(VK_SPACE);
    ASSERT_GE(zp::automation::PumpUntilIdle(), 0);
    std::vector<UINT> expected = {WM_LBUTTONDOWN, static_cast<UINT>(MAKELPARAM(5, 5)), WM_RBUTTONUP,
                                  static_cast<UINT>(MAKELPARAM(100, 100)), WM_KEYDOWN};
    // The key's lParam follows WM_KEYDOWN in g_seen but is not compared, so the list is cut to
    // five entries. Checking the size first means the resize can only shorten it.
    ASSERT_GE(g_seen.size(), expected.size());
    g_seen.resize(expected.size());
    EXPECT_EQ(g_seen, expected);
    EXPECT_FALSE(zp::automation::Click(m_child, 0, 1, 1));  // not a top-level window
    EXPECT_FALSE(zp::automation::MouseMove(nullptr, 1, 1));
}

TEST_F(AutomationTest, DroppedFilesReachTheWindowThatAcceptsThem) {
    std::vector<std::u16string> files = {u"/tmp/영화.mp4", u"/tmp/b.smi"};
    EXPECT_FALSE(zp::automation::DropFiles(m_frame, 10, 10, files));  // nobody accepts files yet
    DragAcceptFiles(m_frame, TRUE);
    ASSERT_TRUE(zp::automation::DropFiles(m_frame, 25, 35, files));  // over the child: its parent accepts
    ASSERT_GE(zp::automation::PumpUntilIdle(), 0);
    EXPECT_EQ(g_dropped, files);
    // The point is relative to the frame that accepted the drop, not to the child under it, where
    // it would be (5,5).
    EXPECT_EQ(g_dropPoint.x, 25);
    EXPECT_EQ(g_dropPoint.y, 35);
    // A stale drop handle answers nothing; a short buffer is cut, not overrun.
    EXPECT_EQ(DragQueryFileW(reinterpret_cast<HDROP>(std::uintptr_t{0x99}), 0xFFFFFFFF, nullptr, 0), 0u);
}

TEST_F(AutomationTest, DragQueryFileTruncatesToTheBuffer) {
    // Static, because a lambda converted to a window procedure can't capture. The procedure leaves
    // out DragFinish so that the handle can still be queried after pumping.
    static HDROP s_drop = nullptr;
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_DROPFILES) {
            s_drop = reinterpret_cast<HDROP>(w);
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    };
    wc.lpszClassName = u"ZpDropKeeper";
    RegisterClassW(&wc);
    HWND h = CreateWindowExW(WS_EX_ACCEPTFILES, u"ZpDropKeeper", u"", WS_POPUP | WS_VISIBLE, 600, 600, 50, 50, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_TRUE(zp::automation::DropFiles(h, 1, 1, {u"abcdef"}));
    zp::automation::PumpUntilIdle();
    ASSERT_NE(s_drop, nullptr);
    WCHAR buf[8];
    // The filler shows which elements a call has written.
    std::fill(std::begin(buf), std::end(buf), u'#');
    // The size 4 includes the terminator, so "abc" fills three elements, the terminator goes to
    // buf[3] and buf[4] must keep its filler.
    EXPECT_EQ(DragQueryFileW(s_drop, 0, buf, 4), 3u);
    EXPECT_EQ(std::u16string(buf), u"abc");
    EXPECT_EQ(buf[4], u'#');
    EXPECT_EQ(DragQueryFileW(s_drop, 1, buf, 8), 0u);  // no second file
    DragFinish(s_drop);
    EXPECT_EQ(DragQueryFileW(s_drop, 0xFFFFFFFF, nullptr, 0), 0u);
    DestroyWindow(h);
}

TEST_F(AutomationTest, HeadlessMessageBoxIsRecordedAndAnsweredAtOnce) {
    struct Case {
        UINT type;
        int answer;
    };
    // The default-button flag picks the answer from the button set: with MB_YESNOCANCEL,
    // MB_DEFBUTTON3 selects the third button, Cancel.
    const Case cases[] = {
        {MB_OK | MB_ICONERROR, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_RETRYCANCEL | MB_DEFBUTTON4, IDRETRY},  // no fourth button: the first
    };
    for (const Case& c : cases) {
        // The count runs on across message boxes, so each case compares it with the value just
        // before its own call.
        int before = zp::automation::LastMessageBox().count;
        // Capturing must begin before the call, since the box is also written to stderr, as a
        // single line holding caption and text.
        testing::internal::CaptureStderr();
        int r = MessageBoxW(m_frame, u"장치를 열 수 없습니다", u"Zorbel", c.type);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r, c.answer) << c.type;
        auto rec = zp::automation::LastMessageBox();
        EXPECT_EQ(rec.count, before + 1);
        EXPECT_EQ(rec.text, u"장치를 열 수 없습니다");
        EXPECT_EQ(rec.caption, u"Zorbel");
        EXPECT_EQ(rec.type, c.type);
        EXPECT_EQ(rec.owner, m_frame);
        EXPECT_NE(err.find("Zorbel"), std::string::npos);
        EXPECT_NE(err.find("장치를 열 수 없습니다"), std::string::npos);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    }
    // A null caption reads "Error", a null text is empty; a bad type is refused.
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxW(nullptr, nullptr, nullptr, MB_OK), IDOK);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(zp::automation::LastMessageBox().caption, u"Error");
    EXPECT_EQ(zp::automation::LastMessageBox().text, u"");
    EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", 0x0F), 0);
}

TEST_F(AutomationTest, PumpUntilIdleGivesUpOnAWindowThatNeverValidates) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_PAINT) return 0;  // never validates: WM_PAINT keeps coming
        return DefWindowProcW(h, m, w, l);
    };
    wc.lpszClassName = u"ZpNeverValid";
    RegisterClassW(&wc);
    HWND h = CreateWindowExW(0, u"ZpNeverValid", u"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                             nullptr);
    // The result -1 tells a queue that never became idle from a successful pump, which returns
    // zero or more.
    EXPECT_EQ(zp::automation::PumpUntilIdle(100), -1);
    // Validating ends the stream of WM_PAINT messages, and the last pump shows that the queue can
    // become idle again.
    ValidateRect(h, nullptr);
    DestroyWindow(h);
    EXPECT_GE(zp::automation::PumpUntilIdle(), 0);
}
