// The media player's ringtone path: the open against the recording stand-in and a missing
// library, the engine's events through the player's message map, and real playback through the
// emulator plug-in heard in the null sound device's capture.
#include <atomic>
#include "EmuLibrary.h"
#include "MPPlayWnd.h"
#include "RecordingEmuClient.h"
#include "ZorbelPlayWnd.h"
#include "midi_writer.h"

#include <zp/AudioDevice.h>
#include <zp/DisplayBackend.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cmath>
#include <memory>
#include <filesystem>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zp::test::MidiTrack;

namespace {

constexpr int kRate = 48000;

// A top-level window and the player as its child, as the host creates it; a control window
// that collects the player's position reports.
class RingtonePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        zp::audio::SetDeviceKind("null");
        m_dir = fs::path(::testing::TempDir()) / ("zp_ringplay_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        ASSERT_TRUE(m_parent.CreateEx(0, AfxRegisterWndClass(0), u"host", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr,
                                      nullptr));
        ASSERT_TRUE(m_player.Create(nullptr, u"", WS_CHILD, CRect(0, 0, 320, 240), &m_parent, 2));
        ASSERT_TRUE(m_control.CreateEx(0, AfxRegisterWndClass(0), u"control", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                       nullptr));
        m_player.SetControlWnd(&m_control);
    }
    void TearDown() override {
        m_player.Stop();
        m_player.DestroyWindow();
        m_control.DestroyWindow();
        m_parent.DestroyWindow();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    CString Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::string path = (m_dir / name).string();
        EXPECT_TRUE(zp::test::WriteFile(path, bytes));
        return CString(path.c_str());
    }

    // Dispatches this thread's messages for `time`; collects the positions reported meanwhile. A
    // report carries the address of the player's latest position, so two reports handled together
    // read the same value: only changes are kept.
    void Pump(std::chrono::milliseconds time) {
        auto until = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < until) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.hwnd == m_control.GetSafeHwnd() && msg.message == UM_GRAPH_NOTIFY && msg.wParam == 1) {
                    LONGLONG llPos = reinterpret_cast<const std::atomic<LONGLONG>*>(msg.lParam)->load();
                    if (m_positions.empty() || m_positions.back() != llPos) m_positions.push_back(llPos);
                } else {
                    DispatchMessageW(&msg);
                }
            }
            std::this_thread::sleep_for(5ms);
        }
    }

    fs::path m_dir;
    CWnd m_parent;
    CWnd m_control;
    CMPPlayWnd m_player;
    std::vector<LONGLONG> m_positions;
};

double Rms(const std::vector<std::int16_t>& s, std::size_t from) {
    double e = 0;
    for (std::size_t i = from; i < s.size(); ++i) e += double(s[i]) * s[i];
    return s.size() > from ? std::sqrt(e / double(s.size() - from)) : 0;
}

// Strongest frequency (1 Hz steps) of the left channel of the last `frames` frames.
double DominantFrequency(const std::vector<std::int16_t>& stereo, std::size_t frames, double lo, double hi) {
    const std::size_t total = stereo.size() / 2;
    const std::size_t first = total > frames ? total - frames : 0;
    double best = 0, bestF = 0;
    for (double f = lo; f <= hi; f += 1) {
        double re = 0, im = 0;
        const double w = 2 * std::numbers::pi * f / kRate;
        for (std::size_t i = first; i < total; ++i) {
            re += stereo[2 * i] * std::cos(w * double(i - first));
            im += stereo[2 * i] * std::sin(w * double(i - first));
        }
        if (re * re + im * im > best) {
            best = re * re + im * im;
            bestF = f;
        }
    }
    return bestF;
}

// One sustained flute note, so its fundamental dominates.
std::vector<std::uint8_t> OneNote(int key, int ms) {
    MidiTrack t;
    t.Tempo(0, 500000).Program(0, 0, 73).NoteOn(0, 0, key, 110).NoteOff(static_cast<std::uint32_t>(ms * 480 / 500), 0, key).End(0);
    return zp::test::WriteMidiFile(0, 480, {t});
}

}  // namespace

