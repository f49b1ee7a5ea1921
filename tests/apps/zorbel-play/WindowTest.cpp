// zorbel-play's main window in the headless display: keys, the right-click menu, full screen with
// the control bar on demand, dropped files, the caption drag and the control bar's own buttons.
#include <dbus/dbus.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <zp/crt.h>

#include "AppFixture.h"
#include "CoverArt.h"
#include "ExifBlock.h"
#include "KeyBindings.h"
#include "Text.h"
#include "VolumeCurve.h"
#include "RunDir.h"
#include "media_fixtures.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using zp::test::PumpUntil;

const auto* g_com = testing::AddGlobalTestEnvironment(new zp::test::ComEnvironment);

fs::path WorkDir() { return zp::test::RunDir("zorbel-play-window"); }
// The files of this run go when the program ends.
const auto* g_cleanup = testing::AddGlobalTestEnvironment(new zp::test::RunDirCleanup("zorbel-play-window"));

// An RGB PNG of width x height whose pixel (x, y) is colour(x, y).
bool WritePng(const std::string& path, int width, int height, const std::function<COLORREF(int, int)>& colour) {
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const COLORREF c = colour(x, y);
            unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = GetRValue(c);
            p[1] = GetGValue(c);
            p[2] = GetBValue(c);
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// A picture whose red grows to the right and green grows downwards, at any path and size: every
// flip and turn shows, and a colour tells where in the picture it is.
bool WriteGradient(const std::string& path, int width, int height) {
    return WritePng(path, width, height, [&](int x, int y) {
        return RGB(x * 255 / (width - 1), y * 255 / (height - 1), 0);
    });
}

std::string GradientPng() {
    const std::string path = (WorkDir() / "gradient.png").string();
    if (!fs::exists(path)) WriteGradient(path, 320, 240);
    return path;
}

std::string Video(double seconds) {
    zp::test::ClipSpec spec;
    spec.seconds = seconds;
    return zp::test::MediaClip(spec);
}

PlayOptions Options(const std::string& file) {
    PlayOptions o;
    o.file = file;
    // Not headless: that mode ends the program once a photo is shown or a medium ends.
    o.headless = false;
    o.width = 640;
    o.height = 480;
    o.sizeGiven = true;
    return o;
}

using ZorbelPlayWindow = zp::test::AppWindowTest;

TEST_F(ZorbelPlayWindow, KeysDrivePlaybackVolumeZoomAndFullScreen) {
    std::string clip = Video(8.0);
    ASSERT_FALSE(clip.empty());
    ASSERT_NE(Start(Options(clip)), nullptr);
    CZorbelPlayWnd& host = m_pFrame->Player();
    ASSERT_TRUE(PumpUntil([&] { return host.IsPlaying() == 1; }));

    Key(VK_SPACE);
    EXPECT_EQ(host.IsPlaying(), 0);
    EXPECT_FALSE(m_pFrame->IsPlaying());
    Key(VK_SPACE);
    EXPECT_EQ(host.IsPlaying(), 1);

    // Right seeks five seconds on, Left five back.
    const LONGLONG before = m_pFrame->Position();
    Key(VK_RIGHT);
    EXPECT_TRUE(PumpUntil([&] { return m_pFrame->Position() >= before + 45000000; }))
        << "position " << m_pFrame->Position() << " after " << before;
    Key(VK_LEFT);
    EXPECT_TRUE(PumpUntil([&] { return m_pFrame->Position() < before + 30000000; })) << m_pFrame->Position();

    // Down lowers the volume by 5 dB a press, Up raises it; it never goes above 0.
    Key(VK_DOWN);
    EXPECT_EQ(host.GetVolumn(), CVolumeCurve::LevelFromPercent(95));
    Key(VK_UP);
    Key(VK_UP);
    EXPECT_EQ(host.GetVolumn(), 0);

    Key(VK_OEM_PLUS);
    EXPECT_NEAR(host.GetZoomScale(), 1.25, 1e-9);
    Key(VK_OEM_MINUS);
    EXPECT_NEAR(host.GetZoomScale(), 1.0, 1e-9);

    // F: the window covers the screen, the host is told; Esc leaves through the host's command.
    RECT rcBefore{};
    ::GetWindowRect(m_hFrame, &rcBefore);
    Key('F');
    ASSERT_TRUE(m_pFrame->IsFullScreen());
    EXPECT_EQ(host.m_bFullScreen, TRUE);
    RECT rcFull{};
    ::GetWindowRect(m_hFrame, &rcFull);
    EXPECT_EQ(rcFull.right - rcFull.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(rcFull.bottom - rcFull.top, GetSystemMetrics(SM_CYSCREEN));
    RECT rcHost{};
    ::GetWindowRect(Host(), &rcHost);
    EXPECT_EQ(rcHost.right - rcHost.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_FALSE(::IsWindowVisible(Bar()));
    Key(VK_ESCAPE);
    EXPECT_FALSE(m_pFrame->IsFullScreen());
    EXPECT_EQ(host.m_bFullScreen, FALSE);
    RECT rcAfter{};
    ::GetWindowRect(m_hFrame, &rcAfter);
    EXPECT_EQ(rcAfter.left, rcBefore.left);
    EXPECT_EQ(rcAfter.right, rcBefore.right);
    EXPECT_EQ(rcAfter.bottom, rcBefore.bottom);
    EXPECT_TRUE(::IsWindowVisible(Bar()));

    // The bar's equaliser button steps through the presets (E opens the equaliser panel).
    const CRect rcEq = m_pFrame->Bar().ButtonRect(ID_CTRL_EQ_NEXT);
    Click(Bar(), 0, rcEq.CenterPoint().x, rcEq.CenterPoint().y);
    EXPECT_EQ(std::u16string(m_pFrame->Bar().GetStatus()), u"EQ: rock");
    Key(VK_OEM_6);
    EXPECT_EQ(std::u16string(m_pFrame->Bar().GetStatus()), u"speed 1.25");

    Key('S');
    EXPECT_EQ(host.IsPlaying(), 0);
    EXPECT_FALSE(m_pFrame->IsPlaying());

    // Q asks the message loop to end.
    zp::automation::KeyPress('Q');
    EXPECT_FALSE(zp::test::Pump(300)) << "Q did not end the message loop";
    MSG msg;
    EXPECT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// A picture larger than the window: it opens fitted.
std::string LargeGradientPng() {
    const std::string path = (WorkDir() / "gradient-large.png").string();
    if (!fs::exists(path)) WriteGradient(path, 1280, 960);
    return path;
}

// A picture smaller than the window shows at its own size in the middle, not blown up; one
// larger is fitted.
TEST_F(ZorbelPlayWindow, APictureThatFitsShowsAtItsOwnSize) {
    const std::string small = (WorkDir() / "small.png").string();
    ASSERT_TRUE(WriteGradient(small, 160, 120));
    ASSERT_NE(Start(Options(small)), nullptr);
    zp::test::Pump(100);
    RECT rc{};
    ::GetClientRect(Host(), &rc);
    const int cx = rc.right / 2, cy = rc.bottom / 2;
    EXPECT_FALSE(m_pFrame->IsFitView());
    EXPECT_NEAR(m_pFrame->Player().GetViewScale(), 1.0, 1e-6);
    // Inside the picture its gradient, 20 pixels outside its edges the background.
    EXPECT_GT(GetRValue(ColourAt(Host(), cx + 70, cy)), 200);
    EXPECT_EQ(ColourAt(Host(), cx + 100, cy), ColourAt(Host(), 5, 5)) << "the picture is wider than 160 pixels";
    EXPECT_EQ(ColourAt(Host(), cx, cy + 80), ColourAt(Host(), 5, 5)) << "the picture is taller than 120 pixels";
    ASSERT_TRUE(m_pFrame->OpenMedia(CString(fs::path(LargeGradientPng()).u16string().c_str()), 0));
    zp::test::Pump(100);
    EXPECT_TRUE(m_pFrame->IsFitView());
    EXPECT_LT(m_pFrame->Player().GetViewScale(), 1.0);
}

// A transparent picture (black text on nothing) shows over the checkerboard, not on black.
TEST_F(ZorbelPlayWindow, ATransparentPictureShowsOverTheCheckerboard) {
    // 160 x 120, clear but for an opaque black band across the middle rows.
    std::vector<unsigned char> rgba(160 * 120 * 4, 0);
    for (int y = 56; y < 64; ++y)
        for (int x = 0; x < 160; ++x) rgba[(static_cast<size_t>(y) * 160 + x) * 4 + 3] = 255;
    const std::string path = (WorkDir() / "clear.png").string();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 160;
    image.height = 120;
    image.format = PNG_FORMAT_RGBA;
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr), 0);
    ASSERT_NE(Start(Options(path)), nullptr);
    ASSERT_EQ(m_pFrame->MediaType(), 2);
    zp::test::Pump(100);
    RECT rc{};
    ::GetClientRect(Host(), &rc);
    // Shown at its own size, centred: its top left corner and the squares counted from it.
    const int left = (rc.right - 160) / 2, top = (rc.bottom - 120) / 2;
    const COLORREF light = RGB(0xCC, 0xCC, 0xCC), dark = RGB(0x99, 0x99, 0x99);
    EXPECT_EQ(ColourAt(Host(), left + 4, top + 4), light);
    EXPECT_EQ(ColourAt(Host(), left + 12, top + 4), dark);
    EXPECT_EQ(ColourAt(Host(), left + 12, top + 12), light);
    EXPECT_EQ(ColourAt(Host(), left + 80, top + 60), RGB(0, 0, 0)) << "the opaque band";
    EXPECT_NE(ColourAt(Host(), left - 20, top + 4), light) << "the checkerboard stays behind the picture";
}

// Without --size each file gives the window its size (a portrait picture after a landscape one
// makes it tall), until the user sizes the window: then the next file keeps that size.
TEST_F(ZorbelPlayWindow, EachFileSizesTheWindowUntilTheUserDoes) {
    const std::string wide = (WorkDir() / "wide.png").string(), tall = (WorkDir() / "tall.png").string();
    ASSERT_TRUE(WriteGradient(wide, 600, 300));
    ASSERT_TRUE(WriteGradient(tall, 300, 600));
    PlayOptions o = Options(wide);
    o.sizeGiven = false;
    ASSERT_NE(Start(o), nullptr);
    auto hostSize = [&] {
        RECT rc{};
        ::GetClientRect(Host(), &rc);
        return SIZE{rc.right, rc.bottom};
    };
    EXPECT_EQ(hostSize().cx, 600);
    EXPECT_EQ(hostSize().cy, 300);
    ASSERT_TRUE(m_pFrame->OpenMedia(CString(fs::path(tall).u16string().c_str()), 0));
    zp::test::Pump(50);
    EXPECT_EQ(hostSize().cy, 600) << "the window kept the last file's size";
    EXPECT_EQ(hostSize().cx, 480) << "narrower than the bar needs";
    // The user makes it another size: it stays for the next file.
    RECT rcWindow{};
    ::GetWindowRect(m_hFrame, &rcWindow);
    ::MoveWindow(m_hFrame, rcWindow.left, rcWindow.top, 700, 500, TRUE);
    zp::test::Pump(50);
    const SIZE chosen = hostSize();
    ASSERT_TRUE(m_pFrame->OpenMedia(CString(fs::path(wide).u16string().c_str()), 0));
    zp::test::Pump(50);
    EXPECT_EQ(hostSize().cx, chosen.cx);
    EXPECT_EQ(hostSize().cy, chosen.cy);
}

TEST_F(ZorbelPlayWindow, PhotoKeysTurnAndFlipThePicture) {
    ASSERT_NE(Start(Options(LargeGradientPng())), nullptr);
    ASSERT_EQ(m_pFrame->MediaType(), 2);
    zp::test::Pump(100);
    RECT rc{};
    ::GetClientRect(Host(), &rc);
    const int cx = rc.right / 2, cy = rc.bottom / 2;
    // The picture is fitted and centred: sample a little left and right, above and below the centre.
    auto red = [&](int dx, int dy) { return GetRValue(ColourAt(Host(), cx + dx, cy + dy)); };
    auto green = [&](int dx, int dy) { return GetGValue(ColourAt(Host(), cx + dx, cy + dy)); };
    EXPECT_LT(red(-200, 0) + 100, red(200, 0));
    EXPECT_LT(green(0, -150) + 100, green(0, 150));

    // I shows the photo information in the bar: the pixel size first.
    Key('I');
    std::u16string status(m_pFrame->Bar().GetStatus());
    EXPECT_EQ(status.rfind(u"1280 x 960  ", 0), 0u) << std::string(status.begin(), status.end());

    Key('H');
    zp::test::Pump(50);
    EXPECT_GT(red(-200, 0), red(200, 0) + 100) << "H flips left and right";
    EXPECT_LT(green(0, -150) + 100, green(0, 150));
    Key('H');
    Key('V');
    zp::test::Pump(50);
    EXPECT_GT(green(0, -150), green(0, 150) + 100) << "V flips top and bottom";
    EXPECT_LT(red(-150, 0) + 100, red(150, 0));
    Key('V');
    Key('R');
    zp::test::Pump(50);
    // A quarter turn: the red gradient now runs vertically, the green one horizontally.
    EXPECT_GT(std::abs(red(0, -150) - red(0, 150)), 100);
    EXPECT_LT(std::abs(red(-100, 0) - red(100, 0)), 60);

}

TEST_F(ZorbelPlayWindow, RightClickOpensTheMenuAndItsItemsAct) {
    std::string clip = Video(4.0);
    ASSERT_FALSE(clip.empty());
    ASSERT_NE(Start(Options(clip)), nullptr);
    CZorbelPlayWnd& host = m_pFrame->Player();
    ASSERT_TRUE(PumpUntil([&] { return host.IsPlaying() == 1; }));
    CContextMenu& menu = m_pFrame->Menu();

    // Over the picture: the video window passes its mouse input on to the host.
    RECT rcHost{};
    ::GetClientRect(Host(), &rcHost);
    const int mx = rcHost.right / 2, my = rcHost.bottom / 2;
    Click(Host(), 1, mx, my);
    ASSERT_TRUE(menu.IsOpen());
    ASSERT_TRUE(::IsWindowVisible(menu.GetSafeHwnd()));
    ASSERT_GE(menu.Items().size(), 3u);
    EXPECT_EQ(menu.Items()[0].nID, static_cast<UINT>(ID_CTRL_PLAYPAUSE));
    // Its top-left corner is at the click, and it is drawn over the video.
    RECT rcMenu{};
    ::GetWindowRect(menu.GetSafeHwnd(), &rcMenu);
    POINT click{mx, my};
    ::ClientToScreen(Host(), &click);
    EXPECT_EQ(rcMenu.left, click.x);
    // A menu taller than the room below the click is moved up to end at the frame's bottom.
    RECT rcFrame{};
    ::GetClientRect(m_pFrame->GetSafeHwnd(), &rcFrame);
    POINT frameBottom{0, rcFrame.bottom};
    ::ClientToScreen(m_pFrame->GetSafeHwnd(), &frameBottom);
    EXPECT_EQ(rcMenu.top, std::min<LONG>(click.y, frameBottom.y - (rcMenu.bottom - rcMenu.top)));
    zp::test::Pump(50);
    CRect rcLast = menu.ItemRect(menu.Items().size() - 1);
    EXPECT_EQ(ColourAt(menu.GetSafeHwnd(), rcLast.right - 4, rcLast.top + 2), RGB(44, 44, 50));

    // The second item stops.
    ASSERT_EQ(menu.Items()[1].nID, static_cast<UINT>(ID_CTRL_STOP));
    CRect rcStop = menu.ItemRect(1);
    Click(menu.GetSafeHwnd(), 0, rcStop.left + 10, rcStop.top + 5);
    EXPECT_FALSE(menu.IsOpen());
    EXPECT_FALSE(::IsWindowVisible(menu.GetSafeHwnd()));
    EXPECT_EQ(host.IsPlaying(), 0);

    // Esc and a click beside it close the menu without doing anything.
    Click(Host(), 1, mx, my);
    ASSERT_TRUE(menu.IsOpen());
    Key(VK_ESCAPE);
    EXPECT_FALSE(menu.IsOpen());
    Click(Host(), 1, mx, my);
    ASSERT_TRUE(menu.IsOpen());
    Click(Host(), 0, 5, 5);
    EXPECT_FALSE(menu.IsOpen());
    EXPECT_EQ(host.IsPlaying(), 0);
    EXPECT_FALSE(m_pFrame->IsFullScreen());
}

TEST_F(ZorbelPlayWindow, FullScreenShowsTheBarWhenThePointerEntersTheBottom) {
    const struct {
        const char* name;
        std::string file;
    } cases[] = {{"photo", GradientPng()}, {"video", Video(4.0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        ASSERT_NE(Start(Options(c.file)), nullptr);
        Key('F');
        ASSERT_TRUE(m_pFrame->IsFullScreen());
        EXPECT_FALSE(m_pFrame->IsBarShown());
        RECT rc{};
        ::GetClientRect(Host(), &rc);
        MoveTo(Host(), rc.right / 2, rc.bottom / 2);
        EXPECT_FALSE(m_pFrame->IsBarShown());
        MoveTo(Host(), rc.right / 2, rc.bottom - 10);
        ASSERT_TRUE(m_pFrame->IsBarShown()) << "no UM_MOUSE_RECT on entering the bottom";
        EXPECT_TRUE(::IsWindowVisible(Bar()));
        zp::test::Pump(50);
        // The bar is drawn over the media.
        EXPECT_EQ(ColourAt(Bar(), 4, CControlBar::Height() - 3), RGB(32, 32, 36));
        MoveTo(Host(), rc.right / 2, rc.bottom / 3);
        EXPECT_FALSE(m_pFrame->IsBarShown()) << "the bar stays after the pointer left the bottom";
        EXPECT_FALSE(::IsWindowVisible(Bar()));
        Close();
    }
}

TEST_F(ZorbelPlayWindow, DroppedFilesOpenWithTheTypeOfTheirExtension) {
    std::string clip = Video(2.0);
    ASSERT_FALSE(clip.empty());
    ASSERT_NE(Start(Options(clip)), nullptr);
    ASSERT_EQ(m_pFrame->MediaType(), 3);
    const std::string photo = GradientPng();
    std::u16string wide(photo.begin(), photo.end());
    ASSERT_TRUE(zp::automation::DropFiles(m_hFrame, 100, 100, {wide}));
    zp::test::Pump(100);
    EXPECT_EQ(m_pFrame->MediaType(), 2);
    EXPECT_EQ(std::u16string(m_pFrame->Player().GetMediaFilePath()), wide);

    // A file that is not there: the window stays and says so; what was shown stays.
    const std::u16string missing = u"/nonexistent/zorbel-play/none.mp4";
    ASSERT_TRUE(zp::automation::DropFiles(m_hFrame, 100, 100, {missing}));
    zp::test::Pump(100);
    EXPECT_TRUE(::IsWindow(m_hFrame));
    EXPECT_EQ(m_pFrame->MediaType(), 2);
    std::u16string status(m_pFrame->Bar().GetStatus());
    EXPECT_NE(status.find(u"cannot open"), std::u16string::npos);
    MSG msg;
    EXPECT_FALSE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << "a bad drop ended the program";
}

// A drag as a user makes it: the press, then moves and the release while the window's move loop
// runs (from another thread, as the pointer would). The pointer moves in screen coordinates while
// the window follows it, so each point is given on the surface where the window is at that moment.
void Drag(HWND hFrame, POINT fromSurface, POINT surfaceOffset, int dx, int dy) {
    POINT origin{0, 0};
    ::ClientToScreen(hFrame, &origin);
    const POINT start{fromSurface.x - surfaceOffset.x + origin.x, fromSurface.y - surfaceOffset.y + origin.y};
    auto surfaceAt = [=](int x, int y) {
        POINT now{0, 0};
        ::ClientToScreen(hFrame, &now);
        return POINT{x - now.x + surfaceOffset.x, y - now.y + surfaceOffset.y};
    };
    zp::automation::MouseDown(hFrame, 0, fromSurface.x, fromSurface.y);
    std::thread mover([=] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        POINT p = surfaceAt(start.x + dx / 2, start.y + dy / 2);
        zp::automation::MouseMove(hFrame, p.x, p.y);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        p = surfaceAt(start.x + dx, start.y + dy);
        zp::automation::MouseMove(hFrame, p.x, p.y);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        p = surfaceAt(start.x + dx, start.y + dy);
        zp::automation::MouseUp(hFrame, 0, p.x, p.y);
    });
    zp::test::Pump(500);
    mover.join();
    zp::test::Pump(50);
}

TEST_F(ZorbelPlayWindow, DraggingTheVideoMovesTheWindowButNotInFullScreen) {
    std::string clip = Video(4.0);
    ASSERT_FALSE(clip.empty());
    ASSERT_NE(Start(Options(clip)), nullptr);
    RECT before{};
    ::GetWindowRect(m_hFrame, &before);
    RECT rcHost{};
    ::GetClientRect(Host(), &rcHost);
    Drag(m_hFrame, SurfacePoint(Host(), rcHost.right / 2, rcHost.bottom / 2), SurfacePoint(m_hFrame, 0, 0), 45, 30);
    RECT after{};
    ::GetWindowRect(m_hFrame, &after);
    EXPECT_EQ(after.left - before.left, 45);
    EXPECT_EQ(after.top - before.top, 30);
    EXPECT_EQ(after.right - after.left, before.right - before.left);

    Key('F');
    ASSERT_TRUE(m_pFrame->IsFullScreen());
    RECT full{};
    ::GetWindowRect(m_hFrame, &full);
    ::GetClientRect(Host(), &rcHost);
    Drag(m_hFrame, SurfacePoint(Host(), rcHost.right / 2, rcHost.bottom / 2), SurfacePoint(m_hFrame, 0, 0), 40, 40);
    RECT still{};
    ::GetWindowRect(m_hFrame, &still);
    EXPECT_EQ(still.left, full.left);
    EXPECT_EQ(still.top, full.top);
}

TEST_F(ZorbelPlayWindow, ControlBarButtonsAndSeekBarAct) {
    std::string clip = Video(6.0);
    ASSERT_FALSE(clip.empty());
    ASSERT_NE(Start(Options(clip)), nullptr);
    CZorbelPlayWnd& host = m_pFrame->Player();
    ASSERT_TRUE(PumpUntil([&] { return host.IsPlaying() == 1; }));
    zp::test::Pump(50);
    // The bar paints its play/pause button face and the pause glyph while playing.
    CRect rcPlay = m_pFrame->Bar().ButtonRect(ID_CTRL_PLAYPAUSE);
    ASSERT_FALSE(rcPlay.IsRectEmpty());
    EXPECT_EQ(ColourAt(Bar(), rcPlay.left + 1, rcPlay.top + 1), RGB(58, 58, 66));
    const CPoint centre = rcPlay.CenterPoint();
    EXPECT_EQ(ColourAt(Bar(), centre.x - 4, centre.y), RGB(230, 230, 230));

    Click(Bar(), 0, centre.x, centre.y);
    EXPECT_EQ(host.IsPlaying(), 0);
    Click(Bar(), 0, centre.x, centre.y);
    EXPECT_EQ(host.IsPlaying(), 1);

    // A click at the middle of the seek bar goes to the middle of the medium.
    CRect rcSeek = m_pFrame->Bar().SeekRect();
    Click(Bar(), 0, rcSeek.left + rcSeek.Width() / 2, rcSeek.CenterPoint().y);
    const LONGLONG half = m_pFrame->Duration() / 2;
    EXPECT_TRUE(PumpUntil([&] {
        return m_pFrame->Position() >= half - 3000000 && m_pFrame->Position() <= half + 10000000;
    })) << m_pFrame->Position() << " vs " << half;

    CRect rcStop = m_pFrame->Bar().ButtonRect(ID_CTRL_STOP);
    Click(Bar(), 0, rcStop.CenterPoint().x, rcStop.CenterPoint().y);
    EXPECT_EQ(host.IsPlaying(), 0);
}

}  // namespace

namespace {

TEST_F(ZorbelPlayWindow, AtTheEndTheWindowStopsAndStays) {
    std::string clip = Video(1.0);
    ASSERT_FALSE(clip.empty());
    ASSERT_NE(Start(Options(clip)), nullptr);
    CZorbelPlayWnd& host = m_pFrame->Player();
    ASSERT_TRUE(PumpUntil([&] { return host.IsPlaying() == 1; }));
    EXPECT_TRUE(PumpUntil([&] { return !m_pFrame->IsPlaying(); }, 5000)) << "still playing at " << m_pFrame->Position();
    EXPECT_EQ(host.IsPlaying(), 0);
    EXPECT_TRUE(::IsWindow(m_hFrame));
    MSG msg;
    EXPECT_FALSE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << "the window ended at the end of the video";
    // Space plays it again from the start.
    Key(VK_SPACE);
    EXPECT_EQ(host.IsPlaying(), 1);
    EXPECT_TRUE(PumpUntil([&] { return m_pFrame->Position() > 0 && m_pFrame->Position() < 8000000; }));
}

}  // namespace

namespace {

std::u16string WideOf(const std::string& s) { return std::u16string(s.begin(), s.end()); }
// The path a window has open, for messages and names (the test's paths are ASCII).
std::string Narrow(const CString& s) {
    std::u16string w(s);
    return std::string(w.begin(), w.end());
}

// Posts the display's timer ticks straight to it: its fading counts ticks, so no waiting.
void TickOsd(COsdWnd& osd, int n) {
    for (int i = 0; i < n; ++i) ::SendMessageW(osd.GetSafeHwnd(), WM_TIMER, COsdWnd::kTimerID, 0);
}

TEST_F(ZorbelPlayWindow, TwoQuickRightPressesSeekTenSecondsAndTheEndIsNotARewind) {
    std::string clip = Video(40.0);
    ASSERT_FALSE(clip.empty());
    ASSERT_NE(Start(Options(clip)), nullptr);
    CZorbelPlayWnd& host = m_pFrame->Player();
    ASSERT_TRUE(PumpUntil([&] { return host.IsPlaying() == 1 && m_pFrame->Position() > 0; }));
    // Paused, the position stands still, so the two steps show exactly.
    Key(VK_SPACE);
    ASSERT_EQ(host.IsPlaying(), 0);
    zp::test::Pump(200);
    const LONGLONG before = m_pFrame->Position();
    zp::automation::KeyPress(VK_RIGHT);
    zp::automation::KeyPress(VK_RIGHT);
    zp::test::Pump(20);
    EXPECT_EQ(m_pFrame->SeekTarget(), before + 100000000) << "before " << before;
    EXPECT_TRUE(PumpUntil([&] { return m_pFrame->Position() >= before + 99000000; }))
        << "position " << m_pFrame->Position() << " after " << before;
    EXPECT_LE(m_pFrame->Position(), before + 101000000);

    // A held key: every repeat counts.
    const LONGLONG held = m_pFrame->SeekTarget();
    for (int i = 0; i < 4; ++i) zp::automation::KeyDown(VK_RIGHT);
    zp::automation::KeyUp(VK_RIGHT);
    zp::test::Pump(20);
    EXPECT_EQ(m_pFrame->SeekTarget(), held + 200000000);

    // Right near the end goes to the last second and the medium plays out: no stop, no rewind.
    Key(VK_SPACE);
    ASSERT_EQ(host.IsPlaying(), 1);
    CControlBar& bar = m_pFrame->Bar();
    CRect rcEnd = bar.SeekRect();
    Click(Bar(), 0, rcEnd.left + rcEnd.Width() * 17 / 20, rcEnd.CenterPoint().y);
    ASSERT_TRUE(PumpUntil([&] { return m_pFrame->Position() >= m_pFrame->Duration() * 17 / 20 - 5000000; }))
        << m_pFrame->Position();
    zp::test::Pump(1100);  // the next press starts from the reported position
    Key(VK_RIGHT);
    const LONGLONG last = m_pFrame->Duration() - 10000000;
    EXPECT_EQ(m_pFrame->SeekTarget(), last);
    EXPECT_TRUE(host.IsPlaying());
    EXPECT_TRUE(PumpUntil([&] { return m_pFrame->Position() >= last - 2000000 || !m_pFrame->IsPlaying(); }));
    EXPECT_GE(m_pFrame->Position(), last - 2000000) << "the seek near the end rewound";
}

TEST_F(ZorbelPlayWindow, PlusZoomsFromTheFitAndTheWheelKeepsThePointUnderThePointer) {
    const std::string photo = (WorkDir() / "big-gradient.png").string();
    ASSERT_TRUE(WriteGradient(photo, 1280, 960));
    ASSERT_NE(Start(Options(photo)), nullptr);
    ASSERT_EQ(m_pFrame->MediaType(), 2);
    CZorbelPlayWnd& host = m_pFrame->Player();
    zp::test::Pump(50);
    // Fitted into 640x480: half size. + zooms one step from there about the middle.
    const double fit = host.GetViewScale();
    EXPECT_NEAR(fit, 0.5, 1e-9);
    RECT rc{};
    ::GetClientRect(Host(), &rc);
    const COLORREF middle = ColourAt(Host(), rc.right / 2, rc.bottom / 2);
    Key(VK_OEM_PLUS);
    EXPECT_NEAR(host.GetViewScale(), fit * 1.25, 1e-9);
    zp::test::Pump(50);
    const COLORREF middleAfter = ColourAt(Host(), rc.right / 2, rc.bottom / 2);
    EXPECT_NEAR(GetRValue(middleAfter), GetRValue(middle), 2);
    EXPECT_NEAR(GetGValue(middleAfter), GetGValue(middle), 2);

    // The wheel over the picture zooms at the pointer: the colour under it stays, the colour
    // elsewhere moves. Red tells x in the picture, green y.
    const struct {
        int x, y;
    } points[] = {{150, 120}, {500, 400}, {80, 420}};
    for (const auto& p : points) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        const COLORREF under = ColourAt(Host(), p.x, p.y);
        const double scale = host.GetViewScale();
        POINT screen{p.x, p.y};
        ::ClientToScreen(Host(), &screen);
        POINT surface = SurfacePoint(Host(), p.x, p.y);
        ASSERT_TRUE(zp::automation::MouseWheel(m_hFrame, WHEEL_DELTA, surface.x, surface.y));
        zp::test::Pump(80);
        // A step across 1:1 stops there.
        EXPECT_NEAR(host.GetViewScale(), scale < 1 && scale * 1.25 > 1 ? 1.0 : scale * 1.25, 1e-9);
        const COLORREF now = ColourAt(Host(), p.x, p.y);
        EXPECT_NEAR(GetRValue(now), GetRValue(under), 2);
        EXPECT_NEAR(GetGValue(now), GetGValue(under), 2);
    }
    // Turning it back zooms out at the pointer the same way.
    POINT surface = SurfacePoint(Host(), 500, 400);
    const COLORREF under = ColourAt(Host(), 500, 400);
    ASSERT_TRUE(zp::automation::MouseWheel(m_hFrame, -WHEEL_DELTA, surface.x, surface.y));
    zp::test::Pump(80);
    EXPECT_NEAR(GetRValue(ColourAt(Host(), 500, 400)), GetRValue(under), 2);
    EXPECT_NEAR(GetGValue(ColourAt(Host(), 500, 400)), GetGValue(under), 2);
}

// The volume slider is in percent of loudness: its middle is half as loud (-10 dB), not near
// silence, and the display says the percentage.
TEST_F(ZorbelPlayWindow, TheVolumeSliderAndKeysGoByPercentOfLoudness) {
    std::string clip = Video(4.0);
    ASSERT_FALSE(clip.empty());
    ASSERT_NE(Start(Options(clip)), nullptr);
    CZorbelPlayWnd& host = m_pFrame->Player();
    const CRect rcVolume = m_pFrame->Bar().VolumeRect();
    ASSERT_FALSE(rcVolume.IsRectEmpty());
    Click(Bar(), 0, rcVolume.left + rcVolume.Width() / 2, rcVolume.CenterPoint().y);
    EXPECT_EQ(host.GetVolumn(), -1000) << "the middle of the slider";
    EXPECT_EQ(std::u16string(m_pFrame->Osd().Lines()[0]), u"Volume: 50 %");
    Key(VK_UP);
    EXPECT_EQ(host.GetVolumn(), CVolumeCurve::LevelFromPercent(55));
    EXPECT_EQ(std::u16string(m_pFrame->Osd().Lines()[0]), u"Volume: 55 %");
    Click(Bar(), 0, rcVolume.left, rcVolume.CenterPoint().y);
    EXPECT_EQ(host.GetVolumn(), -10000) << "the left end is silence";
    EXPECT_EQ(std::u16string(m_pFrame->Osd().Lines()[0]), u"Volume: 0 %");
}

// The window names a minimum size (the display keeps the user's drags above it) at which every
// medium's buttons and the volume slider sit side by side inside the bar.
TEST_F(ZorbelPlayWindow, AtItsMinimumSizeTheBarsControlsNeitherOverlapNorGetCutOff) {
    std::string clip = Video(2.0);
    ASSERT_FALSE(clip.empty());
    for (const std::string& file : {clip, GradientPng()}) {
        SCOPED_TRACE(file);
        ASSERT_NE(Start(Options(file)), nullptr);
        MINMAXINFO info{};
        ::SendMessageW(m_hFrame, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
        EXPECT_GE(info.ptMinTrackSize.y, CControlBar::Height() + 100);
        ::MoveWindow(m_hFrame, 0, 0, info.ptMinTrackSize.x, info.ptMinTrackSize.y, TRUE);
        zp::test::Pump(50);
        CControlBar& bar = m_pFrame->Bar();
        RECT rcBar{};
        ::GetClientRect(Bar(), &rcBar);
        std::vector<CRect> parts;
        for (UINT id = ID_CTRL_PLAYPAUSE; id <= ID_CTRL_LAST; ++id)
            if (bar.HasButton(id)) parts.push_back(bar.ButtonRect(id));
        if (!bar.VolumeRect().IsRectEmpty()) parts.push_back(bar.VolumeRect());
        ASSERT_GT(parts.size(), 5u);
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_GE(parts[i].left, 0);
            EXPECT_LE(parts[i].right, rcBar.right) << "control " << i << " is cut off";
            EXPECT_GE(parts[i].Width(), 16) << "control " << i;
            for (size_t j = i + 1; j < parts.size(); ++j) {
                CRect overlap;
                EXPECT_FALSE(overlap.IntersectRect(&parts[i], &parts[j])) << "controls " << i << " and " << j;
            }
        }
    }
}

TEST_F(ZorbelPlayWindow, TheWheelOverAVideoSetsTheVolumeAndADoubleClickGoesFullScreen) {
    std::string clip = Video(6.0);
    ASSERT_FALSE(clip.empty());
    ASSERT_NE(Start(Options(clip)), nullptr);
    CZorbelPlayWnd& host = m_pFrame->Player();
    ASSERT_TRUE(PumpUntil([&] { return host.IsPlaying() == 1; }));
    RECT rc{};
    ::GetClientRect(Host(), &rc);
    POINT surface = SurfacePoint(Host(), rc.right / 2, rc.bottom / 2);
    ASSERT_TRUE(zp::automation::MouseWheel(m_hFrame, -2 * WHEEL_DELTA, surface.x, surface.y));
    zp::test::Pump(50);
    EXPECT_EQ(host.GetVolumn(), CVolumeCurve::LevelFromPercent(96)) << "two notches down are 4 %";
    EXPECT_NEAR(host.GetZoomScale(), 1.0, 1e-9) << "the wheel zoomed a video";

    // Two clicks in quick succession toggle full screen, twice back.
    ASSERT_FALSE(m_pFrame->IsFullScreen());
    zp::automation::Click(m_hFrame, 0, surface.x, surface.y);
    zp::automation::Click(m_hFrame, 0, surface.x, surface.y);
    zp::test::Pump(100);
    EXPECT_TRUE(m_pFrame->IsFullScreen());
    ::GetClientRect(Host(), &rc);
    // Full screen fits the video; + zooms one step from that fit (160x120 on the whole screen).
    const double fit = std::min(rc.right / 160.0, rc.bottom / 120.0);
    Key(VK_OEM_PLUS);
    EXPECT_NEAR(host.GetZoomScale(), fit * 1.25, 1e-9);
    surface = SurfacePoint(Host(), rc.right / 2, rc.bottom / 2);
    zp::automation::Click(m_hFrame, 0, surface.x, surface.y);
    zp::automation::Click(m_hFrame, 0, surface.x, surface.y);
    zp::test::Pump(100);
    EXPECT_FALSE(m_pFrame->IsFullScreen());
}

TEST_F(ZorbelPlayWindow, EachMediumShowsOnlyTheControlsThatApply) {
    const std::string audio = (WorkDir() / "tone.m4a").string();
    {
        zp::test::ClipSpec spec;
        spec.seconds = 3.0;
        std::string clip = zp::test::MediaClip(spec);
        ASSERT_FALSE(clip.empty());
        fs::copy_file(clip, audio, fs::copy_options::overwrite_existing);
    }
    const UINT transport[] = {ID_CTRL_PLAYPAUSE, ID_CTRL_STOP, ID_CTRL_SEEK_BACK, ID_CTRL_SEEK_FORWARD, ID_CTRL_MUTE};
    const UINT view[] = {ID_CTRL_ZOOM_IN, ID_CTRL_ZOOM_OUT, ID_CTRL_FIT};
    const UINT photoOnly[] = {ID_CTRL_ROTATE, ID_CTRL_FLIP_H, ID_CTRL_FLIP_V, ID_CTRL_INFO};
    const struct {
        const char* name;
        std::string file;
        int type;
        bool transport, view, photo;
    } cases[] = {
        {"photo", GradientPng(), 2, false, true, true},
        {"video", Video(3.0), 3, true, true, false},
        {"audio", audio, 4, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Start(Options(c.file)), nullptr);
        ASSERT_EQ(m_pFrame->MediaType(), c.type);
        CControlBar& bar = m_pFrame->Bar();
        for (UINT id : transport) EXPECT_EQ(bar.HasButton(id), c.transport) << id;
        for (UINT id : view) EXPECT_EQ(bar.HasButton(id), c.view) << id;
        for (UINT id : photoOnly) EXPECT_EQ(bar.HasButton(id), c.photo) << id;
        for (UINT id : {ID_CTRL_FULLSCREEN, ID_CTRL_NEXT_FILE, ID_CTRL_PREV_FILE, ID_CTRL_OPEN})
            EXPECT_TRUE(bar.HasButton(id)) << id;
        EXPECT_FALSE(bar.HasButton(ID_CTRL_SLOWER)) << "a speed button that looks like rewind";
        EXPECT_EQ(bar.HasSeekBar(), c.transport);
        zp::test::Pump(50);
        // No seek bar drawn over a photo: its row is the bar's background.
        if (!c.transport) {
            EXPECT_EQ(ColourAt(Bar(), 200, 12), RGB(32, 32, 36));
        }
        Close();
    }
}

TEST_F(ZorbelPlayWindow, TheForwardButtonSeeksAndTooltipsNameTheButtons) {
    std::string clip = Video(20.0);
    ASSERT_FALSE(clip.empty());
    ASSERT_NE(Start(Options(clip)), nullptr);
    CZorbelPlayWnd& host = m_pFrame->Player();
    ASSERT_TRUE(PumpUntil([&] { return host.IsPlaying() == 1; }));
    Key(VK_SPACE);
    zp::test::Pump(200);
    const LONGLONG before = m_pFrame->Position();
    CRect rcForward = m_pFrame->Bar().ButtonRect(ID_CTRL_SEEK_FORWARD);
    Click(Bar(), 0, rcForward.CenterPoint().x, rcForward.CenterPoint().y);
    EXPECT_EQ(m_pFrame->SeekTarget(), before + 100000000);
    EXPECT_TRUE(PumpUntil([&] { return m_pFrame->Position() >= before + 99000000; })) << m_pFrame->Position();
    EXPECT_EQ(host.IsPlaying(), 0) << "the button changed more than the position";

    // Resting on a button shows its tip above it (the delay is the bar's timer).
    CRect rcFull = m_pFrame->Bar().ButtonRect(ID_CTRL_FULLSCREEN);
    MoveTo(Bar(), rcFull.CenterPoint().x, rcFull.CenterPoint().y);
    CTipWnd& tip = m_pFrame->Bar().Tip();
    EXPECT_TRUE(PumpUntil([&] { return tip.IsShown(); })) << "no tooltip";
    EXPECT_EQ(std::u16string(tip.Text()), u"Full screen (F)");
    RECT rcTip{}, rcBar{};
    ::GetWindowRect(tip.GetSafeHwnd(), &rcTip);
    ::GetWindowRect(Bar(), &rcBar);
    EXPECT_LE(rcTip.bottom, rcBar.top + rcFull.top);
    EXPECT_TRUE(::IsWindowVisible(tip.GetSafeHwnd()));
    // Leaving the button takes it away.
    MoveTo(Host(), 20, 20);
    EXPECT_TRUE(PumpUntil([&] { return !tip.IsShown(); }));
}

TEST_F(ZorbelPlayWindow, TheOnScreenDisplayNamesEachChange) {
    std::string clip = Video(6.0);
    ASSERT_FALSE(clip.empty());
    ASSERT_NE(Start(Options(clip)), nullptr);
    CZorbelPlayWnd& host = m_pFrame->Player();
    ASSERT_TRUE(PumpUntil([&] { return host.IsPlaying() == 1; }));
    // Paused, nothing draws over the display but itself.
    Key(VK_SPACE);
    COsdWnd& osd = m_pFrame->Osd();
    const struct {
        UINT key;
        const char16_t* text;
    } cases[] = {
        {VK_DOWN, u"Volume: 95 %"}, {'M', u"mute"},         {'M', u"sound on"},
        {VK_OEM_6, u"speed 1.25"},    {'P', u"equaliser: rock (for sound files)"}, {VK_OEM_PLUS, u"zoom 125 %"},
        {VK_RIGHT, u"0:0"},           {'0', u"fit to the window"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        Key(c.key);
        ASSERT_TRUE(osd.IsShown());
        ASSERT_EQ(osd.Lines().size(), 1u);
        EXPECT_EQ(std::u16string(osd.Lines()[0]).rfind(c.text, 0), 0u);
    }
}

// What the display draws and how it fades, where nothing else draws under it: the window without a
// file. That it stays on the screen over a playing video is checked on a real X server.
TEST_F(ZorbelPlayWindow, TheOnScreenDisplayIsDrawnAndFadesByItsTimer) {
    ASSERT_NE(Start(Options("")), nullptr);
    COsdWnd& osd = m_pFrame->Osd();
    Key(VK_DOWN);
    ASSERT_TRUE(osd.IsShown());
    EXPECT_EQ(std::u16string(osd.Lines()[0]), u"Volume: 95 %");
    zp::test::Pump(50);
    RECT rcOsd{};
    ::GetWindowRect(osd.GetSafeHwnd(), &rcOsd);
    const int w = rcOsd.right - rcOsd.left, h = rcOsd.bottom - rcOsd.top;
    // The display's bright pixels, from one read of the frame's surface (a read per pixel copies
    // the whole surface each time, which the sanitizer builds take minutes over).
    auto brightPixels = [&] {
        const POINT origin = SurfacePoint(osd.GetSafeHwnd(), 0, 0);
        std::vector<std::uint32_t> pixels;
        int width = 0, height = 0;
        if (!zp::automation::ReadPixels(m_hFrame, pixels, width, height)) return -1;
        int n = 0;
        for (int y = origin.y; y < origin.y + h && y < height; ++y)
            for (int x = origin.x; x < origin.x + w && x < width; ++x) {
                if (x < 0 || y < 0) continue;
                const std::uint32_t p = pixels[static_cast<size_t>(y) * width + x];
                if (((p >> 16) & 0xFF) > 150 && ((p >> 8) & 0xFF) > 150) ++n;
            }
        return n;
    };
    EXPECT_EQ(ColourAt(osd.GetSafeHwnd(), 1, 1), RGB(16, 16, 20));
    const int full = brightPixels();
    EXPECT_GT(full, 20);

    // A second at full strength, then it fades and goes; a new change starts it again.
    Key(VK_UP);
    EXPECT_EQ(std::u16string(osd.Lines()[0]), u"Volume: 100 %");
    TickOsd(osd, COsdWnd::kShowTicks - 1);
    EXPECT_EQ(osd.Strength(), COsdWnd::kFadeTicks + 1);
    TickOsd(osd, 2);
    EXPECT_TRUE(osd.IsShown());
    EXPECT_LT(osd.Strength(), COsdWnd::kFadeTicks + 1);
    ::UpdateWindow(osd.GetSafeHwnd());
    EXPECT_LT(brightPixels(), full / 2) << "the text did not fade";
    POINT corner{1, 1};
    ::MapWindowPoints(osd.GetSafeHwnd(), m_hFrame, &corner, 1);
    TickOsd(osd, COsdWnd::kFadeTicks);
    EXPECT_FALSE(osd.IsShown());
    EXPECT_FALSE(::IsWindowVisible(osd.GetSafeHwnd()));
    // What it covered paints again.
    zp::test::Pump(50);
    EXPECT_EQ(ColourAt(m_hFrame, corner.x, corner.y), RGB(24, 24, 28));
}

TEST_F(ZorbelPlayWindow, PageDownAndPageUpStepThroughTheFolderInNameOrder) {
    const fs::path dir = WorkDir() / "folder";
    fs::create_directories(dir);
    // Name order reads numbers as numbers and letters without case; a broken picture and a file
    // that is no medium are passed over.
    ASSERT_TRUE(WriteGradient((dir / "a.png").string(), 64, 48));
    ASSERT_TRUE(WriteGradient((dir / "B 2.png").string(), 64, 48));
    std::ofstream(dir / "B 10.jpg") << "not a picture";
    ASSERT_TRUE(WriteGradient((dir / "b 11.png").string(), 64, 48));
    std::ofstream(dir / "notes.txt") << "text";
    std::string clip = Video(2.0);
    ASSERT_FALSE(clip.empty());
    fs::copy_file(clip, dir / "c.mp4", fs::copy_options::overwrite_existing);
    ASSERT_TRUE(WriteGradient((dir / "d.png").string(), 64, 48));

    ASSERT_NE(Start(Options((dir / "a.png").string())), nullptr);
    auto name = [&] { return fs::path(Narrow(m_pFrame->FilePath())).filename().string(); };
    const char* forward[] = {"B 2.png", "b 11.png", "c.mp4", "d.png"};
    for (const char* expected : forward) {
        Key(VK_NEXT);
        EXPECT_EQ(name(), expected);
    }
    // The medium follows each file; the video plays.
    Key(VK_PRIOR);
    EXPECT_EQ(name(), "c.mp4");
    EXPECT_EQ(m_pFrame->MediaType(), 3);
    EXPECT_TRUE(PumpUntil([&] { return m_pFrame->Player().IsPlaying() == 1; }));
    // At the end of the folder it stays, and says so.
    Key(VK_NEXT);
    Key(VK_NEXT);
    EXPECT_EQ(name(), "d.png");
    EXPECT_EQ(std::u16string(m_pFrame->Osd().Lines()[0]), u"no next file");
    // For photos Left and Right step too, from picture to picture: past the video and the broken
    // one, and back the same way.
    Key(VK_LEFT);
    EXPECT_EQ(name(), "b 11.png");
    Key(VK_LEFT);
    EXPECT_EQ(name(), "B 2.png");
    EXPECT_EQ(m_pFrame->MediaType(), 2);
    Key(VK_RIGHT);
    EXPECT_EQ(name(), "b 11.png");
    Key(VK_RIGHT);
    EXPECT_EQ(name(), "d.png");
    // Past the last picture comes the first (PageDown stops at the end, the arrows go round).
    Key(VK_RIGHT);
    EXPECT_EQ(name(), "a.png");
    Key(VK_LEFT);
    EXPECT_EQ(name(), "d.png");
    Key(VK_PRIOR);
    EXPECT_EQ(name(), "c.mp4");
    Key(VK_PRIOR);
    Key(VK_LEFT);
    EXPECT_EQ(name(), "B 2.png");
    // The title names the file alone.
    WCHAR title[256] = {};
    ::GetWindowTextW(m_hFrame, title, 256);
    EXPECT_EQ(std::u16string(title), u"B 2.png - zorbel-play");
}

// Rotation and flips are for photos: over a video they say so (and the video stays as it was);
// the OSD is large enough to read across the room.
TEST_F(ZorbelPlayWindow, PhotoOnlyKeysOverAVideoSaySoInLargeText) {
    std::string clip = Video(3.0);
    ASSERT_FALSE(clip.empty());
    ASSERT_NE(Start(Options(clip)), nullptr);
    const struct {
        UINT key;
        const char16_t* text;
    } cases[] = {{'R', u"rotation is for photos"}, {'H', u"flipping is for photos"}, {'V', u"flipping is for photos"}};
    for (const auto& c : cases) {
        Key(c.key);
        ASSERT_TRUE(m_pFrame->Osd().IsShown());
        EXPECT_EQ(std::u16string(m_pFrame->Osd().Lines()[0]), c.text);
    }
    RECT rcOsd{};
    ::GetWindowRect(m_pFrame->Osd().GetSafeHwnd(), &rcOsd);
    EXPECT_GE(rcOsd.bottom - rcOsd.top, 40) << "the on-screen text is small";
}

// The right-click menu offers what applies to the medium: over a photo no equaliser, effects or
// subtitles; over a video effects and subtitles with a check mark on what is on; groups are
// separated and every key stands in its own column after a tab.
TEST_F(ZorbelPlayWindow, TheMenuOffersWhatAppliesWithKeysChecksAndSeparators) {
    auto ids = [&] {
        std::vector<UINT> v;
        for (const auto& item : m_pFrame->Menu().Items()) v.push_back(item.nID);
        return v;
    };
    auto has = [](const std::vector<UINT>& v, UINT id) { return std::find(v.begin(), v.end(), id) != v.end(); };
    ASSERT_NE(Start(Options(GradientPng())), nullptr);
    RECT rc{};
    ::GetClientRect(Host(), &rc);
    Click(Host(), 1, rc.right / 2, rc.bottom / 2);
    ASSERT_TRUE(m_pFrame->Menu().IsOpen());
    std::vector<UINT> photo = ids();
    for (UINT id : {static_cast<UINT>(ID_PANEL_EQ), static_cast<UINT>(ID_PANEL_EFFECTS),
                    static_cast<UINT>(ID_PANEL_SUBTITLES), static_cast<UINT>(ID_CTRL_SUBTITLES)})
        EXPECT_FALSE(has(photo, id)) << "a photo's menu offers " << id;
    EXPECT_TRUE(has(photo, ID_CTRL_ROTATE));
    Key(VK_ESCAPE);

    std::string clip = Video(3.0);
    ASSERT_FALSE(clip.empty());
    ASSERT_NE(Start(Options(clip)), nullptr);
    Click(Host(), 1, rc.right / 2, rc.bottom / 2);
    ASSERT_TRUE(m_pFrame->Menu().IsOpen());
    const std::vector<UINT> video = ids();
    EXPECT_TRUE(has(video, ID_PANEL_EFFECTS));
    EXPECT_TRUE(has(video, ID_PANEL_SUBTITLES));
    EXPECT_FALSE(has(video, ID_PANEL_EQ)) << "the equaliser applies to sound files only";
    EXPECT_FALSE(has(video, ID_CTRL_ROTATE));
    int separators = 0;
    for (const auto& item : m_pFrame->Menu().Items()) {
        if (item.nID == 0) {
            ++separators;
            continue;
        }
        if (item.nID == ID_CTRL_MUTE) {
            EXPECT_EQ(item.nCheck, 0);
        }
        if (item.nID == ID_CTRL_FULLSCREEN) {
            EXPECT_EQ(item.nCheck, 0);
        }
        if (item.nID == ID_CTRL_QUIT) {
            EXPECT_EQ(std::u16string(item.strText), u"Quit\tQ");
        }
    }
    EXPECT_GE(separators, 3);
    Key(VK_ESCAPE);
    Key('M');
    Click(Host(), 1, rc.right / 2, rc.bottom / 2);
    for (const auto& item : m_pFrame->Menu().Items())
        if (item.nID == ID_CTRL_MUTE) {
            EXPECT_EQ(item.nCheck, 1) << "no check mark on Mute while muted";
        }
    Key(VK_ESCAPE);
}

// The keys of the table do what it says when they reach the window, and the key list, the menu's
// key column and the bar's tooltips show the table's text.
TEST_F(ZorbelPlayWindow, TheKeyTableDrivesTheKeysTheListTheMenuAndTheTips) {
    ASSERT_NE(Start(Options(LargeGradientPng())), nullptr);  // fitted: larger than the window
    ASSERT_EQ(m_pFrame->MediaType(), 2);
    // Each key of a few bindings, with what it must change.
    struct Case {
        UINT nCommand;
        std::function<bool()> done;  // true once the key acted
        std::function<void()> undo;  // back to a fitted view, no panel, not full screen
    };
    auto fit = [&] { Key('0'); };
    ASSERT_TRUE(m_pFrame->IsFitView());
    const Case cases[] = {
        {ID_CTRL_ZOOM_IN, [&] { return !m_pFrame->IsFitView(); }, fit},
        {ID_CTRL_ZOOM_OUT, [&] { return !m_pFrame->IsFitView(); }, fit},
        {ID_CTRL_FULLSCREEN, [&] { return m_pFrame->IsFullScreen(); }, [&] { Key(VK_ESCAPE); }},
        {ID_CTRL_HELP, [&] { return m_pFrame->KeyPanel().IsShown(); }, [&] { Key(VK_ESCAPE); }},
    };
    for (const Case& c : cases) {
        const KeyBinding* binding = nullptr;
        for (const KeyBinding& b : KeyBindings())
            if (b.nCommand == c.nCommand) binding = &b;
        ASSERT_NE(binding, nullptr) << c.nCommand;
        for (UINT k : binding->nKeys) {
            if (!k) continue;
            ASSERT_FALSE(c.done()) << "before key " << k;
            Key(k);
            EXPECT_TRUE(PumpUntil(c.done)) << "key " << k << " did not give command " << c.nCommand;
            c.undo();
            EXPECT_TRUE(PumpUntil([&] { return !c.done(); })) << "after key " << k;
        }
    }
    // 0 (and the keypad's 0) fits again after a zoom.
    for (UINT k : {static_cast<UINT>('0'), static_cast<UINT>(VK_NUMPAD0)}) {
        Key(VK_ADD);
        ASSERT_FALSE(m_pFrame->IsFitView());
        Key(k);
        EXPECT_TRUE(m_pFrame->IsFitView()) << "key " << k;
    }

    // The key list is the table's rows after its title.
    Key(VK_F1);
    ASSERT_TRUE(m_pFrame->KeyPanel().IsShown());
    const std::vector<CString>& lines = m_pFrame->KeyPanel().Lines();
    const std::vector<KeyListRow> rows = KeyList();
    ASSERT_EQ(lines.size(), rows.size() + 1);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(Utf8(lines[i + 1]), std::string(rows[i].keys) + "\t" + rows[i].what);
    Key(VK_ESCAPE);

    // Every menu item a key gives names that key after its tab; the others name none.
    RECT rc{};
    ::GetClientRect(Host(), &rc);
    Click(Host(), 1, rc.right / 2, rc.bottom / 2);
    ASSERT_TRUE(m_pFrame->Menu().IsOpen());
    int keyed = 0;
    for (const auto& item : m_pFrame->Menu().Items()) {
        if (!item.nID) continue;
        const std::u16string text(item.strText);
        const std::u16string key = KeyShortcut(item.nID);
        const size_t tab = text.find(u'\t');
        if (key.empty()) continue;  // no key gives it (the spectrum's items carry their own)
        ++keyed;
        ASSERT_NE(tab, std::u16string::npos) << item.nID;
        EXPECT_EQ(text.substr(tab + 1), key) << item.nID;
    }
    EXPECT_GE(keyed, 6);
    Key(VK_ESCAPE);

    // The tooltips of the bar's buttons end with the same key.
    for (UINT id : {static_cast<UINT>(ID_CTRL_ROTATE), static_cast<UINT>(ID_CTRL_FLIP_H),
                    static_cast<UINT>(ID_CTRL_PREV_FILE), static_cast<UINT>(ID_CTRL_OPEN)}) {
        const std::u16string tip(CControlBar::TipText(id));
        const std::u16string end = u" (" + KeyShortcut(id) + u")";
        ASSERT_GT(tip.size(), end.size()) << id;
        EXPECT_EQ(tip.substr(tip.size() - end.size()), end) << id;
    }
    EXPECT_EQ(std::u16string(CControlBar::TipText(ID_CTRL_SEEK_BACK)), u"Back 10 seconds") << "no key, no brackets";
}

// Resting the pointer on the seek bar tells the time at that point, and the tip follows it.
TEST_F(ZorbelPlayWindow, HoveringTheSeekBarShowsTheTimeUnderThePointer) {
    zp::test::ClipSpec spec;
    spec.seconds = 20.0;
    const std::string clip = zp::test::MediaClip(spec);
    ASSERT_FALSE(clip.empty());
    ASSERT_NE(Start(Options(clip)), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return m_pFrame->Duration() > 0; }));
    const CRect rcSeek = m_pFrame->Bar().SeekRect();
    CTipWnd& tip = m_pFrame->Bar().Tip();
    const struct {
        double share;
        const char16_t* text;
    } cases[] = {{0.25, u"0:05"}, {0.5, u"0:10"}, {0.0, u"0:00"}};
    for (const auto& c : cases) {
        MoveTo(Bar(), rcSeek.left + static_cast<int>(std::ceil(rcSeek.Width() * c.share)), rcSeek.CenterPoint().y);
        ASSERT_TRUE(tip.IsShown());
        EXPECT_EQ(std::u16string(tip.Text()), c.text) << c.share;
    }
    // Away from the bar the time goes.
    MoveTo(Bar(), rcSeek.CenterPoint().x, rcSeek.bottom + 30);
    EXPECT_FALSE(tip.IsShown() && std::u16string(tip.Text()).find(u':') != std::u16string::npos);
}

// A sound file that names its title, artist and album is called by them in the title bar, the bar
// and the on-screen text; one without tags keeps its file name.
TEST_F(ZorbelPlayWindow, ASoundFilesTagsNameIt) {
    const std::string tagged = zp::test::FfmpegFixture(
        "tagged.mp3", {"-f", "lavfi", "-i", "sine=f=440:d=3", "-metadata", "title=Morning Song", "-metadata",
                       "artist=The Testers", "-metadata", "album=Fixtures", "-c:a", "libmp3lame"});
    ASSERT_FALSE(tagged.empty());
    ASSERT_NE(Start(Options(tagged)), nullptr);
    ASSERT_EQ(m_pFrame->MediaType(), 4);
    WCHAR title[256] = {};
    ::GetWindowTextW(m_hFrame, title, 256);
    EXPECT_EQ(std::u16string(title), u"Morning Song - The Testers - zorbel-play");
    EXPECT_EQ(std::u16string(m_pFrame->Bar().GetStatus()), u"Morning Song - The Testers  (Fixtures)");
    EXPECT_EQ(std::u16string(m_pFrame->Osd().Lines()[0]), u"Morning Song - The Testers");

    const std::string plain = zp::test::FfmpegFixture("untagged.wav", {"-f", "lavfi", "-i", "sine=f=440:d=2"});
    ASSERT_FALSE(plain.empty());
    ASSERT_TRUE(m_pFrame->OpenMedia(CString(fs::path(plain).u16string().c_str()), 0));
    ::GetWindowTextW(m_hFrame, title, 256);
    EXPECT_EQ(std::u16string(title), u"untagged.wav - zorbel-play");
}

// The colours of the cover pictures below: one per quarter (top left, top right, bottom left,
// bottom right), so a flip, a turn or a wrong row order shows.
constexpr COLORREF kCoverQuarters[4] = {RGB(220, 30, 30), RGB(30, 200, 40), RGB(40, 60, 220), RGB(240, 240, 240)};

// A PNG of the four colours, width x height.
bool WriteCoverPng(const std::string& path, int width, int height) {
    return WritePng(path, width, height, [&](int x, int y) {
        return kCoverQuarters[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
    });
}

std::string CoverPng() {
    const std::string path = (WorkDir() / "cover.png").string();
    if (!fs::exists(path)) WriteCoverPng(path, 120, 90);
    return path;
}

// A sound file of `name` (its extension names the container) with `picture` attached as its
// cover, made by ffmpeg: an ID3 APIC frame, a FLAC PICTURE block or an M4A covr atom.
std::string WithAttachedCover(const std::string& name, const std::string& picture, const char* audioCodec) {
    return zp::test::FfmpegFixture(name, {"-f", "lavfi", "-i", "sine=f=440:d=20", "-i", picture, "-map", "0:a", "-map",
                                          "1:v", "-c:a", audioCodec, "-c:v", "copy", "-disposition:v", "attached_pic"});
}

// An Ogg Vorbis file whose comment carries the cover as METADATA_BLOCK_PICTURE: a FLAC picture
// block (front cover, its MIME type, its size) in base64.
std::string OggWithCover(const std::string& picture) {
    std::ifstream in(picture, std::ios::binary);
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), {});
    std::vector<unsigned char> block;
    auto put32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) block.push_back(static_cast<unsigned char>(v >> shift));
    };
    const std::string mime = "image/png";
    put32(3);
    put32(static_cast<std::uint32_t>(mime.size()));
    block.insert(block.end(), mime.begin(), mime.end());
    put32(0);  // no description
    for (std::uint32_t v : {120u, 90u, 24u, 0u}) put32(v);
    put32(static_cast<std::uint32_t>(data.size()));
    block.insert(block.end(), data.begin(), data.end());
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < block.size(); i += 3) {
        const std::uint32_t n = block[i] << 16 | (i + 1 < block.size() ? block[i + 1] << 8 : 0) |
                                (i + 2 < block.size() ? block[i + 2] : 0);
        text += kDigits[n >> 18 & 63];
        text += kDigits[n >> 12 & 63];
        text += i + 1 < block.size() ? kDigits[n >> 6 & 63] : '=';
        text += i + 2 < block.size() ? kDigits[n & 63] : '=';
    }
    return zp::test::FfmpegFixture("cover.ogg", {"-f", "lavfi", "-i", "sine=f=440:d=20", "-c:a", "libvorbis", "-metadata",
                                                 "METADATA_BLOCK_PICTURE=" + text});
}

