#include "FluidSynthLibrary.h"

#include <dlfcn.h>

#include <memory>
#include <mutex>

// The file of the FluidSynth interface this code is written for; a build may name another.
#ifndef ZP_FLUIDSYNTH_FILE
#define ZP_FLUIDSYNTH_FILE "libfluidsynth.so.3"
#endif

namespace zp::emu {
namespace {

// Looks one entry point up into a typed slot; false when the library lacks it.
template <typename Fn>
bool Take(void* handle, const char* name, Fn& slot) {
    slot = reinterpret_cast<Fn>(::dlsym(handle, name));
    return slot != nullptr;
}

}  // namespace

const char* FluidSynthLibrary::FileName() { return ZP_FLUIDSYNTH_FILE; }

bool FluidSynthLibrary::Open() {
    m_handle = ::dlopen(FileName(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) return false;
    const bool all = Take(m_handle, "fluid_set_log_function", set_log_function) &&
                     Take(m_handle, "new_fluid_settings", new_settings) &&
                     Take(m_handle, "delete_fluid_settings", delete_settings) &&
                     Take(m_handle, "fluid_settings_setnum", settings_setnum) &&
                     Take(m_handle, "fluid_settings_setint", settings_setint) &&
                     Take(m_handle, "new_fluid_synth", new_synth) &&
                     Take(m_handle, "delete_fluid_synth", delete_synth) &&
                     Take(m_handle, "fluid_synth_sfload", sfload) &&
                     Take(m_handle, "fluid_synth_set_sample_rate", set_sample_rate) &&
                     Take(m_handle, "fluid_synth_set_interp_method", set_interp_method) &&
                     Take(m_handle, "fluid_synth_get_active_voice_count", active_voice_count) &&
                     Take(m_handle, "fluid_synth_noteon", noteon) &&
                     Take(m_handle, "fluid_synth_noteoff", noteoff) &&
                     Take(m_handle, "fluid_synth_cc", cc) &&
                     Take(m_handle, "fluid_synth_pitch_bend", pitch_bend) &&
                     Take(m_handle, "fluid_synth_program_change", program_change) &&
                     Take(m_handle, "fluid_synth_channel_pressure", channel_pressure) &&
                     Take(m_handle, "fluid_synth_key_pressure", key_pressure) &&
                     Take(m_handle, "fluid_synth_system_reset", system_reset) &&
                     Take(m_handle, "fluid_synth_all_sounds_off", all_sounds_off) &&
                     Take(m_handle, "fluid_synth_write_float", write_float);
    if (!all) {
        // A library without the whole interface is no synthesizer of ours.
        ::dlclose(m_handle);
        m_handle = nullptr;
        return false;
    }
    return true;
}

const FluidSynthLibrary* FluidSynthLibrary::Get() {
    // Opened once and never closed: the audio threads may render until the process ends.
    static FluidSynthLibrary* library = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        std::unique_ptr<FluidSynthLibrary> candidate(new FluidSynthLibrary);
        if (candidate->Open()) library = candidate.release();
    });
    return library;
}

}  // namespace zp::emu
