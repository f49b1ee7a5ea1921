// The host window destroyed (and its object deleted) while something runs in it: a ringtone
// sounding, an animated GIF playing, audio playing under the visualization, a video playing.
// Everything ends: no thread of theirs outlives the window, and a new host plays again.
#include "StressSupport.h"

using namespace zp::stress;

namespace {

class DestroyWhilePlayingTest : public HostFixture {
protected:
    // Opens the file, starts it and waits until it runs; then destroys the host and checks that the
    // process is back to the threads it had before the host existed.
    void DestroyWhile(const std::string& path, int type, bool play, const std::function<bool()>& running) {
        // Once through the ordinary way (started, stopped, closed, destroyed): the process-wide
        // helpers it starts (the multimedia timer, the sound device, the synthesizer) stay, and
        // what runs then is the floor.
        Open(path, type);
        if (play) m_pHost->MediaPlay();
        ASSERT_TRUE(PumpUntil(running)) << "it never started";
        m_pHost->MediaStop();
        m_pHost->CleanMedia();
        DestroyHost();
        Pump(100);
        const int before = ThreadCount();
        CreateHost();
        Open(path, type);
        if (play) m_pHost->MediaPlay();
        ASSERT_TRUE(PumpUntil(running)) << "it never started";
        DestroyHost();
        EXPECT_TRUE(PumpUntil([&] { return ThreadCount() <= before; }))
            << ThreadCount() << " threads after the host went, " << before << " before it";
        // Nothing the destroyed host left behind reaches the control window any more.
        const int reports = m_control.m_nReports;
        Pump(300);
        EXPECT_EQ(reports, m_control.m_nReports.load());
        CreateHost();
        ExpectHostStillPlays(m_files);
    }

    MediaFiles m_files;
};

}  // namespace

TEST_F(DestroyWhilePlayingTest, WhileARingtoneSounds) {
    DestroyWhile(m_files.Ringtone(5000), 4, true, [&] { return m_control.m_llLast.load() > 0; });
}

TEST_F(DestroyWhilePlayingTest, WhileAGifAnimates) {
    DestroyWhile(m_files.AnimatedGif(), 2, false, [&] { return m_pHost->IsAnimate() != 0; });
}

// The audio player feeds the visualization window (and its drawing threads) while it plays.
TEST_F(DestroyWhilePlayingTest, WhileAudioPlaysUnderTheVisualization) {
    DestroyWhile(m_files.Audio(5.0), 4, true, [&] { return m_control.m_llLast.load() > 0; });
}

TEST_F(DestroyWhilePlayingTest, WhileAVideoPlays) {
    DestroyWhile(m_files.Video(5.0), 3, true, [&] { return m_control.m_llLast.load() > 0; });
}

// Position reports are posted with a pointer into their player: those still queued when the host
// goes are taken back with it, so none is dispatched (and read) after the player is freed.
TEST_F(DestroyWhilePlayingTest, ReportsQueuedWhenTheHostGoesAreNotDelivered) {
    struct Case {
        const char* name;
        std::string path;
        int type;
    } cases[] = {{"video", m_files.Video(5.0), 3}, {"ringtone", m_files.Ringtone(5000), 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!m_pHost) CreateHost();
        Open(c.path, c.type);
        m_pHost->MediaPlay();
        ASSERT_TRUE(PumpUntil([&] { return m_control.m_llLast.load() > 0; })) << "it never started";
        // Nothing is dispatched while the position goes on being reported every 100 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        MSG msg;
        ASSERT_TRUE(::PeekMessageW(&msg, m_control.GetSafeHwnd(), UM_GRAPH_NOTIFY, UM_GRAPH_NOTIFY, PM_NOREMOVE))
            << "no report is queued";
        const int reports = m_control.m_nReports;
        DestroyHost();
        Pump(300);
        EXPECT_EQ(reports, m_control.m_nReports.load()) << "reports of the destroyed host were delivered";
    }
    CreateHost();
}