// An MP3 with an ID3v2.3 tag holding one APIC frame of these bytes, whatever they are, before the
// sound of a plain MP3.
std::string Mp3WithApic(const std::string& name, const std::vector<unsigned char>& picture) {
    const std::string plain = zp::test::FfmpegFixture(
        "plain.mp3", {"-f", "lavfi", "-i", "sine=f=440:d=20", "-c:a", "libmp3lame", "-id3v2_version", "0"});
    if (plain.empty()) return {};
    std::vector<unsigned char> frame = {0};  // Latin-1 text
    const std::string mime = "image/png";
    frame.insert(frame.end(), mime.begin(), mime.end());
    frame.insert(frame.end(), {0, 3, 0});  // front cover, no description
    frame.insert(frame.end(), picture.begin(), picture.end());
    std::vector<unsigned char> tag = {'A', 'P', 'I', 'C'};
    for (int shift = 24; shift >= 0; shift -= 8) tag.push_back(static_cast<unsigned char>(frame.size() >> shift));
    tag.insert(tag.end(), {0, 0});
    tag.insert(tag.end(), frame.begin(), frame.end());
    const std::string path = (WorkDir() / name).string();
    std::ofstream out(path, std::ios::binary);
    const size_t size = tag.size();
    const unsigned char header[10] = {'I', 'D', '3', 3, 0, 0, static_cast<unsigned char>(size >> 21 & 0x7F),
                                      static_cast<unsigned char>(size >> 14 & 0x7F),
                                      static_cast<unsigned char>(size >> 7 & 0x7F), static_cast<unsigned char>(size & 0x7F)};
    out.write(reinterpret_cast<const char*>(header), 10);
    out.write(reinterpret_cast<const char*>(tag.data()), static_cast<std::streamsize>(tag.size()));
    std::ifstream in(plain, std::ios::binary);
    out << in.rdbuf();
    return out ? path : std::string();
}

