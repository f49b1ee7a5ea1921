// CFile over the system's file functions, and the file-status query.
#include "afx.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "zp/RegularFile.h"
#include "zp/crt.h"

// Opens, reads, writes, positions and closes a file through a system handle, and turns failed
// operations into a CFileException whose cause is mapped from the system error. Open instead
// returns FALSE and fills the caller's object, from which the constructor that takes a name
// throws. hFileNull in m_hFile means no file, and m_bCloseOnDelete marks a handle that Open
// obtained and the destructor must close. Open also stores the full path for GetStatus and for
// later error messages. Close and Abort bring the object back to its empty state, ready for
// another Open.
IMPLEMENT_DYNAMIC(CFile, CObject)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

namespace {

CTime TimeFromFileTime(const FILETIME& ft)
{
    // The two halves form one 64-bit count. A count of zero means the time is not known and gives
    // an empty CTime, which FillStatus tests for.
    ULONGLONG ticks = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    if (ticks == 0)
        return CTime();
    return CTime(ft);
}

void FillStatus(CFileStatus& rStatus, const WIN32_FILE_ATTRIBUTE_DATA& data, LPCWSTR lpszFullName)
{
    rStatus.m_ctime = TimeFromFileTime(data.ftCreationTime);
    rStatus.m_atime = TimeFromFileTime(data.ftLastAccessTime);
    rStatus.m_mtime = TimeFromFileTime(data.ftLastWriteTime);
    // A creation or access time that is missing is replaced by the time of the last write, so
    // m_mtime has to be filled before these tests.
    if (rStatus.m_ctime.GetTime() == 0)
        rStatus.m_ctime = rStatus.m_mtime;
    if (rStatus.m_atime.GetTime() == 0)
        rStatus.m_atime = rStatus.m_mtime;
    // The high half counts units of 4 GB: high 1 and low 5 give 4294967301 bytes. The widening
    // comes before the shift, which would not fit in 32 bits.
    rStatus.m_size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // The mask keeps the attributes that CFile names, so that the cast to a byte drops nothing a
    // caller could test for.
    rStatus.m_attribute = static_cast<BYTE>(data.dwFileAttributes &
                                            (CFile::readOnly | CFile::hidden | CFile::system | CFile::directory |
                                             CFile::archive));
    rStatus.m_padding = 0;
    // The full name is cut to fit the record, never written past it.
    int i = 0;
    if (lpszFullName)
        for (; i < _MAX_PATH - 1 && lpszFullName[i]; ++i)
            rStatus.m_szFullName[i] = lpszFullName[i];
    rStatus.m_szFullName[i] = 0;
}

// An absolute form of the path: relative names are taken from the current folder.
CString FullPathOf(LPCWSTR lpszFileName)
{
    CString name(lpszFileName);
    // An empty name, a leading slash or backslash, or a colon in second place returns the name
    // unchanged. No "." or ".." parts are resolved.
    if (name.IsEmpty() || name[0] == u'/' || name[0] == u'\\' || (name.GetLength() > 1 && name[1] == u':'))
        return name;
    WCHAR dir[1024] = {};
    DWORD n = ::GetCurrentDirectoryW(1024, dir);
    // A result of 1024 or more is the size needed, not a length written, so dir holds no usable
    // path and the name stays relative.
    if (n == 0 || n >= 1024)
        return name;
    CString full(dir);
    // The slash is added when the folder lacks one: /data and a.txt give /data/a.txt, while the
    // root folder / gives /a.txt.
    if (!full.IsEmpty() && full[full.GetLength() - 1] != u'/')
        full += u'/';
    return full + name;
}

}  // namespace

// Codes without a case become genericException, so a nonzero error does not turn into none and
// look like success.
int PASCAL CFileException::OsErrorToException(LONG lOsError)
{
    switch (lOsError) {
    case 0:
        return none;
    case ERROR_FILE_NOT_FOUND:
        return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return badPath;
    case ERROR_ACCESS_DENIED:
        return accessDenied;
    case ERROR_INVALID_HANDLE:
        return invalidFile;
    case ERROR_SHARING_VIOLATION:
        return sharingViolation;
    case ERROR_DISK_FULL:
        return diskFull;
    case ERROR_HANDLE_EOF:
        return endOfFile;
    case ERROR_NEGATIVE_SEEK:
        return badSeek;
    default:
        return genericException;
    }
}

