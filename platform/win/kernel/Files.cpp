// Files and folders: CreateFileW/ReadFile/WriteFile/... on file descriptors, attributes, times
// (creation time from the file's birth time where the file system keeps one), searches.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "FileTime.h"
#include "KernelObject.h"
#include "winbase.h"
#include "zp/crt.h"

namespace zp::kernel {
namespace {

// Provides the Windows file, folder and search calls on top of POSIX descriptors and paths.
// CreateFileW opens a descriptor, wraps it in a FileObject and puts that in the handle table;
// calls that take a file handle get the object back through FileOf. They hold a shared reference
// while they work, so the descriptor stays open even if the handle is removed meanwhile. A search
// collects its matches up front in a FindObject, which FindNextFileW then walks. Failures go to
// SetLastError, in many cases translated from errno.
class FileObject : public KernelObject {
public:
    explicit FileObject(int fd) : KernelObject(ObjectType::File), fd(fd) {}
    // Runs when the last shared reference goes, which can be later than the removal of the handle.
    // The delete-on-close file is unlinked by its stored path, and the result is ignored.
    ~FileObject() override {
        if (fd >= 0) ::close(fd);
        if (deleteOnClose) ::unlink(path.c_str());
    }
    int fd;
    std::string path;
    bool deleteOnClose = false;
};

// A snapshot of the matches taken by FindFirstFileW; later changes in the folder do not appear in
// it.
class FindObject : public KernelObject {
public:
    FindObject() : KernelObject(ObjectType::Find) {}
    std::vector<WIN32_FIND_DATAW> entries;
    // Index of the entry the next FindNextFileW call returns. It starts at 1 for the caller
    // because FindFirstFileW hands out entry 0 itself.
    size_t next = 0;
};

// Several errno values share one Windows code, and values not listed become
// ERROR_INVALID_FUNCTION.
DWORD ErrorFromErrno(int error) {
    switch (error) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_FILE_EXISTS;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case ENAMETOOLONG: return ERROR_INVALID_NAME;
        case ENOSPC: return ERROR_DISK_FULL;
        case EBADF: return ERROR_INVALID_HANDLE;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        default: return ERROR_INVALID_FUNCTION;
    }
}

// Must run directly after the failed call, before anything else can change errno.
void FailErrno() { SetLastError(ErrorFromErrno(errno)); }

// ENOENT means a missing file when the folder exists and a missing path otherwise.
void FailMissing(const std::string& path) {
    if (errno == ENOENT) {
        auto slash = path.rfind('/');
        // The folder is the text before the last slash: "a.txt" gives ".", "/a" gives "/" and
        // "/x/y/z" gives "/x/y".
        std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
        struct stat st;
        // stat may overwrite errno here, which does no harm because the original value has already
        // been tested.
        SetLastError(::stat(dir.c_str(), &st) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return;
    }
    FailErrno();
}

// A live handle to another kind of object is refused like a stale one. The error is set here, so
// callers just return on null.
std::shared_ptr<FileObject> FileOf(HANDLE h) {
    auto file = LookupAs<FileObject>(h, ObjectType::File);
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

struct Times {
    FILETIME creation, access, write;
};

// Birth time when the file system records it, else the modification time.
bool TimesOf(int dirfd, const char* path, int flags, Times& times, struct stat* stOut) {
    struct statx sx;
    // With an empty path and AT_EMPTY_PATH the query is about dirfd itself, which is how
    // GetFileTime asks about an open file.
    if (::statx(dirfd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
    times.write = FileTimeFromUnix(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    times.access = FileTimeFromUnix(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    // The returned mask says whether the birth time was really filled in; asking for it is no
    // guarantee.
    times.creation = (sx.stx_mask & STATX_BTIME) ? FileTimeFromUnix(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                                                 : times.write;
    // Just the mode and size are carried over. The other fields stay zero, so callers must not
    // rely on them.
    if (stOut) {
        std::memset(stOut, 0, sizeof *stOut);
        stOut->st_mode = sx.stx_mode;
        stOut->st_size = static_cast<off_t>(sx.stx_size);
    }
    return true;
}

// Takes the folder bit from st but asks the system about write access, so the read-only flag
// reflects what this process may do and not merely the mode bits.
DWORD AttributesOf(const std::string& path, const struct stat& st) {
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (::access(path.c_str(), W_OK) != 0) attributes |= FILE_ATTRIBUTE_READONLY;
    auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Dot files count as hidden, but the entries "." and ".." do not.
    if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
    // FILE_ATTRIBUTE_NORMAL is reported when no other attribute applies, never combined with one.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Returns false when the entry cannot be queried or its name does not fit; FindFirstFileW then
// leaves it out. Links are followed, so a link whose target is gone is left out too.
bool FillFindData(const std::string& path, const std::string& name, WIN32_FIND_DATAW& data) {
    Times times;
    struct stat st;
    if (!TimesOf(AT_FDCWD, path.c_str(), 0, times, &st)) return false;
    // Clearing the whole record also supplies the terminator for cFileName, since the copy below
    // writes none.
    std::memset(&data, 0, sizeof data);
    data.dwFileAttributes = AttributesOf(path, st);
    data.ftCreationTime = times.creation;
    data.ftLastAccessTime = times.access;
    data.ftLastWriteTime = times.write;
    std::uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    // The size is split into two 32-bit halves: 5 GiB, 0x140000000, gives high 1 and low
    // 0x40000000.
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
    std::u16string wide = zp::PathFromNative(name);
    if (wide.size() >= MAX_PATH) return false;  // cannot be reported in the record
    wide.copy(data.cFileName, wide.size());
    return true;
}

// The result has two meanings. For the five characters "/tmp/", a size of 6 copies the text and
// returns 5, while a size of 5 copies nothing and returns 6, the room needed with the terminator.
DWORD CopyOut(const std::u16string& text, DWORD size, LPWSTR buffer) {
    if (!buffer || size <= text.size()) return static_cast<DWORD>(text.size() + 1);  // size needed
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

}  // namespace
}  // namespace zp::kernel

using namespace zp::kernel;

extern "C" {

// The share mode, security attributes and template handle are accepted but have no effect. Every
// failure returns INVALID_HANDLE_VALUE, not null.
HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                          DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
    if (!lpFileName || !*lpFileName) {
        SetLastError(lpFileName ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string path = zp::NativePath(lpFileName);
    bool read = dwDesiredAccess & (GENERIC_READ | GENERIC_ALL);
    bool write = dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL);
    // A request with neither generic read nor generic write opens the file read-only, which is
    // enough for size and time queries. O_CLOEXEC keeps the descriptor from passing to programs
    // started by exec.
    int flags = O_CLOEXEC | (read && write ? O_RDWR : (write ? O_WRONLY : O_RDONLY));
    // Must be taken before open, which may create the file; afterwards the two cases could not be
    // told apart.
    bool existed = ::access(path.c_str(), F_OK) == 0;
    switch (dwCreationDisposition) {
        // O_EXCL makes open fail with EEXIST when the name is taken, which is reported as
        // ERROR_FILE_EXISTS.
        case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
        case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
        case OPEN_EXISTING: break;
        case OPEN_ALWAYS: flags |= O_CREAT; break;
        case TRUNCATE_EXISTING:
            if (!write) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return INVALID_HANDLE_VALUE;
            }
            flags |= O_TRUNC;
            break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    // A read-only open of a folder would succeed on POSIX systems, so folders are turned away
    // before the open.
    if (existed && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);  // folders are not opened as files
        return INVALID_HANDLE_VALUE;
    }
    // Opened without blocking, so a named pipe without a writer cannot hang the caller; reads and
    // writes block as usual afterwards.
    int fd = ::open(path.c_str(), flags | O_NONBLOCK, 0666);
    if (fd < 0) {
        FailMissing(path);
        return INVALID_HANDLE_VALUE;
    }
    // The flag is cleared with the other status flags preserved. If they cannot be read, the
    // descriptor is left as it was opened.
    int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    // From here the object owns the descriptor and closes it in its destructor.
    auto file = std::make_shared<FileObject>(fd);
    file->path = path;
    file->deleteOnClose = (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    HANDLE handle = InsertHandle(file);
    // Success can still carry ERROR_ALREADY_EXISTS: these two modes tell the caller this way that
    // the file was there before. OPEN_ALWAYS on a new file leaves ERROR_SUCCESS instead.
    bool reportsExisting = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS;
    SetLastError(reportsExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

// Repeats the read until the request is filled or the file ends. Reaching the end is a success
// with a short count, so a read at the end returns TRUE with 0 bytes.
BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    if (!lpBuffer && nNumberOfBytesToRead) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The high half is widened before the shift, so OffsetHigh 1 and Offset 0x10 give 0x100000010.
    // Without an OVERLAPPED record, -1 selects the plain read at the current position; pread
    // leaves that position unmoved.
    off_t offset = lpOverlapped ? static_cast<off_t>((static_cast<std::uint64_t>(lpOverlapped->u.s.OffsetHigh) << 32) |
                                                     lpOverlapped->u.s.Offset)
                                : -1;
    DWORD total = 0;
    while (total < nNumberOfBytesToRead) {
        char* at = static_cast<char*>(lpBuffer) + total;
        ssize_t n = offset >= 0 ? ::pread(file->fd, at, nNumberOfBytesToRead - total, offset + total)
                                : ::read(file->fd, at, nNumberOfBytesToRead - total);
        if (n < 0) {
            // A signal interrupted the call before any data moved, so the same piece is tried
            // again.
            if (errno == EINTR) continue;
            FailErrno();
            // Bytes from earlier rounds are already in the buffer, so their count is reported even
            // though the call fails.
            if (lpNumberOfBytesRead) *lpNumberOfBytesRead = total;
            return FALSE;
        }
        if (n == 0) break;
        total += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = total;
    return TRUE;
}

// Mirrors ReadFile: a short write continues with the remainder, and an offset from the OVERLAPPED
// record selects pwrite, which does not move the file position.
BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped) {
    // Cleared before the handle is checked, so the caller sees 0 on every early failure.
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    if (!lpBuffer && nNumberOfBytesToWrite) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    off_t offset = lpOverlapped ? static_cast<off_t>((static_cast<std::uint64_t>(lpOverlapped->u.s.OffsetHigh) << 32) |
                                                     lpOverlapped->u.s.Offset)
                                : -1;
    DWORD total = 0;
    while (total < nNumberOfBytesToWrite) {
        const char* at = static_cast<const char*>(lpBuffer) + total;
        ssize_t n = offset >= 0 ? ::pwrite(file->fd, at, nNumberOfBytesToWrite - total, offset + total)
                                : ::write(file->fd, at, nNumberOfBytesToWrite - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            FailErrno();
            // Earlier rounds have reached the file and are not undone; the count tells the caller
            // how far it got.
            if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = total;
            return FALSE;
        }
        total += static_cast<DWORD>(n);
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = total;
    return TRUE;
}

BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    struct stat st;
    if (!lpFileSize || ::fstat(file->fd, &st) != 0) {
        // errno is meaningful just when fstat ran, and a null result pointer skips fstat.
        SetLastError(lpFileSize ? ErrorFromErrno(errno) : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    lpFileSize->QuadPart = st.st_size;
    return TRUE;
}

// Returns the low half of the size. A caller that passes no high pointer sees 0x40000000 for a 5
// GiB file.
DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
    if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size.QuadPart >> 32);
    // A low half of 0xFFFFFFFF equals INVALID_FILE_SIZE, so the cleared error is what tells such a
    // size from a failure.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size.QuadPart);
}

// Moving past the end is allowed and does not by itself make the file longer.
BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                             DWORD dwMoveMethod) {
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    int whence = dwMoveMethod == FILE_BEGIN ? SEEK_SET : dwMoveMethod == FILE_CURRENT ? SEEK_CUR
                                                       : dwMoveMethod == FILE_END   ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    off_t position = ::lseek(file->fd, static_cast<off_t>(liDistanceToMove.QuadPart), whence);
    if (position < 0) {
        // The method was validated above, so EINVAL is taken to mean that the move would land
        // before the start of the file.
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ErrorFromErrno(errno));
        return FALSE;
    }
    if (lpNewFilePointer) lpNewFilePointer->QuadPart = position;
    return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
    LARGE_INTEGER distance, position;
    // With a high part the low part is taken as unsigned, so its sign bit cannot spill into the
    // upper half: high 0 and low 0x80000000 move 2 GiB forward. Without a high part the same low
    // value is negative and moves 2 GiB back.
    distance.QuadPart = lpDistanceToMoveHigh
                            ? static_cast<LONGLONG>((static_cast<std::uint64_t>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32) |
                                                    static_cast<DWORD>(lDistanceToMove))
                            : lDistanceToMove;
    if (!SetFilePointerEx(hFile, distance, &position, dwMoveMethod)) return INVALID_SET_FILE_POINTER;
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(position.QuadPart >> 32);
    // As in GetFileSize, a valid low half can equal the failure value, and the cleared error tells
    // them apart.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(position.QuadPart);
}

BOOL WINAPI SetEndOfFile(HANDLE hFile) {
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    // A move of zero from the current position just reads it. The file is then cut there, or
    // extended with zero bytes if the position lies beyond the end.
    off_t position = ::lseek(file->fd, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(file->fd, position) != 0) {
        FailErrno();
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    // fsync gives EINVAL for descriptors that cannot be synchronized, such as pipes; that counts
    // as success because there is nothing to flush.
    if (::fsync(file->fd) != 0 && errno != EINVAL) {
        FailErrno();
        return FALSE;
    }
    return TRUE;
}

// Asks through the descriptor and not the stored path, so a rename after opening does not matter.
// Null outputs are skipped.
BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                        LPFILETIME lpLastWriteTime) {
    auto file = FileOf(hFile);
    if (!file) return FALSE;
    Times times;
    if (!TimesOf(file->fd, "", AT_EMPTY_PATH, times, nullptr)) {
        FailErrno();
        return FALSE;
    }
    if (lpCreationTime) *lpCreationTime = times.creation;
    if (lpLastAccessTime) *lpLastAccessTime = times.access;
    if (lpLastWriteTime) *lpLastWriteTime = times.write;
    return TRUE;
}

DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string path = zp::NativePath(lpFileName);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        FailMissing(path);
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(path, st);
}

// Uses one TimesOf query for the times, mode and size, and reports size 0 for folders as the
// search records do.
BOOL WINAPI GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation) {
    if (!lpFileName || !lpFileInformation || fInfoLevelId != GetFileExInfoStandard) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path = zp::NativePath(lpFileName);
    Times times;
    struct stat st;
    if (!TimesOf(AT_FDCWD, path.c_str(), 0, times, &st)) {
        FailMissing(path);
        return FALSE;
    }
    auto* data = static_cast<LPWIN32_FILE_ATTRIBUTE_DATA>(lpFileInformation);
    data->dwFileAttributes = AttributesOf(path, st);
    data->ftCreationTime = times.creation;
    data->ftLastAccessTime = times.access;
    data->ftLastWriteTime = times.write;
    std::uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
    return TRUE;
}

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
    if (!lpFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path = zp::NativePath(lpFileName);
    struct stat st;
    // lstat looks at the link itself, so a link to a folder is not mistaken for a folder, and
    // unlink removes the link and not its target.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(path.c_str()) != 0) {
        FailMissing(path);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
    if (!lpExistingFileName || !lpNewFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string from = zp::NativePath(lpExistingFileName), to = zp::NativePath(lpNewFileName);
    if (::access(to.c_str(), F_OK) == 0) {  // MoveFile never replaces a file
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    // rename on its own would replace an existing target, which is why the existence test has to
    // come first.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        FailMissing(from);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    if (!lpPathName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (::mkdir(zp::NativePath(lpPathName).c_str(), 0777) != 0) {
        // An existing name is ERROR_ALREADY_EXISTS here, not the ERROR_FILE_EXISTS of the shared
        // table, and ENOENT can be reported directly as a missing path because the new folder
        // itself is expected to be absent.
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

// Removes empty folders; one with contents fails with ERROR_DIR_NOT_EMPTY through the shared errno
// table.
BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) {
    if (!lpPathName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (::rmdir(zp::NativePath(lpPathName).c_str()) != 0) {
        FailErrno();
        return FALSE;
    }
    return TRUE;
}

// Returns 0 on failure, otherwise the length or the needed size as CopyOut defines them.
DWORD WINAPI GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
    std::vector<char> buffer(4096);
    if (!::getcwd(buffer.data(), buffer.size())) {
        FailErrno();
        return 0;
    }
    return CopyOut(zp::PathFromNative(buffer.data()), nBufferLength, lpBuffer);
}

// The current folder belongs to the whole process, so the change affects relative paths on every
// thread.
BOOL WINAPI SetCurrentDirectoryW(LPCWSTR lpPathName) {
    if (!lpPathName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (::chdir(zp::NativePath(lpPathName).c_str()) != 0) {
        FailMissing(zp::NativePath(lpPathName));
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
    const char* tmp = std::getenv("TMPDIR");
    // A TMPDIR that is unset, empty or relative is ignored in favour of "/tmp". The text is
    // therefore never empty, which back() below requires.
    std::string dir = (tmp && tmp[0] == '/') ? tmp : "/tmp";
    if (dir.back() != '/') dir.push_back('/');
    return CopyOut(zp::PathFromNative(dir), nBufferLength, lpBuffer);
}

// Gathers every match before returning, so the handle holds no open folder. Wildcards are honoured
// in the last path component alone.
HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData) {
    if (!lpFileName || !*lpFileName || !lpFindFileData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string pattern = zp::NativePath(lpFileName);
    auto slash = pattern.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : pattern.substr(0, slash));
    std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    if (mask == "*.*") mask = "*";  // matches names without a dot too, as on the system
    auto find = std::make_shared<FindObject>();
    // Without a wildcard the file is queried directly and the folder is not read. The record then
    // carries the name as the caller wrote it.
    if (mask.find_first_of("*?") == std::string::npos) {
        WIN32_FIND_DATAW data;
        if (FillFindData(pattern, mask, data)) find->entries.push_back(data);
    } else if (DIR* d = ::opendir(dir.c_str())) {
        while (struct dirent* e = ::readdir(d)) {
            // Matching ignores case. A leading dot needs no special pattern, so "*" also returns
            // ".", ".." and dot files.
            if (::fnmatch(mask.c_str(), e->d_name, FNM_CASEFOLD) != 0) continue;
            WIN32_FIND_DATAW data;
            if (FillFindData(dir + "/" + e->d_name, e->d_name, data)) find->entries.push_back(data);
        }
        ::closedir(d);
    } else {
        // The added component makes FailMissing test dir itself, so a missing folder gives
        // ERROR_PATH_NOT_FOUND.
        FailMissing(dir + "/x");
        return INVALID_HANDLE_VALUE;
    }
    // No handle is created for an empty result, so the caller has nothing to close.
    if (find->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *lpFindFileData = find->entries[0];
    find->next = 1;
    return InsertHandle(find);
}

BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
    auto find = LookupAs<FindObject>(hFindFile, ObjectType::Find);
    if (!find || !lpFindFileData) {
        SetLastError(find ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The index stays at the end, so further calls keep returning ERROR_NO_MORE_FILES until the
    // handle is closed.
    if (find->next >= find->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *lpFindFileData = find->entries[find->next++];
    return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
    // The type is checked before removal, so a file handle passed here by mistake stays open.
    if (!LookupAs<FindObject>(hFindFile, ObjectType::Find) || !RemoveHandle(hFindFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