// Each way a sound file carries its cover reads as the same picture, the right way up.
TEST_F(ZorbelPlayWindow, TheCoverOfEachKindOfSoundFileIsRead) {
    const std::string png = CoverPng();
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"MP3 APIC", WithAttachedCover("cover.mp3", png, "libmp3lame")},
        {"FLAC PICTURE", WithAttachedCover("cover.flac", png, "flac")},
        {"M4A covr", WithAttachedCover("cover.m4a", png, "aac")},
        {"Ogg METADATA_BLOCK_PICTURE", OggWithCover(png)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        CoverPicture cover;
        ASSERT_TRUE(ReadCoverPicture(c.file, cover));
        ASSERT_EQ(cover.width, 120);
        ASSERT_EQ(cover.height, 90);
        const int at[4][2] = {{30, 22}, {90, 22}, {30, 67}, {90, 67}};
        for (int q = 0; q < 4; ++q) {
            const std::uint32_t p = cover.pixels[static_cast<size_t>(at[q][1]) * 120 + at[q][0]];
            EXPECT_EQ(p, 0xFF000000u | GetRValue(kCoverQuarters[q]) << 16 | GetGValue(kCoverQuarters[q]) << 8 |
                             GetBValue(kCoverQuarters[q]))
                << "quarter " << q;
        }
    }
    CoverPicture none;
    const std::string plain = zp::test::FfmpegFixture("untagged.wav", {"-f", "lavfi", "-i", "sine=f=440:d=2"});
    EXPECT_FALSE(ReadCoverPicture(plain, none));
    EXPECT_TRUE(none.Empty());
    EXPECT_FALSE(ReadCoverPicture((WorkDir() / "no-such-file.mp3").string(), none));
}