// Does for errno values what OsErrorToException does for system errors; the two sets of numbers
// overlap with different meanings, so they must not be mixed.
int PASCAL CFileException::ErrnoToException(int nErrno)
{
    switch (nErrno) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
        return badPath;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return accessDenied;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EBADF:
        return invalidFile;
    case ENOSPC:
        return diskFull;
    case ESPIPE:
        return badSeek;
    case EIO:
        return hardIO;
    default:
        return genericException;
    }
}

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}

// Null is turned into hFileNull, so the other methods need to test for one value. The handle stays
// the caller's: the destructor leaves it open, though Close and Abort do close it.
CFile::CFile(HANDLE hFile) : m_hFile(hFile ? hFile : hFileNull), m_bCloseOnDelete(FALSE) {}

// The delegated constructor runs first because Open reads m_hFile and refuses an object that seems
// to hold a file. The details gathered in e are copied into the exception that is thrown.
CFile::CFile(LPCWSTR lpszFileName, UINT nOpenFlags) : CFile()
{
    CFileException e;
    if (!Open(lpszFileName, nOpenFlags, &e))
        AfxThrowFileException(e.m_cause, e.m_lOsError, e.m_strFileName);
}

CFile::~CFile()
{
    // Abort and not Close, since Close throws when closing fails and a destructor must not let an
    // exception out.
    if (m_hFile != hFileNull && m_bCloseOnDelete)
        Abort();
}

