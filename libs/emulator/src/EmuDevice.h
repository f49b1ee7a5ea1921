// The emulated sound device: one per process. Holds the loaded contents, renders them through
// the synthesizer and the audio mix, and sends the sound to the audio device or to
// Mapi_EmuGenerate's caller. Every exported function lands here; all of them lock.
#pragma once

#include "ContentPlayer.h"
#include "EventDispatcher.h"
#include "zp/EmuMapi.h"

#include <zp/AudioDevice.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace zp::emu {

class EmuDevice {
public:
    static EmuDevice& Instance();

    std::int32_t EmuInitialize(std::int32_t mode, const MapiInitRecord* record);
    std::int32_t EmuTerminate();
    std::int32_t Initialize();
    std::int32_t Terminate();
    std::int32_t SetMode(std::int32_t mode);
    std::int32_t GetMode();
    std::int32_t GetInfo(std::int32_t what);
    std::int32_t SetSoundFontPath(const char* path);
    std::int32_t DeviceControl(std::int32_t command, std::int32_t index, const void* value);
    std::int32_t Generate(std::int16_t* buffer, std::int32_t frames);

    // Content with a handle (Melody, Phrase_Audio, Hvs).
    std::int32_t Load(const void* image, std::int32_t size, ContentFamily family);
    std::int32_t Unload(std::int32_t handle);
    std::int32_t Open(std::int32_t handle, MapiEventCallback callback, void* user);
    std::int32_t Close(std::int32_t handle);
    std::int32_t Standby(std::int32_t handle);
    std::int32_t Start(std::int32_t handle);
    std::int32_t Stop(std::int32_t handle);
    std::int32_t Seek(std::int32_t handle, std::int32_t ms);
    std::int32_t Control(std::int32_t handle, std::int32_t code, std::int32_t* value);

    // The Phrase channel (number 0).
    std::int32_t PhraseSetData(std::int32_t channel, const void* image, std::int32_t size);
    std::int32_t PhraseRemove(std::int32_t channel);
    std::int32_t PhraseKill();
    std::int32_t PhrasePlay(std::int32_t channel, std::int32_t repeat);
    std::int32_t PhraseStop(std::int32_t channel);
    std::int32_t PhraseSeek(std::int32_t channel, std::int32_t ms);
    std::int32_t PhraseGetPosition(std::int32_t channel);
    std::int32_t PhraseGetLength(std::int32_t channel);
    std::int32_t PhraseSetVolume(std::int32_t channel, std::int32_t volume);
    std::int32_t PhraseGetVolume(std::int32_t channel);
    std::int32_t PhraseGetStatus(std::int32_t channel);
    std::int32_t PhraseSetHandler(MapiPhraseEventHandler handler);

private:
    enum class State { Off, Emulator, Device };
    EmuDevice() = default;

    ContentPlayer* Find(std::int32_t handle);
    ContentPlayer* Phrase(std::int32_t channel);
    std::int32_t StartPlayer(std::unique_lock<std::mutex>& lock, ContentPlayer* (EmuDevice::*find)(std::int32_t), std::int32_t id);
    void ResetControls();
    void CloseDevice(std::unique_lock<std::mutex>& lock);
    void RenderLocked(std::int16_t* out, int frames, std::vector<PendingEvent>& events);
    void RenderBlocks(std::int16_t* out, int frames, std::vector<PendingEvent>& events);  // whole blocks
    void Pull(std::int16_t* out, int frames);

    std::mutex m_mutex;
    State m_state = State::Off;
    MapiInitRecord m_record{};
    std::int32_t m_emuMode = 0;
    std::int32_t m_mode = 0;
    std::string m_soundFontPath;
    std::map<std::int32_t, std::unique_ptr<ContentPlayer>> m_contents;
    std::int32_t m_nextHandle = 1;
    std::unique_ptr<ContentPlayer> m_phrase;
    MapiPhraseEventHandler m_phraseHandler = nullptr;
    std::unique_ptr<audio::Stream> m_stream;
    EventDispatcher m_events;
    double m_scoreGain = 1.0;
    // Device controls: per-output attenuation (score, audio, all) in dB, master level, routes.
    std::uint8_t m_attenuation[3][2] = {};
    std::int32_t m_master = 511;
    std::int32_t m_route[2] = {};
    std::int32_t m_effect[2] = {};
    std::vector<float> m_pcmMix, m_left, m_right;
    std::vector<double> m_blockGain;  // score level of each block of the stretch
    std::vector<std::int16_t> m_carry;  // frames rendered past the end of the last call, interleaved
};

}  // namespace zp::emu