// A sound file's cover shows above the spectrum while it plays; the next file without one gives
// the spectrum the whole area again.
TEST_F(ZorbelPlayWindow, ASoundFilesCoverShowsAboveTheSpectrum) {
    const std::string withCover = WithAttachedCover("cover.mp3", CoverPng(), "libmp3lame");
    ASSERT_FALSE(withCover.empty());
    ASSERT_NE(Start(Options(withCover)), nullptr);
    ASSERT_EQ(m_pFrame->MediaType(), 4);
    EXPECT_TRUE(m_pFrame->IsPlaying());
    CCoverWnd& cover = m_pFrame->Cover();
    ASSERT_TRUE(cover.HasPicture());
    ASSERT_TRUE(cover.IsWindowVisible());
    zp::test::Pump(100);
    // The cover over the host, which keeps a strip for the spectrum's skin below it.
    RECT rcCover{}, rcHost{};
    ::GetWindowRect(cover.GetSafeHwnd(), &rcCover);
    ::GetWindowRect(Host(), &rcHost);
    EXPECT_EQ(rcCover.bottom, rcHost.top);
    EXPECT_EQ(rcCover.left, rcHost.left);
    EXPECT_EQ(rcCover.right, rcHost.right);
    const int strip = rcHost.bottom - rcHost.top;
    EXPECT_GE(strip, CVisualSkin::kBackHeight);
    EXPECT_EQ(rcHost.bottom - rcCover.top, 480);
    // The picture at twice its size in the middle, each quarter in its own colour.
    const CRect rcPicture = cover.PictureRect();
    EXPECT_EQ(rcPicture.Width(), 240);
    EXPECT_EQ(rcPicture.Height(), 180);
    const int quarterX[2] = {rcPicture.left + 60, rcPicture.left + 180};
    const int quarterY[2] = {rcPicture.top + 45, rcPicture.top + 135};
    for (int q = 0; q < 4; ++q)
        EXPECT_EQ(ColourAt(cover.GetSafeHwnd(), quarterX[q % 2], quarterY[q / 2]), kCoverQuarters[q]) << "quarter " << q;
    EXPECT_EQ(ColourAt(cover.GetSafeHwnd(), rcPicture.left - 4, rcPicture.top + 45), RGB(0, 0, 0));

    // In full screen the cover's place grows with the area, the spectrum keeps its strip, and the
    // picture (at its largest already) stays in the middle.
    Key('F');
    ASSERT_TRUE(m_pFrame->IsFullScreen());
    RECT rcFull{};
    ::GetWindowRect(cover.GetSafeHwnd(), &rcFull);
    ::GetWindowRect(Host(), &rcHost);
    EXPECT_GT(rcFull.bottom - rcFull.top, rcCover.bottom - rcCover.top);
    EXPECT_EQ(rcFull.bottom, rcHost.top);
    EXPECT_EQ(rcHost.bottom - rcHost.top, strip);
    const CRect rcCentred = cover.PictureRect();
    EXPECT_EQ(rcCentred.Size(), rcPicture.Size());
    EXPECT_EQ(ColourAt(cover.GetSafeHwnd(), rcCentred.left + 60, rcCentred.top + 45), kCoverQuarters[0]);
    Key(VK_ESCAPE);
    ASSERT_FALSE(m_pFrame->IsFullScreen());

    const std::string plain = zp::test::FfmpegFixture("untagged.wav", {"-f", "lavfi", "-i", "sine=f=440:d=2"});
    ASSERT_FALSE(plain.empty());
    ASSERT_TRUE(m_pFrame->OpenMedia(CString(fs::path(plain).u16string().c_str()), 0));
    EXPECT_FALSE(cover.HasPicture());
    EXPECT_FALSE(cover.IsWindowVisible());
    RECT rcClient{};
    ::GetClientRect(Host(), &rcClient);
    EXPECT_EQ(rcClient.right, 640);
    EXPECT_EQ(rcClient.bottom, 480);
}

