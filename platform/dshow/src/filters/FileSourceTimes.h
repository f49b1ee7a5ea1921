// Time units and seeking limits that the parts of the file source's pin share.
#pragma once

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

}  // namespace zp::dshow::source
