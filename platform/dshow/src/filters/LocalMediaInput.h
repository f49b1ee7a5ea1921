// Opening a local media file with libavformat so that its content cannot make the player open
// anything else: the file is read through a descriptor that passed the regular-file check, and
// every further open a demuxer asks for goes through a callback of ours.
#pragma once

#include <string>

struct AVFormatContext;

namespace zp::dshow {

// Opens UTF8PATH for demuxing (avformat_open_input's result: 0 or a negative AVERROR). The file is
// opened with zp::OpenRegularFileForRead, so a FIFO, device or socket fails at once. Demuxers may
// open nothing but that same file again, except when the name ends in a playlist extension
// (".m3u8", ".m3u"): then they may open regular files inside the playlist's folder (or below it).
// Network and device protocols and the concat demuxer are never used. A context opened here is
// closed with CloseLocalMedia only.
int OpenLocalMedia(AVFormatContext** ctx, const std::string& utf8Path);

// Closes a context of OpenLocalMedia (null or already closed is fine) and sets it to null.
void CloseLocalMedia(AVFormatContext** ctx);

}  // namespace zp::dshow
