// Kernel services with the system's names, values and semantics: kernel objects and waits, critical
// sections, interlocked operations, time, version, files, the loader, resources and string helpers.
#pragma once

#include <cstdarg>
#include "windef.h"
#include "winerror.h"
#include "winnls.h"

// Error codes this layer reports that the shared error header does not carry yet.
#ifndef ERROR_NOT_SUPPORTED
#define ERROR_NOT_SUPPORTED 50L
#endif
#ifndef ERROR_FILE_EXISTS
// Each code has its own guard, so a definition from winerror.h takes precedence and is not
// redefined here.
#define ERROR_FILE_EXISTS 80L
#endif
#ifndef ERROR_HANDLE_EOF
#define ERROR_HANDLE_EOF 38L
#endif
#ifndef ERROR_NO_MORE_FILES
#define ERROR_NO_MORE_FILES 18L
#endif
#ifndef ERROR_INVALID_NAME
#define ERROR_INVALID_NAME 123L
#endif
#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif
#ifndef ERROR_NOT_OWNER
// The system's code for releasing a mutex from a thread that does not own it.
#define ERROR_NOT_OWNER 288L
#endif
#ifndef ERROR_TOO_MANY_POSTS
// The system's code for releasing a semaphore beyond its maximum count.
#define ERROR_TOO_MANY_POSTS 298L
#endif
#ifndef ERROR_RESOURCE_DATA_NOT_FOUND
// The three resource codes tell which step of a lookup failed: the type, the name within the type,
// or the data itself.
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#endif
#ifndef ERROR_RESOURCE_TYPE_NOT_FOUND
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#endif
#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif
#ifndef ERROR_SHARING_VIOLATION
#define ERROR_SHARING_VIOLATION 32L
#endif
#ifndef ERROR_DIR_NOT_EMPTY
#define ERROR_DIR_NOT_EMPTY 145L
#endif
#ifndef ERROR_NEGATIVE_SEEK
// Reported when a seek would land before the start of the file.
#define ERROR_NEGATIVE_SEEK 131L
#endif
#ifndef ERROR_DISK_FULL
#define ERROR_DISK_FULL 112L
#endif
#ifndef ERROR_WRITE_FAULT
#define ERROR_WRITE_FAULT 29L
#endif
#ifndef ERROR_READ_FAULT
#define ERROR_READ_FAULT 30L
#endif

// ---- Handles, waits, threads ---------------------------------------------------------------
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
// The largest DWORD doubles as "no timeout", so a computed timeout must stay below it or the wait
// will not end by time.
#define INFINITE 0xFFFFFFFF
#define STATUS_WAIT_0 ((DWORD)0x00000000L)
#define STATUS_ABANDONED_WAIT_0 ((DWORD)0x00000080L)
#define STATUS_PENDING ((DWORD)0x00000103L)
// For a wait on several handles the result is this base plus the index of the handle: a result of
// 2 means lpHandles[2].
#define WAIT_OBJECT_0 ((STATUS_WAIT_0) + 0)
// The mutex was acquired, but its previous owner ended without releasing it, so the data it guards
// may be half updated. With at most 64 handles, signalled results run from 0 to 0x3F and abandoned
// ones from 0x80 to 0xBF, so the ranges do not meet each other or WAIT_IO_COMPLETION at 0xC0.
#define WAIT_ABANDONED ((STATUS_ABANDONED_WAIT_0) + 0)
#define WAIT_ABANDONED_0 ((STATUS_ABANDONED_WAIT_0) + 0)
#define WAIT_IO_COMPLETION 0x000000C0L
// Has the same bits as INFINITE, but this one is a result and the other an argument. The cast
// keeps comparisons with a returned DWORD unsigned.
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
#define MAXIMUM_WAIT_OBJECTS 64
// The value is 0x103, or 259. A thread that itself exits with 259 looks as if it were still
// running, so wait on its handle to learn whether it has ended.
#define STILL_ACTIVE STATUS_PENDING

#define CREATE_SUSPENDED 0x00000004
// Makes CreateThread's dwStackSize the reserved size of the stack rather than the size committed
// at the start.
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000