// The mouse over the cover does what it does over the spectrum: a right click opens the menu, a
// press drags the window, a double click goes full screen, and there a move from the bottom strip
// up over the cover hides the bar again.
TEST_F(ZorbelPlayWindow, TheMouseOverTheCoverActsAsOverTheSpectrum) {
    const std::string withCover = WithAttachedCover("cover.mp3", CoverPng(), "libmp3lame");
    ASSERT_FALSE(withCover.empty());
    ASSERT_NE(Start(Options(withCover)), nullptr);
    HWND hCover = m_pFrame->Cover().GetSafeHwnd();
    ASSERT_TRUE(::IsWindowVisible(hCover));
    RECT rc{};
    ::GetClientRect(hCover, &rc);
    const int cx = rc.right / 2, cy = rc.bottom / 2;

    Click(hCover, 1, cx, cy);
    EXPECT_TRUE(m_pFrame->Menu().IsOpen());
    Key(VK_ESCAPE);
    ASSERT_FALSE(m_pFrame->Menu().IsOpen());

    RECT before{}, after{};
    ::GetWindowRect(m_hFrame, &before);
    Drag(m_hFrame, SurfacePoint(hCover, cx, cy), SurfacePoint(m_hFrame, 0, 0), 35, 20);
    ::GetWindowRect(m_hFrame, &after);
    EXPECT_EQ(after.left - before.left, 35);
    EXPECT_EQ(after.top - before.top, 20);

    zp::test::Pump(600);  // past the double-click time of the drag's press
    const POINT surface = SurfacePoint(hCover, cx, cy);
    zp::automation::Click(m_hFrame, 0, surface.x, surface.y);
    zp::automation::Click(m_hFrame, 0, surface.x, surface.y);
    zp::test::Pump(100);
    ASSERT_TRUE(m_pFrame->IsFullScreen());
    EXPECT_FALSE(m_pFrame->IsBarShown());
    RECT rcFrame{};
    ::GetClientRect(m_hFrame, &rcFrame);
    MoveTo(m_hFrame, rcFrame.right / 2, rcFrame.bottom - 5);
    EXPECT_TRUE(m_pFrame->IsBarShown());
    ::GetClientRect(hCover, &rc);
    MoveTo(hCover, rc.right / 2, rc.bottom / 2);
    EXPECT_FALSE(m_pFrame->IsBarShown()) << "the pointer left the bottom strip over the cover";
}

