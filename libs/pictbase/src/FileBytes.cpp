// Whole-file reads by UTF-16 path.
#include "zp/FileBytes.h"

#include <zp/crt.h>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zp::pict {

bool ReadFileBytes(LPCWSTR path, std::vector<std::uint8_t>& out, std::size_t maxBytes) {
    out.clear();
    std::string utf8;
    // The operating system's bytes for the name, as every file call of the platform makes them.
    if (!path) return false;
    utf8 = zp::NativePath(path);
    if (utf8.empty()) return false;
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