// The named priorities derive from these limits. LOWEST to HIGHEST come out as -2, -1, 0, 1, 2,
// with TIME_CRITICAL at 15 and IDLE at -15 set apart from that run.
#define THREAD_BASE_PRIORITY_LOWRT 15
#define THREAD_BASE_PRIORITY_MAX 2
#define THREAD_BASE_PRIORITY_MIN (-2)
#define THREAD_BASE_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST THREAD_BASE_PRIORITY_MIN
#define THREAD_PRIORITY_BELOW_NORMAL (THREAD_PRIORITY_LOWEST + 1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_HIGHEST THREAD_BASE_PRIORITY_MAX
#define THREAD_PRIORITY_ABOVE_NORMAL (THREAD_PRIORITY_HIGHEST - 1)
#define THREAD_PRIORITY_TIME_CRITICAL THREAD_BASE_PRIORITY_LOWRT
#define THREAD_PRIORITY_IDLE THREAD_BASE_PRIORITY_IDLE
// Zero is a valid priority, so GetThreadPriority needs a failure value well outside the range of
// real ones.
#define THREAD_PRIORITY_ERROR_RETURN (0x7fffffff)

// Closes the source handle as part of the duplication, so the caller must not close it again.
#define DUPLICATE_CLOSE_SOURCE 0x00000001
// Copies the source handle's rights, and dwDesiredAccess is then ignored.
#define DUPLICATE_SAME_ACCESS 0x00000002

#define SYNCHRONIZE 0x00100000L
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
// Works out to 0x1F0003: the standard rights, the right to wait, and the two event bits.
// EVENT_MODIFY_STATE is one of those two.
#define EVENT_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3)
#define EVENT_MODIFY_STATE 0x0002
#define MUTEX_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x1)
#define SEMAPHORE_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3)
#define THREAD_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0xFFFF)

// nLength holds the size of the structure and is set by the caller. A null pointer in place of the
// structure asks for the defaults.
typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// The returned DWORD becomes the thread's exit code. A start routine must be declared with this
// calling convention; a cast that hides a mismatch breaks the call.
typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

// The system's field names; LockSemaphore holds this layer's recursive lock, created on first use.
typedef struct _RTL_CRITICAL_SECTION {
    PVOID DebugInfo;
    LONG LockCount;
    LONG RecursionCount;
    HANDLE OwningThread;
    HANDLE LockSemaphore;
    ULONG_PTR SpinCount;
} RTL_CRITICAL_SECTION, *PRTL_CRITICAL_SECTION;
// Use it through a pointer and do not copy it. A copy would duplicate the LockSemaphore handle and
// the counts, leaving two structures that disagree about one lock.
typedef RTL_CRITICAL_SECTION CRITICAL_SECTION;
typedef PRTL_CRITICAL_SECTION PCRITICAL_SECTION;
typedef PRTL_CRITICAL_SECTION LPCRITICAL_SECTION;

typedef struct _OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    // The union and its inner struct are named here, so the offset is written ov.u.s.Offset.
    // Position 0x100000010 splits into Offset 0x10 and OffsetHigh 1. Pointer overlays the same
    // bytes, so set one form or the other.
    union {
        struct {
            DWORD Offset;
            DWORD OffsetHigh;
        } s;
        PVOID Pointer;
    } u;
    // For overlapped operations, the event that is signalled on completion.
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

