#include "SoundFontSynth.h"

#include "FluidSynthLibrary.h"

// Only for the library's constants: every call goes through FluidSynthLibrary.
#include <fluidsynth.h>

#include <atomic>
#include <cstdlib>
#include <sys/stat.h>

namespace zp::emu {
namespace {

std::atomic<int> g_loadCount{0};

bool IsFile(const std::string& path) {
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int Interpolation(int quality) {
    switch (quality) {
    case 0: return FLUID_INTERP_NONE;
    case 1: return FLUID_INTERP_LINEAR;
    case 2: return FLUID_INTERP_4THORDER;
    default: return FLUID_INTERP_7THORDER;
    }
}

}  // namespace

SoundFontSynth& SoundFontSynth::Instance() {
    // Lives for the whole process: audio threads may still render while statics are destroyed.
    static SoundFontSynth* instance = new SoundFontSynth;
    return *instance;
}

int SoundFontSynth::LoadCount() { return g_loadCount.load(); }

void SoundFontSynth::SetPreferredPath(const std::string& path) {
    std::lock_guard lock(m_loadMutex);
    m_preferredPath = path;
}

std::string SoundFontSynth::FindSoundFont() const {
    if (IsFile(m_preferredPath)) return m_preferredPath;
    if (const char* env = std::getenv("ZP_SOUNDFONT"); env && IsFile(env)) return env;
    for (const char* path : {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
                             "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/soundfonts/default.sf2"})
        if (IsFile(path)) return path;
    return {};
}

bool SoundFontSynth::Ensure(int sampleRate, int interpolationQuality) {
    std::lock_guard lock(m_loadMutex);
    if (!m_synth) {
        std::string path = FindSoundFont();
        if (path.empty()) return false;
        const FluidSynthLibrary* fluid = FluidSynthLibrary::Get();
        if (!fluid) return false;
        fluid->set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid->set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid->set_log_function(FLUID_DBG, nullptr, nullptr);
        m_settings = fluid->new_settings();
        if (!m_settings) return false;
        fluid->settings_setnum(m_settings, "synth.sample-rate", sampleRate);
        fluid->settings_setnum(m_settings, "synth.gain", 0.5);
        fluid->settings_setint(m_settings, "synth.polyphony", 128);
        // A ringtone chip has no room effects; without them a stop is silent at once.
        fluid->settings_setint(m_settings, "synth.reverb.active", 0);
        fluid->settings_setint(m_settings, "synth.chorus.active", 0);
        fluid_synth_t* synth = fluid->new_synth(m_settings);
        if (!synth) {
            fluid->delete_settings(m_settings);
            m_settings = nullptr;
            return false;
        }
        if (fluid->sfload(synth, path.c_str(), 1) == FLUID_FAILED) {
            fluid->delete_synth(synth);
            fluid->delete_settings(m_settings);
            m_settings = nullptr;
            return false;
        }
        ++g_loadCount;
        m_fluid = fluid;
        m_synth = synth;
        m_rate = sampleRate;
    } else if (m_rate != sampleRate) {
        m_fluid->set_sample_rate(m_synth.load(), static_cast<float>(sampleRate));
        m_rate = sampleRate;
    }
    m_fluid->set_interp_method(m_synth.load(), -1, Interpolation(interpolationQuality));
    return true;
}

void SoundFontSynth::Send(unsigned char status, unsigned char data1, unsigned char data2) {
    fluid_synth_t* synth = m_synth.load();
    if (!synth) return;
    const FluidSynthLibrary& f = *m_fluid;
    int ch = status & 0x0F;
    switch (status & 0xF0) {
    case 0x80: f.noteoff(synth, ch, data1); break;
    case 0x90: f.noteon(synth, ch, data1, data2); break;
    case 0xA0: f.key_pressure(synth, ch, data1, data2); break;
    case 0xB0: f.cc(synth, ch, data1, data2); break;
    case 0xC0: f.program_change(synth, ch, data1); break;
    case 0xD0: f.channel_pressure(synth, ch, data1); break;
    case 0xE0: f.pitch_bend(synth, ch, data1 | (data2 << 7)); break;
    default: break;
    }
}

void SoundFontSynth::SystemReset() {
    if (fluid_synth_t* synth = m_synth.load()) m_fluid->system_reset(synth);
}

void SoundFontSynth::AllSoundOff() {
    if (fluid_synth_t* synth = m_synth.load()) m_fluid->all_sounds_off(synth, -1);
}

void SoundFontSynth::Render(float* left, float* right, int frames) {
    if (fluid_synth_t* synth = m_synth.load()) m_fluid->write_float(synth, frames, left, 0, 1, right, 0, 1);
}

}  // namespace zp::emu
