/*
 * Runs an animation as a state machine that the caller polls. Advance moves from Start to Showing,
 * through the frames to PassEnded, and from there to another pass or to Finished, while Wait tells
 * how long the caller may sleep before the next poll. ShowFrame and WorkingValid take no lock
 * themselves and rely on their callers holding m_mutex.
 */
#include "Playback.h"

#include "BitmapRegistry.h"
#include "KitBitmap.h"
#include "winbase.h"

namespace zp::ik {

// The working bitmap's pixels at this moment become the background of the whole playback.
Playback::Playback(std::shared_ptr<const FrameList> frames, IKBITMAP* working)
    : m_frames(frames), m_working(working), m_workingBitmap(working->hBitmap), m_composer(MakeComposer(frames, BlockOf(working))) {
    m_composer->CaptureBackground();
}

// The composer keeps the pixel block it was given at construction, so a working bitmap that has
// since received another hBitmap must not be drawn on.
bool Playback::WorkingValid() const { return HasPixels(m_working) && m_working->hBitmap == m_workingBitmap; }

int Playback::ShowFrame(int index, Clock::time_point shownAt) {
    // With composing off the timing runs on but the bitmap stays untouched. Changed areas add up
    // until ChangedArea clears them.
    if (m_compose) m_changed = UnionRects(m_changed, m_composer->Compose(index));
    m_due = shownAt + std::chrono::milliseconds(m_frames->timing[index].delayMs);
    m_current = index;
    m_phase = Phase::Showing;
    return index + 1 == m_frames->Count() ? IK_PLAY_LAST_FRAME : IK_PLAY_FRAME;
}

int Playback::Advance(int* state) {
    std::lock_guard lock(m_mutex);
    if (!WorkingValid()) return IK_ERR_EMPTY;
    const Clock::time_point now = Clock::now();
    switch (m_phase) {
    case Phase::Start:
        // A cancel made before the first frame has no wait to end, so it is dropped.
        m_cancel.store(false);
        *state = ShowFrame(0, now);
        break;
    case Phase::Showing: {
        // Reading the flag also clears it, so one cancel ends one wait.
        const bool cancelled = m_cancel.exchange(false);
        if (!cancelled && now < m_due) {
            *state = m_frames->timing[m_current].userInput ? IK_PLAY_WAIT_INPUT : IK_PLAY_IDLE;
            break;
        }
        if (m_current + 1 < m_frames->Count()) {
            // Frames keep their pace from one due time to the next; after a cancelled wait or a
            // long stall the timing starts afresh instead of racing to catch up.
            const bool stalled = now - m_due > std::chrono::seconds(1);
            *state = ShowFrame(m_current + 1, cancelled || stalled ? now : m_due);
        } else {
            ++m_passesPlayed;
            m_phase = Phase::PassEnded;
            *state = IK_PLAY_PASS_END;
        }
        break;
    }
    case Phase::PassEnded: {
        // The state is also an input here: the caller has to pass IK_PLAY_CONTINUE to leave this
        // phase.
        if (*state != IK_PLAY_CONTINUE) {
            *state = IK_PLAY_PASS_END;  // waits until the caller lets the next pass begin
            break;
        }
        const int loops = m_frames->loopCount;  // -1 once, 0 forever, n: n repetitions
        // With loops at 2, the counts 1 and 2 allow another pass and 3 does not, so three passes
        // play in all.
        const bool more = loops == 0 || (loops > 0 && m_passesPlayed <= loops);
        if (more) {
            *state = ShowFrame(0, now);
        } else {
            m_phase = Phase::Finished;
            *state = IK_PLAY_FINISHED;
        }
        break;
    }
    case Phase::Finished:
        *state = IK_PLAY_FINISHED;
        break;
    }
    return IK_OK;
}

int Playback::ChangedArea(RECT* rc, bool clear) {
    std::lock_guard lock(m_mutex);
    *rc = m_changed;
    if (clear) m_changed = {0, 0, 0, 0};
    return IK_OK;
}

DWORD Playback::Wait() {
    std::lock_guard lock(m_mutex);
    switch (m_phase) {
    case Phase::Start:
    case Phase::PassEnded: return 0;
    case Phase::Finished: return INFINITE;
    case Phase::Showing: break;
    }
    if (m_cancel.load()) return 0;
    // Rounded up: with 0.4 ms left, a wait of 0 would make the caller poll again before the frame
    // is due.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_due - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<DWORD>(left);
}

int Playback::Frame() {
    std::lock_guard lock(m_mutex);
    return m_current + 1;
}

int Playback::SetCompose(bool compose) {
    std::lock_guard lock(m_mutex);
    if (!WorkingValid()) return IK_ERR_EMPTY;
    // Frames may have been passed over while composing was off, in which case the composer replays
    // what it needs.
    if (compose && !m_compose && m_current >= 0) {
        // The working bitmap was left at the frame composed last: it gets the frame shown now.
        m_changed = UnionRects(m_changed, m_composer->Compose(m_current));
    }
    m_compose = compose;
    return IK_OK;
}

void Playback::Finish(int flags) {
    std::lock_guard lock(m_mutex);
    // The bitmap is checked first because the caller may have freed or replaced it by now.
    if (flags == IK_DESTROY_RESTORE && WorkingValid()) m_composer->RestoreBackground();
    // From here on Wait returns INFINITE and Advance shows no further frame.
    m_phase = Phase::Finished;
}

}  // namespace zp::ik
