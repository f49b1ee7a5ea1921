// Sleeping, tick counts, the performance counter and the system's time formats (FILETIME counts
// 100-nanosecond units since 1601-01-01 UTC).
#include <time.h>
#include <chrono>
#include <thread>
#include "FileTime.h"
#include "winbase.h"

namespace zp::kernel {
namespace {

// Converts between FILETIME tick counts, Unix seconds and calendar fields, and reads the clocks
// that feed them. A FILETIME is joined into one 64-bit count before any arithmetic and split again
// afterwards, and calendar dates pass through a day number counted from 1970. Wall-clock calls
// start from CLOCK_REALTIME, while tick counts and the performance counter use clocks that setting
// the date does not move. The code keeps no state of its own, so calls need no particular order.
constexpr std::int64_t kEpochDifference = 116444736000000000LL;  // 1601 to 1970 in 100 ns
constexpr std::int64_t kTicksPerSecond = 10000000LL;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, which puts the leap day last:
    // 2000-02-29 is handled in year 1999.
    y -= m <= 2;
    // Rounds down for negative years too. For y = -1 this gives era -1 and yoe 399, where plain
    // division would give era 0 and a negative yoe.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 0 for
    // March, 31 for April, 61 for May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01, era 4 and doe 135080 give 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, using the same years that start in March.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. Day 1460 is the leap day that ends year 3:
    // (1460 - 1) / 365 is 3, while 1460 / 365 would already be 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Day 31 of the March-based year gives (155 + 2) / 153 = 1, so April, and the next line makes
    // it day 1.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Seconds to add to UTC at that very instant, so daylight saving follows the date asked about, not
// today's. A time that localtime_r can't express counts as UTC.
std::int64_t LocalOffsetSeconds(std::int64_t unixSeconds) {
    time_t t = static_cast<time_t>(unixSeconds);
    struct tm local;
    if (!localtime_r(&t, &local)) return 0;
    return local.tm_gmtoff;
}

std::uint64_t Monotonic(clockid_t clock) {
    struct timespec ts;
    clock_gettime(clock, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
}

}  // namespace

FILETIME ToFileTime(std::uint64_t ticks) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

// The cast must come before the shift, because a 32-bit value can't be shifted by 32.
std::uint64_t FromFileTime(const FILETIME& ft) {
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Anything under 100 ns is dropped, so 1 s and 250 ns add 10000002 ticks to the epoch difference.
// Times before 1601 become 0, as the result is unsigned.
FILETIME FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds) {
    std::int64_t ticks = seconds * kTicksPerSecond + nanoseconds / 100 + kEpochDifference;
    return ToFileTime(ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks));
}

// Division truncates toward zero, so half a second before 1970 gives 0, not -1.
std::int64_t UnixFromFileTime(const FILETIME& ft) {
    return (static_cast<std::int64_t>(FromFileTime(ft)) - kEpochDifference) / kTicksPerSecond;
}

// CLOCK_BOOTTIME also counts time spent suspended.
std::uint64_t MillisecondsSinceBoot() { return Monotonic(CLOCK_BOOTTIME) / 1000000ULL; }

}  // namespace zp::kernel

using namespace zp::kernel;

