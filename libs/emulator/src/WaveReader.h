// Reads RIFF/WAVE files with integer or float PCM into 16-bit samples.
#pragma once

#include "Content.h"

namespace zp::emu {

bool ReadWave(const std::uint8_t* data, std::size_t size, Content& out);

}  // namespace zp::emu
