// GetVersionExW: the version comes from a platform setting and only the system's record sizes work.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "windows.h"
#include "zp/Settings.h"

namespace {

// Fills version records through GetVersionExW and compares the fields with what zp::settings was
// told. The setting is shared by the whole process, so TearDown resets it and a version set by one
// test does not reach the next. The caller must write dwOSVersionInfoSize before the call, since
// that value decides whether the record is accepted.
class VersionTest : public ::testing::Test {
protected:
    void TearDown() override { zp::settings::ResetWindowsVersion(); }
};

TEST_F(VersionTest, DefaultIsTenZeroInBothRecordSizes) {
    zp::settings::ResetWindowsVersion();
    if (std::getenv("ZP_WINVER")) GTEST_SKIP() << "ZP_WINVER overrides the default";
    OSVERSIONINFOW info;
    // The 0xCC fill makes a field that the call leaves unwritten fail its check; a zeroed record
    // would pass the minor version and empty string checks by accident.
    std::memset(&info, 0xCC, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_EQ(info.dwOSVersionInfoSize, 276u);
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwMajorVersion, 10u);
    EXPECT_EQ(info.dwMinorVersion, 0u);
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(info.szCSDVersion[0], 0);

    OSVERSIONINFOEXW ex;
    std::memset(&ex, 0xCC, sizeof ex);
    ex.dwOSVersionInfoSize = sizeof ex;
    ASSERT_EQ(ex.dwOSVersionInfoSize, 284u);
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
    EXPECT_EQ(ex.dwMajorVersion, 10u);
    EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
    EXPECT_EQ(ex.wServicePackMajor, 0);
}

TEST_F(VersionTest, SettingChangesTheReportedVersion) {
    zp::settings::SetWindowsVersion(6, 1);
    OSVERSIONINFOEXW ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
    EXPECT_EQ(ex.dwMajorVersion, 6u);
    EXPECT_EQ(ex.dwMinorVersion, 1u);
    // No build was passed with 6.1, so 7601 has to be derived from the version pair; the 5.1 call
    // below passes its own build, 2600.
    EXPECT_EQ(ex.dwBuildNumber, 7601u);
    // Every thread sees the same setting.
    DWORD seenMajor = 0;
    std::thread([&] {
        OSVERSIONINFOW info{};
        info.dwOSVersionInfoSize = sizeof info;
        if (GetVersionExW(&info)) seenMajor = info.dwMajorVersion;
    }).join();
    EXPECT_EQ(seenMajor, 6u);

    zp::settings::SetWindowsVersion(5, 1, 2600);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwBuildNumber, 2600u);
}

TEST_F(VersionTest, OtherRecordSizesFailAndWriteNothing) {
    // One byte either side of the accepted 276 and 284, and sizes well away from both.
    const DWORD sizes[] = {0, 148, 156, 275, 277, 283, 285, 1000};
    for (DWORD size : sizes) {
        SCOPED_TRACE(size);
        OSVERSIONINFOEXW ex;
        std::memset(&ex, 0xAB, sizeof ex);
        ex.dwOSVersionInfoSize = size;
        SetLastError(0);
        EXPECT_FALSE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        // Four bytes of the 0xAB fill: the refused call left the field after the size alone.
        EXPECT_EQ(ex.dwMajorVersion, 0xABABABABu);
    }
    SetLastError(0);
    EXPECT_FALSE(GetVersionExW(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