// ---- Time -----------------------------------------------------------------------------------
typedef struct _SYSTEMTIME {
    WORD wYear;
    // Months count from 1, so January is 1, unlike tm_mon in the C library.
    WORD wMonth;
    // Sunday is 0. SystemTimeToFileTime ignores this field, so it need not be right on input.
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

// ---- Version --------------------------------------------------------------------------------
#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 0x0000001
#define VER_NT_DOMAIN_CONTROLLER 0x0000002
#define VER_NT_SERVER 0x0000003

typedef struct _OSVERSIONINFOW {
    // Set by the caller before GetVersionExW. The size is how the function tells this structure
    // from the longer OSVERSIONINFOEXW.
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *POSVERSIONINFOW, *LPOSVERSIONINFOW, RTL_OSVERSIONINFOW, *PRTL_OSVERSIONINFOW;

typedef struct _OSVERSIONINFOEXW {
    // The fields up to szCSDVersion match OSVERSIONINFOW exactly, which lets a pointer to this
    // structure be cast and passed to GetVersionExW. Keep the two in step.
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    // Holds one of the VER_NT_ values. They are consecutive numbers, not bits, so compare with ==.
    BYTE wProductType;
    BYTE wReserved;
} OSVERSIONINFOEXW, *POSVERSIONINFOEXW, *LPOSVERSIONINFOEXW, RTL_OSVERSIONINFOEXW, *PRTL_OSVERSIONINFOEXW;

// Five DWORDs and 128 two-byte characters: 20 + 256 = 276. With a four-byte WCHAR it would be 532,
// so this also guards the width of WCHAR.
static_assert(sizeof(OSVERSIONINFOW) == 276, "OSVERSIONINFOW has the system's size");
// Three WORDs and two BYTEs add 8 bytes to the 276, with no padding.
static_assert(sizeof(OSVERSIONINFOEXW) == 284, "OSVERSIONINFOEXW has the system's size");

typedef OSVERSIONINFOW OSVERSIONINFO;
typedef LPOSVERSIONINFOW LPOSVERSIONINFO;
typedef OSVERSIONINFOEXW OSVERSIONINFOEX;
typedef LPOSVERSIONINFOEXW LPOSVERSIONINFOEX;

// ---- Files ----------------------------------------------------------------------------------
#define GENERIC_READ 0x80000000L
#define GENERIC_WRITE 0x40000000L
#define GENERIC_EXECUTE 0x20000000L
#define GENERIC_ALL 0x10000000L

// These say what other opens of the same file may do while this handle is open. A share mode of 0
// allows none of them.
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

// These are alternatives, not flags to combine. CREATE_NEW fails if the file exists, CREATE_ALWAYS
// and TRUNCATE_EXISTING discard its contents, and the two EXISTING forms fail if it is missing.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_DEVICE 0x00000040
// Meaningful just by itself; any other attribute overrides it.
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
// All bits are set, so a test such as attributes & FILE_ATTRIBUTE_DIRECTORY succeeds on it too.
// Compare with this value before testing bits.
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
// The FILE_FLAG_ values occupy the high bits, so they can be combined with the attributes above in
// CreateFileW's single dwFlagsAndAttributes argument.
#define FILE_FLAG_WRITE_THROUGH 0x80000000
#define FILE_FLAG_OVERLAPPED 0x40000000
#define FILE_FLAG_NO_BUFFERING 0x20000000
#define FILE_FLAG_RANDOM_ACCESS 0x10000000
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
// Also a possible low half of a real position in a large file. When SetFilePointer returns it,
// GetLastError tells the two apart: NO_ERROR means success.
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
// The same ambiguity applies to GetFileSize; GetFileSizeEx avoids it by returning the size
// separately from success.
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

typedef struct _WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    // The high half comes first. The size is high * 2^32 + low, so high 1 and low 16 mean
    // 4294967312 bytes. Widen the high half to 64 bits before shifting it.
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    // The bare name without its folder. The caller joins it to the searched folder before opening
    // the file.
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;
typedef WIN32_FIND_DATAW WIN32_FIND_DATA;
typedef LPWIN32_FIND_DATAW LPWIN32_FIND_DATA;

// GetFileExInfoStandard goes with WIN32_FILE_ATTRIBUTE_DATA as the output buffer; the second name
// marks the end of the range.
typedef enum _GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel } GET_FILEEX_INFO_LEVELS;

typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA, *LPWIN32_FILE_ATTRIBUTE_DATA;

// ---- Loader and resources -------------------------------------------------------------------
#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
// Loads a module for its resources and not to run its code, so the handle is not meant for
// GetProcAddress.
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000

#ifndef IS_INTRESOURCE
// A name or type argument may carry a number instead of a pointer. Anything below 65536 has no
// bits left after the shift and counts as a number: 10 >> 16 is 0. Test this before reading the
// argument as text.
#define IS_INTRESOURCE(_r) ((((ULONG_PTR)(_r)) >> 16) == 0)
#endif
#ifndef MAKEINTRESOURCEW
// The WORD cast keeps the low 16 bits, so 0x1000A becomes 10. The result is a number dressed as a
// pointer and must not be dereferenced.
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#endif
#ifndef MAKEINTRESOURCE
#endif
#ifndef RT_CURSOR
// RT_CURSOR guards the whole group, so a header that defines it first must define the other types
// as well.
#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
// Strings are stored in blocks of 16, and the resource name is id / 16 + 1. String 100 is entry 4
// of block 7.
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_FONTDIR MAKEINTRESOURCEW(7)
#define RT_FONT MAKEINTRESOURCEW(8)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEW(11)
// A group type is its single-image type plus 11: cursor 1 gives 12, and icon 3 gives 14 below.
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)
#endif

