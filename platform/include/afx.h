// The class library's core: CObject with run-time class information, exceptions, diagnostics,
// CTime and CFile. Windows-independent parts; afxwin.h adds windows, drawing and the application.
#ifndef ZP_AFX_H
#define ZP_AFX_H

#include <windows.h>
#include <tchar.h>
#include "zp/crt.h"
#include "afxstr.h"
#include "atltypes.h"

#ifndef AFX_CDECL
#define AFX_CDECL
#endif
#define AFXAPI
#define AFX_DATA
#define AFX_EXT_CLASS ZP_EXPORT
#define AFX_EXT_API ZP_EXPORT
#define AFX_EXT_DATA ZP_EXPORT
#define AFX_CORE_DATA
#define AFX_NOVTABLE
#define AFX_INLINE inline
#define AFX_COMDAT
#define AFX_STATIC static
#define AFX_STATIC_DATA static

// ---- Diagnostics ------------------------------------------------------------------------------
// TRACE writes a formatted line to the debug output (OutputDebugString) in debug builds only.
ZP_EXPORT void AFX_CDECL AfxTrace(LPCWSTR lpszFormat, ...);
ZP_WIDE_TEXT_PRINTF(AfxTrace)
#ifdef _DEBUG
#define TRACE AfxTrace
#define TRACE0(sz) AfxTrace(u"%s", u##sz)
#define TRACE1(sz, p1) AfxTrace(u##sz, p1)
#define TRACE2(sz, p1, p2) AfxTrace(u##sz, p1, p2)
#define TRACE3(sz, p1, p2, p3) AfxTrace(u##sz, p1, p2, p3)
ZP_EXPORT void AfxAssertFailedLine(const char* lpszFileName, int nLine);
#define ASSERT(f) ((f) ? (void)0 : AfxAssertFailedLine(__FILE__, __LINE__))
#define VERIFY(f) ASSERT(f)
#define ASSERT_VALID(pOb) AfxAssertValidObject(pOb, __FILE__, __LINE__)
#else
#define TRACE(...) ((void)0)
#define TRACE0(sz) ((void)0)
#define TRACE1(sz, p1) ((void)0)
#define TRACE2(sz, p1, p2) ((void)0)
#define TRACE3(sz, p1, p2, p3) ((void)0)
#define ASSERT(f) ((void)0)
#define VERIFY(f) ((void)(f))
#define ASSERT_VALID(pOb) ((void)0)
#endif
#define ASSERT_POINTER(p, type) ASSERT((p) != NULL)
#define ASSERT_NULL_OR_POINTER(p, type) ((void)0)
#define ASSERT_KINDOF(class_name, object) ASSERT((object)->IsKindOf(RUNTIME_CLASS(class_name)))
#define DEBUG_NEW new
#define DEBUG_ONLY(f) ((void)0)

class CObject;
struct CRuntimeClass;

// The object pointer in a form the optimiser cannot assume non-null, so the accessors that the
// class library allows on a null object (GetSafeHwnd, GetSafeHdc...) keep their check.
template <typename T>
inline const T* AfxNullableThis(const T* p) noexcept
{
    asm("" : "+r"(p));
    return p;
}

// ---- Run-time class information ---------------------------------------------------------------
// One static record per class: its name, size, base class and, for DYNCREATE classes, a factory.
struct ZP_EXPORT CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;  // 0xFFFF: not serialisable
    CObject* (PASCAL* m_pfnCreateObject)();
    CRuntimeClass* m_pBaseClass;
    CRuntimeClass* m_pNextClass;  // kept for layout; the class list lives in the class library

    // A new object of the class, or null when it cannot be created by name.
    CObject* CreateObject();
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
    // Finds a class by name in the application and its registered extension modules.
    static CRuntimeClass* PASCAL FromName(LPCSTR lpszClassName);
    static CRuntimeClass* PASCAL FromName(LPCWSTR lpszClassName);
    static CObject* PASCAL CreateObject(LPCSTR lpszClassName);
    static CObject* PASCAL CreateObject(LPCWSTR lpszClassName);
};

