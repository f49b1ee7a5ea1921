// zorbel-play's main window in the headless display: keys, the right-click menu, full screen with
// the control bar on demand, dropped files, the caption drag and the control bar's own buttons.
#include <png.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "AppFixture.h"
#include "media_fixtures.h"

namespace fs = std::filesystem;

namespace {

using zp::test::PumpUntil;

class ComEnvironment : public testing::Environment {
public:
    void SetUp() override { CoInitialize(nullptr); }
    void TearDown() override { CoUninitialize(); }
};
const auto* g_com = testing::AddGlobalTestEnvironment(new ComEnvironment);

fs::path WorkDir() {
    fs::path dir = fs::path(testing::TempDir()) / ("zorbel-play-window-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

// The files of this run go when the program ends.
class WorkDirCleanup : public testing::Environment {
public:
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(WorkDir(), ec);
    }
};
const auto* g_cleanup = testing::AddGlobalTestEnvironment(new WorkDirCleanup);

// A picture whose red grows to the right and green grows downwards: every flip and turn shows.
std::string GradientPng() {
    const std::string path = (WorkDir() / "gradient.png").string();
    if (fs::exists(path)) return path;
    const int width = 320, height = 240;
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<unsigned char>(x * 255 / (width - 1));
            p[1] = static_cast<unsigned char>(y * 255 / (height - 1));
            p[2] = 0;
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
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
    EXPECT_EQ(host.GetVolumn(), -500);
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

    Key('E');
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

TEST_F(ZorbelPlayWindow, PhotoKeysTurnAndFlipThePicture) {
    ASSERT_NE(Start(Options(GradientPng())), nullptr);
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
    EXPECT_EQ(status.rfind(u"320 x 240  ", 0), 0u) << std::string(status.begin(), status.end());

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
    EXPECT_EQ(rcMenu.top, click.y);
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