extern "C" {

// ---- Errors and debugging ---------------------------------------------------------------------
ZP_EXPORT DWORD WINAPI GetLastError(void);
// The error code belongs to the calling thread. Clear it to 0 before a call whose return value is
// ambiguous, then read it straight afterwards, before another call can replace it.
ZP_EXPORT void WINAPI SetLastError(DWORD dwErrCode);
ZP_EXPORT void WINAPI OutputDebugStringW(LPCWSTR lpOutputString);
ZP_EXPORT void WINAPI OutputDebugStringA(LPCSTR lpOutputString);

// ---- Kernel objects -------------------------------------------------------------------------
ZP_EXPORT BOOL WINAPI CloseHandle(HANDLE hObject);
// Both handles refer to the same object, and each must be closed unless DUPLICATE_CLOSE_SOURCE is
// given.
ZP_EXPORT BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle,
                                      HANDLE hTargetProcessHandle, LPHANDLE lpTargetHandle,
                                      DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions);
// A timeout of 0 tests the object and returns at once. A successful wait can change the object: it
// takes a mutex, lowers a semaphore's count or resets an auto-reset event.
ZP_EXPORT DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// When bAlertable is true the wait can end early with WAIT_IO_COMPLETION, which does not mean that
// the object was signalled.
ZP_EXPORT DWORD WINAPI WaitForSingleObjectEx(HANDLE hHandle, DWORD dwMilliseconds, BOOL bAlertable);
// nCount may be at most MAXIMUM_WAIT_OBJECTS. Without bWaitAll, the lowest index wins if several
// handles are signalled, so a busy early handle can starve later ones.
ZP_EXPORT DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                              DWORD dwMilliseconds);
ZP_EXPORT DWORD WINAPI WaitForMultipleObjectsEx(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                                DWORD dwMilliseconds, BOOL bAlertable);

// A manual-reset event stays signalled until ResetEvent and releases all its waiters; an
// auto-reset one releases a single waiter and clears itself. Failure gives NULL, not
// INVALID_HANDLE_VALUE as with CreateFileW.
ZP_EXPORT HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                     BOOL bInitialState, LPCWSTR lpName);
ZP_EXPORT BOOL WINAPI SetEvent(HANDLE hEvent);
ZP_EXPORT BOOL WINAPI ResetEvent(HANDLE hEvent);
// Wakes just the threads waiting at that moment. One that starts waiting slightly later misses the
// pulse.
ZP_EXPORT BOOL WINAPI PulseEvent(HANDLE hEvent);
// The owning thread may acquire the mutex again without blocking, and must then release it as many
// times as it acquired it.
ZP_EXPORT HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner,
                                     LPCWSTR lpName);
ZP_EXPORT BOOL WINAPI ReleaseMutex(HANDLE hMutex);
ZP_EXPORT HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                         LONG lMaximumCount, LPCWSTR lpName);
// If the release would take the count above the maximum, the call fails and the count is
// unchanged.
ZP_EXPORT BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);

