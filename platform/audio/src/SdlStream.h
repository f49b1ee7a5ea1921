// A stream on a real sound device opened through SDL2, which converts to the device's format.
#pragma once

#include "zp/AudioDevice.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zp::audio {

class SdlStream final : public Stream {
public:
    // Opens the default output device; returns null when SDL has no device to give.
    static std::unique_ptr<SdlStream> Open(const Format& format, PullCallback pull, const std::string& name);
    // Why the last Open failed, in SDL's words.
    static std::string LastError();
    ~SdlStream() override;

    const Format& GetFormat() const override { return m_format; }
    void Start() override;
    void Stop() override;
    bool IsNull() const override { return false; }
    int LatencyFrames() const override { return m_latency; }

private:
    SdlStream(const Format& format, PullCallback pull);
    static void Callback(void* self, std::uint8_t* stream, int len);

    Format m_format;
    PullCallback m_pull;
    std::uint32_t m_device = 0;
    int m_latency = 0;
};

}  // namespace zp::audio
