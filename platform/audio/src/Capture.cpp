/*
 * Gathers what several streams play into one buffer on a shared timeline, converting rate and
 * channels on the way. StartCapture and StopCapture both raise a generation number, which Mix
 * compares with the caller's cursor to see when a stream must be placed afresh. One mutex guards
 * the state, so streams mix in turn. If the environment names a file, the buffer is written there
 * at process exit.
 */
#include "Capture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

namespace zp::audio {
namespace {

struct CaptureState {
    std::mutex mutex;
    bool active = false;
    std::uint64_t generation = 0;
    Format format;
    std::chrono::steady_clock::time_point start;
    std::vector<std::int16_t> samples;
    std::string exitPath;  // WAV written at process exit (ZP_AUDIO_CAPTURE)
};

CaptureState& State() {
    static CaptureState* state = new CaptureState;  // outlives every static stream at exit
    return *state;
}

// Clips instead of wrapping: 30000 + 10000 gives 32767.
std::int16_t Saturate(int value) {
    return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

void WriteAtExit() {
    auto& s = State();
    std::vector<std::int16_t> samples;
    Format format;
    std::string path;
    {
        std::lock_guard lock(s.mutex);
        if (!s.active || s.exitPath.empty())
            return;
        // Copied under the lock and written without it, so a stream still playing waits for the
        // copy, not the disk.
        samples = s.samples;
        format = s.format;
        path = s.exitPath;
    }
    WriteWav(path, format, samples);
}

}  // namespace

void StartCapture(const Format& format) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.active = true;
    ++s.generation;
    s.format = format;
    if (s.format.sampleRate <= 0) s.format.sampleRate = 48000;
    if (s.format.channels <= 0) s.format.channels = 2;
    s.start = std::chrono::steady_clock::now();
    s.samples.clear();
}

std::vector<std::int16_t> StopCapture() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.active = false;
    ++s.generation;
    return std::move(s.samples);
}

namespace capture {

void Mix(CaptureCursor& cursor, const Format& format, const std::int16_t* samples, int frames) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.active || frames <= 0 || format.channels <= 0 || format.sampleRate <= 0)
        return;
    const int inCh = format.channels;
    const int outCh = s.format.channels;
    // A new cursor holds 0 while a running capture has at least 1, so a stream's first mix lands
    // here.
    if (cursor.generation != s.generation) {
        // A stream joining the capture writes at the capture's current time.
        cursor.generation = s.generation;
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.start).count();
        // Half a second into a 48000 Hz capture this is frame 24000. Afterwards the cursor
        // advances by frames written, not by the clock, so chunks join without gaps.
        cursor.frame = static_cast<std::int64_t>(elapsed * s.format.sampleRate);
        cursor.phase = 0.0;
        cursor.last.assign(samples, samples + inCh);
    }
    // Linear interpolation from the stream's rate to the capture rate; `phase` is measured in
    // source frames relative to the first frame of this chunk, -1 meaning the carried frame.
    const double step = static_cast<double>(format.sampleRate) / s.format.sampleRate;
    auto sourceSample = [&](int index, int channel) -> double {
        if (index < 0) return cursor.last[channel];
        return samples[static_cast<std::size_t>(index) * inCh + channel];
    };
    double pos = cursor.phase;
    std::vector<double> frame(inCh);
    // From 24000 to 48000 Hz, step is 0.5: a first chunk of 240 frames leaves pos at 239.5 and
    // phase at -0.5, so the next chunk opens midway between the carried frame and its own first.
    while (pos <= frames - 1) {
        int i0 = static_cast<int>(std::floor(pos));
        double t = pos - i0;
        int i1 = std::min(i0 + 1, frames - 1);
        for (int c = 0; c < inCh; ++c)
            frame[c] = sourceSample(i0, c) * (1.0 - t) + sourceSample(i1, c) * t;
        std::size_t base = static_cast<std::size_t>(cursor.frame) * outCh;
        if (s.samples.size() < base + outCh)
            s.samples.resize(base + outCh, 0);
        for (int c = 0; c < outCh; ++c) {
            double v;
            // Mono output averages the channels. Otherwise they repeat or are cut: mono fills both
            // stereo sides, six into two keeps the first two.
            if (outCh == 1 && inCh > 1) {
                v = 0;
                for (int k = 0; k < inCh; ++k) v += frame[k];
                v /= inCh;
            } else {
                v = frame[c % inCh];
            }
            s.samples[base + c] = Saturate(s.samples[base + c] + static_cast<int>(std::lround(v)));
        }
        ++cursor.frame;
        pos += step;
    }
    cursor.phase = pos - frames;  // next chunk continues from the carried last frame
    cursor.last.assign(samples + static_cast<std::size_t>(frames - 1) * inCh, samples + static_cast<std::size_t>(frames) * inCh);
}

void StartFromEnvironment() {
    const char* path = std::getenv("ZP_AUDIO_CAPTURE");
    if (!path || !*path)
        return;
    StartCapture(Format{48000, 2});
    {
        // StartCapture locks this same non-recursive mutex, so it has to return before the lock is
        // taken here.
        auto& s = State();
        std::lock_guard lock(s.mutex);
        s.exitPath = path;
    }
    std::atexit(WriteAtExit);
}

}  // namespace capture
}  // namespace zp::audio
