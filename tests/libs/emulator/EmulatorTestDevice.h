// The emulator plug-in's device for a test: the init record the ringtone engine hands over, an
// initialised device for the test's duration, offline rendering, loudness and likeness, and the
// small contents the tests play.
#pragma once

#include "midi_writer.h"
#include "zp/EmuMapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace zp::test::emu {

inline constexpr int kRate = 48000;

// The record the ringtone engine hands over, with the given rate and mode.
inline MapiInitRecord Record(std::uint8_t mode) {
    MapiInitRecord r{};
    r.nVariant = 1;
    r.nRate = kRate;
    r.nMode = mode;
    r.nValue = 1;
    r.nReserved16 = 15;
    r.nReserved20 = 1;
    r.nReserved24 = 1;
    return r;
}

// An initialised device for the test's duration: offline (Mapi_EmuGenerate) or to the sound device.
class Device {
public:
    explicit Device(std::uint8_t mode = 0x01) {
        auto r = Record(mode);
        EXPECT_GE(Mapi_EmuInitialize(0, &r, nullptr, nullptr, nullptr, 0), 0);
        EXPECT_GE(Mapi_Initialize(), 0);
        EXPECT_EQ(Mapi_SetMode(1), 0);
    }
    ~Device() {
        Mapi_Terminate();
        Mapi_EmuTerminate();
    }
};

inline std::vector<std::int16_t> Generate(int frames) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
    EXPECT_EQ(Mapi_EmuGenerate(out.data(), frames), frames);
    return out;
}

inline double Rms(const std::vector<std::int16_t>& s, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    to = std::min(to, s.size());
    double e = 0;
    for (std::size_t i = from; i < to; ++i) e += double(s[i]) * s[i];
    return to > from ? std::sqrt(e / double(to - from)) : 0;
}

// How closely `other` follows `reference`, in dB (signal to difference).
inline double SnrDb(const std::vector<std::int16_t>& reference, const std::vector<std::int16_t>& other) {
    double signal = 0, error = 0;
    for (std::size_t i = 0; i < reference.size() && i < other.size(); ++i) {
        signal += double(reference[i]) * reference[i];
        error += double(reference[i] - other[i]) * (reference[i] - other[i]);
    }
    return 10 * std::log10(signal / std::max(error, 1.0));
}

// One sustained note, a flute so the fundamental dominates: starts at 0, lasts `ms`.
inline std::vector<std::uint8_t> OneNote(int key, int ms) {
    MidiTrack t;
    t.Tempo(0, 500000).Program(0, 0, 73).NoteOn(0, 0, key, 110).NoteOff(static_cast<std::uint32_t>(ms * 480 / 500), 0, key).End(0);
    return WriteMidiFile(0, 480, {t});
}

// Half a second of a 1 kHz tone as a WAV file, 22050 Hz mono 16-bit.
inline std::vector<std::uint8_t> ToneWave() {
    const int rate = 22050, frames = rate / 2;
    std::vector<std::uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                                     0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a'};
    const std::uint32_t bytes = frames * 2;
    for (int s = 0; s < 32; s += 8) wav.push_back(static_cast<std::uint8_t>(bytes >> s));
    for (int i = 0; i < frames; ++i) {
        auto v = static_cast<std::int16_t>(12000 * std::sin(2 * std::numbers::pi * 1000 * i / rate));
        wav.push_back(static_cast<std::uint8_t>(v));
        wav.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return wav;
}

}  // namespace zp::test::emu