// ---- Threads and processes ------------------------------------------------------------------
ZP_EXPORT HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                                     LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                     DWORD dwCreationFlags, LPDWORD lpThreadId);
// Code after this call does not run, and noreturn lets the compiler assume so. Do any cleanup
// first.
[[noreturn]] ZP_EXPORT void WINAPI ExitThread(DWORD dwExitCode);
// The thread gets no chance to clean up, so locks it holds and data it was changing stay as they
// were.
ZP_EXPORT BOOL WINAPI TerminateThread(HANDLE hThread, DWORD dwExitCode);
ZP_EXPORT BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
// Returns the suspend count from before the call: 1 means the thread now runs, 2 that it is still
// suspended, and (DWORD)-1 that the call failed. A CREATE_SUSPENDED thread starts at 1.
ZP_EXPORT DWORD WINAPI ResumeThread(HANDLE hThread);
ZP_EXPORT DWORD WINAPI SuspendThread(HANDLE hThread);
ZP_EXPORT BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority);
ZP_EXPORT int WINAPI GetThreadPriority(HANDLE hThread);
ZP_EXPORT DWORD WINAPI GetThreadId(HANDLE Thread);
// Gives a pseudo handle that means "the calling thread" to whoever uses it. To let another thread
// refer to this one, turn it into a real handle with DuplicateHandle.
ZP_EXPORT HANDLE WINAPI GetCurrentThread(void);
ZP_EXPORT DWORD WINAPI GetCurrentThreadId(void);
ZP_EXPORT HANDLE WINAPI GetCurrentProcess(void);
ZP_EXPORT DWORD WINAPI GetCurrentProcessId(void);

// ---- Critical sections ----------------------------------------------------------------------
ZP_EXPORT void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
ZP_EXPORT BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection,
                                                            DWORD dwSpinCount);
// The owner may enter again without blocking, and each entry needs its own LeaveCriticalSection
// before another thread can get in.
ZP_EXPORT void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// Returns FALSE at once if another thread owns the section; leave it just when the result is TRUE.
ZP_EXPORT BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
ZP_EXPORT void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// No thread may own or be waiting for the section, and it must be initialised again before further
// use.
ZP_EXPORT void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// ---- Time -----------------------------------------------------------------------------------
ZP_EXPORT void WINAPI Sleep(DWORD dwMilliseconds);
ZP_EXPORT DWORD WINAPI SleepEx(DWORD dwMilliseconds, BOOL bAlertable);
// Wraps to 0 after about 49.7 days. Subtract as DWORD to measure across the wrap: start 0xFFFFFFF0
// and now 0x10 give 0x20, or 32 ms. Comparing the two values directly gives the wrong order there.
ZP_EXPORT DWORD WINAPI GetTickCount(void);
ZP_EXPORT ULONGLONG WINAPI GetTickCount64(void);
// Counts are in units of 1 / QueryPerformanceFrequency second. A difference between two readings
// has meaning; a single reading does not.
ZP_EXPORT BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
ZP_EXPORT BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
ZP_EXPORT void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime);
ZP_EXPORT void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime);
// A FILETIME counts 100 ns steps in UTC, so 10,000,000 of them make one second.
ZP_EXPORT void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
ZP_EXPORT BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
ZP_EXPORT BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
ZP_EXPORT BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
ZP_EXPORT BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);
// Returns -1, 0 or 1 and compares the whole 64-bit time, high half first.
ZP_EXPORT LONG WINAPI CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);

// ---- Version --------------------------------------------------------------------------------
ZP_EXPORT BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);

// ---- Modules --------------------------------------------------------------------------------
ZP_EXPORT HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName);
ZP_EXPORT HMODULE WINAPI LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
// Loads are counted per module, so each successful LoadLibraryW or LoadLibraryExW is matched by
// one call here.
ZP_EXPORT BOOL WINAPI FreeLibrary(HMODULE hLibModule);
// The name is narrow text even in a UNICODE build, because exported names are stored that way.
ZP_EXPORT FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// Does not add a reference, so the result must not be passed to FreeLibrary. A null name means the
// program itself.
ZP_EXPORT HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
// nSize counts characters, not bytes. A result equal to nSize means the path was cut short.
ZP_EXPORT DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);

