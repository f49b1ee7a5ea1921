#include "FileProblem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
    if (access(nativePath.c_str(), R_OK) != 0) {
        words = "cannot read the file (permission)";
        code = kErrorAccessDenied;
        return true;
    }
    return false;
}
