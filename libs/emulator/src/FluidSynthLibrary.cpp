/*
 * Binds FluidSynth at run time and hands out one table of its functions for the whole process. The
 * first Get makes a candidate, whose Open loads the shared library and looks up the functions by
 * name; the table is published only if nothing was missing. Callers must test the result of Get
 * for null before they call through it.
 */
#include "FluidSynthLibrary.h"

#include "EntryPoints.h"

#include <memory>
#include <mutex>

// The file of the FluidSynth interface this code is written for; a build may name another.
#ifndef ZP_FLUIDSYNTH_FILE
#define ZP_FLUIDSYNTH_FILE "libfluidsynth.so.3"
#endif

namespace zp::emu {

const char* FluidSynthLibrary::FileName() { return ZP_FLUIDSYNTH_FILE; }

bool FluidSynthLibrary::Open() {
    // RTLD_NOW resolves the library's own references here, so a broken installation fails at this
    // call and not in the middle of rendering. RTLD_LOCAL keeps its symbols from satisfying
    // references of libraries opened later.
    m_handle = ::dlopen(FileName(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) return false;
    // The chain stops at the first name that is not found, leaving the pointers after it null. Get
    // never hands out such a partly filled table, so its users need not test single entries.
    const bool all = TakeEntry({m_handle}, "fluid_set_log_function", set_log_function) &&
                     TakeEntry({m_handle}, "new_fluid_settings", new_settings) &&
                     TakeEntry({m_handle}, "delete_fluid_settings", delete_settings) &&
                     TakeEntry({m_handle}, "fluid_settings_setnum", settings_setnum) &&
                     TakeEntry({m_handle}, "fluid_settings_setint", settings_setint) &&
                     TakeEntry({m_handle}, "new_fluid_synth", new_synth) &&
                     TakeEntry({m_handle}, "delete_fluid_synth", delete_synth) &&
                     TakeEntry({m_handle}, "fluid_synth_sfload", sfload) &&
                     TakeEntry({m_handle}, "fluid_synth_set_sample_rate", set_sample_rate) &&
                     TakeEntry({m_handle}, "fluid_synth_set_interp_method", set_interp_method) &&
                     TakeEntry({m_handle}, "fluid_synth_get_active_voice_count", active_voice_count) &&
                     TakeEntry({m_handle}, "fluid_synth_noteon", noteon) &&
                     TakeEntry({m_handle}, "fluid_synth_noteoff", noteoff) &&
                     TakeEntry({m_handle}, "fluid_synth_cc", cc) &&
                     TakeEntry({m_handle}, "fluid_synth_pitch_bend", pitch_bend) &&
                     TakeEntry({m_handle}, "fluid_synth_program_change", program_change) &&
                     TakeEntry({m_handle}, "fluid_synth_channel_pressure", channel_pressure) &&
                     TakeEntry({m_handle}, "fluid_synth_key_pressure", key_pressure) &&
                     TakeEntry({m_handle}, "fluid_synth_system_reset", system_reset) &&
                     TakeEntry({m_handle}, "fluid_synth_all_sounds_off", all_sounds_off) &&
                     TakeEntry({m_handle}, "fluid_synth_write_float", write_float);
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
    // Threads that arrive during the first call wait here until the lambda has returned, so none
    // of them sees a null that later turns into a table.
    std::call_once(once, [] {
        std::unique_ptr<FluidSynthLibrary> candidate(new FluidSynthLibrary);
        if (candidate->Open()) library = candidate.release();
    });
    return library;
}

}  // namespace zp::emu
