/*
 * Starts and stops a sound recording, with one shared format so the WAV header matches the
 * captured samples.
 */
#include "AudioCapture.h"

#include <zp/AudioDevice.h>

namespace {
const zp::audio::Format kCaptureFormat{48000, 2};
}

void BeginAudioCapture() { zp::audio::StartCapture(kCaptureFormat); }

bool FinishAudioCapture(const std::string& path) {
    std::vector<std::int16_t> samples = zp::audio::StopCapture();
    return zp::audio::WriteWav(path, kCaptureFormat, samples);
}
