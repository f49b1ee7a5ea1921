// Reads the ".mmf" ringtone container: its score track (uncompressed sequence data) into a timed
// score, and its audio track through the audio decoder.
#pragma once

#include "Content.h"

namespace zp::emu {

bool ReadMmf(const std::uint8_t* data, std::size_t size, Content& out);

}  // namespace zp::emu
