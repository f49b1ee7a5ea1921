// Sound output of the platform: an SDL2 device when one can be opened, else a null device that
// consumes samples in real time and can capture them. Selected by ZP_AUDIO=sdl|null (default: sdl
// when a device opens, null under tests and in headless mode).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zp::audio {

struct Format {
    int sampleRate = 48000;
    int channels = 2;  // interleaved signed 16-bit samples
};

// The device pulls audio from the callback on its own thread: fill `frames` frames of
// interleaved 16-bit samples into `out`. Write silence when there is nothing to play.
using PullCallback = std::function<void(std::int16_t* out, int frames)>;

class Stream {
public:
    virtual ~Stream() = default;
    virtual const Format& GetFormat() const = 0;
    virtual void Start() = 0;           // begins pulling
    virtual void Stop() = 0;            // returns when no callback of this stream is running
    virtual bool IsNull() const = 0;    // true for the null device
    // Latency the device adds between pulling a frame and it being heard, in frames.
    virtual int LatencyFrames() const = 0;
};

// Opens a stream with the format asked for (the device converts if it must). Never fails: falls
// back to the null device when no real device can be opened.
std::unique_ptr<Stream> OpenStream(const Format& format, PullCallback pull, const std::string& name = {});

// Which device OpenStream uses: "sdl", "null", or "auto" (default from ZP_AUDIO).
void SetDeviceKind(const std::string& kind);
std::string GetDeviceKind();

// Capture of everything the null device plays (mixed, at the capture format), for tests and the
// headless host. StartCapture clears what was captured before.
void StartCapture(const Format& format);
std::vector<std::int16_t> StopCapture();
bool WriteWav(const std::string& path, const Format& format, const std::vector<std::int16_t>& samples);

}  // namespace zp::audio