// ---- Resources ------------------------------------------------------------------------------
ZP_EXPORT HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
// Type comes before name here, the reverse of FindResourceW. Both are LPCWSTR, so the compiler
// does not notice a swap.
ZP_EXPORT HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);
ZP_EXPORT HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
// Last step of the chain: FindResourceW, then LoadResource, then this for the pointer. Nothing has
// to be unlocked afterwards.
ZP_EXPORT LPVOID WINAPI LockResource(HGLOBAL hResData);
// Takes the HRSRC from the find step, not the HGLOBAL from LoadResource.
ZP_EXPORT DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);
ZP_EXPORT BOOL WINAPI FreeResource(HGLOBAL hResData);

// ---- Files and folders ----------------------------------------------------------------------
ZP_EXPORT HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                    LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                    DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// Reading at the end of a file succeeds with 0 bytes read, so a read loop must test the count as
// well as the result.
ZP_EXPORT BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                               LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
ZP_EXPORT BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
ZP_EXPORT DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
ZP_EXPORT BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);
// With lpDistanceToMoveHigh the distance is 64 bits, and the high half of the new position is
// written back through it. When it is null, lDistanceToMove is a signed 32-bit distance.
ZP_EXPORT DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                                      DWORD dwMoveMethod);
ZP_EXPORT BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove,
                                       PLARGE_INTEGER lpNewFilePointer, DWORD dwMoveMethod);
// Cuts or extends the file at the current file pointer, so seek to the wanted length first.
ZP_EXPORT BOOL WINAPI SetEndOfFile(HANDLE hFile);
ZP_EXPORT BOOL WINAPI FlushFileBuffers(HANDLE hFile);
ZP_EXPORT BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                                  LPFILETIME lpLastWriteTime);
ZP_EXPORT DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName);
ZP_EXPORT BOOL WINAPI GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId,
                                           LPVOID lpFileInformation);
ZP_EXPORT BOOL WINAPI DeleteFileW(LPCWSTR lpFileName);
ZP_EXPORT BOOL WINAPI MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);
ZP_EXPORT BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
ZP_EXPORT BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName);
// On success returns the length without the terminator; if the buffer is too small, the size
// needed including it. A result not below nBufferLength therefore means nothing usable was
// written.
ZP_EXPORT DWORD WINAPI GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer);
ZP_EXPORT BOOL WINAPI SetCurrentDirectoryW(LPCWSTR lpPathName);
ZP_EXPORT DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
// The first match is already in lpFindFileData on return, so handle it before calling
// FindNextFileW. Failure gives INVALID_HANDLE_VALUE, not NULL.
ZP_EXPORT HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
// FALSE with ERROR_NO_MORE_FILES is the normal end of the listing; other codes are real errors.
ZP_EXPORT BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
// Search handles are closed here and not with CloseHandle.
ZP_EXPORT BOOL WINAPI FindClose(HANDLE hFindFile);

// ---- Strings --------------------------------------------------------------------------------
ZP_EXPORT int WINAPI lstrlenW(LPCWSTR lpString);
ZP_EXPORT LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2);
// iMaxLength includes the terminator: with 4, "abcdef" is copied as "abc".
ZP_EXPORT LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
ZP_EXPORT LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2);
ZP_EXPORT int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
ZP_EXPORT int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);
ZP_EXPORT int WINAPI lstrlenA(LPCSTR lpString);
// These two belong to the window manager's header on the system; this layer implements them.
ZP_EXPORT int __cdecl wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...);
ZP_EXPORT int WINAPI wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist);
ZP_EXPORT LPWSTR WINAPI CharLowerW(LPWSTR lpsz);
ZP_EXPORT LPWSTR WINAPI CharUpperW(LPWSTR lpsz);
// Works on exactly cchLength characters and needs no terminator.
ZP_EXPORT DWORD WINAPI CharLowerBuffW(LPWSTR lpsz, DWORD cchLength);
ZP_EXPORT DWORD WINAPI CharUpperBuffW(LPWSTR lpsz, DWORD cchLength);

