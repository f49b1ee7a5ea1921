#include "Playback.h"

#include "BitmapRegistry.h"
#include "KitBitmap.h"

namespace zp::ik {

Playback::Playback(std::shared_ptr<const FrameList> frames, IKBITMAP* working)
    : m_frames(frames), m_working(working), m_workingBitmap(working->hBitmap), m_canvas(frames, BlockOf(working)) {
    m_canvas.CaptureBackground();
}

bool Playback::WorkingValid() const { return HasPixels(m_working) && m_working->hBitmap == m_workingBitmap; }

int Playback::ShowFrame(int index, Clock::time_point shownAt) {
    m_changed = UnionRects(m_changed, m_canvas.Compose(index));
    m_due = shownAt + std::chrono::milliseconds(FrameDelayMs(m_frames->gif.frames[index]));
    m_current = index;
    m_phase = Phase::Showing;
    return index + 1 == m_canvas.Count() ? IK_PLAY_LAST_FRAME : IK_PLAY_FRAME;
}

int Playback::Advance(int* state) {
    std::lock_guard lock(m_mutex);
    if (!WorkingValid()) return IK_ERR_EMPTY;
    const Clock::time_point now = Clock::now();
    switch (m_phase) {
    case Phase::Start:
        m_cancel.store(false);
        *state = ShowFrame(0, now);
        break;
    case Phase::Showing: {
        const bool cancelled = m_cancel.exchange(false);
        if (!cancelled && now < m_due) {
            *state = m_frames->gif.frames[m_current].userInput ? IK_PLAY_WAIT_INPUT : IK_PLAY_IDLE;
            break;
        }
        if (m_current + 1 < m_canvas.Count()) {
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
        if (*state != IK_PLAY_CONTINUE) {
            *state = IK_PLAY_PASS_END;  // waits until the caller lets the next pass begin
            break;
        }
        const int loops = m_frames->gif.loopCount;  // -1 once, 0 forever, n: n repetitions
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

void Playback::Finish(int flags) {
    std::lock_guard lock(m_mutex);
    if (flags == IK_DESTROY_RESTORE && WorkingValid()) m_canvas.RestoreBackground();
    m_phase = Phase::Finished;
}

}  // namespace zp::ik
