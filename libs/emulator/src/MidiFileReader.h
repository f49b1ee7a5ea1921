// Reads Standard MIDI Files (formats 0 and 1) into a timed score using the file's tempo map.
#pragma once

#include "Content.h"

namespace zp::emu {

bool ReadMidiFile(const std::uint8_t* data, std::size_t size, Content& out);

}  // namespace zp::emu