// Adds a class to the list of its module while the module is loaded (a static of each class).
struct ZP_EXPORT AFX_CLASSINIT {
    explicit AFX_CLASSINIT(CRuntimeClass* pNewClass);
    ~AFX_CLASSINIT();
    AFX_CLASSINIT(const AFX_CLASSINIT&) = delete;
    AFX_CLASSINIT& operator=(const AFX_CLASSINIT&) = delete;
    CRuntimeClass* m_pClass;
};

#define _RUNTIME_CLASS(class_name) (const_cast<CRuntimeClass*>(&class_name::class##class_name))
#define RUNTIME_CLASS(class_name) _RUNTIME_CLASS(class_name)

#define DECLARE_DYNAMIC(class_name)                 \
public:                                             \
    static const CRuntimeClass class##class_name;   \
    static CRuntimeClass* PASCAL GetThisClass();    \
    virtual CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* PASCAL CreateObject();

#define IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                        \
    const CRuntimeClass class_name::class##class_name = {#class_name, sizeof(class class_name),    \
                                                         wSchema, pfnNew,                           \
                                                         RUNTIME_CLASS(base_class_name), nullptr};  \
    CRuntimeClass* PASCAL class_name::GetThisClass() { return _RUNTIME_CLASS(class_name); }         \
    CRuntimeClass* class_name::GetRuntimeClass() const { return _RUNTIME_CLASS(class_name); }       \
    static AFX_CLASSINIT _init_##class_name(_RUNTIME_CLASS(class_name));

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                  \
    CObject* PASCAL class_name::CreateObject() { return new class_name; } \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)

class ZP_EXPORT CObject {
public:
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;

    BOOL IsKindOf(const CRuntimeClass* pClass) const;
    BOOL IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }
    virtual void AssertValid() const {}

    static const CRuntimeClass classCObject;
    static CRuntimeClass* PASCAL GetThisClass();

protected:
    CObject() = default;

private:
    CObject(const CObject&) = delete;
    void operator=(const CObject&) = delete;
};

ZP_EXPORT void AfxAssertValidObject(const CObject* pOb, LPCSTR lpszFileName, int nLine);

// ---- Exceptions -------------------------------------------------------------------------------
// Thrown as pointers, as the class library does: catch (CException* e) { ...; e->Delete(); }.
class ZP_EXPORT CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    explicit CException(BOOL bAutoDelete = TRUE) : m_bAutoDelete(bAutoDelete) {}
    void Delete();
    virtual BOOL GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const;
    virtual int ReportError(UINT nType = 0, UINT nMessageID = 0);

protected:
    BOOL m_bAutoDelete;
};

class ZP_EXPORT CMemoryException : public CException {
    DECLARE_DYNAMIC(CMemoryException)
public:
    CMemoryException() = default;
};

class ZP_EXPORT CNotSupportedException : public CException {
    DECLARE_DYNAMIC(CNotSupportedException)
public:
    CNotSupportedException() = default;
};

class ZP_EXPORT CInvalidArgException : public CException {
    DECLARE_DYNAMIC(CInvalidArgException)
public:
    CInvalidArgException() = default;
};

class ZP_EXPORT CResourceException : public CException {
    DECLARE_DYNAMIC(CResourceException)
public:
    CResourceException() = default;
};

class ZP_EXPORT CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)
public:
    enum {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };
    explicit CFileException(int cause = none, LONG lOsError = -1, LPCWSTR lpszArchiveName = nullptr)
        : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszArchiveName)
    {
    }
    // The cause for an errno value of the C library, and for a system error code (GetLastError).
    static int PASCAL ErrnoToException(int nErrno);
    static int PASCAL OsErrorToException(LONG lOsError);
    BOOL GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext = nullptr) const override;

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};

[[noreturn]] ZP_EXPORT void AFXAPI AfxThrowMemoryException();
[[noreturn]] ZP_EXPORT void AFXAPI AfxThrowNotSupportedException();
[[noreturn]] ZP_EXPORT void AFXAPI AfxThrowInvalidArgException();
[[noreturn]] ZP_EXPORT void AFXAPI AfxThrowResourceException();
[[noreturn]] ZP_EXPORT void AFXAPI AfxThrowFileException(int cause, LONG lOsError = -1, LPCWSTR lpszFileName = nullptr);

