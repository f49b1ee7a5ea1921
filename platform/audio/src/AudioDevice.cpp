// Chooses the device for a stream: SDL2 when asked for or available, else the null device.
#include "zp/AudioDevice.h"

#include "Capture.h"
#include "NullStream.h"
#include "SdlStream.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace zp::audio {
namespace {

std::mutex g_kindMutex;
std::string g_kind;  // empty: not chosen yet

std::string KindFromEnvironment() {
    const char* env = std::getenv("ZP_AUDIO");
    std::string kind = env ? env : "";
    if (kind == "sdl" || kind == "null")
        return kind;
    return "auto";
}

}  // namespace

void SetDeviceKind(const std::string& kind) {
    std::lock_guard lock(g_kindMutex);
    g_kind = (kind == "sdl" || kind == "null") ? kind : "auto";
}

std::string GetDeviceKind() {
    std::lock_guard lock(g_kindMutex);
    if (g_kind.empty())
        g_kind = KindFromEnvironment();
    return g_kind;
}

std::unique_ptr<Stream> OpenStream(const Format& requested, PullCallback pull, const std::string& name) {
    static std::once_flag captureOnce;
    std::call_once(captureOnce, [] { capture::StartFromEnvironment(); });
    Format format = requested;
    if (format.sampleRate < 1000 || format.sampleRate > 384000) format.sampleRate = 48000;
    if (format.channels < 1 || format.channels > 8) format.channels = 2;
    if (GetDeviceKind() != "null") {
        if (auto sdl = SdlStream::Open(format, pull, name))
            return sdl;
        // Said once per process: the sound goes nowhere, the playback itself goes on.
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            std::fprintf(stderr, "sound: no sound device opened (%s); playing without sound\n",
                         SdlStream::LastError().c_str());
    }
    return std::make_unique<NullStream>(format, std::move(pull));
}

}  // namespace zp::audio
