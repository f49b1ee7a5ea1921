// CTime and CTimeSpan: file times, calendar parts and arithmetic.
#include <afx.h>
#include <gtest/gtest.h>

namespace {

FILETIME FileTimeOf(ULONGLONG ticks)
{
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

TEST(CTimeTest, FromFileTime)
{
    struct Case {
        ULONGLONG ticks;
        __time64_t expected;
    } cases[] = {
        {116444736000000000ULL, 0},                        // 1970-01-01
        {116444736000000000ULL + 10000000ULL * 86400, 86400},
        {116444736000000000ULL + 10000000ULL * 1700000000ULL + 9999999, 1700000000},  // fractions drop
        {0, 0},                                             // before 1970: no time
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTime(FileTimeOf(c.ticks)).GetTime(), c.expected) << c.ticks;
}

TEST(CTimeTest, CalendarPartsRoundTrip)
{
    CTime t(2024, 2, 29, 13, 45, 30);
    EXPECT_EQ(t.GetYear(), 2024);
    EXPECT_EQ(t.GetMonth(), 2);
    EXPECT_EQ(t.GetDay(), 29);
    EXPECT_EQ(t.GetHour(), 13);
    EXPECT_EQ(t.GetMinute(), 45);
    EXPECT_EQ(t.GetSecond(), 30);
    EXPECT_EQ(t.GetDayOfWeek(), 5);  // a Thursday; Sunday is 1
    EXPECT_EQ(t.Format(u"%Y-%m-%d %H:%M:%S"), CString(u"2024-02-29 13:45:30"));
    SYSTEMTIME st{};
    ASSERT_TRUE(t.GetAsSystemTime(st));
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wDay, 29);
    EXPECT_EQ(CTime(st).GetTime(), t.GetTime());
    // Parts out of range are carried over as the calendar does.
    EXPECT_EQ(CTime(2023, 12, 32, 0, 0, 0), CTime(2024, 1, 1, 0, 0, 0));
}

TEST(CTimeTest, SpansAndComparison)
{
    CTime a(1000), b(1000 + 90061);
    CTimeSpan d = b - a;
    EXPECT_EQ(d.GetDays(), 1);
    EXPECT_EQ(d.GetHours(), 1);
    EXPECT_EQ(d.GetMinutes(), 1);
    EXPECT_EQ(d.GetSeconds(), 1);
    EXPECT_EQ(d.GetTotalSeconds(), 90061);
    EXPECT_TRUE(a < b);
    EXPECT_EQ(a + d, b);
    EXPECT_EQ(CTimeSpan(1, 1, 1, 1), d);
    EXPECT_GT(CTime::GetCurrentTime().GetTime(), 1600000000);
    // A time the calendar cannot show gives no parts rather than garbage.
    CTime bad(-5);
    struct tm tmv{};
    EXPECT_EQ(bad.GetLocalTm(&tmv), nullptr);
    EXPECT_EQ(bad.GetYear(), 0);
    EXPECT_TRUE(bad.Format(u"%Y").IsEmpty());
}

}  // namespace