// ---- Time -------------------------------------------------------------------------------------
class ZP_EXPORT CTimeSpan {
public:
    CTimeSpan() noexcept = default;
    CTimeSpan(__time64_t time) noexcept : m_timeSpan(time) {}
    CTimeSpan(LONG lDays, int nHours, int nMins, int nSecs) noexcept
        : m_timeSpan(nSecs + 60 * (nMins + 60 * (nHours + __time64_t(24) * lDays)))
    {
    }
    __time64_t GetTimeSpan() const noexcept { return m_timeSpan; }
    LONGLONG GetDays() const noexcept { return m_timeSpan / (24 * 3600); }
    LONGLONG GetTotalHours() const noexcept { return m_timeSpan / 3600; }
    LONG GetHours() const noexcept { return static_cast<LONG>(GetTotalHours() - GetDays() * 24); }
    LONGLONG GetTotalMinutes() const noexcept { return m_timeSpan / 60; }
    LONG GetMinutes() const noexcept { return static_cast<LONG>(GetTotalMinutes() - GetTotalHours() * 60); }
    LONGLONG GetTotalSeconds() const noexcept { return m_timeSpan; }
    LONG GetSeconds() const noexcept { return static_cast<LONG>(GetTotalSeconds() - GetTotalMinutes() * 60); }
    bool operator==(CTimeSpan s) const noexcept { return m_timeSpan == s.m_timeSpan; }
    bool operator<(CTimeSpan s) const noexcept { return m_timeSpan < s.m_timeSpan; }

private:
    __time64_t m_timeSpan = 0;
};

// A point in time in seconds since 1970 UTC; the calendar parts are local time.
class ZP_EXPORT CTime {
public:
    static CTime PASCAL GetCurrentTime() noexcept;

    CTime() noexcept = default;
    CTime(__time64_t time) noexcept : m_time(time) {}
    // Local calendar time; out-of-range parts are normalised as mktime does.
    CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST = -1);
    CTime(const SYSTEMTIME& st, int nDST = -1);
    CTime(const FILETIME& ft, int nDST = -1);

    __time64_t GetTime() const noexcept { return m_time; }
    // Local time parts; a time the calendar cannot show gives null / 0.
    struct tm* GetLocalTm(struct tm* ptm) const;
    struct tm* GetGmtTm(struct tm* ptm) const;
    BOOL GetAsSystemTime(SYSTEMTIME& st) const;
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 = Sunday

    // strftime codes over local time (%Y-%m-%d %H:%M:%S ...).
    CString Format(LPCWSTR pszFormat) const;
    CString FormatGmt(LPCWSTR pszFormat) const;
    ZP_WIDE_TEXT_MEMBER(Format)
    ZP_WIDE_TEXT_MEMBER(FormatGmt)

    CTime& operator+=(CTimeSpan span) noexcept
    {
        m_time += span.GetTimeSpan();
        return *this;
    }
    CTime& operator-=(CTimeSpan span) noexcept
    {
        m_time -= span.GetTimeSpan();
        return *this;
    }
    CTimeSpan operator-(CTime time) const noexcept { return CTimeSpan(m_time - time.m_time); }
    CTime operator-(CTimeSpan span) const noexcept { return CTime(m_time - span.GetTimeSpan()); }
    CTime operator+(CTimeSpan span) const noexcept { return CTime(m_time + span.GetTimeSpan()); }
    bool operator==(CTime time) const noexcept { return m_time == time.m_time; }
    bool operator!=(CTime time) const noexcept { return m_time != time.m_time; }
    bool operator<(CTime time) const noexcept { return m_time < time.m_time; }
    bool operator>(CTime time) const noexcept { return m_time > time.m_time; }
    bool operator<=(CTime time) const noexcept { return m_time <= time.m_time; }
    bool operator>=(CTime time) const noexcept { return m_time >= time.m_time; }

private:
    __time64_t m_time = 0;
};

