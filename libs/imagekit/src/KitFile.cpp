/*
 * Reads a regular file into memory with one size check up front, then a loop that copes with short
 * reads.
 */
#include "KitFile.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "imagekit.h"
#include "winbase.h"
#include "zp/RegularFile.h"

namespace zp::ik {

int ReadKitFile(LPCWSTR path, std::vector<std::uint8_t>& out, std::size_t maxBytes) {
    out.clear();
    const int fd = zp::OpenRegularFileForRead(path);
    if (fd < 0) return IK_ERR_FILE;
    struct stat st {};
    int rc = IK_OK;
    if (::fstat(fd, &st) != 0) {
        SetLastError(ERROR_READ_FAULT);
        rc = IK_ERR_FILE;
    } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        // The size is checked before the buffer grows, so an oversized file costs no memory.
        rc = IK_ERR_TOO_LARGE;
    } else {
        out.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            // A signal interrupted the read before it returned data, so it is simply tried again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                SetLastError(ERROR_READ_FAULT);
                rc = IK_ERR_FILE;
                break;
            }
            if (n == 0) break;  // the file shrank while it was read: what is there is the file
            done += static_cast<std::size_t>(n);
        }
        // Cuts off the zero bytes that were never filled when the file ended early.
        out.resize(done);
    }
    ::close(fd);
    if (rc != IK_OK) out.clear();
    return rc;
}

}  // namespace zp::ik
