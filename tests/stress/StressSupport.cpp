/*
 * Gives the stress tests a message pump, process measurements, generated media files and a fixture
 * that owns the player host. Position reports reach the control window as messages, so they count
 * only while a test pumps: Pump dispatches them, WindowProc stores the position and raises the
 * report count, and the wait helpers poll those two values between pumps. A thread that merely
 * sleeps therefore sees no progress, however far the player has got.
 */
#include "StressSupport.h"

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "GifWriter.h"
#include "PictureWriter.h"
#include "media_fixtures.h"
#include "midi_writer.h"

namespace fs = std::filesystem;

namespace zp::stress {

CWinApp& App() {
    static CWinApp app(u"zp_stress");
    return app;
}

void Pump(int milliseconds) {
    // The tick count wraps at 32 bits, so the loop tests the signed difference: with end at 5 and
    // the clock at 0xFFFFFFFB, 10 ms remain. The test comes last, so even Pump(0) empties the
    // queue once.
    const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!App().PreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

// The condition is tested before the deadline, so one that already holds succeeds without pumping,
// and one that comes true during the last pump still counts.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Pump(10);
    }
    return true;
}

CString Wide(const std::string& utf8) {
    CString out;
    // A length of -1 makes the count include the terminator ("abc" gives 4), which ReleaseBuffer
    // then needs to find the end of the text.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    LPWSTR p = out.GetBuffer(n);
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, p, n);
    out.ReleaseBuffer();
    return out;
}

