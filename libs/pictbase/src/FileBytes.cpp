// Whole-file reads by UTF-16 path, through the platform's one open for regular files.
#include "zp/FileBytes.h"

#include <windows.h>
#include <zp/RegularFile.h>

#include <cerrno>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

namespace zp::pict {

bool ReadFileBytes(LPCWSTR path, std::vector<std::uint8_t>& out, std::size_t maxBytes) {
    out.clear();
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Never blocks: a FIFO, a device or a socket is refused on its descriptor with its error set.
    const int fd = zp::OpenRegularFileForRead(path);
    if (fd < 0) return false;
    struct stat st {};
    DWORD error = ERROR_SUCCESS;
    if (::fstat(fd, &st) != 0) {
        error = ERROR_READ_FAULT;
    } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        error = ERROR_FILE_TOO_LARGE;
    } else {
        try {
            out.resize(static_cast<std::size_t>(st.st_size));
        } catch (const std::bad_alloc&) {
            error = ERROR_NOT_ENOUGH_MEMORY;
        }
        std::size_t done = 0;
        while (error == ERROR_SUCCESS && done < out.size()) {
            ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = ERROR_READ_FAULT;
                break;
            }
            if (n == 0) break;  // the file shrank while reading: keep what is there
            done += static_cast<std::size_t>(n);
        }
        if (error == ERROR_SUCCESS) out.resize(done);
    }
    ::close(fd);
    if (error != ERROR_SUCCESS) {
        out.clear();
        out.shrink_to_fit();
        SetLastError(error);
        return false;
    }
    return true;
}

}  // namespace zp::pict
