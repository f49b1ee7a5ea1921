// The FluidSynth shared library, opened the first time something has to sound. The plug-in has no
// link-time dependency on it: opening it brings a chain of audio and sound-bank libraries that a
// load or a length query never needs, so only this table of entry points refers to it.
#pragma once

#include <fluidsynth/types.h>

namespace zp::emu {

class FluidSynthLibrary {
public:
    // The file name the dynamic loader is asked for.
    static const char* FileName();

    // Opens the library and takes its entry points the first time; later calls return the same
    // table. Returns nullptr when the library or one of the entry points is missing (and keeps
    // returning it: a failed open is not retried on every start).
    static const FluidSynthLibrary* Get();

    using LogFunction = void (*)(int level, const char* message, void* data);

    LogFunction (*set_log_function)(int level, LogFunction fun, void* data) = nullptr;
    fluid_settings_t* (*new_settings)() = nullptr;
    void (*delete_settings)(fluid_settings_t* settings) = nullptr;
    int (*settings_setnum)(fluid_settings_t* settings, const char* name, double val) = nullptr;
    int (*settings_setint)(fluid_settings_t* settings, const char* name, int val) = nullptr;
    fluid_synth_t* (*new_synth)(fluid_settings_t* settings) = nullptr;
    void (*delete_synth)(fluid_synth_t* synth) = nullptr;
    int (*sfload)(fluid_synth_t* synth, const char* filename, int reset_presets) = nullptr;
    void (*set_sample_rate)(fluid_synth_t* synth, float sample_rate) = nullptr;
    int (*set_interp_method)(fluid_synth_t* synth, int chan, int interp_method) = nullptr;
    int (*active_voice_count)(fluid_synth_t* synth) = nullptr;
    int (*noteon)(fluid_synth_t* synth, int chan, int key, int vel) = nullptr;
    int (*noteoff)(fluid_synth_t* synth, int chan, int key) = nullptr;
    int (*cc)(fluid_synth_t* synth, int chan, int ctrl, int val) = nullptr;
    int (*pitch_bend)(fluid_synth_t* synth, int chan, int val) = nullptr;
    int (*program_change)(fluid_synth_t* synth, int chan, int program) = nullptr;
    int (*channel_pressure)(fluid_synth_t* synth, int chan, int val) = nullptr;
    int (*key_pressure)(fluid_synth_t* synth, int chan, int key, int val) = nullptr;
    int (*system_reset)(fluid_synth_t* synth) = nullptr;
    int (*all_sounds_off)(fluid_synth_t* synth, int chan) = nullptr;
    int (*write_float)(fluid_synth_t* synth, int len, void* lout, int loff, int lincr, void* rout, int roff,
                       int rincr) = nullptr;

private:
    FluidSynthLibrary() = default;
    bool Open();

    void* m_handle = nullptr;
};

}  // namespace zp::emu
