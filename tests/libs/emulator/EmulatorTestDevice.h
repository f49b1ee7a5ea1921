// The emulator plug-in's device for a test: the init record the ringtone engine hands over, an
// initialised device for the test's duration, offline rendering and loudness.
#pragma once

#include "zp/EmuMapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

}  // namespace zp::test::emu
