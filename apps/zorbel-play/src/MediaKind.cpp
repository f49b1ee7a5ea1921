// Recognising a file by its signature when its name does not tell what it is: a photo saved
// without an extension, a sound file named ".dat", a clip named ".bin".
#include "MediaKind.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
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

// The demuxer's only open is the file it was given: what a playlist or a concatenation inside the
// file names is refused, so a file cannot make the probe read another one (a FIFO would block it).
int OpenOnlyTheFile(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options) {
    if (!url || !s->url || std::strcmp(url, s->url) != 0 || (flags & AVIO_FLAG_WRITE)) return AVERROR(EPERM);
    return avio_open2(pb, url, flags, &s->interrupt_callback, options);
}

// True when the demuxer finds sound and no moving pictures in the file: an ".mp4" or ".mkv" holding
// only music (a cover picture does not count as video). False when it cannot open the file.
bool HoldsSoundOnly(const std::string& path) {
    AVFormatContext* ctx = OpenLocalFile(path);
    if (!ctx) return false;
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

// The first bytes of a container that holds moving pictures or sound.
bool IsContainer(const std::vector<std::uint8_t>& b) {
    if (Starts(b, 4, "ftyp") || Starts(b, 4, "moov") || Starts(b, 4, "mdat") || Starts(b, 0, "OggS")) return true;
    if (b.size() >= 4 && b[0] == 0x1A && b[1] == 0x45 && b[2] == 0xDF && b[3] == 0xA3) return true;  // Matroska, WebM
    if (Starts(b, 0, "RIFF") && (Starts(b, 8, "AVI ") || Starts(b, 8, "WAVE"))) return true;
    if (Starts(b, 0, "FLV") || Starts(b, 0, "\x30\x26\xB2\x75")) return true;               // FLV, ASF
    if (b.size() >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 1 && (b[3] == 0xBA || b[3] == 0xB3)) return true;  // MPEG-PS
    return b.size() >= 189 && b[0] == 0x47 && b[188] == 0x47;  // MPEG-TS
}

// The first bytes of a regular file; empty for anything else (a FIFO, a device), which is never read.
std::vector<std::uint8_t> Head(const std::string& path) {
    std::vector<std::uint8_t> head(kSniffBytes);
    const int fd = zp::OpenRegularFileForRead(path);
    std::size_t got = 0;
    while (fd >= 0 && got < head.size()) {
        const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (fd >= 0) ::close(fd);
    head.resize(got);
    return head;
}

}  // namespace

// The file is opened through the regular-file check (a FIFO, device or socket never blocks the
// probe) and the demuxer reads that same file again through /proc, never one put in its place
// after the check.
AVFormatContext* OpenLocalFile(const std::string& path) {
    // The probe's complaints about files it cannot read are not the user's business: the player
    // reports its own error in words when it tries.
    av_log_set_level(AV_LOG_QUIET);
    const int fd = zp::OpenRegularFileForRead(path);
    if (fd < 0) return nullptr;
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx) {
        ::close(fd);
        return nullptr;
    }
    ctx->io_open = OpenOnlyTheFile;
    // Only the local file: a name that looks like a URL is not fetched.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:/proc/self/fd/" + std::to_string(fd);
    const int opened = avformat_open_input(&ctx, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    ::close(fd);  // the demuxer holds a descriptor of its own
    return opened < 0 ? nullptr : ctx;
}

std::string LowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

int MediaTypeForExtension(const std::string& extension) {
    static const char* const kPhoto[] = {".jpg", ".jpeg", ".jpe", ".png", ".apng", ".bmp",
                                         ".gif", ".webp", ".tif", ".tiff", ".ico", ".cur"};
    static const char* const kAudio[] = {".mmf", ".mid", ".midi", ".pmd", ".mp3", ".wav", ".ogg", ".oga",
                                         ".flac", ".m4a", ".aac", ".wma", ".opus", ".mka", ".ac3"};
    for (const char* e : kPhoto)
        if (extension == e) return 2;
    for (const char* e : kAudio)
        if (extension == e) return 4;
    for (const char* e : kVideoExtensions)
        if (extension == e) return 3;
    return 0;
}

void WhyNotPlayable(const std::string& path, int nMediaType, std::string& words, unsigned long& code) {
    const std::string ext = LowerExtension(path);
    const std::vector<std::uint8_t> head = Head(path);
    if (ext == ".smi" || ext == ".sami") {
        words = "a subtitle file, not a medium: open the video beside it and its subtitles show";
        code = 11;  // ERROR_BAD_FORMAT
        return;
    }
    if (head.empty()) {
        words = "the file is empty";
        code = 1392;  // ERROR_FILE_CORRUPT
        return;
    }
    // A file whose first bytes are those of a medium but that does not play is damaged (a download
    // cut short keeps its head); any other is no medium at all, whatever its name says.
    if (IsPicture(head) || IsSoundOnly(head) || IsContainer(head)) {
        words = nMediaType == 2 ? "the picture is damaged or cut short" : "the file is damaged or cut short";
        code = 1392;  // ERROR_FILE_CORRUPT
    } else {
        words = "not a media file this program can play";
        code = 11;  // ERROR_BAD_FORMAT
    }
}

int MediaTypeFromContent(const std::string& path, const std::string& extension) {
    // Only a regular file is looked into: a FIFO, device or socket gets the video player, whose open
    // reports the error.
    if (!zp::IsRegularFile(path)) return 3;
    for (const char* e : kVideoExtensions)
        if (extension == e) return HoldsSoundOnly(path) ? 4 : 3;
    const std::vector<std::uint8_t> head = Head(path);
    if (IsPicture(head)) return 2;
    if (IsSoundOnly(head)) return 4;
    return !head.empty() && HoldsSoundOnly(path) ? 4 : 3;
}

long long FrameDuration(const std::string& path) {
    constexpr long long kDefault = 400000;  // 25 fps
    AVFormatContext* ctx = OpenLocalFile(path);
    if (!ctx) return kDefault;
    long long duration = kDefault;
    if (avformat_find_stream_info(ctx, nullptr) >= 0) {
        const int index = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index >= 0) {
            const AVRational rate = av_guess_frame_rate(ctx, ctx->streams[index], nullptr);
            if (rate.num > 0 && rate.den > 0) duration = 10000000LL * rate.den / rate.num;
        }
    }
    avformat_close_input(&ctx);
    return duration > 0 ? duration : kDefault;
}

bool ReadMediaTags(const std::string& path, MediaTags& tags) {
    tags = MediaTags{};
    AVFormatContext* ctx = OpenLocalFile(path);
    if (!ctx) return false;
    auto tag = [&](const char* key) {
        const AVDictionaryEntry* e = av_dict_get(ctx->metadata, key, nullptr, 0);
        for (unsigned i = 0; !e && i < ctx->nb_streams; ++i)
            if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                e = av_dict_get(ctx->streams[i]->metadata, key, nullptr, 0);
        return std::string(e && e->value ? e->value : "");
    };
    tags.title = tag("title");
    tags.artist = tag("artist");
    tags.album = tag("album");
    avformat_close_input(&ctx);
    return !tags.title.empty() || !tags.artist.empty() || !tags.album.empty();
}