// Multiplies in 64 bits and rounds to the nearest integer, so the product may exceed an int:
// MulDiv(5, 1, 2) is 3, where plain division gives 2. A zero denominator or a result that does not
// fit gives -1, which can also be a genuine result.
ZP_EXPORT int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator);

}  // extern "C"

// L"" literals in loader, resource, file and string calls (zp/WideText.h).
#include "zp/WideText.h"
// System text is 16-bit, as the u prefix in tchar.h's _TEXT shows, while L"" literals have the
// compiler's wchar_t. The functions named here are the ones that take such literals as well.
ZP_WIDE_TEXT_CALL(OutputDebugStringW)
ZP_WIDE_TEXT_CALL(LoadLibraryW)
ZP_WIDE_TEXT_CALL(LoadLibraryExW)
ZP_WIDE_TEXT_CALL(GetModuleHandleW)
ZP_WIDE_TEXT_CALL(FindResourceW)
ZP_WIDE_TEXT_CALL(FindResourceExW)
ZP_WIDE_TEXT_CALL(CreateFileW)
ZP_WIDE_TEXT_CALL(GetFileAttributesW)
ZP_WIDE_TEXT_CALL(GetFileAttributesExW)
ZP_WIDE_TEXT_CALL(DeleteFileW)
ZP_WIDE_TEXT_CALL(MoveFileW)
ZP_WIDE_TEXT_CALL(CreateDirectoryW)
ZP_WIDE_TEXT_CALL(RemoveDirectoryW)
ZP_WIDE_TEXT_CALL(SetCurrentDirectoryW)
ZP_WIDE_TEXT_CALL(FindFirstFileW)
ZP_WIDE_TEXT_CALL(lstrlenW)
ZP_WIDE_TEXT_CALL(lstrcmpW)
ZP_WIDE_TEXT_CALL(lstrcmpiW)

// ---- Interlocked operations (full barriers, as on the system) --------------------------------
inline LONG InterlockedIncrement(LONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
// Returns the new value, so a reference count of 1 gives 0 to exactly one caller, which can then
// destroy the object. Test this result rather than reading the count again, since another thread
// may have changed it.
inline LONG InterlockedDecrement(LONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
// Returns the value that was replaced.
inline LONG InterlockedExchange(LONG volatile* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
// Returns the old value, unlike InterlockedIncrement: adding 3 to 5 leaves 8 and returns 5.
inline LONG InterlockedExchangeAdd(LONG volatile* p, LONG v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand) {
    // On a mismatch the builtin stores the value it found in comparand; on a match comparand
    // already equals it. Either way comparand ends up as the old value. With 5 in *p, comparand 5
    // and exchange 9 store 9 and return 5, while comparand 4 stores nothing and also returns 5.
    // The false argument asks for the strong form, which does not fail spuriously.
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
inline LONGLONG InterlockedIncrement64(LONGLONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONGLONG InterlockedDecrement64(LONGLONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONGLONG InterlockedExchange64(LONGLONG volatile* p, LONGLONG v) {
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedExchangeAdd64(LONGLONG volatile* p, LONGLONG v) {
    return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
// Success is shown by a result equal to the comparand the caller passed. In a retry loop, the
// returned value is the comparand for the next attempt.
inline LONGLONG InterlockedCompareExchange64(LONGLONG volatile* p, LONGLONG exchange, LONGLONG comparand) {
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
// Swapping in null hands the old pointer to exactly one caller, which suits taking over an object
// that several threads may try to free.
inline PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID v) {
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
// Suits one-time creation: exchange the new object against null. A null result means it was
// stored; otherwise another thread came first, and the result is the object to use.
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* p, PVOID exchange, PVOID comparand) {
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

// The unsuffixed names of a UNICODE build (CreateFile for CreateFileW...) are in zp/SystemNamesOn.h,
// which every inclusion of windef.h, windows.h, afx.h and afxwin.h gives.
