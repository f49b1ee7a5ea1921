// Late frames of the windowed video renderer: dropped when their time has passed, and counted with
// the drawn ones for IQualProp.
#include "renderers/VideoWindowRenderer.h"

#include <chrono>
#include <cmath>

namespace zp::dshow {
namespace {

// After this many dropped frames in a row one is drawn however late, so the picture keeps moving.
constexpr int kMaxDroppedInARow = 4;

// A steady clock keeps the intervals right when the system time is changed.
double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The standard deviation of values from their count, sum and sum of squares.
double Spread(int n, double sum, double squares) {
    // One value has no spread, and returning here also avoids dividing by zero.
    if (n < 2) return 0;
    const double mean = sum / n;
    // Rounding can push the difference slightly below zero when the values are nearly equal, and
    // the square root would then be NaN.
    return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

}  // namespace

// Decides whether a frame is dropped and counts it either way. The due time is written only for a
// dropped frame, which DoRenderSample keeps in case the stream ends behind it.
bool VideoWindowRenderer::DropsLate(IMediaSample* sample, REFERENCE_TIME* dueOut) {
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    const double rate = Input().SegmentRate() > 0 ? Input().SegmentRate() : 1.0;
    // The first frame after a start or a seek (a discontinuity) always shows; without a running
    // clock every frame is on time.
    const bool clocked = timed && State() == State_Running && Clock() && sample->IsDiscontinuity() != S_OK;
    const REFERENCE_TIME now = clocked ? StreamTime() : 0;
    // Sample times are divided by the rate to compare with stream time: at rate 2, a start of
    // 20,000,000 is due at 10,000,000.
    const REFERENCE_TIME due = REFERENCE_TIME(double(start) / rate);
    const REFERENCE_TIME end = REFERENCE_TIME(double(stop) / rate);
    std::lock_guard<std::mutex> guard(m_qualityLock);
    Quality& q = m_quality;
    // A frame may be late by its own length past its end. One from 0 to 400,000 (40 ms) is dropped
    // only after 800,000. With four dropped in a row, the next is drawn and the run starts again
    // at zero.
    if (clocked && now > end + (end - due) && q.lateInARow < kMaxDroppedInARow) {
        ++q.dropped;
        ++q.lateInARow;
        if (dueOut) *dueOut = due;
        return true;
    }
    q.lateInARow = 0;
    // Times are in units of 100 ns, so dividing by 10,000 gives milliseconds; a positive offset is
    // late.
    CountDrawnLocked(clocked, clocked ? double(now - due) / 10000.0 : 0.0);
    return false;
}

void VideoWindowRenderer::CountLateDrawn(REFERENCE_TIME due) {
    const bool clocked = State() == State_Running && Clock();
    const REFERENCE_TIME now = clocked ? StreamTime() : 0;
    std::lock_guard<std::mutex> guard(m_qualityLock);
    // The frame was counted as dropped by DropsLate and is now shown after all, so it moves from
    // one count to the other.
    if (m_quality.dropped > 0) --m_quality.dropped;
    CountDrawnLocked(clocked, clocked ? double(now - due) / 10000.0 : 0.0);
}

// The caller must hold m_qualityLock.
void VideoWindowRenderer::CountDrawnLocked(bool clocked, double offset) {
    Quality& q = m_quality;
    const double at = SteadySeconds();
    // The first frame has no predecessor, so n drawn frames give n - 1 intervals; get_Jitter
    // passes that count to Spread.
    if (q.drawn > 0) {
        const double interval = (at - q.lastDraw) * 1000.0;
        q.intervalSum += interval;
        q.intervalSquares += interval * interval;
    } else {
        q.firstDraw = at;
    }
    q.lastDraw = at;
    ++q.drawn;
    if (clocked) {
        q.offsetSum += offset;
        q.offsetSquares += offset * offset;
    }
}

STDMETHODIMP VideoWindowRenderer::get_FramesDroppedInRenderer(int* pcFrames) {
    if (!pcFrames) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_qualityLock);
    *pcFrames = m_quality.dropped;
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::get_FramesDrawn(int* pcFramesDrawn) {
    if (!pcFramesDrawn) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_qualityLock);
    *pcFramesDrawn = m_quality.drawn;
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::get_AvgFrameRate(int* piAvgFrameRate) {
    if (!piAvgFrameRate) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_qualityLock);
    // The result is in hundredths of a frame per second: 51 frames over 2 seconds are 50
    // intervals, giving 2500.
    const double span = m_quality.lastDraw - m_quality.firstDraw;
    *piAvgFrameRate = m_quality.drawn > 1 && span > 0 ? int(std::lround((m_quality.drawn - 1) / span * 100.0)) : 0;
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::get_Jitter(int* iJitter) {
    if (!iJitter) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_qualityLock);
    *iJitter = int(std::lround(Spread(m_quality.drawn - 1, m_quality.intervalSum, m_quality.intervalSquares)));
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::get_AvgSyncOffset(int* piAvg) {
    if (!piAvg) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_qualityLock);
    *piAvg = m_quality.drawn > 0 ? int(std::lround(m_quality.offsetSum / m_quality.drawn)) : 0;
    return S_OK;
}

STDMETHODIMP VideoWindowRenderer::get_DevSyncOffset(int* piDev) {
    if (!piDev) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_qualityLock);
    *piDev = int(std::lround(Spread(m_quality.drawn, m_quality.offsetSum, m_quality.offsetSquares)));
    return S_OK;
}

}  // namespace zp::dshow