// ---- Files ------------------------------------------------------------------------------------
struct CFileStatus {
    CTime m_ctime;      // creation: the file's birth time where the file system keeps one, else its modification time
    CTime m_mtime;      // last modification
    CTime m_atime;      // last access
    ULONGLONG m_size;   // bytes
    BYTE m_attribute;   // CFile::Attribute bits
    BYTE m_padding;
    WCHAR m_szFullName[_MAX_PATH];  // absolute path, cut to fit
};

// A file opened through the system's file functions; m_hFile holds its handle (hFileNull when
// closed). Sharing modes are accepted for compatibility; Linux does not enforce them.
class ZP_EXPORT CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags {
        modeRead = 0x00000,
        modeWrite = 0x00001,
        modeReadWrite = 0x00002,
        shareCompat = 0x00000,
        shareExclusive = 0x00010,
        shareDenyWrite = 0x00020,
        shareDenyRead = 0x00030,
        shareDenyNone = 0x00040,
        modeNoInherit = 0x00080,
        modeCreate = 0x01000,
        modeNoTruncate = 0x02000,
        typeText = 0x04000,
        typeBinary = 0x08000,
        osNoBuffer = 0x10000,
        osWriteThrough = 0x20000,
        osRandomAccess = 0x40000,
        osSequentialScan = 0x80000,
    };
    enum Attribute { normal = 0x00, readOnly = 0x01, hidden = 0x02, system = 0x04, volume = 0x08, directory = 0x10, archive = 0x20 };
    enum SeekPosition { begin = 0x0, current = 0x1, end = 0x2 };

    static const HANDLE hFileNull;

    CFile();
    CFile(HANDLE hFile);
    // Opens or throws a CFileException*.
    CFile(LPCWSTR lpszFileName, UINT nOpenFlags);
    template <zp::WideChars W>
    CFile(const W& lpszFileName, UINT nOpenFlags) : CFile(zp::WideText(lpszFileName).get(), nOpenFlags)
    {
    }
    ~CFile() override;

    // FALSE on failure, with the cause in *pError when given.
    virtual BOOL Open(LPCWSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    ZP_WIDE_TEXT_MEMBER(Open)
    // Reads up to nCount bytes; returns what was read (0 at the end). Errors throw CFileException*.
    virtual UINT Read(void* lpBuf, UINT nCount);
    virtual void Write(const void* lpBuf, UINT nCount);
    virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetLength() const;
    virtual ULONGLONG GetPosition() const;
    virtual void SetLength(ULONGLONG dwNewLen);
    virtual void Flush();
    virtual void Close();
    // Closes without throwing, whatever state the file is in.
    virtual void Abort();

    BOOL GetStatus(CFileStatus& rStatus) const;
    static BOOL PASCAL GetStatus(LPCWSTR lpszFileName, CFileStatus& rStatus);
    static void PASCAL Rename(LPCWSTR lpszOldName, LPCWSTR lpszNewName);
    static void PASCAL Remove(LPCWSTR lpszFileName);
    ZP_WIDE_TEXT_STATIC(GetStatus)
    ZP_WIDE_TEXT_STATIC(Rename)
    ZP_WIDE_TEXT_STATIC(Remove)

    virtual CString GetFilePath() const { return m_strFileName; }
    virtual CString GetFileName() const;
    virtual CString GetFileTitle() const;
    virtual void SetFilePath(LPCWSTR lpszNewName) { m_strFileName = lpszNewName; }
    ZP_WIDE_TEXT_MEMBER(SetFilePath)
    operator HANDLE() const { return m_hFile; }

    HANDLE m_hFile;

protected:
    BOOL m_bCloseOnDelete;
    CString m_strFileName;
};

// Path helpers shared by CFile and others: UTF-16 path to the operating system's UTF-8 form.
namespace zp::afx {
ZP_EXPORT std::string OsPath(LPCWSTR lpszPath);
}

#endif  // ZP_AFX_H

// Every inclusion gives the system's short names again (see zp/SystemNamesOn.h).
#include "zp/SystemNamesOn.h"
