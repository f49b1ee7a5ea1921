// CTime: seconds since 1970 UTC, with calendar parts in local time.
#include "afx.h"

#include <ctime>

namespace {

// Converts between a count of seconds since 1970 and calendar fields, file times and formatted
// text. The constructors reduce their input to m_time, and values that cannot be represented or
// lie before 1970 become 0. The readers go the other way: GetLocalTm or GetGmtTm fills a struct
// tm, from which the part getters, GetAsSystemTime and the two Format methods take their answers.
constexpr LONGLONG kFileTimeEpochOffset = 116444736000000000LL;  // 1601-01-01 to 1970-01-01, 100 ns units

__time64_t MakeLocal(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST)
{
    struct tm t{};
    // struct tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    // _mktime64 also carries fields that are out of range, turning month 13 into January of the
    // next year.
    t.tm_year = nYear - 1900;
    t.tm_mon = nMonth - 1;
    t.tm_mday = nDay;
    t.tm_hour = nHour;
    t.tm_min = nMin;
    t.tm_sec = nSec;
    // A negative nDST leaves it to the runtime to decide whether daylight saving time applies.
    t.tm_isdst = nDST;
    __time64_t v = _mktime64(&t);
    // _mktime64 reports failure as -1, which becomes 0 here just as times before 1970 do.
    return v < 0 ? 0 : v;
}

}  // namespace

CTime PASCAL CTime::GetCurrentTime() noexcept { return CTime(_time64(nullptr)); }

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST)
    : m_time(MakeLocal(nYear, nMonth, nDay, nHour, nMin, nSec, nDST))
{
}

CTime::CTime(const SYSTEMTIME& st, int nDST)
    : m_time(st.wYear < 1900 ? 0 : MakeLocal(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, nDST))
{
}

CTime::CTime(const FILETIME& ft, int)
{
    // A file time is already UTC; the class library's detour through local time gives the same instant.
    LONGLONG ticks = static_cast<LONGLONG>((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    // Ticks last 100 ns, so ten million make a second and the fraction is dropped: 15,000,000
    // ticks past the offset give 1.
    m_time = ticks <= kFileTimeEpochOffset ? 0 : (ticks - kFileTimeEpochOffset) / 10000000LL;
}

struct tm* CTime::GetLocalTm(struct tm* ptm) const
{
    if (!ptm)
        return nullptr;
    // The runtime owns the returned struct and may reuse it, so its content is copied into the
    // caller's. On failure *ptm is left as it was.
    struct tm* p = _localtime64(&m_time);
    if (!p)
        return nullptr;
    *ptm = *p;
    return ptm;
}

struct tm* CTime::GetGmtTm(struct tm* ptm) const
{
    if (!ptm)
        return nullptr;
    struct tm* p = _gmtime64(&m_time);
    if (!p)
        return nullptr;
    *ptm = *p;
    return ptm;
}

BOOL CTime::GetAsSystemTime(SYSTEMTIME& st) const
{
    struct tm t{};
    if (!GetLocalTm(&t))
        return FALSE;
    st.wYear = static_cast<WORD>(t.tm_year + 1900);
    st.wMonth = static_cast<WORD>(t.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
    st.wDay = static_cast<WORD>(t.tm_mday);
    st.wHour = static_cast<WORD>(t.tm_hour);
    st.wMinute = static_cast<WORD>(t.tm_min);
    st.wSecond = static_cast<WORD>(t.tm_sec);
    // m_time holds whole seconds, so there is no fraction to report.
    st.wMilliseconds = 0;
    return TRUE;
}

// Each expr reads the local t declared in the macro body. A failed conversion gives 0, and
// GetDayOfWeek adds 1 so that Sunday is 1.
#define ZP_CTIME_PART(name, expr)       \
    int CTime::name() const             \
    {                                   \
        struct tm t{};                  \
        return GetLocalTm(&t) ? (expr) : 0; \
    }
ZP_CTIME_PART(GetYear, t.tm_year + 1900)
ZP_CTIME_PART(GetMonth, t.tm_mon + 1)
ZP_CTIME_PART(GetDay, t.tm_mday)
ZP_CTIME_PART(GetHour, t.tm_hour)
ZP_CTIME_PART(GetMinute, t.tm_min)
ZP_CTIME_PART(GetSecond, t.tm_sec)
ZP_CTIME_PART(GetDayOfWeek, t.tm_wday + 1)
#undef ZP_CTIME_PART

static CString FormatTm(LPCWSTR pszFormat, const struct tm* t)
{
    if (!pszFormat || !t)
        return CString();
    std::string narrow = CString(pszFormat).ToUtf8();
    char buf[512];
    // strftime returns 0 when the text and its terminator do not fit in buf, so such a result
    // comes back empty and not cut short.
    std::size_t n = std::strftime(buf, sizeof buf, narrow.c_str(), t);
    return CString(buf, static_cast<int>(n));
}

CString CTime::Format(LPCWSTR pszFormat) const
{
    struct tm t{};
    return GetLocalTm(&t) ? FormatTm(pszFormat, &t) : CString();
}

CString CTime::FormatGmt(LPCWSTR pszFormat) const
{
    struct tm t{};
    return GetGmtTm(&t) ? FormatTm(pszFormat, &t) : CString();
}
