// The file source's way into libavformat: what a media file names is opened only when it is the
// file itself or, for a playlist, a regular file beside it.
#include "filters/LocalMediaInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include "zp/RegularFile.h"

namespace zp::dshow {
namespace {

constexpr int kReadBufferBytes = 64 * 1024;
// No protocol has this name: contexts a demuxer makes without our open callback (the way some
// demuxers open the files they name) inherit it and can open nothing at all.
constexpr const char* kNoProtocol = "none";

// What one opened file may open in turn; it hangs off the top context's `opaque`.
struct InputRules {
    std::string url;     // the URL the file was opened under: it may be opened again
    std::string folder;  // for a playlist, its folder's real path ending in '/', else empty
    AVIOContext* main = nullptr;  // the file's own reader, closed after the context
};

int ReadDescriptor(void* opaque, uint8_t* buffer, int size) {
    const int fd = int(reinterpret_cast<intptr_t>(opaque));
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size_t(size));
        if (n > 0) return int(n);
        if (n == 0) return AVERROR_EOF;
        if (errno != EINTR) return AVERROR(errno);
    }
}

int64_t SeekDescriptor(void* opaque, int64_t offset, int whence) {
    const int fd = int(reinterpret_cast<intptr_t>(opaque));
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

// A reader over a descriptor of a regular file; it owns the descriptor. Null when out of memory.
AVIOContext* ReaderOver(int fd) {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kReadBufferBytes));
    AVIOContext* pb = buffer ? avio_alloc_context(buffer, kReadBufferBytes, 0, reinterpret_cast<void*>(intptr_t(fd)),
                                                  ReadDescriptor, nullptr, SeekDescriptor)
                             : nullptr;
    if (!pb) {
        av_free(buffer);
        ::close(fd);
    }
    return pb;
}

void CloseReader(AVIOContext* pb) {
    if (!pb) return;
    const int fd = int(reinterpret_cast<intptr_t>(pb->opaque));
    av_freep(&pb->buffer);  // libavformat may have replaced the buffer it was given
    avio_context_free(&pb);
    ::close(fd);
}

bool EndsWithNoCase(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return s.size() >= n && strncasecmp(s.c_str() + s.size() - n, suffix, n) == 0;
}

// The real path of a name, or empty when it cannot be resolved.
std::string RealPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// The local path a demuxer's URL names: "file:" taken off, a relative name taken from BASEFOLDER.
// Empty when the URL names another protocol ("http:", "crypto+file:", "pipe:", ...).
std::string LocalPathOf(const char* url, const std::string& baseFolder) {
    std::string name(url);
    if (name.compare(0, 5, "file:") == 0) {
        name.erase(0, 5);
    } else {
        const size_t colon = name.find(':');
        if (colon != std::string::npos && name.find('/') > colon) return {};
    }
    if (name.empty()) return {};
    if (name[0] != '/') name = baseFolder + name;
    return name;
}

// The open callback of every context OpenLocalMedia makes: the file's own URL again, or a regular
// file inside a playlist's folder; everything else is refused.
int OpenNested(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary**) {
    const auto* rules = s ? static_cast<const InputRules*>(s->opaque) : nullptr;
    if (!rules || !pb || !url || (flags & AVIO_FLAG_WRITE)) return AVERROR(EPERM);
    std::string path;
    if (rules->url == url) {
        path = rules->url.substr(5);
    } else {
        if (rules->folder.empty()) return AVERROR(EPERM);
        path = RealPath(LocalPathOf(url, rules->folder));
        if (path.compare(0, rules->folder.size(), rules->folder) != 0) return AVERROR(EPERM);
    }
    const int fd = zp::OpenRegularFileForRead(path);
    if (fd < 0) return AVERROR(EPERM);
    *pb = ReaderOver(fd);
    return *pb ? 0 : AVERROR(ENOMEM);
}

int CloseNested(AVFormatContext*, AVIOContext* pb) {
    CloseReader(pb);
    return 0;
}

// Every demuxer there is but concat, which would open the files its list names by itself.
const std::string& DemuxersAllowed() {
    static const std::string list = [] {
        std::string names;
        void* it = nullptr;
        while (const AVInputFormat* f = av_demuxer_iterate(&it)) {
            if (std::strcmp(f->name, "concat") == 0) continue;
            if (!names.empty()) names += ',';
            names += f->name;
        }
        return names;
    }();
    return list;
}

}  // namespace

int OpenLocalMedia(AVFormatContext** ctx, const std::string& utf8Path) {
    if (!ctx) return AVERROR(EINVAL);
    *ctx = nullptr;
    const int fd = zp::OpenRegularFileForRead(utf8Path);
    if (fd < 0) return AVERROR(ENOENT);
    auto rules = std::make_unique<InputRules>();
    rules->main = ReaderOver(fd);
    if (!rules->main) return AVERROR(ENOMEM);
    // The name is always a file: no protocol prefix in it ("http:", "concat:", "pipe:") is honoured.
    std::string real = RealPath(utf8Path);
    rules->url = "file:" + (real.empty() ? utf8Path : real);
    if (EndsWithNoCase(utf8Path, ".m3u8") || EndsWithNoCase(utf8Path, ".m3u")) {
        const size_t slash = real.rfind('/');
        if (slash != std::string::npos) rules->folder = real.substr(0, slash + 1);
    }

    AVFormatContext* s = avformat_alloc_context();
    if (!s) {
        CloseReader(rules->main);
        return AVERROR(ENOMEM);
    }
    s->pb = rules->main;
    s->opaque = rules.get();
    s->io_open = OpenNested;
    s->io_close2 = CloseNested;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", kNoProtocol, 0);
    av_dict_set(&options, "format_whitelist", DemuxersAllowed().c_str(), 0);
    const int ret = avformat_open_input(&s, rules->url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (ret < 0) {  // the context is gone; the reader, given by us, is ours to close
        CloseReader(rules->main);
        return ret;
    }
    rules.release();
    *ctx = s;
    return 0;
}

void CloseLocalMedia(AVFormatContext** ctx) {
    if (!ctx || !*ctx) return;
    std::unique_ptr<InputRules> rules(static_cast<InputRules*>((*ctx)->opaque));
    avformat_close_input(ctx);
    if (rules) CloseReader(rules->main);
}

}  // namespace zp::dshow
