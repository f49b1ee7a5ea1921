// Process-wide capture buffer that null-device streams mix what they play into.
#pragma once

#include "zp/AudioDevice.h"

#include <cstdint>
#include <mutex>

namespace zp::audio {

// Per-stream state for mixing into the capture: where the stream writes and its resampling phase.
struct CaptureCursor {
    std::uint64_t generation = 0;  // capture session the cursor belongs to
    std::int64_t frame = 0;        // next capture frame this stream writes
    double phase = 0.0;            // fractional source position carried between chunks
    std::vector<std::int16_t> last;  // last source frame, for interpolation across chunks
};

namespace capture {
// Mixes `frames` frames of `samples` (in `format`) into the capture when capture is on.
void Mix(CaptureCursor& cursor, const Format& format, const std::int16_t* samples, int frames);
// Called once by the first OpenStream: honours ZP_AUDIO_CAPTURE=<file.wav>.
void StartFromEnvironment();
}  // namespace capture

}  // namespace zp::audio
