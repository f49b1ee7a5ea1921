// Playback of one loaded content: its position, repeat, key shift, volume and tempo, and the
// rendering of its score into the synthesizer and its audio into the device's mix.
#pragma once

#include "Content.h"
#include "zp/EmuMapi.h"

#include <array>
#include <memory>
#include <vector>

namespace zp::emu {

class SoundFontSynth;

// An event the device delivers after rendering, outside its lock.
struct PendingEvent {
    MapiEventCallback callback = nullptr;
    void* user = nullptr;
    std::int32_t handle = 0;
    std::int32_t code = 0;
    bool phrase = false;  // goes to the Phrase handler
};

class ContentPlayer {
public:
    ContentPlayer(std::int32_t handle, std::shared_ptr<const Content> content, bool phrase);

    const Content& GetContent() const { return *m_content; }
    bool IsPlaying() const { return m_playing; }
    bool NeedsSynth() const { return m_content->HasScore(); }
    double ScoreGain() const;

    void SetCallback(MapiEventCallback callback, void* user) { m_callback = callback; m_user = user; }
    void Start();
    void Stop(SoundFontSynth& synth);  // keeps the position
    std::int32_t Seek(std::int32_t ms);
    // Programs and controllers are sent again before the next rendered block.
    void RequestChase() { m_needChase = true; }
    std::int32_t PositionMs() const;

    std::int32_t SetKey(std::int32_t key);
    std::int32_t SetVolume(std::int32_t volume);
    std::int32_t GetVolume() const { return m_volume; }
    std::int32_t SetTempo(std::int32_t percent);
    std::int32_t SetRepeat(std::int32_t count);

    // Advances `frames` frames at `rate`: sends due score events and adds audio to `mix`
    // (interleaved stereo); appends the events to deliver.
    void Render(SoundFontSynth& synth, float* mix, int frames, int rate, std::vector<PendingEvent>& events);

private:
    void Chase(SoundFontSynth& synth);
    void SendEvent(SoundFontSynth& synth, const ScoreEvent& e);
    void ReleaseNotes(SoundFontSynth& synth);
    void MixPcm(float* mix, int frames, int rate, double startUs);
    PendingEvent MakeEvent(std::int32_t code) const;

    std::int32_t m_handle;
    std::shared_ptr<const Content> m_content;
    bool m_phrase;
    MapiEventCallback m_callback = nullptr;
    void* m_user = nullptr;

    bool m_playing = false;
    bool m_ended = false;
    bool m_needChase = true;
    double m_posUs = 0;
    std::size_t m_next = 0;      // next score event to send
    int m_passesDone = 0;
    std::int32_t m_repeat = 1;   // 0 endless
    std::int32_t m_key = 0;
    std::int32_t m_volume = 100;
    std::int32_t m_tempo = 100;
    std::array<std::array<std::uint8_t, 128>, 16> m_sounding{};  // sent key + 1 per played key
};

}  // namespace zp::emu
