#include "FileProblem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <windows.h>
#include <zp/RegularFile.h>

bool FileProblem(const std::string& nativePath, std::string& words, unsigned long& code) {
    struct stat st {};
    if (nativePath.empty() || stat(nativePath.c_str(), &st) != 0) {
        if (!nativePath.empty() && (errno == EACCES || errno == EPERM)) {
            words = "cannot read the file (permission)";
            code = kErrorAccessDenied;
        } else {
            words = "no such file";
            code = kErrorFileNotFound;
        }
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        words = "a folder, not a file";
        code = kErrorDirectory;
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        words = "not a regular file";
        code = kErrorAccessDenied;
        return true;
    }
    // The read-only open checks the kind again on the descriptor, so a FIFO put in place since the
    // look above is refused too, and never blocks.
    const int fd = zp::OpenRegularFileForRead(nativePath);
    if (fd < 0) {
        const bool special = GetLastError() == ERROR_BAD_FILE_TYPE;
        words = special ? "not a regular file" : "cannot read the file (permission)";
        code = kErrorAccessDenied;
        return true;
    }
    close(fd);
    return false;
}
