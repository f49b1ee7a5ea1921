// The window manager loads the display backend itself the first time a top-level window is made
// (this program links the window library only, as a host built with the package's flags does),
// and without a loadable backend top-level windows fail with an error and one line on stderr.
// Each case needs a process that has not loaded a backend yet; ctest runs every case on its own.
#include <windows.h>
#include <zp/DisplayBackend.h>
#include <zp/Settings.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

constexpr LPCWSTR kClass = u"ZpDisplayLoadingTest";

void RegisterTestClass()
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kClass;
    ASSERT_NE(RegisterClassW(&wc), 0);
}

HWND CreateTopLevel()
{
    return CreateWindowExW(0, kClass, u"top", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
}

int CountLines(const std::string& text)
{
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

TEST(DisplayLoadingTest, FirstTopLevelWindowLoadsTheDisplayBackend)
{
    if (zp::win::GetDisplayBackend()) GTEST_SKIP() << "a display backend is already loaded in this process";
    RegisterTestClass();
    HWND hwnd = CreateTopLevel();
    ASSERT_NE(hwnd, nullptr) << "error " << GetLastError();
    zp::win::DisplayBackend* backend = zp::win::GetDisplayBackend();
    ASSERT_NE(backend, nullptr);
    EXPECT_STREQ(backend->Name(), "headless");  // as ZP_DISPLAY says in the tests
    EXPECT_NE(zp::win::GetTopLevelSurface(hwnd), nullptr);
    EXPECT_TRUE(DestroyWindow(hwnd));
}

struct MissingBackendCase {
    const char* label;
    const char* library;
    DWORD error;
};
void PrintTo(const MissingBackendCase& c, std::ostream* os) { *os << c.library; }

class DisplayLoadingFailure : public testing::TestWithParam<MissingBackendCase> {};

TEST_P(DisplayLoadingFailure, TopLevelWindowsFailWithAnErrorAndOneLineOnStderr)
{
    if (zp::win::GetDisplayBackend()) GTEST_SKIP() << "a display backend is already loaded in this process";
    zp::settings::SetDisplayLibrary(GetParam().library);
    RegisterTestClass();
    testing::internal::CaptureStderr();
    SetLastError(0);
    HWND first = CreateTopLevel();
    DWORD firstError = GetLastError();
    SetLastError(0);
    HWND second = CreateTopLevel();
    DWORD secondError = GetLastError();
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(firstError, GetParam().error);
    EXPECT_EQ(second, nullptr);  // the load is tried once; every later window fails the same way
    EXPECT_EQ(secondError, GetParam().error);
    EXPECT_EQ(CountLines(err), 1) << err;
    EXPECT_NE(err.find(GetParam().library), std::string::npos) << err;
    EXPECT_EQ(zp::win::GetDisplayBackend(), nullptr);

    // A message-only window shows nothing and needs no display.
    HWND messageOnly = CreateWindowExW(0, kClass, u"m", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    EXPECT_NE(messageOnly, nullptr);
    EXPECT_TRUE(DestroyWindow(messageOnly));
}

INSTANTIATE_TEST_SUITE_P(Libraries, DisplayLoadingFailure,
                         testing::Values(
                             // Not found in any library folder.
                             MissingBackendCase{"NotFound", "libzp_no_such_display.so.1", ERROR_MOD_NOT_FOUND},
                             // Loads, but is no display backend: it registers none.
                             MissingBackendCase{"RegistersNone", "libzp_gdi.so.1", ERROR_INVALID_FUNCTION}),
                         [](const testing::TestParamInfo<MissingBackendCase>& info) { return info.param.label; });

}  // namespace