BOOL CFile::Open(LPCWSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    if (pError) {
        pError->m_cause = CFileException::none;
        pError->m_lOsError = 0;
        pError->m_strFileName = lpszFileName;
    }
    // An object that already holds a file is refused, as a new handle would overwrite the old one
    // and leave it open for good. That case reports genericException, a missing name badPath.
    if (m_hFile != hFileNull || !lpszFileName || !*lpszFileName) {
        if (pError) {
            pError->m_cause = m_hFile != hFileNull ? CFileException::genericException : CFileException::badPath;
            pError->m_lOsError = ERROR_INVALID_PARAMETER;
        }
        return FALSE;
    }
    DWORD access = 0;
    // The low two bits carry the access mode; the one value of the four without a case is
    // rejected.
    switch (nOpenFlags & 3) {
    case modeRead:
        access = GENERIC_READ;
        break;
    case modeWrite:
        access = GENERIC_WRITE;
        break;
    case modeReadWrite:
        access = GENERIC_READ | GENERIC_WRITE;
        break;
    default:
        if (pError) {
            pError->m_cause = CFileException::genericException;
            pError->m_lOsError = ERROR_INVALID_PARAMETER;
        }
        return FALSE;
    }
    // Without one of the three sharing flags below, others may both read and write the file while
    // it is open.
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    switch (nOpenFlags & 0x70) {
    case shareExclusive:
        share = 0;
        break;
    case shareDenyWrite:
        share = FILE_SHARE_READ;
        break;
    case shareDenyRead:
        share = FILE_SHARE_WRITE;
        break;
    default:
        break;
    }
    // modeCreate alone empties an existing file; with modeNoTruncate the content is kept and the
    // file is made if absent. Without modeCreate the file has to exist, and modeNoTruncate has no
    // effect.
    DWORD creation = OPEN_EXISTING;
    if (nOpenFlags & modeCreate)
        creation = (nOpenFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;

    HANDLE h = INVALID_HANDLE_VALUE;
    if (access == GENERIC_READ && creation == OPEN_EXISTING) {
        // A file opened only to be read must be a regular one: a FIFO, a device or a socket would
        // block the reader or stream for ever. The handle is opened through the checked
        // descriptor, so it names the very file that was checked even if the path changed since.
        int fd = zp::OpenRegularFileForRead(lpszFileName);
        if (fd >= 0) {
            std::u16string self = zp::PathFromNative("/proc/self/fd/" + std::to_string(fd));
            // fd must stay open until CreateFileW returns, because its entry under /proc
            // disappears when it is closed.
            h = ::CreateFileW(self.c_str(), access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
            ::close(fd);
        }
    } else {
        h = ::CreateFileW(lpszFileName, access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE || !h) {
        if (pError) {
            pError->m_lOsError = static_cast<LONG>(::GetLastError());
            pError->m_cause = CFileException::OsErrorToException(pError->m_lOsError);
            // A failure that left no error code would map to none, which a caller would read as
            // success.
            if (pError->m_cause == CFileException::none)
                pError->m_cause = CFileException::genericException;
        }
        return FALSE;
    }
    m_hFile = h;
    m_bCloseOnDelete = TRUE;
    // The full path is kept so that GetStatus still finds the file after the current folder has
    // changed.
    m_strFileName = FullPathOf(lpszFileName);
    return TRUE;
}

// Returns the number of bytes read, which is less than nCount near the end of the file and 0 at
// the end. Callers must use the result, not nCount.
UINT CFile::Read(void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return 0;
    if (!lpBuf)
        AfxThrowInvalidArgException();
    if (m_hFile == hFileNull)
        AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
    DWORD got = 0;
    if (!::ReadFile(m_hFile, lpBuf, nCount, &got, nullptr)) {
        LONG err = static_cast<LONG>(::GetLastError());
        // Reaching the end is not an error here: the bytes counted in got are returned as a short
        // read.
        if (err != ERROR_HANDLE_EOF)
            AfxThrowFileException(CFileException::OsErrorToException(err), err, m_strFileName);
    }
    return got;
}

void CFile::Write(const void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return;
    if (!lpBuf)
        AfxThrowInvalidArgException();
    if (m_hFile == hFileNull)
        AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
    DWORD written = 0;
    if (!::WriteFile(m_hFile, lpBuf, nCount, &written, nullptr)) {
        LONG err = static_cast<LONG>(::GetLastError());
        AfxThrowFileException(CFileException::OsErrorToException(err), err, m_strFileName);
    }
    // A short write that the system reported as successful is treated as a full disk, so a normal
    // return means that all nCount bytes were accepted.
    if (written != nCount)
        AfxThrowFileException(CFileException::diskFull, ERROR_DISK_FULL, m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom)
{
    if (m_hFile == hFileNull)
        AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
    // nFrom is passed on as the system's move method, so begin, current and end must keep the
    // values of FILE_BEGIN, FILE_CURRENT and FILE_END.
    if (nFrom > end)
        AfxThrowInvalidArgException();
    LARGE_INTEGER distance{};
    distance.QuadPart = lOff;
    LARGE_INTEGER pos{};
    if (!::SetFilePointerEx(m_hFile, distance, &pos, nFrom)) {
        LONG err = static_cast<LONG>(::GetLastError());
        AfxThrowFileException(err == ERROR_NEGATIVE_SEEK ? CFileException::badSeek
                                                         : CFileException::OsErrorToException(err),
                              err, m_strFileName);
    }
    return static_cast<ULONGLONG>(pos.QuadPart);
}

ULONGLONG CFile::GetPosition() const
{
    if (m_hFile == hFileNull)
        AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
    // A move of zero from the current place changes nothing and reports the position.
    LARGE_INTEGER zero{};
    LARGE_INTEGER pos{};
    if (!::SetFilePointerEx(m_hFile, zero, &pos, FILE_CURRENT)) {
        LONG err = static_cast<LONG>(::GetLastError());
        AfxThrowFileException(CFileException::OsErrorToException(err), err, m_strFileName);
    }
    return static_cast<ULONGLONG>(pos.QuadPart);
}

ULONGLONG CFile::GetLength() const
{
    if (m_hFile == hFileNull)
        AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(m_hFile, &size)) {
        LONG err = static_cast<LONG>(::GetLastError());
        AfxThrowFileException(CFileException::OsErrorToException(err), err, m_strFileName);
    }
    return static_cast<ULONGLONG>(size.QuadPart);
}

void CFile::SetLength(ULONGLONG dwNewLen)
{
    // SetEndOfFile cuts or extends the file at the current position, so the position is saved,
    // moved to the new length and put back.
    ULONGLONG pos = GetPosition();
    Seek(static_cast<LONGLONG>(dwNewLen), begin);
    if (!::SetEndOfFile(m_hFile)) {
        LONG err = static_cast<LONG>(::GetLastError());
        AfxThrowFileException(CFileException::OsErrorToException(err), err, m_strFileName);
    }
    // Position 10 with a new length of 40 returns to 10. Position 100 would lie beyond the end, so
    // it stays at 40.
    if (pos < dwNewLen)
        Seek(static_cast<LONGLONG>(pos), begin);
}

// With no file open this does nothing, where Read and Write throw.
void CFile::Flush()
{
    if (m_hFile == hFileNull)
        return;
    if (!::FlushFileBuffers(m_hFile)) {
        LONG err = static_cast<LONG>(::GetLastError());
        AfxThrowFileException(CFileException::OsErrorToException(err), err, m_strFileName);
    }
}

void CFile::Close()
{
    BOOL ok = TRUE;
    LONG err = 0;
    if (m_hFile != hFileNull) {
        ok = ::CloseHandle(m_hFile);
        if (!ok)
            err = static_cast<LONG>(::GetLastError());
    }
    // The object is emptied before the error is thrown, so it can be opened again and its
    // destructor does not close the handle a second time. err was taken earlier, before other
    // calls could change the last error.
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
    if (!ok)
        AfxThrowFileException(CFileException::OsErrorToException(err), err, nullptr);
}

// Closes like Close but ignores a failure, which lets the destructor call it.
void CFile::Abort()
{
    if (m_hFile != hFileNull)
        ::CloseHandle(m_hFile);
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
}

BOOL CFile::GetStatus(CFileStatus& rStatus) const
{
    rStatus = CFileStatus{};
    // An object built from a bare handle has no stored name to look up, so it gets FALSE and a
    // cleared record.
    if (m_hFile == hFileNull || m_strFileName.IsEmpty())
        return FALSE;
    if (!GetStatus(m_strFileName, rStatus))
        return FALSE;
    // The open file's own size, which includes what this object wrote and has not closed.
    LARGE_INTEGER size{};
    // If this query fails, the size found through the path is kept.
    if (::GetFileSizeEx(m_hFile, &size))
        rStatus.m_size = static_cast<ULONGLONG>(size.QuadPart);
    return TRUE;
}

BOOL PASCAL CFile::GetStatus(LPCWSTR lpszFileName, CFileStatus& rStatus)
{
    rStatus = CFileStatus{};
    if (!lpszFileName || !*lpszFileName)
        return FALSE;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(lpszFileName, GetFileExInfoStandard, &data))
        return FALSE;
    // The record carries the full path even when the caller gave a relative name.
    FillStatus(rStatus, data, FullPathOf(lpszFileName));
    return TRUE;
}

void PASCAL CFile::Rename(LPCWSTR lpszOldName, LPCWSTR lpszNewName)
{
    if (!::MoveFileW(lpszOldName, lpszNewName)) {
        LONG err = static_cast<LONG>(::GetLastError());
        // The exception names the old file, even if the new name caused the failure.
        AfxThrowFileException(CFileException::OsErrorToException(err), err, lpszOldName);
    }
}

void PASCAL CFile::Remove(LPCWSTR lpszFileName)
{
    if (!::DeleteFileW(lpszFileName)) {
        LONG err = static_cast<LONG>(::GetLastError());
        AfxThrowFileException(CFileException::OsErrorToException(err), err, lpszFileName);
    }
}

CString CFile::GetFileName() const
{
    CString path = GetFilePath();
    // The later of the two separators counts. With neither, both searches give -1 and Mid starts
    // at 0, so the whole path is the name.
    int slash = std::max(path.ReverseFind(u'/'), path.ReverseFind(u'\\'));
    return path.Mid(slash + 1);
}

CString CFile::GetFileTitle() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind(u'.');
    // A dot in first place does not start an extension: .profile stays whole, while a.tar.gz
    // becomes a.tar.
    return dot > 0 ? name.Left(dot) : name;
}

namespace zp::afx {

std::string OsPath(LPCWSTR lpszPath) { return zp::NativePath(lpszPath); }

}  // namespace zp::afx