TEST_F(RingtonePlayerTest, MissingLibraryShowsTheDeviceErrorAndKeepsTheErrorCode) {
    m_player.m_bEmuLoaded = TRUE;  // as the host leaves it: no bind of its own
    ASSERT_EQ(g_EmuLibrary.Load(u"ZpNoSuchEmulator.dll"), 0);
    const int before = zp::win::LastMessageBox().count;
    EXPECT_EQ(m_player.Open(Write("a.mid", OneNote(60, 200)), 3), 0);
    auto box = zp::win::LastMessageBox();
    EXPECT_EQ(box.count, before + 1);
    EXPECT_EQ(box.text, u"Error : Can not initialize device.");
    EXPECT_EQ(box.type & 0x0F, static_cast<UINT>(MB_OK));
    EXPECT_EQ(m_player.m_dwErrorCode, 0u);
    EXPECT_TRUE(m_player.m_bRingtone);
}

TEST_F(RingtonePlayerTest, OpenWithTheStandInSetsTheDurationAndKey) {
    zp::test::RecordingEmu emu;
    ASSERT_TRUE(emu.Bind());
    m_player.m_bEmuLoaded = TRUE;
    emu.SetResult("Mapi_Melody_Control/0x10100005", 2500);
    EXPECT_EQ(m_player.Open(Write("b.mid", OneNote(60, 200)), 3), 0);
    EXPECT_EQ(m_player.GetDuration(), 2500LL * 10000);
    EXPECT_EQ(g_pNotifyWnd.load(), &m_player);
    auto calls = emu.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "Mapi_EmuGetInfo(0)");
    EXPECT_EQ(calls.back(), "Mapi_Melody_Control(7,0x11110030,0)");
    EXPECT_EQ(m_player.m_dwErrorCode, 0u);

    // The library's events reach the engine through the player's message map.
    std::thread([&] { emu.FireEvent(2); }).join();
    Pump(50ms);
    EXPECT_EQ(m_player.m_mmfPlayer.m_nEvents, 0x40);

    // A negative length is kept sign-extended.
    emu.SetResult("Mapi_Melody_Control/0x10100005", -1);
    EXPECT_EQ(m_player.Open(Write("c.mid", OneNote(60, 200)), 3), 0);
    EXPECT_EQ(m_player.GetDuration(), -10000);

    // A file the engine cannot load: error code 2 and the DirectShow branch from now on.
    EXPECT_EQ(m_player.Open(Write("d.ogg", OneNote(60, 200)), 3), 1);
    EXPECT_EQ(m_player.m_dwErrorCode, 2u);
    EXPECT_FALSE(m_player.m_bRingtone);
}

TEST_F(RingtonePlayerTest, MidiPlaysIntoTheNullDeviceWithRisingPositionsAndStopsSilent) {
    m_player.m_bEmuLoaded = FALSE;  // the player binds the plug-in itself
    ASSERT_EQ(m_player.Open(Write("play.mid", OneNote(69, 3000)), 3), 0);
    EXPECT_EQ(std::u16string(g_EmuLibrary.GetPath()), u"M5_EmuMapi30.dll");
    EXPECT_EQ(m_player.GetDuration(), 3000LL * 10000);
    zp::audio::StartCapture(zp::audio::Format{kRate, 2});
    EXPECT_EQ(m_player.Play(), 0);
    Pump(700ms);
    auto playing = zp::audio::StopCapture();
    ASSERT_GT(playing.size(), 2u * kRate / 4);
    EXPECT_GT(Rms(playing, playing.size() - 2 * kRate / 4), 300.0);
    ASSERT_GE(m_positions.size(), 3u);
    for (std::size_t i = 1; i < m_positions.size(); ++i) EXPECT_GT(m_positions[i], m_positions[i - 1]) << i;
    EXPECT_GT(m_positions.back(), 3000000);  // past 300 ms

    m_player.Stop();
    zp::audio::StartCapture(zp::audio::Format{kRate, 2});
    Pump(250ms);
    auto stopped = zp::audio::StopCapture();
    ASSERT_GT(stopped.size(), 2u * kRate / 10);
    EXPECT_LT(Rms(stopped, stopped.size() - 2 * kRate / 10), 5.0);
}

