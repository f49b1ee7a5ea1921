// Playing generated clips through the graph into recording sinks: real-time positions, seeking to
// a frame, rate changes, completion, and the decoded content itself.
#include <cmath>
#include <limits>
#include <thread>

#include "GraphTestSupport.h"
#include "winuser.h"

namespace zp::dshow::test {
namespace {

using namespace std::chrono_literals;
constexpr LONGLONG kMs = 10000;  // 100 ns units per millisecond

// Wires a generated clip straight into recording sinks and drives the graph through its control,
// seeking and event interfaces. Build comes first in a test that uses it, because Position and the
// tests go through the pointers it fills. The sinks record on the graph's side while the test
// thread sleeps or polls, then hands back copies to compare. Sample times count from the start of
// the segment, media times are frame numbers, and positions are 100 ns units from the start of the
// clip.
class PlaybackTest : public GraphTest {
protected:
    // Source -> video sink and audio sink, connected directly.
    void Build(const zp::test::ClipSpec& spec) {
        std::string clip = zp::test::MediaClip(spec);
        // The ASSERT macros return from the enclosing function without a value, which is why this
        // helper returns void.
        ASSERT_FALSE(clip.empty());
        m_source = AddSource(clip);
        ASSERT_TRUE(m_source);
        // A clip without video leaves m_video null, so such a test must not read from it; the same
        // goes for m_audio below.
        if (spec.video != zp::test::VideoCodec::None) {
            // I420 starts with the luma plane, so the first byte the sink records is the
            // brightness of the top left pixel, which the tests compare with FrameLuma.
            m_video = MakeSink(CLSID_TestVideoSink, [](const AM_MEDIA_TYPE& mt) { return IsVideoOf(mt, MEDIASUBTYPE_I420); });
            ASSERT_EQ(m_graph->AddFilter(m_video, u"Video Sink"), S_OK);
            // ConnectDirect inserts no converter, so the source pin itself has to offer a type the
            // sink's predicate accepts. The null type leaves the choice to the two pins.
            ASSERT_EQ(m_graph->ConnectDirect(SourcePin(m_source, MEDIATYPE_Video), PinOf(m_video, PINDIR_INPUT), nullptr), S_OK);
        }
        if (spec.audio != zp::test::AudioCodec::None) {
            // Rate and channel count are left open here; 16-bit PCM of any layout connects.
            m_audio = MakeSink(CLSID_TestAudioSink, [](const AM_MEDIA_TYPE& mt) { return IsPcm(mt); });
            ASSERT_EQ(m_graph->AddFilter(m_audio, u"Audio Sink"), S_OK);
            ASSERT_EQ(m_graph->ConnectDirect(SourcePin(m_source, MEDIATYPE_Audio), PinOf(m_audio, PINDIR_INPUT), nullptr), S_OK);
        }
        // Assigning to a CComQIPtr queries the graph for that interface and leaves null when it is
        // refused, which the assertion at the end catches.
        m_control = m_graph;
        m_seeking = m_graph;
        m_events = m_graph;
        ASSERT_TRUE(m_control && m_seeking && m_events);
    }
    LONGLONG Position() {
        // Starts at -1 so that a failed call cannot pass for position 0.
        LONGLONG pos = -1;
        EXPECT_EQ(m_seeking->GetCurrentPosition(&pos), S_OK);
        return pos;
    }

