// Whole-file reads by UTF-16 path.
#include "zp/FileBytes.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zp::pict {

bool Utf16ToUtf8(LPCWSTR text, std::string& out) {
    out.clear();
    if (!text) return false;
    for (const WCHAR* p = text; *p; ++p) {
        std::uint32_t cp = *p;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t lo = p[1];
            if (lo < 0xDC00 || lo > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            ++p;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return true;
}

bool ReadFileBytes(LPCWSTR path, std::vector<std::uint8_t>& out, std::size_t maxBytes) {
    out.clear();
    std::string utf8;
    if (!Utf16ToUtf8(path, utf8) || utf8.empty()) return false;
    int fd = ::open(utf8.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= maxBytes;
    if (ok) {
        out.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < out.size()) {
            ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0) break;  // the file shrank while reading: keep what is there
            done += static_cast<std::size_t>(n);
        }
        out.resize(done);
    }
    ::close(fd);
    if (!ok) out.clear();
    return ok;
}

}  // namespace zp::pict
