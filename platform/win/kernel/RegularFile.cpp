// Read-only opens that accept regular files only (zp/RegularFile.h).
#include "zp/RegularFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "winbase.h"
#include "zp/crt.h"

namespace zp {
namespace {

DWORD ErrorFromOpen(int error, const std::string& native) {
    switch (error) {
        case ENOENT: {
            // A missing file in an existing folder, or a missing folder on the way.
            auto slash = native.rfind('/');
            // "/a/b.txt" gives "/a", "/b.txt" gives "/" and a bare "b.txt" gives ".", so the stat
            // below asks about the folder that should hold the file.
            std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : native.substr(0, slash));
            struct stat st;
            return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
        }
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case ENXIO:  // a socket, or a device without its driver
        case ENODEV: return ERROR_BAD_FILE_TYPE;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        default: return ERROR_ACCESS_DENIED;
    }
}

}  // namespace

// Returns a descriptor the caller must close, or -1 with the last error set.
int OpenRegularFileForRead(const std::string& native) {
    if (native.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    int fd;
    do {
        // Without O_NONBLOCK, opening a FIFO that has no writer would block here, before its type
        // can be checked. O_NOCTTY keeps a terminal from becoming the controlling one.
        fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        SetLastError(errno == EISDIR ? ERROR_ACCESS_DENIED : ErrorFromOpen(errno, native));
        return -1;
    }
    struct stat st;
    // The check is on the open descriptor, not the name, so a file swapped in under that name
    // afterwards cannot change the answer.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
        ::close(fd);
        SetLastError(folder ? ERROR_ACCESS_DENIED : ERROR_BAD_FILE_TYPE);
        return -1;
    }
    // Non-blocking mode was needed for the open only; callers get an ordinary blocking descriptor.
    int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

int OpenRegularFileForRead(const WCHAR* path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    return OpenRegularFileForRead(NativePath(path));
}

std::FILE* OpenRegularFileStream(const std::string& native) {
    int fd = OpenRegularFileForRead(native);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    // On success the stream owns the descriptor and fclose closes it; after a failed fdopen it
    // must be closed here.
    if (!file) {
        ::close(fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return file;
}

// Follows symbolic links, so a link to a regular file counts. The last error is left untouched.
bool IsRegularFile(const std::string& native) {
    struct stat st;
    return !native.empty() && ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace zp
