#include "SdlStream.h"

#include <SDL.h>

#include <cstring>
#include <mutex>

namespace zp::audio {
namespace {

bool InitSdlAudio() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; });
    return ok;
}

}  // namespace

SdlStream::SdlStream(const Format& format, PullCallback pull) : m_format(format), m_pull(std::move(pull)) {}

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
    if (m_device != 0)
        SDL_CloseAudioDevice(m_device);  // waits for a running callback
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