namespace {

// Skipping names with a leading dot drops "." and ".."; a folder that cannot be opened counts as
// 0.
int CountEntries(const char* dir) {
    int n = 0;
    if (DIR* d = opendir(dir)) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

}  // namespace

int ThreadCount() { return CountEntries("/proc/self/task"); }
int OpenDescriptors() { return CountEntries("/proc/self/fd") - 1; }  // less the one reading the folder

long ResidentKiB() {
    // Free memory that the allocator keeps in its per-thread arenas is returned first: what is
    // left is memory in use.
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    // The first two fields of statm are total and resident size in pages: 300 resident pages of
    // 4096 bytes give 1200 KiB. The total is read only to get past it.
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Decided at compile time. The __has_feature test is nested because a preprocessor without that
// operator could not parse it in the same condition.
bool SanitizerAllocator() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// Unset, empty, non-numeric, zero and negative values all give the fallback; atoi stops at the
// first non-digit, so "12x" gives 12.
int CountFromEnv(const char* name, int fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    const int n = std::atoi(v);
    return n > 0 ? n : fallback;
}

// ---- Files ----

MediaFiles::MediaFiles() {
    // mkdtemp replaces the X characters in place, so the string must be writable and holds the
    // real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "zp-stress-XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot create a temporary folder";
    m_dir = pattern;
}

MediaFiles::~MediaFiles() {
    std::error_code ec;
    // A folder without its owner permissions could not be emptied. The error-code overloads keep
    // the destructor from throwing.
    fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_dir, ec);
}

std::string MediaFiles::Video(double seconds) const {
    zp::test::ClipSpec spec;
    spec.seconds = seconds;
    return zp::test::MediaClip(spec);
}

std::string MediaFiles::Audio(double seconds) const {
    zp::test::ClipSpec spec;
    spec.video = zp::test::VideoCodec::None;
    spec.seconds = seconds;
    return zp::test::MediaClip(spec);
}

std::string MediaFiles::Ringtone(int ms) const {
    zp::test::MidiTrack t;
    // At 500000 microseconds per quarter note and 480 ticks per quarter, 5000 ms become 4800
    // ticks.
    t.Tempo(0, 500000).Program(0, 0, 73).NoteOn(0, 0, 69, 100).NoteOff(static_cast<std::uint32_t>(ms * 480 / 500), 0, 69).End(0);
    const std::string path = (m_dir / ("tone" + std::to_string(ms) + ".mid")).string();
    EXPECT_TRUE(zp::test::WriteFile(path, zp::test::WriteMidiFile(0, 480, {t})));
    return path;
}

std::string MediaFiles::Photo() const {
    const std::string path = (m_dir / "photo.png").string();
    EXPECT_TRUE(zptest::WritePng(path, zptest::QuadrantImage(64, 48), false));
    return path;
}

std::string MediaFiles::AnimatedGif() const {
    zptest::GifPlan plan;
    plan.width = 32;
    plan.height = 24;
    plan.globalPalette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    plan.loopCount = 0;
    for (int i = 0; i < 4; ++i) {
        zptest::GifFramePlan f = zptest::SolidFrame(0, 0, 32, 24, static_cast<std::uint8_t>(i));
        f.delayCs = 5;
        plan.frames.push_back(f);
    }
    const std::string path = (m_dir / "animated.gif").string();
    EXPECT_TRUE(zptest::WriteGif(path, plan));
    return path;
}

std::string MediaFiles::Missing() const { return (m_dir / "no-such-file.mp4").string(); }

// Tests can cut or delete the copy without harming the source clip; reusing a name replaces the
// earlier copy.
std::string MediaFiles::CopyOf(const std::string& path, const std::string& name) const {
    const fs::path to = m_dir / name;
    std::error_code ec;
    fs::copy_file(path, to, fs::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(ec) << ec.message();
    return to.string();
}

std::string MediaFiles::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::string path = (m_dir / name).string();
    EXPECT_TRUE(zp::test::WriteFile(path, bytes));
    return path;
}

// ---- Windows ----

LRESULT CPositionWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == UM_GRAPH_NOTIFY && wParam == 1 && lParam) {
        // The message carries a pointer, not a value: the position is read at dispatch, so its
        // owner must still be alive then.
        m_llLast = reinterpret_cast<const std::atomic<LONGLONG>*>(lParam)->load();
        ++m_nReports;
        return 1;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void HostFixture::SetUp() {
    CoInitialize(nullptr);
    ASSERT_TRUE(m_frame.CreateEx(0, AfxRegisterWndClass(0), u"frame", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 640,
                                 480, nullptr, 0));
    // A separate popup rather than a child of the host, so it outlives the host and can still
    // count late reports.
    ASSERT_TRUE(m_control.CreateEx(0, AfxRegisterWndClass(0), u"control", WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    App().m_pMainWnd = &m_frame;
    CreateHost();
}

// The host goes first, while its parent frame and control window still exist; the pump then
// handles messages left by the destruction before COM is closed.
void HostFixture::TearDown() {
    DestroyHost();
    App().m_pMainWnd = nullptr;
    m_control.DestroyWindow();
    m_frame.DestroyWindow();
    Pump(20);
    CoUninitialize();
}

// Overwrites m_pHost without freeing it, so an earlier host must already have gone through
// DestroyHost.
void HostFixture::CreateHost() {
    m_pHost = new CZorbelPlayWnd;
    ASSERT_TRUE(m_pHost->Create(nullptr, u"host", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 640, 480), &m_frame, 100));
    m_pHost->SetControlWnd(&m_control);
}

void HostFixture::Open(const std::string& path, int type) {
    m_pHost->SetMediaFile(Wide(path), type);
    m_pHost->SetControlWnd(&m_control);
    // Forgets the previous file's position, so waiting for one past 0 needs a new report. The
    // report count is not reset; tests compare it with a value they saved.
    m_control.m_llLast = -1;
}

// Harmless when no host exists, so TearDown may follow a test that destroyed its own. The window
// is destroyed before the delete because, once the base destructor runs, the derived class's
// overrides are no longer reached.
void HostFixture::DestroyHost() {
    if (!m_pHost) return;
    if (m_pHost->GetSafeHwnd()) m_pHost->DestroyWindow();
    delete m_pHost;
    m_pHost = nullptr;
}

bool HostFixture::WaitForPositionPast(LONGLONG past, int timeoutMs) {
    return PumpUntil([&] { return m_control.m_llLast.load() > past; }, timeoutMs);
}

bool HostFixture::PositionSettles(int quietMs, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int reports = m_control.m_nReports;
    LONGLONG last = m_control.m_llLast;
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        Pump(20);
        // Only a new report with a different position restarts the quiet period. A player
        // repeating the same position counts as settled, and so does one that sends nothing;
        // timeoutMs must exceed quietMs for success to be possible.
        if (m_control.m_nReports != reports && m_control.m_llLast != last) {
            reports = m_control.m_nReports;
            last = m_control.m_llLast;
            quietSince = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - quietSince >= std::chrono::milliseconds(quietMs)) {
            return true;
        }
    }
    return false;
}

// Runs a video, a ringtone and a photo through the same host in turn. The photo has no position to
// wait for, so its reported size is checked against the 64 by 48 picture that Photo writes.
void HostFixture::ExpectHostStillPlays(const MediaFiles& files) {
    ASSERT_TRUE(m_pHost);
    Open(files.Video(), 3);
    EXPECT_EQ(0u, m_pHost->GetErrorCode()) << "the next video does not open";
    m_pHost->MediaPlay();
    EXPECT_TRUE(WaitForPositionPast(0)) << "the next video does not play";
    m_pHost->MediaStop();
    Open(files.Ringtone(), 4);
    EXPECT_EQ(0u, m_pHost->GetErrorCode()) << "the next ringtone does not open";
    m_pHost->MediaPlay();
    EXPECT_TRUE(WaitForPositionPast(0)) << "the next ringtone does not play";
    m_pHost->MediaStop();
    Open(files.Photo(), 2);
    zorbel_photo_info info;
    m_pHost->GetPhotoInfo(&info);
    EXPECT_TRUE(info.strPixelSize == u"64 x 48") << "the next photo does not show";
    m_pHost->CleanMedia();
}

}  // namespace zp::stress
