// One animation playback: composes the frames of a list on the caller's working bitmap when each
// frame's time has come, repeats the animation as its loop count says and reports what changed.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "FrameComposer.h"
#include "FrameList.h"
#include "imagekit.h"

namespace zp::ik {

class Playback {
public:
    using Clock = std::chrono::steady_clock;

    Playback(std::shared_ptr<const FrameList> frames, IKBITMAP* working);

    int Advance(int* state);
    int ChangedArea(RECT* rc, bool clear);
    void CancelWait() { m_cancel.store(true); }
    // Milliseconds until the next advance has something to do; INFINITE once finished.
    DWORD Wait();
    int Frame();
    int SetCompose(bool compose);
    // Ends the playback; with IK_DESTROY_RESTORE the working bitmap gets its first content back.
    void Finish(int flags);

private:
    enum class Phase { Start, Showing, PassEnded, Finished };

    bool WorkingValid() const;
    int ShowFrame(int index, Clock::time_point shownAt);

    std::mutex m_mutex;
    std::shared_ptr<const FrameList> m_frames;
    IKBITMAP* m_working;
    HBITMAP m_workingBitmap;  // the pixels the playback was created on
    std::unique_ptr<FrameComposer> m_composer;
    bool m_compose = true;
    Phase m_phase = Phase::Start;
    int m_current = -1;
    int m_passesPlayed = 0;
    Clock::time_point m_due{};
    RECT m_changed{0, 0, 0, 0};
    std::atomic<bool> m_cancel{false};
};

}  // namespace zp::ik
