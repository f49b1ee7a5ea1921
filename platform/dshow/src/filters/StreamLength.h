// The length of a stream read from its packets' time stamps, for files whose demuxer could only
// estimate it from the bit rate (an MP3 of variable bit rate without a Xing, Info or VBRI header,
// raw elementary streams): the estimate is off by as much as the bit rate varies.
#pragma once

#include <chrono>
#include <cstdint>

struct AVFormatContext;

namespace zp::dshow {

// Whether the demuxer's length of the file is the bit rate's estimate.
bool LengthIsEstimated(const AVFormatContext* fmt);

// Reads the demuxer's packets from where it is to the end of the file (demuxing only, nothing is
// decoded) and gives the end of the stream's last packet, in the stream's time base. The scan
// stops after `budget` of reading or at a read error before the end, and gives AV_NOPTS_VALUE
// then, as it does when no packet of the stream told its time. The demuxer is left at the end:
// the caller seeks it where it wants to read.
int64_t StreamEndFromPackets(AVFormatContext* fmt, int stream, std::chrono::steady_clock::duration budget);

}  // namespace zp::dshow