TEST_F(RingtonePlayerTest, KeyShiftOfAnOctaveDoublesThePitch) {
    m_player.m_bEmuLoaded = FALSE;
    CString path = Write("key.mid", OneNote(69, 3000));
    double freq[2] = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(m_player.Open(path, 3), 0);
        ASSERT_EQ(m_player.m_mmfPlayer.SetKey(i == 0 ? 0 : 12), 1);
        zp::audio::StartCapture(zp::audio::Format{kRate, 2});
        m_player.Play();
        Pump(450ms);
        auto sound = zp::audio::StopCapture();
        m_player.Stop();
        ASSERT_GT(sound.size(), 2u * kRate / 5);
        freq[i] = DominantFrequency(sound, kRate / 5, 200, 1400);
    }
    EXPECT_NEAR(freq[0], 440.0, 5.0);
    EXPECT_NEAR(freq[1] / freq[0], 2.0, 0.03);
}

TEST_F(RingtonePlayerTest, HostPlaysAMidiFileOfMediaType4AndStopsSilent) {
    // The host binds the plug-in as it is constructed and hands ringtones to its audio player.
    auto host = std::make_unique<CZorbelPlayWnd>();
    ASSERT_TRUE(host->Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 320, 240), &m_parent, 100));
    CString path = Write("host.mid", OneNote(72, 2500));
    EXPECT_EQ(CZorbelPlayWnd::GetMmfDuration(path), 2500);
    host->SetMediaFile(path, 4);
    host->SetControlWnd(&m_control);  // reaches the player of the current media type
    EXPECT_EQ(host->IsMmfFormat(), 1);
    EXPECT_EQ(host->GetErrorCode(), 0u);
    EXPECT_EQ(host->GetDuration(), 2500LL * 10000);

    zp::audio::StartCapture(zp::audio::Format{kRate, 2});
    host->MediaPlay();
    EXPECT_EQ(host->IsPlaying(), 1);
    Pump(700ms);
    auto playing = zp::audio::StopCapture();
    ASSERT_GT(playing.size(), 2u * kRate / 4);
    EXPECT_GT(Rms(playing, playing.size() - 2 * kRate / 4), 300.0);
    ASSERT_GE(m_positions.size(), 3u);
    for (std::size_t i = 1; i < m_positions.size(); ++i) EXPECT_GT(m_positions[i], m_positions[i - 1]) << i;

    host->MediaStop();
    EXPECT_EQ(host->IsPlaying(), 0);
    zp::audio::StartCapture(zp::audio::Format{kRate, 2});
    Pump(250ms);
    auto stopped = zp::audio::StopCapture();
    ASSERT_GT(stopped.size(), 2u * kRate / 10);
    EXPECT_LT(Rms(stopped, stopped.size() - 2 * kRate / 10), 5.0);
    host->DestroyWindow();
}

namespace {

// The host as an application holds it, over the test's top-level window, with the test's control
// window taking its position reports.
class RingtoneHostTest : public RingtonePlayerTest {
protected:
    void SetUp() override {
        RingtonePlayerTest::SetUp();
        m_host = std::make_unique<CZorbelPlayWnd>();
        ASSERT_TRUE(m_host->Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 320, 240), &m_parent, 100));
    }
    void TearDown() override {
        m_host->DestroyWindow();
        m_host.reset();
        RingtonePlayerTest::TearDown();
    }
    // Pumps until the condition holds or `limit` has passed; true when it held.
    bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Pump(20ms);
        }
        return true;
    }
    std::unique_ptr<CZorbelPlayWnd> m_host;
};

}  // namespace

