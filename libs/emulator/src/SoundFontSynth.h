// The process-wide General MIDI synthesizer: FluidSynth with a SoundFont loaded once, on the
// first time something has to sound. The FluidSynth library itself is opened at that moment too.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

struct _fluid_synth_t;
struct _fluid_hashtable_t;

namespace zp::emu {

class FluidSynthLibrary;

class SoundFontSynth {
public:
    static SoundFontSynth& Instance();

    // Creates the synthesizer and loads the SoundFont the first time; later calls only adjust
    // the rate and interpolation. Returns false when FluidSynth cannot be opened or no SoundFont loaded.
    bool Ensure(int sampleRate, int interpolationQuality);
    bool IsReady() const { return m_synth.load() != nullptr; }

    void SetPreferredPath(const std::string& path);
    static int LoadCount();  // SoundFont loads in this process

    // MIDI channel messages and resets; no effect before Ensure succeeded.
    void Send(unsigned char status, unsigned char data1, unsigned char data2);
    void SystemReset();
    void AllSoundOff();
    // Renders stereo float frames, added to nothing: writes `frames` values to each buffer.
    void Render(float* left, float* right, int frames);

private:
    SoundFontSynth() = default;
    std::string FindSoundFont() const;

    std::mutex m_loadMutex;
    std::string m_preferredPath;
    const FluidSynthLibrary* m_fluid = nullptr;  // set before m_synth, never changes after
    _fluid_hashtable_t* m_settings = nullptr;
    std::atomic<_fluid_synth_t*> m_synth{nullptr};  // set once, read by the rendering threads
    int m_rate = 0;
};

}  // namespace zp::emu
