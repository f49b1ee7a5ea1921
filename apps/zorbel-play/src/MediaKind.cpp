// Recognising a file by its signature when its name does not tell what it is: a photo saved
// without an extension, a sound file named ".dat", a clip named ".bin".
#include "MediaKind.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zp/RegularFile.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace {

const char* const kVideoExtensions[] = {".mp4", ".m4v", ".mov", ".mkv", ".webm", ".avi", ".wmv", ".asf", ".flv",
                                        ".mpg", ".mpeg", ".mpe", ".m1v", ".m2v", ".vob", ".ts", ".m2ts", ".mts",
                                        ".3gp", ".3g2", ".ogv", ".dv", ".h264", ".264", ".hevc", ".h265", ".ivf",
                                        ".y4m", ".divx", ".xvid", ".rm", ".rmvb", ".mxf", ".nut"};

constexpr std::size_t kSniffBytes = 512;

bool Starts(const std::vector<std::uint8_t>& b, std::size_t at, const char* text) {
    const std::size_t n = std::strlen(text);
    return b.size() >= at + n && std::memcmp(b.data() + at, text, n) == 0;
}

bool Contains(const std::vector<std::uint8_t>& b, const char* text) {
    const std::size_t n = std::strlen(text);
    for (std::size_t i = 0; i + n <= b.size(); ++i)
        if (std::memcmp(b.data() + i, text, n) == 0) return true;
    return false;
}

bool IsPicture(const std::vector<std::uint8_t>& b) {
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return true;
    if (Starts(b, 0, "\x89PNG\r\n\x1a\n") || Starts(b, 0, "GIF87a") || Starts(b, 0, "GIF89a")) return true;
    if (Starts(b, 0, "RIFF") && Starts(b, 8, "WEBP")) return true;
    if (b.size() >= 4 && ((b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
                          (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43))))
        return true;
    if (b.size() >= 18 && b[0] == 'B' && b[1] == 'M') {
        // "BM" alone is too common a start: the info header's size must be one of the bitmap ones.
        const std::uint32_t header = b[14] | (b[15] << 8) | (b[16] << 16) | (std::uint32_t(b[17]) << 24);
        return header == 12 || header == 40 || header == 52 || header == 56 || header == 64 || header == 108 ||
               header == 124;
    }
    return false;
}

// An MPEG audio frame header: the sync bits, a layer, a bit rate and a sample rate that exist.
bool IsMpegAudioFrame(const std::vector<std::uint8_t>& b) {
    if (b.size() < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
    const int version = (b[1] >> 3) & 3, layer = (b[1] >> 1) & 3;
    const int bitrate = b[2] >> 4, rate = (b[2] >> 2) & 3;
    if (layer == 0) return (b[1] & 0xF6) == 0xF0 && version != 1;  // ADTS (AAC)
    return version != 1 && bitrate != 0 && bitrate != 15 && rate != 3;
}

bool IsSoundOnly(const std::vector<std::uint8_t>& b) {
    if (Starts(b, 0, "ID3") || Starts(b, 0, "fLaC") || Starts(b, 0, "#!AMR") || Starts(b, 0, ".snd")) return true;
    if (Starts(b, 0, "RIFF") && Starts(b, 8, "WAVE")) return true;
    if (Starts(b, 0, "FORM") && (Starts(b, 8, "AIFF") || Starts(b, 8, "AIFC"))) return true;
    if (Starts(b, 0, "OggS")) return !Contains(b, "theora") && (Contains(b, "vorbis") || Contains(b, "OpusHead"));
    if (Starts(b, 4, "ftyp")) return Starts(b, 8, "M4A ") || Starts(b, 8, "M4B ");
    return IsMpegAudioFrame(b);
}

// True when the demuxer finds sound and no moving pictures in the file: an ".mp4" or ".mkv" holding
// only music (a cover picture does not count as video). False when it cannot open the file.
// FD is a descriptor of the regular file, which the demuxer opens again through /proc, so it
// reads the file that was checked and never a FIFO or device put in its place.
bool HoldsSoundOnly(int fd) {
    // The probe's complaints about files it cannot read are not the user's business: the player
    // reports its own error in words when it tries.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* ctx = nullptr;
    // Only the local file: a name that looks like a URL is not fetched, nor what a playlist names.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:/proc/self/fd/" + std::to_string(fd);
    const int opened = avformat_open_input(&ctx, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return false;
    // Containers with headers (MP4, Matroska) list their streams on opening; others need a look
    // at the first packets.
    if (ctx->nb_streams == 0 && avformat_find_stream_info(ctx, nullptr) < 0) {
        avformat_close_input(&ctx);
        return false;
    }
    bool video = false, sound = false;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            video = true;
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) sound = true;
    }
    avformat_close_input(&ctx);
    return sound && !video;
}

}  // namespace

int MediaTypeFromContent(const std::string& path, const std::string& extension) {
    // Only a regular file is looked into: a FIFO, device or socket would block the probe or never
    // end. Such a path gets the video player, whose open reports the error.
    const int fd = zp::OpenRegularFileForRead(path);
    if (fd < 0) return 3;
    int type = 3;
    bool known = false;
    for (const char* e : kVideoExtensions)
        if (extension == e) {
            type = HoldsSoundOnly(fd) ? 4 : 3;
            known = true;
        }
    if (!known) {
        std::vector<std::uint8_t> head(kSniffBytes);
        std::size_t got = 0;
        while (got < head.size()) {
            const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        head.resize(got);
        if (IsPicture(head))
            type = 2;
        else if (IsSoundOnly(head))
            type = 4;
        else
            type = !head.empty() && HoldsSoundOnly(fd) ? 4 : 3;
    }
    ::close(fd);
    return type;
}