extern "C" {

void WINAPI Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    if (dwMilliseconds == INFINITE) {
        // INFINITE must never return. Taken as a plain number of milliseconds it would end after
        // about 49.7 days.
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

DWORD WINAPI SleepEx(DWORD dwMilliseconds, BOOL) {
    Sleep(dwMilliseconds);
    return 0;
}

// The cast keeps the low 32 bits, so the count wraps to 0 after about 49.7 days. Unsigned
// differences stay right across one wrap.
DWORD WINAPI GetTickCount(void) { return static_cast<DWORD>(MillisecondsSinceBoot()); }
ULONGLONG WINAPI GetTickCount64(void) { return MillisecondsSinceBoot(); }

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
    if (!lpFrequency) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    lpFrequency->QuadPart = 10000000;  // 100 ns units, as on current systems
    return TRUE;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
    if (!lpPerformanceCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Nanoseconds divided by 100 must match the frequency reported above, 10000000 per second.
    // Change both together.
    lpPerformanceCount->QuadPart = static_cast<LONGLONG>(Monotonic(CLOCK_MONOTONIC) / 100);
    return TRUE;
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
    if (!lpSystemTimeAsFileTime) return;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    *lpSystemTimeAsFileTime = FileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime) {
    if (!lpSystemTime) return;
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    FileTimeToSystemTime(&ft, lpSystemTime);
}

void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    if (!lpSystemTime) return;
    FILETIME ft, local;
    GetSystemTimeAsFileTime(&ft);
    FileTimeToLocalFileTime(&ft, &local);
    FileTimeToSystemTime(&local, lpSystemTime);
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
    // Refusing the top bit keeps the count within a signed 64-bit range, which also keeps the year
    // small enough for a WORD.
    if (!lpFileTime || !lpSystemTime || (lpFileTime->dwHighDateTime & 0x80000000u)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::uint64_t ticks = FromFileTime(*lpFileTime);
    std::uint64_t totalSeconds = ticks / kTicksPerSecond;
    std::int64_t days = static_cast<std::int64_t>(totalSeconds / 86400);
    std::uint64_t secondOfDay = totalSeconds % 86400;
    std::int64_t unixDays = days - 134774;  // days from 1601-01-01 to 1970-01-01
    std::int64_t year;
    unsigned month, day;
    CivilFromDays(unixDays, year, month, day);
    lpSystemTime->wYear = static_cast<WORD>(year);
    lpSystemTime->wMonth = static_cast<WORD>(month);
    lpSystemTime->wDay = static_cast<WORD>(day);
    // Sunday is 0. Day 0 gives 1, Monday, and day 134774 (1970-01-01) gives 4, Thursday.
    lpSystemTime->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
    lpSystemTime->wHour = static_cast<WORD>(secondOfDay / 3600);
    lpSystemTime->wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
    lpSystemTime->wSecond = static_cast<WORD>(secondOfDay % 60);
    // Evaluated left to right: first the ticks within the second, then 10000 ticks per
    // millisecond.
    lpSystemTime->wMilliseconds = static_cast<WORD>(ticks % kTicksPerSecond / 10000);
    return TRUE;
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
    if (!lpSystemTime || !lpFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SYSTEMTIME& st = *lpSystemTime;
    static const unsigned monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes monthDays, so this order matters. The year limits
    // keep the tick count from going negative or past 63 bits. wDayOfWeek is not looked at.
    bool valid = st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
                 st.wDay <= monthDays[st.wMonth - 1] + (st.wMonth == 2 && IsLeap(st.wYear) ? 1 : 0) &&
                 st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 && st.wMilliseconds < 1000;
    if (!valid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) + 134774;
    std::int64_t seconds = days * 86400 + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
    *lpFileTime = ToFileTime(static_cast<std::uint64_t>(seconds * kTicksPerSecond + st.wMilliseconds * 10000LL));
    return TRUE;
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
    if (!lpFileTime || !lpLocalFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::int64_t ticks = static_cast<std::int64_t>(FromFileTime(*lpFileTime));
    // The offset is looked up for the UTC instant being converted. At two hours east, 7200 *
    // 10000000 ticks are added.
    ticks += LocalOffsetSeconds(UnixFromFileTime(*lpFileTime)) * kTicksPerSecond;
    *lpLocalFileTime = ToFileTime(ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks));
    return TRUE;
}

BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
    if (!lpLocalFileTime || !lpFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::int64_t ticks = static_cast<std::int64_t>(FromFileTime(*lpLocalFileTime));
    ticks -= LocalOffsetSeconds(UnixFromFileTime(*lpLocalFileTime)) * kTicksPerSecond;
    *lpFileTime = ToFileTime(ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks));
    return TRUE;
}

LONG WINAPI CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
    if (!lpFileTime1 || !lpFileTime2) return 0;
    std::uint64_t a = FromFileTime(*lpFileTime1), b = FromFileTime(*lpFileTime2);
    // Compared rather than subtracted, since a 64-bit difference would not fit the LONG result.
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // extern "C"