// A cover that is damaged, or that decodes to more pixels than the limit (a small file of a huge
// picture), is left out: the sound plays and the spectrum has the whole area, as without a cover.
TEST_F(ZorbelPlayWindow, ADamagedOrHugeCoverIsLeftOut) {
    std::vector<unsigned char> damaged;
    {
        std::ifstream in(CoverPng(), std::ios::binary);
        damaged.assign(std::istreambuf_iterator<char>(in), {});
        // The signature and the header stay; the picture's data is noise.
        for (size_t i = 40; i < damaged.size(); ++i) damaged[i] = static_cast<unsigned char>(i * 2654435761u >> 13);
    }
    const std::string hugePng = zp::test::FfmpegFixture("huge-cover.png", {"-f", "lavfi", "-i", "color=c=red:s=6000x6000",
                                                                           "-frames:v", "1"});
    ASSERT_FALSE(hugePng.empty());
    ASSERT_GT(6000LL * 6000, kMaxCoverPixels);
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"damaged", Mp3WithApic("damaged-cover.mp3", damaged)},
        {"not a picture", Mp3WithApic("text-cover.mp3", std::vector<unsigned char>(300, 'x'))},
        {"huge", WithAttachedCover("huge-cover.mp3", hugePng, "libmp3lame")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        CoverPicture picture;
        EXPECT_FALSE(ReadCoverPicture(c.file, picture));
        EXPECT_TRUE(picture.Empty());
        ASSERT_NE(Start(Options(c.file)), nullptr);
        ASSERT_EQ(m_pFrame->MediaType(), 4);
        EXPECT_TRUE(m_pFrame->IsPlaying());
        EXPECT_FALSE(m_pFrame->Cover().IsWindowVisible());
        RECT rcClient{};
        ::GetClientRect(Host(), &rcClient);
        EXPECT_EQ(rcClient.right, 640);
        EXPECT_EQ(rcClient.bottom, 480);
        Close();
    }
}