// Played to its end, a ringtone stops: not playing, the last report at its length, and the next
// MediaPlay plays it again from the start.
TEST_F(RingtoneHostTest, ARingtoneThatPlaysToItsEndStopsAndPlaysAgainFromTheStart) {
    CString path = Write("short.mid", OneNote(72, 400));
    m_host->SetMediaFile(path, 4);
    m_host->SetControlWnd(&m_control);
    ASSERT_EQ(m_host->GetDuration(), 400LL * 10000);
    m_host->MediaPlay();
    ASSERT_EQ(m_host->IsPlaying(), 1);
    ASSERT_TRUE(PumpUntil([&] { return m_host->IsPlaying() == 0; }, 5000ms)) << "still playing after its end";
    Pump(100ms);
    ASSERT_FALSE(m_positions.empty());
    EXPECT_EQ(m_positions.back(), 400LL * 10000) << "the last report is not the length";

    m_positions.clear();
    zp::audio::StartCapture(zp::audio::Format{kRate, 2});
    m_host->MediaPlay();
    EXPECT_EQ(m_host->IsPlaying(), 1) << "MediaPlay after the end does not play";
    Pump(250ms);
    auto again = zp::audio::StopCapture();
    ASSERT_FALSE(m_positions.empty());
    EXPECT_GE(m_positions.front(), 0);
    EXPECT_LT(m_positions.front(), 300LL * 10000) << "the second play does not start from the beginning";
    ASSERT_GT(again.size(), 2u * kRate / 10);
    EXPECT_GT(Rms(again, again.size() - 2 * kRate / 10), 300.0) << "the second play is silent";
    m_host->MediaStop();
}

// The duration query while a ringtone plays answers the other file's length and leaves the one
// playing as it was: still playing, heard, its position moving on.
TEST_F(RingtoneHostTest, TheDurationQueryLeavesAPlayingRingtoneAlone) {
    CString playing = Write("long.mid", OneNote(69, 4000));
    CString other = Write("other.mid", OneNote(60, 1500));
    m_host->SetMediaFile(playing, 4);
    m_host->SetControlWnd(&m_control);
    m_host->MediaPlay();
    Pump(300ms);
    ASSERT_EQ(m_host->IsPlaying(), 1);

    EXPECT_EQ(CZorbelPlayWnd::GetMmfDuration(other), 1500);
    EXPECT_EQ(CZorbelPlayWnd::GetMmfDuration(Write("score.txt", {'a', 'b', 'c'})), 3);
    EXPECT_EQ(CZorbelPlayWnd::GetMmfDuration(Write("missing.ogg", {})), 0);

    m_positions.clear();
    zp::audio::StartCapture(zp::audio::Format{kRate, 2});
    Pump(400ms);
    auto after = zp::audio::StopCapture();
    EXPECT_EQ(m_host->IsPlaying(), 1);
    ASSERT_GE(m_positions.size(), 2u);
    for (LONGLONG pos : m_positions) EXPECT_GT(pos, 2000000) << "the playing ringtone lost its place";
    for (std::size_t i = 1; i < m_positions.size(); ++i) EXPECT_GT(m_positions[i], m_positions[i - 1]) << i;
    ASSERT_GT(after.size(), 2u * kRate / 10);
    EXPECT_GT(Rms(after, after.size() - 2 * kRate / 10), 300.0) << "the playing ringtone went silent";
    m_host->MediaStop();
    // With nothing up, the query starts the emulator for itself as before.
    EXPECT_EQ(CZorbelPlayWnd::GetMmfDuration(other), 1500);
}

// Without the emulator plug-in the open shows its one error box; MediaPlay then reports not
// playing, and the error code stays what the open left.
TEST_F(RingtoneHostTest, WithoutThePluginARingtoneDoesNotPlay) {
    ASSERT_EQ(g_EmuLibrary.Load(u"ZpNoSuchEmulator.dll"), 0);
    const int before = zp::win::LastMessageBox().count;
    m_host->SetMediaFile(Write("silent.mid", OneNote(60, 500)), 4);
    EXPECT_EQ(zp::win::LastMessageBox().count, before + 1);
    EXPECT_EQ(m_host->IsMmfFormat(), 1);
    m_host->MediaPlay();
    EXPECT_EQ(m_host->IsPlaying(), 0);
    m_host->MediaPlay();
    EXPECT_EQ(m_host->IsPlaying(), 0);
    EXPECT_EQ(m_host->GetErrorCode(), 0u);
    EXPECT_EQ(zp::win::LastMessageBox().count, before + 1) << "more than the one error box";
    m_host->MediaStop();
    EXPECT_EQ(m_host->IsPlaying(), 0);
    ASSERT_NE(g_EmuLibrary.Load(u"M5_EmuMapi30.dll"), 0);
}
