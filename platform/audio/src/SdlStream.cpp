#include "SdlStream.h"

#include <SDL.h>
#include <dlfcn.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace zp::audio {
namespace {

// The ALSA library writes its own diagnostics to stderr ("ALSA lib pcm.c: ... Unknown PCM") while
// SDL probes its devices, which on a machine without a sound card is a screenful on every run. The
// library takes an error handler; ours drops those lines, and a failed open is reported once by us.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler handler);

void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
    // Loaded here and never unloaded, so the copy SDL opens later is this one, handler included.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa) return;  // no ALSA: nothing to quiet
    if (auto set = reinterpret_cast<AlsaSetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&DropAlsaMessage);
}

bool InitSdlAudio() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        QuietAlsa();
        ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    });
    return ok;
}

// Closing an SDL device joins its audio thread, and that thread waits in the sound server's event
// loop until the server next asks for sound: with PulseAudio that can be the server's whole buffer,
// up to two seconds while a stream is young. A renderer that stops, or a program that quits, need
// not wait for that: a paused device never calls its callback again, so the stream's owner may go
// at once and this thread closes the device afterwards. It is never ended or destroyed, as it may
// still be closing a device while the process exits (the exit ends it).
class DeviceCloser {
public:
    static void Close(SDL_AudioDeviceID device) {
        static DeviceCloser* closer = new DeviceCloser;
        {
            std::lock_guard lock(closer->m_mutex);
            closer->m_devices.push_back(device);
        }
        closer->m_queued.notify_one();
    }

private:
    DeviceCloser() { std::thread([this] { Run(); }).detach(); }

    [[noreturn]] void Run() {
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_queued.wait(lock, [this] { return !m_devices.empty(); });
            const SDL_AudioDeviceID device = m_devices.front();
            m_devices.pop_front();
            lock.unlock();
            SDL_CloseAudioDevice(device);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<SDL_AudioDeviceID> m_devices;
};

}  // namespace

SdlStream::SdlStream(const Format& format, PullCallback pull) : m_format(format), m_pull(std::move(pull)) {}

std::string SdlStream::LastError() { return SDL_GetError(); }

std::unique_ptr<SdlStream> SdlStream::Open(const Format& format, PullCallback pull, const std::string& name) {
    if (!InitSdlAudio())
        return nullptr;
    std::unique_ptr<SdlStream> stream(new SdlStream(format, std::move(pull)));
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = format.sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = 1024;
    want.callback = &SdlStream::Callback;
    want.userdata = stream.get();
    // The name sound servers show for the stream ("ringtone", "DirectSound", ...).
    if (!name.empty()) SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, name.c_str());
    // No allowed changes: SDL converts our format to whatever the device really plays.
    stream->m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (stream->m_device == 0)
        return nullptr;
    stream->m_latency = have.samples;
    return stream;
}

SdlStream::~SdlStream() {
    if (m_device == 0)
        return;
    // Paused, the device calls back no more (Stop returns once a running callback is done), so
    // this stream may go while the device is closed on the closer's thread.
    Stop();
    DeviceCloser::Close(m_device);
}

void SdlStream::Start() { SDL_PauseAudioDevice(m_device, 0); }

void SdlStream::Stop() {
    SDL_PauseAudioDevice(m_device, 1);
    // Taking the device lock waits for a callback in progress; after pausing none starts again.
    SDL_LockAudioDevice(m_device);
    SDL_UnlockAudioDevice(m_device);
}

void SdlStream::Callback(void* self, std::uint8_t* stream, int len) {
    auto* s = static_cast<SdlStream*>(self);
    std::memset(stream, 0, static_cast<std::size_t>(len));
    int frames = len / (2 * s->m_format.channels);
    if (s->m_pull && frames > 0)
        s->m_pull(reinterpret_cast<std::int16_t*>(stream), frames);
}

}  // namespace zp::audio