// I on a camera's photo: the size, the file's name and kind and the camera data of its EXIF block.
TEST_F(ZorbelPlayWindow, PhotoInformationNamesTheFileAndTheCamera) {
    const fs::path dir = WorkDir() / "camera";
    fs::create_directories(dir);
    const std::string plain = (dir / "plain.jpg").string(), shot = (dir / "IMG_0001.jpg").string();
    ASSERT_EQ(std::system(("convert -size 64x48 gradient:red-blue '" + plain + "'").c_str()), 0);
    {
        // The EXIF block as APP1 right after the start of the picture, as cameras write it.
        std::ifstream in(plain, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const std::vector<std::uint8_t> exif = zp::test::ExifBlock(false, "Zorbel", "Zorbel Cam Z1", 1, 125, 28, 10, 200);
        std::string app1 = {'\xFF', '\xE1', static_cast<char>((exif.size() + 2) >> 8), static_cast<char>((exif.size() + 2) & 0xFF)};
        app1.append(exif.begin(), exif.end());
        std::ofstream(shot, std::ios::binary) << bytes.substr(0, 2) << app1 << bytes.substr(2);
    }
    ASSERT_NE(Start(Options(shot)), nullptr);
    ASSERT_EQ(m_pFrame->MediaType(), 2);
    Key('I');
    const std::u16string status(m_pFrame->Bar().GetStatus());
    EXPECT_EQ(status.rfind(u"64 x 48  ", 0), 0u) << Utf8(m_pFrame->Bar().GetStatus());
    EXPECT_NE(status.find(u"IMG_0001.jpg (JPG)"), std::u16string::npos) << Utf8(m_pFrame->Bar().GetStatus());
    EXPECT_NE(status.find(u"Zorbel Cam Z1, 1/125 s, f/2.8, ISO 200"), std::u16string::npos)
        << Utf8(m_pFrame->Bar().GetStatus());
    // A picture without camera data says what it can.
    ASSERT_TRUE(m_pFrame->OpenMedia(CString(fs::path(plain).u16string().c_str()), 0));
    Key('I');
    const std::u16string bare(m_pFrame->Bar().GetStatus());
    EXPECT_NE(bare.find(u"plain.jpg (JPG)"), std::u16string::npos) << Utf8(m_pFrame->Bar().GetStatus());
    EXPECT_EQ(bare.find(u"ISO"), std::u16string::npos);
}

// Stop goes back to the start, bar and time too; Shift and Ctrl make the arrows' jumps longer;
// "." and "," step single frames of the paused video.
TEST_F(ZorbelPlayWindow, StopSeekStepsAndFrameSteps) {
    zp::test::ClipSpec spec;
    spec.seconds = 70.0;
    spec.fps = 25;
    const std::string clip = zp::test::MediaClip(spec);
    ASSERT_FALSE(clip.empty());
    ASSERT_NE(Start(Options(clip)), nullptr);
    CZorbelPlayWnd& host = m_pFrame->Player();
    ASSERT_TRUE(PumpUntil([&] { return host.IsPlaying() == 1 && m_pFrame->Position() > 5000000; }));
    Key('S');
    EXPECT_EQ(m_pFrame->Position(), 0);
    EXPECT_EQ(m_pFrame->Bar().ShownPosition(), 0);
    EXPECT_EQ(std::u16string(m_pFrame->Osd().Lines()[0]).rfind(u"stopped  0:00 / 1:10", 0), 0u)
        << Utf8(m_pFrame->Osd().Lines()[0]);
    zp::test::Pump(300);
    EXPECT_EQ(m_pFrame->Bar().ShownPosition(), 0) << "a late position report moved the bar again";

    const struct {
        UINT modifier;
        LONGLONG step;
    } jumps[] = {{0, 5 * 10000000LL}, {VK_SHIFT, 60 * 10000000LL}};
    for (const auto& j : jumps) {
        SCOPED_TRACE(j.modifier);
        Key(VK_SPACE);
        ASSERT_TRUE(PumpUntil([&] { return host.IsPlaying() == 1; }));
        host.SetCurrentPos(0);
        zp::test::Pump(1100);  // past the chaining of quick seeks
        const LONGLONG from = m_pFrame->Position();
        if (j.modifier) zp::automation::KeyDown(j.modifier);
        Key(VK_RIGHT);
        if (j.modifier) zp::automation::KeyUp(j.modifier);
        zp::test::Pump(20);
        EXPECT_NEAR(static_cast<double>(m_pFrame->SeekTarget() - from), static_cast<double>(j.step), 3e6);
        Key('S');
    }
    // Ctrl: ten minutes, held back at the last second of this short video.
    Key(VK_SPACE);
    ASSERT_TRUE(PumpUntil([&] { return host.IsPlaying() == 1; }));
    zp::automation::KeyDown(VK_CONTROL);
    Key(VK_RIGHT);
    zp::automation::KeyUp(VK_CONTROL);
    EXPECT_EQ(m_pFrame->SeekTarget(), m_pFrame->Duration() - 10000000LL);

    // A frame on pauses the video and moves one 25 fps frame; a frame back returns.
    zp::test::Pump(1100);
    Key(VK_OEM_PERIOD);
    EXPECT_FALSE(m_pFrame->IsPlaying());
    const LONGLONG paused = m_pFrame->Position();
    Key(VK_OEM_PERIOD);
    EXPECT_EQ(m_pFrame->Position() - paused, 400000);
    Key(VK_OEM_COMMA);
    Key(VK_OEM_COMMA);
    EXPECT_EQ(paused - m_pFrame->Position(), 400000);
    EXPECT_EQ(m_pFrame->Bar().ShownPosition(), m_pFrame->Position());
}

// A file given at start that does not open: the window opens anyway, says why in words in its
// middle (in red over the hint) and in the bar, and stays for the next file; each kind of problem
// has words of its own.
TEST_F(ZorbelPlayWindow, AFileThatDoesNotOpenAtStartIsExplainedInTheWindow) {
    const fs::path dir = WorkDir() / "problems";
    fs::create_directories(dir);
    const std::string text = (dir / "notes.txt").string();
    std::ofstream(text) << "shopping list\n";
    const std::string whole = Video(1.0), cut = (dir / "cut.mp4").string();
    ASSERT_FALSE(whole.empty());
    ASSERT_TRUE(zp::test::CutShort(whole, cut, 1.0 / 3));
    const std::string smi = (dir / "cut.smi").string();
    std::ofstream(smi) << "<SAMI><BODY><SYNC Start=0><P Class=KRCC>x</SYNC></BODY></SAMI>\n";
    struct Case {
        std::string file;
        const char16_t* words;
    } const cases[] = {
        {(dir / "missing.mp4").string(), u"no such file (error code 2)"},
        {text, u"not a media file this program can play (error code 11)"},
        {cut, u"the file is damaged or cut short (error code 1392)"},
        {smi, u"a subtitle file, not a medium"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PlayOptions o = Options(c.file);
        theApp.m_options = o;
        m_pFrame = theApp.CreateMainFrame();
        ASSERT_NE(m_pFrame, nullptr);
        m_hFrame = m_pFrame->GetSafeHwnd();
        ASSERT_TRUE(PumpUntil([&] { return !m_pFrame->Problem().IsEmpty(); })) << "no problem reported";
        EXPECT_TRUE(zp::test::Pump(100)) << "the window asked to quit";
        EXPECT_TRUE(::IsWindow(m_hFrame));
        EXPECT_TRUE(m_pFrame->IsHintShown());
        const std::u16string problem(m_pFrame->Problem());
        EXPECT_NE(problem.find(c.words), std::u16string::npos) << Utf8(m_pFrame->Problem());
        EXPECT_EQ(std::u16string(m_pFrame->Bar().GetStatus()), problem);
        // The words are drawn in the media area in their own colour.
        std::vector<std::uint32_t> pixels;
        int width = 0, height = 0;
        ASSERT_TRUE(zp::automation::ReadPixels(m_hFrame, pixels, width, height));
        int red = 0;
        for (int y = 0; y < height - CControlBar::Height(); ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint32_t px = pixels[static_cast<size_t>(y) * width + x];
                if (((px >> 16) & 0xFF) > 180 && ((px >> 8) & 0xFF) < 170 && (px & 0xFF) < 150) ++red;
            }
        EXPECT_GT(red, 20) << "the problem is not drawn";
        Close();
    }
    // The window then opens a file that plays, and the problem goes.
    ASSERT_NE(Start(Options(GradientPng())), nullptr);
    EXPECT_TRUE(m_pFrame->Problem().IsEmpty());
}

TEST_F(ZorbelPlayWindow, WithoutAFileTheWindowSaysHowToOpenOne) {
    const fs::path dir = WorkDir() / "open";
    fs::create_directories(dir);
    ASSERT_TRUE(WriteGradient((dir / "one.png").string(), 64, 48));
    ASSERT_TRUE(WriteGradient((dir / "two.png").string(), 64, 48));
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    PlayOptions o = Options("");
    ASSERT_NE(Start(o), nullptr);
    EXPECT_TRUE(m_pFrame->IsHintShown());
    EXPECT_FALSE(::IsWindowVisible(Host()));
    // The hint's text is drawn in the middle of the media area, not black.
    RECT rc{};
    ::GetClientRect(m_hFrame, &rc);
    int light = 0;
    for (int x = 0; x < rc.right; ++x) {
        COLORREF c = ColourAt(m_hFrame, x, (rc.bottom - CControlBar::Height()) / 2 - 12);
        if (GetRValue(c) > 150) ++light;
    }
    EXPECT_GT(light, 20) << "no hint text";
    EXPECT_EQ(ColourAt(m_hFrame, 5, 5), RGB(24, 24, 28));

    // A dropped file that does not open: the hint stays and the bar says why.
    const std::string bad = (dir / "bad.mp4").string();
    std::ofstream(bad) << "hello\n";
    ASSERT_TRUE(zp::automation::DropFiles(m_hFrame, 100, 100, {WideOf(bad)}));
    zp::test::Pump(100);
    EXPECT_TRUE(m_pFrame->IsHintShown());
    EXPECT_NE(std::u16string(m_pFrame->Bar().GetStatus()).find(u"not a media file this program can play"),
              std::u16string::npos);
    EXPECT_EQ(ColourAt(m_hFrame, 5, 5), RGB(24, 24, 28));
    fs::remove(bad);

    // ? lists the keys; Esc closes the list.
    Key(VK_OEM_2);
    ASSERT_TRUE(m_pFrame->KeyPanel().IsShown());
    EXPECT_GT(m_pFrame->KeyPanel().Lines().size(), 10u);
    Key(VK_ESCAPE);
    EXPECT_FALSE(m_pFrame->KeyPanel().IsShown());

    // O without a desktop chooser lists the folder (its parent first, selected is the first file);
    // Down and Enter open the second file.
    Key('O');
    CFolderListWnd& list = m_pFrame->FileList();
    ASSERT_TRUE(list.IsOpen());
    ASSERT_EQ(list.Names().size(), 3u);
    EXPECT_EQ(std::u16string(list.Names()[0]), u"..");
    EXPECT_EQ(std::u16string(list.Names()[1]), u"one.png");
    EXPECT_EQ(list.Selection(), 1);
    Key(VK_DOWN);
    Key(VK_RETURN);
    zp::test::Pump(100);
    EXPECT_FALSE(list.IsOpen());
    EXPECT_EQ(m_pFrame->MediaType(), 2);
    EXPECT_FALSE(m_pFrame->IsHintShown());
    EXPECT_TRUE(::IsWindowVisible(Host()));
    EXPECT_EQ(fs::path(Narrow(m_pFrame->FilePath())).filename(), "two.png");

    // Opened by a name relative to the working folder, the file is the one the list selects.
    ASSERT_TRUE(zp::automation::DropFiles(m_hFrame, 100, 100, {u"one.png"}));
    ASSERT_TRUE(PumpUntil([&] { return m_pFrame->FilePath() == CString(u"one.png"); }));
    ASSERT_TRUE(zp::automation::DropFiles(m_hFrame, 100, 100, {u"two.png"}));
    ASSERT_TRUE(PumpUntil([&] { return m_pFrame->FilePath() == CString(u"two.png"); }));
    Key('O');
    ASSERT_TRUE(list.IsOpen());
    EXPECT_EQ(list.Selection(), 2);
    Key(VK_ESCAPE);
    fs::current_path(cwd);
}

// The VK codes that type a path made of lower-case letters, digits, dots, dashes and slashes.
std::vector<UINT> KeysOf(const std::string& text) {
    std::vector<UINT> keys;
    for (char c : text) {
        if (c >= 'a' && c <= 'z') keys.push_back(static_cast<UINT>(c - 'a' + 'A'));
        else if (c >= '0' && c <= '9') keys.push_back(static_cast<UINT>(c));
        else if (c == '/') keys.push_back(VK_OEM_2);
        else if (c == '.') keys.push_back(VK_OEM_PERIOD);
        else if (c == '-') keys.push_back(VK_OEM_MINUS);
    }
    return keys;
}

// Started from a folder with no media, the Open list goes up to the parent (Backspace), into a
// folder (Enter), jumps by typed letters, opens a file by a typed path, and opens on a double
// click only (one click selects).
TEST_F(ZorbelPlayWindow, TheOpenListWalksTheFoldersByKeysAndTypedNames) {
    const fs::path root = WorkDir() / "tree";
    fs::remove_all(root);
    fs::create_directories(root / "empty");
    fs::create_directories(root / "pics");
    ASSERT_TRUE(WriteGradient((root / "alpha.png").string(), 40, 30));
    ASSERT_TRUE(WriteGradient((root / "beta.png").string(), 40, 30));
    ASSERT_TRUE(WriteGradient((root / "bravo.png").string(), 40, 30));
    ASSERT_TRUE(WriteGradient((root / "pics" / "inner.png").string(), 40, 30));
    const fs::path cwd = fs::current_path();
    fs::current_path(root / "empty");
    ASSERT_NE(Start(Options("")), nullptr);
    Key('O');
    CFolderListWnd& list = m_pFrame->FileList();
    ASSERT_TRUE(list.IsOpen());
    EXPECT_EQ(list.Folder(), fs::canonical(root / "empty").string());
    ASSERT_EQ(list.Names().size(), 1u) << "only the way up";
    // Backspace: the parent, with the folder we came from selected.
    Key(VK_BACK);
    EXPECT_EQ(list.Folder(), fs::canonical(root).string());
    std::vector<std::u16string> names;
    for (const CString& n : list.Names()) names.emplace_back(n);
    const std::vector<std::u16string> expected = {u"..", u"empty/", u"pics/", u"alpha.png", u"beta.png", u"bravo.png"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(list.Selection(), 1);
    // Typing jumps: "b" to beta, "br" on to bravo; Q is a letter here, not the quit key.
    Key('B');
    EXPECT_EQ(list.Selection(), 4);
    Key('R');
    EXPECT_EQ(list.Selection(), 5);
    Key(VK_ESCAPE);
    EXPECT_TRUE(list.IsOpen()) << "Esc first forgets what was typed";
    Key('Q');
    EXPECT_TRUE(list.IsOpen());
    EXPECT_TRUE(zp::test::Pump(20)) << "Q quit while the list was open";
    Key(VK_ESCAPE);
    // Into a folder with Enter, back with Left.
    Key('P');
    EXPECT_EQ(list.Selection(), 2);
    Key(VK_RETURN);
    EXPECT_EQ(list.Folder(), fs::canonical(root / "pics").string());
    EXPECT_EQ(std::u16string(list.Names()[static_cast<size_t>(list.Selection())]), u"inner.png");
    Key(VK_LEFT);
    EXPECT_EQ(list.Folder(), fs::canonical(root).string());
    // One click selects; a second on the same row opens.
    const CRect rcAlpha = list.ItemRect(3);
    ASSERT_FALSE(rcAlpha.IsRectEmpty());
    Click(list.GetSafeHwnd(), 0, rcAlpha.CenterPoint().x, rcAlpha.CenterPoint().y);
    EXPECT_TRUE(list.IsOpen());
    EXPECT_EQ(list.Selection(), 3);
    Click(list.GetSafeHwnd(), 0, rcAlpha.CenterPoint().x, rcAlpha.CenterPoint().y);
    ASSERT_TRUE(PumpUntil([&] { return fs::path(Narrow(m_pFrame->FilePath())).filename() == "alpha.png"; }));
    EXPECT_FALSE(list.IsOpen());
    EXPECT_FALSE(m_pFrame->IsFullScreen()) << "the double click also toggled full screen";
    // A typed path opens the file it names.
    Key('O');
    ASSERT_TRUE(list.IsOpen());
    const std::string target = fs::canonical(root / "pics" / "inner.png").string();
    for (UINT vk : KeysOf(target)) Key(vk);
    EXPECT_EQ(list.Typed(), target);
    Key(VK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return Narrow(m_pFrame->FilePath()) == target; })) << Narrow(m_pFrame->FilePath());
    fs::current_path(cwd);
}

// zenity as the desktop's chooser: a stand-in program in PATH records its arguments (each one
// separately, as no shell is between) and answers with a path.
TEST_F(ZorbelPlayWindow, OOpensTheDesktopChooserAsAChildProgram) {
    const fs::path dir = WorkDir() / "chooser";
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    const std::string chosen = (dir / "chosen; $(touch pwned).png").string();
    ASSERT_TRUE(WriteGradient(chosen, 64, 48));
    const fs::path args = dir / "args";
    {
        std::ofstream script(bin / "zenity");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << args.string() << "'\n"
               << "printf '%s\\n' '" << chosen << "'\n";
    }
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char* oldDisplay = std::getenv("DISPLAY");
    const std::string keepDisplay = oldDisplay ? oldDisplay : "";
    const char* oldBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string keepBus = oldBus ? oldBus : "";
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    // The chooser is looked for only where a desktop is; the stand-in needs none.
    if (!oldDisplay) setenv("DISPLAY", ":0", 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_EQ(CFileChooser::Available(), "zenity");

    ASSERT_NE(Start(Options(GradientPng())), nullptr);
    Key('O');
    EXPECT_TRUE(PumpUntil([&] { return m_pFrame->FilePath() == CString(WideOf(chosen)); }, 10000))
        << Narrow(m_pFrame->FilePath());
    EXPECT_FALSE(m_pFrame->FileList().IsOpen());
    std::ifstream in(args);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "--file-selection");
    EXPECT_EQ(lines.back(), "--filename=" + fs::path(GradientPng()).parent_path().string() + "/");
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));

    setenv("PATH", oldPath.c_str(), 1);
    if (oldDisplay)
        setenv("DISPLAY", keepDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
    if (oldBus) setenv("DBUS_SESSION_BUS_ADDRESS", keepBus.c_str(), 1);
}

}  // namespace

