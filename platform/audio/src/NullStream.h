// The null device: pulls samples in real time on its own thread and mixes them into the capture.
#pragma once

#include "Capture.h"
#include "zp/AudioDevice.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace zp::audio {

class NullStream final : public Stream {
public:
    NullStream(const Format& format, PullCallback pull);
    ~NullStream() override;

    const Format& GetFormat() const override { return m_format; }
    void Start() override;
    void Stop() override;
    bool IsNull() const override { return true; }
    int LatencyFrames() const override { return 0; }

private:
    void Run();

    Format m_format;
    PullCallback m_pull;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_running = false;
    std::thread m_thread;
    CaptureCursor m_cursor;
};

}  // namespace zp::audio
