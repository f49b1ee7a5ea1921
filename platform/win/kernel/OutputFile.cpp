// Output files through a temporary file beside the name and one rename (see zp/OutputFile.h).
#include "zp/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace zp {

namespace {

thread_local std::string t_lastError;

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name no other writer in the folder uses: the process id, a counter and a random part.
std::string TemporaryName(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    static thread_local std::mt19937 random{std::random_device{}()};
    return FolderOf(target) + "/." + NameOf(target) + "." + std::to_string(::getpid()) + "-" +
           std::to_string(counter++) + "-" + std::to_string(random() % 1000000u) + ".part";
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

const std::string& OutputFile::LastErrorText() { return t_lastError; }

bool OutputFile::Fail(int err, const std::string& why) {
    const bool hadTemp = !m_temp.empty();
    Discard();
    m_error = why;
    if (hadTemp) m_error += "; the partial file was removed";
    if (!m_target.empty()) m_error += " and " + m_target + " left as it was";
    t_lastError = m_error;
    errno = err;
    return false;
}

bool OutputFile::Open(const std::string& native) {
    Discard();
    m_error.clear();
    m_target.clear();
    t_lastError.clear();
    if (native.empty() || native.back() == '/') return Fail(EINVAL, "no file name");

    // What the name is now decides where the bytes may go: nowhere but a regular file.
    std::string target = native;
    struct stat st {};
    bool exists = false;
    if (::lstat(native.c_str(), &st) == 0) {
        exists = true;
        if (S_ISLNK(st.st_mode)) {
            char resolved[PATH_MAX];
            if (!::realpath(native.c_str(), resolved)) {
                m_target = native;
                return Fail(errno, "it is a symbolic link to nothing that can be written");
            }
            target = resolved;
            if (::stat(target.c_str(), &st) != 0) {
                m_target = native;
                return Fail(errno, std::strerror(errno));
            }
        }
        if (!S_ISREG(st.st_mode)) {
            m_target = native;
            if (S_ISDIR(st.st_mode)) return Fail(EISDIR, "it is a folder");
            return Fail(EINVAL, "it is not a regular file (a FIFO, device or socket)");
        }
    } else if (errno != ENOENT) {
        return Fail(errno, std::strerror(errno));
    }
    m_target = target;

    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        m_temp = TemporaryName(target);
        fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int err = errno;
        m_temp.clear();
        return Fail(err, std::strerror(err));
    }
    // A file that is replaced keeps its permissions; a new one gets the umask's.
    if (exists) ::fchmod(fd, st.st_mode & 07777);
    m_file = ::fdopen(fd, "wb");
    if (!m_file) {
        const int err = errno;
        ::close(fd);
        return Fail(err, std::strerror(err));
    }
    return true;
}

bool OutputFile::Commit() {
    if (!m_file) return Fail(EBADF, "the file was not opened");
    // errno still holds the failure of a write that failed before (stdio keeps only a flag).
    int err = 0;
    if (std::fflush(m_file) != 0 || std::ferror(m_file)) err = errno ? errno : EIO;
    if (!err && ::fsync(::fileno(m_file)) != 0) err = errno;
    if (std::fclose(m_file) != 0 && !err) err = errno ? errno : EIO;
    m_file = nullptr;
    if (!err && ::rename(m_temp.c_str(), m_target.c_str()) != 0) err = errno;
    if (err) return Fail(err, std::strerror(err));
    m_temp.clear();
    return true;
}

void OutputFile::Discard() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}

}  // namespace zp