namespace {

// Without --size the window takes the picture's size, within 80 % of the (1920x1080 headless)
// screen; what is larger than the window is fitted, and --zoom keeps its factor.
TEST_F(ZorbelPlayWindow, WithoutASizeTheWindowTakesTheMediaSizeWithinTheScreen) {
    auto clip = [](int w, int h) {
        zp::test::ClipSpec spec;
        spec.width = w;
        spec.height = h;
        spec.seconds = 1.0;
        return zp::test::MediaClip(spec);
    };
    const std::string photo = (WorkDir() / "large.png").string();
    ASSERT_TRUE(WriteGradient(photo, 2400, 1800));
    const int screenX = GetSystemMetrics(SM_CXSCREEN), screenY = GetSystemMetrics(SM_CYSCREEN);
    const struct {
        const char* name;
        std::string file;
        double zoom;
        int width, height;  // the host's size, 0 for "within the screen, the media's shape"
        bool fitted;
    } cases[] = {
        {"small video", clip(640, 360), 0, 640, 360, false},
        {"large video", clip(1600, 1200), 0, 0, 0, true},
        {"large video at --zoom 1", clip(1600, 1200), 1.0, 0, 0, false},
        {"large photo", photo, 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        PlayOptions o = Options(c.file);
        o.sizeGiven = false;
        o.zoom = c.zoom;
        ASSERT_NE(Start(o), nullptr);
        RECT rcHost{}, rcFrame{};
        ::GetClientRect(Host(), &rcHost);
        ::GetWindowRect(m_hFrame, &rcFrame);
        if (c.width) {
            EXPECT_EQ(rcHost.right, c.width);
            EXPECT_EQ(rcHost.bottom, c.height);
        } else {
            EXPECT_LE(rcFrame.right - rcFrame.left, screenX * 8 / 10);
            EXPECT_LE(rcFrame.bottom - rcFrame.top, screenY * 8 / 10 + 1);
            EXPECT_NEAR(static_cast<double>(rcHost.right) / rcHost.bottom, 4.0 / 3.0, 0.01);
            EXPECT_GE(rcFrame.bottom - rcFrame.top, screenY * 8 / 10 - 2) << "not as large as the screen allows";
        }
        EXPECT_EQ(m_pFrame->IsFitView(), c.fitted);
        if (c.zoom > 0) {
            EXPECT_NEAR(m_pFrame->Player().GetZoomScale(), c.zoom, 1e-9);
        }
        if (m_pFrame->MediaType() == 2) {
            EXPECT_NEAR(m_pFrame->Player().GetViewScale(), rcHost.bottom / 1800.0, 0.002);
        }
        EXPECT_NEAR(rcFrame.left, (screenX - (rcFrame.right - rcFrame.left)) / 2, 1) << "not in the middle";
        EXPECT_NEAR(rcFrame.top, (screenY - (rcFrame.bottom - rcFrame.top)) / 2, 1) << "not in the middle";
        Close();
    }
    // A window that nothing sizes (no file, a sound, a size given) opens in the middle too.
    ASSERT_NE(Start(Options("")), nullptr);
    RECT rcFrame{};
    ::GetWindowRect(m_hFrame, &rcFrame);
    EXPECT_NEAR(rcFrame.left, (screenX - (rcFrame.right - rcFrame.left)) / 2, 1);
    EXPECT_NEAR(rcFrame.top, (screenY - (rcFrame.bottom - rcFrame.top)) / 2, 1);
}

}  // namespace


namespace {

// A session bus of the test's own (dbus-daemon), with a stand-in for the desktop portal's file
// chooser on it: it answers OpenFile with the request's object path and then sends that request's
// Response with one URI, as the portal does once the user chose.
class PortalStandIn {
public:
    explicit PortalStandIn(std::string uri) : m_uri(std::move(uri)) {
        const std::string daemon = "/usr/bin/dbus-daemon";
        if (::access(daemon.c_str(), X_OK) != 0) return;
        int fds[2];
        if (::pipe(fds) != 0) return;
        const char* argv[] = {daemon.c_str(), "--session", "--nofork", "--print-address=1", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        int rc = posix_spawn(&m_daemon, daemon.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            m_daemon = -1;
            return;
        }
        char ch = 0;
        while (::read(fds[0], &ch, 1) == 1 && ch != '\n') m_address += ch;
        ::close(fds[0]);
        DBusError err;
        dbus_error_init(&err);
        m_bus = dbus_connection_open_private(m_address.c_str(), &err);
        if (!m_bus || !dbus_bus_register(m_bus, &err) ||
            dbus_bus_request_name(m_bus, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, &err) !=
                DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
            dbus_error_free(&err);
            return;
        }
        m_thread = std::thread([this] { Serve(); });
    }
    ~PortalStandIn() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_bus) {
            dbus_connection_close(m_bus);
            dbus_connection_unref(m_bus);
        }
        if (m_daemon > 0) {
            ::kill(m_daemon, SIGTERM);
            ::waitpid(m_daemon, nullptr, 0);
        }
    }
    bool Running() const { return m_thread.joinable(); }
    const std::string& Address() const { return m_address; }
    // The "current_folder" option of the last OpenFile, without its terminating zero.
    std::string Folder() {
        std::lock_guard lock(m_mutex);
        return m_folder;
    }

private:
    void Serve() {
        while (!m_stop && dbus_connection_read_write(m_bus, 50)) {
            while (DBusMessage* m = dbus_connection_pop_message(m_bus)) {
                if (dbus_message_is_method_call(m, "org.freedesktop.portal.FileChooser", "OpenFile")) Answer(m);
                dbus_message_unref(m);
            }
        }
    }
    void Answer(DBusMessage* call) {
        std::string token;
        DBusMessageIter it, dict;
        dbus_message_iter_init(call, &it);
        dbus_message_iter_next(&it);  // parent window
        dbus_message_iter_next(&it);  // title
        dbus_message_iter_recurse(&it, &dict);
        for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
            DBusMessageIter entry, variant;
            dbus_message_iter_recurse(&dict, &entry);
            const char* key = nullptr;
            dbus_message_iter_get_basic(&entry, &key);
            dbus_message_iter_next(&entry);
            dbus_message_iter_recurse(&entry, &variant);
            if (std::string(key) == "handle_token") {
                const char* value = nullptr;
                dbus_message_iter_get_basic(&variant, &value);
                token = value;
            } else if (std::string(key) == "current_folder") {
                DBusMessageIter bytes;
                dbus_message_iter_recurse(&variant, &bytes);
                const char* data = nullptr;
                int n = 0;
                dbus_message_iter_get_fixed_array(&bytes, &data, &n);
                std::lock_guard lock(m_mutex);
                m_folder.assign(data, n > 0 && data[n - 1] == 0 ? static_cast<size_t>(n - 1) : static_cast<size_t>(n));
            }
        }
        std::string sender = dbus_message_get_sender(call) + 1;
        for (char& c : sender)
            if (c == '.') c = '_';
        const std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
        const char* pathText = path.c_str();
        DBusMessage* reply = dbus_message_new_method_return(call);
        dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &pathText, DBUS_TYPE_INVALID);
        dbus_connection_send(m_bus, reply, nullptr);
        dbus_message_unref(reply);

        DBusMessage* signal = dbus_message_new_signal(path.c_str(), "org.freedesktop.portal.Request", "Response");
        dbus_message_set_destination(signal, dbus_message_get_sender(call));
        DBusMessageIter args, results, entry, variant, uris;
        dbus_message_iter_init_append(signal, &args);
        dbus_uint32_t ok = 0;
        dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &ok);
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &results);
        dbus_message_iter_open_container(&results, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        const char* key = "uris";
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
        dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &uris);
        const char* uri = m_uri.c_str();
        dbus_message_iter_append_basic(&uris, DBUS_TYPE_STRING, &uri);
        dbus_message_iter_close_container(&variant, &uris);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&results, &entry);
        dbus_message_iter_close_container(&args, &results);
        dbus_connection_send(m_bus, signal, nullptr);
        dbus_connection_flush(m_bus);
        dbus_message_unref(signal);
    }

    std::string m_uri;
    pid_t m_daemon = -1;
    std::string m_address;
    DBusConnection* m_bus = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::string m_folder;
};

TEST_F(ZorbelPlayWindow, OOpensTheDesktopPortalsFileChooser) {
    const fs::path dir = WorkDir() / "portal dir";
    fs::create_directories(dir);
    // The URI escapes the space and the byte that is not UTF-8; the path comes back as bytes.
    const std::string chosen = (dir / "pick \xe9.png").string();
    ASSERT_TRUE(WriteGradient(chosen, 64, 48));
    std::string uri = "file://";
    for (unsigned char c : chosen) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        uri += (std::isalnum(c) || c == '/' || c == '.' || c == '-') ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
    PortalStandIn portal(uri);
    if (!portal.Running()) GTEST_SKIP() << "no dbus-daemon for a session bus of the test's own";
    const char* oldBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string keepBus = oldBus ? oldBus : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", portal.Address().c_str(), 1);
    EXPECT_EQ(CFileChooser::Available(), "portal");

    ASSERT_NE(Start(Options(GradientPng())), nullptr);
    Key('O');
    const CString wanted(zp::PathFromNative(chosen).c_str());
    EXPECT_TRUE(PumpUntil([&] { return m_pFrame->FilePath() == wanted; }, 10000)) << Narrow(m_pFrame->FilePath());
    EXPECT_EQ(m_pFrame->MediaType(), 2);
    EXPECT_EQ(portal.Folder(), fs::path(GradientPng()).parent_path().string());

    if (oldBus)
        setenv("DBUS_SESSION_BUS_ADDRESS", keepBus.c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
