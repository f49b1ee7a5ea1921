// Time units and seeking limits that the parts of the file source's pin share.
#pragma once

#include <chrono>

extern "C" {
#include <libavutil/rational.h>
}

#include "zp/dshow/Framework.h"

namespace zp::dshow::source {

inline constexpr LONGLONG kUnits = 10000000;  // 100 ns units per second
inline constexpr AVRational kTimeBase100ns{1, 10000000};
// A frame that ends this close after the seek target still counts as before it.
inline constexpr LONGLONG kSeekSlack = 50;
// How far before the seek target the demuxer is sent at most, looking for the key frame of it.
inline constexpr LONGLONG kMaxSeekBackoff = 64 * kUnits;
// Packets passed over at most after one demuxer seek, looking for a key frame.
inline constexpr int kMaxKeySearchPackets = 4000;
// How long the open reads packets at most to find the real length of a stream whose demuxer
// estimated it from the bit rate: an hour of MP3 demuxes in a fraction of it.
inline constexpr std::chrono::milliseconds kLengthScanBudget{400};

}  // namespace zp::dshow::source