    CComPtr<IBaseFilter> m_source;
    CComPtr<TestSink> m_video, m_audio;
    CComQIPtr<IMediaControl> m_control;
    CComQIPtr<IMediaSeeking> m_seeking;
    CComQIPtr<IMediaEventEx> m_events;
};

// At 40 ms a frame this makes 50 frames, numbered 0 to 49. The other fields keep the defaults of
// ClipSpec.
zp::test::ClipSpec TwoSeconds() {
    zp::test::ClipSpec s;
    s.seconds = 2.0;
    return s;
}

TEST_F(PlaybackTest, DurationAndTimeFormat) {
    Build(TwoSeconds());
    LONGLONG duration = 0;
    ASSERT_EQ(m_seeking->GetDuration(&duration), S_OK);
    // 2.0e7 units are 2 s; the margin of 0.1 s leaves room for a sound track that does not end
    // exactly with the picture.
    EXPECT_NEAR(double(duration), 2.0e7, 0.1e7);
    GUID format{};
    EXPECT_EQ(m_seeking->GetTimeFormat(&format), S_OK);
    EXPECT_TRUE(IsEqualGUID(format, TIME_FORMAT_MEDIA_TIME));
    // S_FALSE is a plain "no", not an error. Positions are therefore given in time, and the tests
    // turn frame numbers into units themselves.
    EXPECT_EQ(m_seeking->IsFormatSupported(&TIME_FORMAT_FRAME), S_FALSE);
    DWORD caps = 0;
    ASSERT_EQ(m_seeking->GetCapabilities(&caps), S_OK);
    EXPECT_TRUE(caps & AM_SEEKING_CanSeekAbsolute);
    EXPECT_TRUE(caps & AM_SEEKING_CanGetDuration);
    EXPECT_EQ(Position(), 0);
}

TEST_F(PlaybackTest, PositionAdvancesInRealTime) {
    Build(TwoSeconds());
    ASSERT_EQ(m_control->Run(), S_OK);
    auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(600ms);
    LONGLONG pos = Position();
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Both sides are in seconds: after about 0.6 s the position should be near 6,000,000 units,
    // give or take 1,200,000.
    EXPECT_NEAR(double(pos) / 1e7, elapsed, 0.12);
    // Frames are shown when their time comes, not as fast as they decode.
    auto records = m_video->Records();
    ASSERT_FALSE(records.empty());
    // The run began at position 0, so the sample's start time within the segment can be compared
    // directly with the time elapsed.
    double lastShown = double(records.back().start) / 1e7;
    EXPECT_NEAR(lastShown, elapsed, 0.15);
    // 0.6 s at 40 ms a frame is about 15 frames. A sink that did not wait for the clock could have
    // taken up to 50 by now, so 25 separates the two cases with room for a slow machine.
    EXPECT_LT(records.size(), 25u);

    // Pause holds the position.
    ASSERT_EQ(m_control->Pause(), S_OK);
    LONGLONG held = Position();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(Position(), held);
    OAFilterState state = -1;
    // With a timeout of 0 the call does not wait, so S_OK also says that the change to paused has
    // already finished.
    EXPECT_EQ(m_control->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    // Running again carries on from there.
    ASSERT_EQ(m_control->Run(), S_OK);
    std::this_thread::sleep_for(200ms);
    EXPECT_NEAR(double(Position() - held) / 1e7, 0.2, 0.1);
}

TEST_F(PlaybackTest, SetPositionsLandsOnTheFrameAskedFor) {
    for (auto codec : {zp::test::VideoCodec::H264, zp::test::VideoCodec::Mpeg4}) {
        SCOPED_TRACE(codec == zp::test::VideoCodec::H264 ? "H.264" : "MPEG-4");
        // gtest has already run SetUp once, so the graph is torn down before a new one is made.
        // That gives each codec a fresh graph and keeps the calls paired with the final TearDown
        // that gtest makes.
        TearDown();
        SetUp();
        zp::test::ClipSpec spec = TwoSeconds();
        spec.video = codec;
        spec.audio = zp::test::AudioCodec::None;
        Build(spec);
        ASSERT_EQ(m_control->Run(), S_OK);
        // Waits for a first frame so that the seeks below hit a graph that is already streaming.
        ASSERT_TRUE(WaitFor([&] { return !m_video->Records().empty(); }));
        // Key frames every 12 frames: 13 and 31 need decoding forward from one, 24 is one, 0 the first.
        for (int frame : {31, 13, 24, 0, 47}) {
            SCOPED_TRACE(frame);
            // Taken before the seek, this count tells old frames from new ones. If it is 2, the
            // flush of the seek makes it 3, and frames still stamped 2 belong to the former
            // position and are skipped.
            int flushesBefore = m_video->Flushes();
            // A frame lasts 400,000 units, or 40 ms, so frame 31 is at 12,400,000 units, or 1.24
            // s.
            LONGLONG target = LONGLONG(frame) * 400000;
            ASSERT_EQ(m_seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
                      S_OK);
            // Finds the first sample that arrived after the flush and copies it out. Records
            // returns a snapshot, so the sink can go on recording during the loop.
            auto afterSeek = [&](SampleRecord& out) {
                for (auto& r : m_video->Records())
                    if (r.flushes > flushesBefore) {
                        out = r;
                        return true;
                    }
                return false;
            };
            SampleRecord first;
            ASSERT_TRUE(WaitFor([&] { return afterSeek(first); }));
            // Frame 31 is decoded from key frame 24; frames 24 to 30 must not reach the sink, or
            // the first record would carry one of their numbers.
            EXPECT_EQ(first.mediaStart, frame);
            // The codecs are lossy, so the luma may be off by a few steps.
            EXPECT_NEAR(first.firstByte, zp::test::FrameLuma(frame), 3) << "the picture is that frame's";
            EXPECT_EQ(first.start, 0) << "the segment starts at the frame asked for";
            EXPECT_TRUE(first.discontinuity);
            LONGLONG pos = Position();
            EXPECT_GE(pos, target);
            // The graph keeps running while WaitFor polls, for up to 3000 ms by default, so the
            // position may have moved on from the target by then.
            EXPECT_LT(pos, target + 3000 * kMs);
        }
    }
}

TEST_F(PlaybackTest, PausedGraphShowsTheFrameAtItsPosition) {
    zp::test::ClipSpec spec = TwoSeconds();
    spec.audio = zp::test::AudioCodec::None;
    Build(spec);
    ASSERT_EQ(m_control->Pause(), S_OK);
    // While paused, the sink gets its picture through OnReceiveFirstSample, which fills Stills and
    // leaves Records alone.
    ASSERT_TRUE(WaitFor([&] { return m_video->Stills().size() == 1; }));
    EXPECT_EQ(m_video->Stills()[0], 0);
    EXPECT_TRUE(m_video->Records().empty()) << "nothing plays before the graph runs";
    for (int frame : {20, 7}) {
        LONGLONG target = LONGLONG(frame) * 400000;
        // A seek while paused must deliver one new still, so the count before it tells the new
        // picture from the earlier ones.
        size_t before = m_video->Stills().size();
        ASSERT_EQ(m_seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
        ASSERT_TRUE(WaitFor([&] { return m_video->Stills().size() == before + 1; }));
        EXPECT_EQ(m_video->Stills().back(), frame);
        // Exact equality is possible because the position stands still while the graph is paused.
        EXPECT_EQ(Position(), target);
    }
    // Running from there plays on from the paused frame.
    ASSERT_EQ(m_control->Run(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return !m_video->Records().empty(); }));
    // The last paused seek went to frame 7. That sample was held as a still and is recorded once
    // the graph runs, so it has to come first.
    EXPECT_EQ(m_video->Records().front().mediaStart, 7);
}

TEST_F(PlaybackTest, RelativeSeekMovesFromTheCurrentPosition) {
    zp::test::ClipSpec spec = TwoSeconds();
    spec.audio = zp::test::AudioCodec::None;
    Build(spec);
    ASSERT_EQ(m_control->Pause(), S_OK);
    LONGLONG start = 400 * kMs;
    ASSERT_EQ(m_seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
    LONGLONG delta = 800 * kMs;
    // The move is 800 ms on from 400 ms. With ReturnTime the call overwrites delta, which then
    // holds 1200 ms instead of the distance.
    ASSERT_EQ(m_seeking->SetPositions(&delta, AM_SEEKING_RelativePositioning | AM_SEEKING_ReturnTime, nullptr, 0), S_OK);
    EXPECT_EQ(delta, 1200 * kMs) << "ReturnTime gives the absolute position reached";
    EXPECT_EQ(Position(), 1200 * kMs);
    // Out of range is clamped to the clip.
    LONGLONG far = 100 * 10000000LL;
    // 100 s is far beyond a clip of 2 s; far is overwritten with the position actually reached.
    ASSERT_EQ(m_seeking->SetPositions(&far, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, nullptr, 0), S_OK);
    LONGLONG duration = 0;
    m_seeking->GetDuration(&duration);
    EXPECT_EQ(far, duration);
}

// A host may seek before the start: the position lands on 0 and reads 0 afterwards, paused or
// running, whether asked absolutely or relatively.
TEST_F(PlaybackTest, SeeksBeforeTheStartLandOnZero) {
    zp::test::ClipSpec spec = TwoSeconds();
    spec.audio = zp::test::AudioCodec::None;
    Build(spec);
    struct Case {
        const char* name;
        LONGLONG from;
        LONGLONG target;
        DWORD flags;
    } cases[] = {
        {"absolute -1 s", 600 * kMs, -1000 * kMs, AM_SEEKING_AbsolutePositioning},
        {"absolute -1 unit", 600 * kMs, -1, AM_SEEKING_AbsolutePositioning},
        {"absolute minimum", 600 * kMs, std::numeric_limits<LONGLONG>::min(), AM_SEEKING_AbsolutePositioning},
        {"relative -0.8 s from 0.4 s", 400 * kMs, -800 * kMs, AM_SEEKING_RelativePositioning},
    };
    ASSERT_EQ(m_control->Pause(), S_OK);
    for (const Case& c : cases) {
        LONGLONG from = c.from;
        // Each case first moves away from 0. Otherwise the 0 left by the case before would satisfy
        // the checks even if the seek did nothing.
        ASSERT_EQ(m_seeking->SetPositions(&from, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK) << c.name;
        // SetPositions writes through the pointer, so it gets a copy and the case table stays as
        // it is. The relative case asks for 400 - 800 = -400 ms, which must come back as 0.
        LONGLONG target = c.target;
        EXPECT_EQ(m_seeking->SetPositions(&target, c.flags | AM_SEEKING_ReturnTime, nullptr, 0), S_OK) << c.name;
        EXPECT_EQ(target, 0) << c.name << ": the position returned";
        EXPECT_EQ(Position(), 0) << c.name;
    }
    // Running from there moves on from 0, never from below it.
    ASSERT_EQ(m_control->Run(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const LONGLONG running = Position();
    EXPECT_GT(running, 0);
    // About 150 ms have passed, so anything under 1 s is plausible, while a start at one of the
    // former positions plus a long jump is not.
    EXPECT_LT(running, 1000 * kMs);
    m_control->Stop();
}

// A seek past the end lands at the end: the position read back is the length, never beyond it,
// and running from there completes instead of counting on past the end.
TEST_F(PlaybackTest, SeeksPastTheEndLandOnTheLength) {
    zp::test::ClipSpec spec = TwoSeconds();
    spec.audio = zp::test::AudioCodec::None;
    Build(spec);
    LONGLONG length = 0;
    ASSERT_EQ(m_seeking->GetDuration(&length), S_OK);
    ASSERT_GT(length, 0);
    ASSERT_EQ(m_control->Pause(), S_OK);
    // One unit is the smallest overshoot. The largest LONGLONG would overflow if anything were
    // added to it before the clamp.
    for (LONGLONG target : {length + 1, length + 3000 * kMs, std::numeric_limits<LONGLONG>::max()}) {
        LONGLONG at = target;
        EXPECT_EQ(m_seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, nullptr, 0), S_OK)
            << target;
        EXPECT_EQ(at, length) << target << ": the position returned";
        EXPECT_EQ(Position(), length) << target;
    }
    m_control->Stop();
}

TEST_F(PlaybackTest, RateOneAndAHalfRunsTimeFaster) {
    Build(TwoSeconds());
    ASSERT_EQ(m_control->Run(), S_OK);
    // Lets playback get going, so the rate changes on a running graph.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(m_seeking->SetRate(1.5), S_OK);
    double rate = 0;
    EXPECT_EQ(m_seeking->GetRate(&rate), S_OK);
    // 1.5 has an exact binary form, so comparing doubles for equality is sound here.
    EXPECT_EQ(rate, 1.5);
    LONGLONG from = Position();
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(600ms);
    LONGLONG to = Position();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // In 0.6 s of real time the position should advance by 0.9 s. At the normal rate it would be
    // 0.6 s, well outside the margin of 0.15 s.
    EXPECT_NEAR(double(to - from) / 1e7, 1.5 * wall, 0.15);
    // The frames shown keep up with it: the media time shown grows 1.5 times as fast as the clock.
    auto records = m_video->Records();
    ASSERT_GE(records.size(), 2u);
    const SampleRecord& last = records.back();
    // The media time is a frame number, and 0.04 s a frame turns it into seconds: frame 25 is at
    // 1.0 s. The margin of 0.2 s is five frames.
    EXPECT_NEAR(double(last.mediaStart) * 0.04, double(to) / 1e7, 0.2);

    // The rates at the ends of the range play too.
    for (double r : {0.5, 2.0, 1.0}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(m_seeking->SetRate(r), S_OK);
        LONGLONG a = Position();
        std::this_thread::sleep_for(300ms);
        // The expected advances are 0.15 s, 0.6 s and 0.3 s. They lie more than 0.1 s apart, so a
        // rate that was not applied shows up.
        EXPECT_NEAR(double(Position() - a) / 1e7, 0.3 * r, 0.1);
    }
}

TEST_F(PlaybackTest, TheEndGivesOneComplete) {
    zp::test::ClipSpec spec;
    spec.seconds = 0.6;
    Build(spec);
    ASSERT_EQ(m_control->Run(), S_OK);
    LONG code = 0;
    ASSERT_EQ(m_events->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    LONG ev = 0;
    LONG_PTR p1 = 0, p2 = 0;
    int completes = 0;
    // WaitForCompletion is expected to leave the event in the queue for this loop to count. The
    // loop ends when 100 ms pass without an event, which gives a wrongly repeated EC_COMPLETE time
    // to appear.
    while (m_events->GetEvent(&ev, &p1, &p2, 100) == S_OK) {
        if (ev == EC_COMPLETE) ++completes;
        // Whoever takes an event with GetEvent has to free its parameters, whatever its code.
        EXPECT_EQ(m_events->FreeEventParams(ev, p1, p2), S_OK);
    }
    EXPECT_EQ(completes, 1) << "one EC_COMPLETE once both renderers finished";
    LONGLONG duration = 0;
    // Read after the end, because the length may still grow during playback.
    m_seeking->GetDuration(&duration);
    EXPECT_EQ(Position(), duration);
    // Every frame of the clip was shown, in order.
    auto records = m_video->Records();
    // 0.6 s at 40 ms a frame is 15 frames, numbered 0 to 14, so a dropped or repeated frame fails
    // here or in the loop.
    ASSERT_EQ(records.size(), 15u);
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].mediaStart, LONGLONG(i));
}

TEST_F(PlaybackTest, NotifyWindowGetsTheMessageForEachEvent) {
    zp::test::ClipSpec spec;
    spec.seconds = 0.4;
    Build(spec);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ZpGraphNotifyTest";
    RegisterClassW(&wc);
    HWND wnd = CreateWindowExW(0, u"ZpGraphNotifyTest", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(wnd, nullptr);
    constexpr UINT kGraphMsg = WM_APP + 7;
    // The last argument is handed back as the lParam of each message, which the check below relies
    // on.
    ASSERT_EQ(m_events->SetNotifyWindow(OAHWND(wnd), kGraphMsg, 4711), S_OK);
    ASSERT_EQ(m_control->Run(), S_OK);
    MSG msg{};
    // Window messages are fetched on the thread that created the window, and WaitFor calls the
    // lambda on this same thread. The two equal bounds let no other message through.
    bool posted = WaitFor([&] { return PeekMessageW(&msg, wnd, kGraphMsg, kGraphMsg, PM_REMOVE) != FALSE; }, 5000);
    ASSERT_TRUE(posted);
    EXPECT_EQ(msg.lParam, 4711);
    // The sound's last block ends a little past the length the file gives: the source reports
    // the length growing before the end.
    LONG ev = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // The message only says that events are waiting; the events themselves come from GetEvent.
    // Length changes are skipped until another event turns up, and that one must be the
    // completion.
    do {
        ASSERT_EQ(m_events->GetEvent(&ev, &p1, &p2, 1000), S_OK);
        EXPECT_EQ(m_events->FreeEventParams(ev, p1, p2), S_OK);
    } while (ev == EC_LENGTH_CHANGED);
    EXPECT_EQ(ev, EC_COMPLETE);
    // Cleared, the window hears nothing more.
    EXPECT_EQ(m_events->SetNotifyWindow(0, 0, 0), S_OK);
    DestroyWindow(wnd);
}

TEST_F(PlaybackTest, AStopPositionEndsPlaybackThere) {
    Build(TwoSeconds());
    LONGLONG start = 200 * kMs, stop = 600 * kMs;
    // Start and stop are set in one call, before the graph runs, so playback begins with both in
    // force.
    ASSERT_EQ(m_seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning), S_OK);
    LONGLONG gotStop = 0;
    ASSERT_EQ(m_seeking->GetStopPosition(&gotStop), S_OK);
    EXPECT_EQ(gotStop, stop);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(m_control->Run(), S_OK);
    LONG code = 0;
    ASSERT_EQ(m_events->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_NEAR(took, 0.4, 0.15) << "only the stretch between start and stop plays";
    auto frames = m_video->Records();
    ASSERT_FALSE(frames.empty());
    // 200 ms / 40 ms = 5.
    EXPECT_EQ(frames.front().mediaStart, 5);
    // The stop is exclusive: frame 14 starts at 560 ms and is shown, while frame 15 would start at
    // 600 ms, the stop position itself.
    EXPECT_EQ(frames.back().mediaStart, 14);
    // 0.4 s of stereo sound, give or take one buffer.
    EXPECT_NEAR(double(m_audio->Audio().size()) / 2 / 48000, 0.4, 0.06);
    EXPECT_EQ(Position(), stop);
}

TEST_F(PlaybackTest, WaitForCompletionTimesOutAndNeedsARunningGraph) {
    Build(TwoSeconds());
    LONG code = -1;
    // A graph that is not running could never complete, so the call refuses at once instead of
    // waiting out its timeout.
    EXPECT_EQ(m_events->WaitForCompletion(10, &code), VFW_E_WRONG_STATE);
    ASSERT_EQ(m_control->Run(), S_OK);
    // 50 ms are far too short for a clip of 2 s. The timeout gives E_ABORT and sets the code to 0,
    // replacing the -1 from above.
    EXPECT_EQ(m_events->WaitForCompletion(50, &code), E_ABORT);
    EXPECT_EQ(code, 0);
}

TEST_F(PlaybackTest, AudioIsTheSineOfTheClip) {
    zp::test::ClipSpec spec;
    spec.video = zp::test::VideoCodec::None;
    spec.toneHz = 1000.0;
    spec.seconds = 0.6;
    Build(spec);
    ASSERT_EQ(m_control->Run(), S_OK);
    LONG code = 0;
    ASSERT_EQ(m_events->WaitForCompletion(5000, &code), S_OK);
    std::vector<int16_t> pcm = m_audio->Audio();
    // 48,000 values are 0.5 s of stereo out of the 0.6 s in the clip. This also keeps last above
    // first in the subtraction below.
    ASSERT_GT(pcm.size(), 2u * 48000u / 2);
    // Count rising zero crossings of the left channel, away from the encoder's ramp-in.
    int crossings = 0;
    // Cuts 4,800 sample pairs, or 100 ms, from each end. The factor 2 keeps first even, so the
    // index stays on the left channel.
    size_t first = 2 * 4800, last = pcm.size() - 2 * 4800;
    double peak = 0;
    for (size_t i = first; i + 2 < last; i += 2) {
        // The next left sample is two values on. Counting only the step from negative to
        // non-negative gives one crossing per period of the tone.
        if (pcm[i] < 0 && pcm[i + 2] >= 0) ++crossings;
        peak = std::max(peak, std::abs(double(pcm[i])));
    }
    double seconds = double(last - first) / 2 / 48000;
    // About 0.4 s remain, so some 400 crossings are expected; one more or less at the edges shifts
    // the result by 2.5 Hz, well within the margin.
    EXPECT_NEAR(crossings / seconds, 1000.0, 15.0);
    EXPECT_NEAR(peak / 32768.0, 0.5, 0.05);
}

TEST_F(PlaybackTest, ConvertersStreamSeekAndEnd) {
    std::string clip = zp::test::MediaClip(TwoSeconds());
    m_source = AddSource(clip);
    ASSERT_TRUE(m_source);
    // The sinks ask for YUY2 and for 44.1 kHz stereo, unlike those in Build, so that converters
    // are needed on both paths.
    m_video = MakeSink(CLSID_TestVideoSink, [](const AM_MEDIA_TYPE& mt) { return IsVideoOf(mt, MEDIASUBTYPE_YUY2); });
    m_audio = MakeSink(CLSID_TestAudioSink, [](const AM_MEDIA_TYPE& mt) { return IsPcm(mt, 44100, 2); });
    ASSERT_EQ(m_graph->AddFilter(m_video, u"Video Sink"), S_OK);
    ASSERT_EQ(m_graph->AddFilter(m_audio, u"Audio Sink"), S_OK);
    // Connect, unlike ConnectDirect, may put other filters between the two pins. That is why this
    // test does not use Build.
    ASSERT_EQ(m_graph->Connect(SourcePin(m_source, MEDIATYPE_Video), PinOf(m_video, PINDIR_INPUT)), S_OK);
    ASSERT_EQ(m_graph->Connect(SourcePin(m_source, MEDIATYPE_Audio), PinOf(m_audio, PINDIR_INPUT)), S_OK);
    m_control = m_graph;
    m_seeking = m_graph;
    m_events = m_graph;
    LONGLONG duration = 0;
    ASSERT_EQ(m_seeking->GetDuration(&duration), S_OK) << "seeking reaches the source through the converters";
    EXPECT_NEAR(double(duration), 2.0e7, 0.1e7);
    // Start near the end so the run is short; the seek flushes through both converters.
    LONGLONG start = 1400 * kMs;
    // Pausing first means no sample is rendered before the seek, so the first record is the frame
    // at the new position.
    ASSERT_EQ(m_control->Pause(), S_OK);
    ASSERT_EQ(m_seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
    ASSERT_EQ(m_control->Run(), S_OK);
    LONG code = 0;
    ASSERT_EQ(m_events->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    // Packed YUV frames from the colour converter: byte 0 is the first pixel's luma.
    auto frames = m_video->Records();
    ASSERT_FALSE(frames.empty());
    const SampleRecord& first = frames.front();
    // A frame of 160 x 120 pixels at 2 bytes a pixel takes 38,400 bytes.
    EXPECT_EQ(first.length, 160 * 120 * 2);
    // 1400 ms / 40 ms = 35.
    EXPECT_EQ(first.mediaStart, 35);
    EXPECT_NEAR(first.firstByte, zp::test::FrameLuma(35), 3);
    // 44.1 kHz from the audio converter, still a 1 kHz tone.
    std::vector<int16_t> pcm = m_audio->Audio();
    // 22,050 values are 0.25 s of stereo, out of about 0.6 s left after the seek. The check also
    // keeps the unsigned subtraction in the loop condition from wrapping.
    ASSERT_GT(pcm.size(), 2u * 44100u / 4);
    int crossings = 0;
    // Leaves out the last 2,205 sample pairs, or 50 ms, where the sound runs out. The start needs
    // no cut, since playback begins in the middle of the tone.
    for (size_t i = 0; i + 2 < pcm.size() - 2 * 2205; i += 2)
        if (pcm[i] < 0 && pcm[i + 2] >= 0) ++crossings;
    // Counts the same stretch as the loop: all pairs less the 2,205 left out.
    double seconds = double(pcm.size() / 2 - 2205) / 44100;
    EXPECT_NEAR(crossings / seconds, 1000.0, 20.0);
}

TEST_F(PlaybackTest, StopThenRunCarriesOnFromTheStopPosition) {
    zp::test::ClipSpec spec = TwoSeconds();
    spec.audio = zp::test::AudioCodec::None;
    Build(spec);
    ASSERT_EQ(m_control->Run(), S_OK);
    std::this_thread::sleep_for(400ms);
    ASSERT_EQ(m_control->Stop(), S_OK);
    // Stop must keep the position rather than return to 0, and this value is what the second run
    // is measured against.
    LONGLONG stopped = Position();
    EXPECT_GT(stopped, 200 * kMs);
    ASSERT_EQ(m_control->Run(), S_OK);
    auto before = m_video->Records().size();
    ASSERT_TRUE(WaitFor([&] { return m_video->Records().size() > before; }));
    // The sink keeps its records across Stop, so this index is the first sample added since the
    // count. It is copied because Records returns a temporary vector.
    const SampleRecord r = m_video->Records()[before];
    // The margin of 0.08 s is two frames.
    EXPECT_NEAR(double(r.mediaStart) * 0.04, double(stopped) / 1e7, 0.08);
}

TEST_F(PlaybackTest, WindowInterfacesOfAnAudioOnlyGraphAnswerNoInterface) {
    zp::test::ClipSpec spec;
    spec.video = zp::test::VideoCodec::None;
    Build(spec);
    CComQIPtr<IVideoWindow> window(m_graph.p);
    ASSERT_TRUE(window) << "the graph offers the interface, its methods find no renderer";
    // The call has to fail for want of a renderer, so the handle need not belong to a real window.
    EXPECT_EQ(window->put_Owner(OAHWND(0x1234)), E_NOINTERFACE);
    EXPECT_EQ(window->put_Visible(OATRUE), E_NOINTERFACE);
    EXPECT_EQ(window->SetWindowPosition(0, 0, 10, 10), E_NOINTERFACE);
    CComQIPtr<IBasicVideo> video(m_graph.p);
    ASSERT_TRUE(video);
    LONG w = 0, h = 0;
    EXPECT_EQ(video->GetVideoSize(&w, &h), E_NOINTERFACE);
}

}  // namespace
}  // namespace zp::dshow::test
