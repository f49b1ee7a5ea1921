// LoadLibraryW's search order, the ".dll" to shared-object name rule, GetProcAddress and FreeLibrary.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TempDir.h"
#include "windows.h"
#include "zp/Settings.h"
#include "zp/crt.h"

namespace fs = std::filesystem;

namespace {

using ValueFn = int (*)();

// Loads the library by name and returns its ProbeValue(), or -1 when it does not load.
int LoadedValue(const std::u16string& name, DWORD* error = nullptr) {
    SetLastError(0);
    HMODULE module = LoadLibraryW(name.c_str());
    if (error) *error = GetLastError();
    if (!module) return -1;
    auto fn = reinterpret_cast<ValueFn>(reinterpret_cast<void*>(GetProcAddress(module, "ProbeValue")));
    int value = fn ? fn() : -2;
    EXPECT_TRUE(FreeLibrary(module));
    return value;
}

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_planted.Valid());
        ASSERT_TRUE(m_configured.Valid());
        zp::settings::ClearLibraryDirectories();
    }
    void TearDown() override { zp::settings::ClearLibraryDirectories(); }

    static void Copy(const char* from, const fs::path& to) {
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    }

    TempDir m_planted;     // becomes the current directory: must never be searched
    TempDir m_configured;  // added to the library folders
};

TEST_F(LoaderTest, LibraryPlantedInCurrentDirectoryIsIgnored) {
    Copy(ZP_PROBE2_FILE, m_planted.Path() / "libzp_planted.so");
    Copy(ZP_PROBE2_FILE, m_planted.Path() / "zp_planted.so");
    Copy(ZP_PROBE2_FILE, m_planted.Path() / "zp_planted.dll");
    CurrentDirectoryGuard cwd(m_planted.Path());

    DWORD error = 0;
    EXPECT_EQ(LoadedValue(u"zp_planted.dll", &error), -1);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(LoadedValue(u"zp_planted", &error), -1);
    EXPECT_EQ(LoadedValue(u".\\zp_planted.dll", &error), -1);
    EXPECT_EQ(LoadedValue(u"./zp_planted.dll", &error), -1);

    // The genuine library in a configured folder is found while the planted one stays ignored.
    Copy(ZP_PROBE1_FILE, m_configured.Path() / "libzp_planted.so");
    ASSERT_TRUE(zp::settings::AddLibraryDirectory(m_configured.Path().string()));
    EXPECT_EQ(LoadedValue(u"zp_planted.dll"), 1);
}

TEST_F(LoaderTest, RelativeAndEmptyLibraryFoldersAreRefused) {
    EXPECT_FALSE(zp::settings::AddLibraryDirectory("."));
    EXPECT_FALSE(zp::settings::AddLibraryDirectory(""));
    EXPECT_FALSE(zp::settings::AddLibraryDirectory("lib"));
    EXPECT_TRUE(zp::settings::GetLibraryDirectories().empty());
}

TEST_F(LoaderTest, DllNameFindsSharedObjectForms) {
    struct Case {
        const char* file;        // the file in the configured folder
        const char16_t* asked;   // the name given to LoadLibraryW
    };
    const Case cases[] = {
        {"libM5_Probe30.so", u"M5_Probe30.dll"},
        {"M5_Probe31.so", u"M5_Probe31.dll"},
        {"M5_Probe32.dll", u"M5_Probe32.dll"},
        {"libM5_Probe33.so", u"M5_PROBE33.DLL"},  // names are matched without case, as on the system
        {"libM5_Probe34.so", u"M5_Probe34"},      // no extension means ".dll"
    };
    ASSERT_TRUE(zp::settings::AddLibraryDirectory(m_configured.Path().string()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Copy(ZP_PROBE1_FILE, m_configured.Path() / c.file);
        EXPECT_EQ(LoadedValue(c.asked), 1);
    }
}

TEST_F(LoaderTest, LibraryNameFormPreferredOverPlainSharedObject) {
    Copy(ZP_PROBE1_FILE, m_configured.Path() / "M5_Order.dll");
    Copy(ZP_PROBE2_FILE, m_configured.Path() / "libM5_Order.so");
    ASSERT_TRUE(zp::settings::AddLibraryDirectory(m_configured.Path().string()));
    EXPECT_EQ(LoadedValue(u"M5_Order.dll"), 1);  // the exact name first
    fs::remove(m_configured.Path() / "M5_Order.dll");
    Copy(ZP_PROBE1_FILE, m_configured.Path() / "M5_Order.so");
    EXPECT_EQ(LoadedValue(u"M5_Order.dll"), 2);  // then lib<name>.so, then <name>.so
}

TEST_F(LoaderTest, ConfiguredFoldersAreSearchedInOrder) {
    TempDir second;
    Copy(ZP_PROBE2_FILE, m_configured.Path() / "libzp_order.so");
    Copy(ZP_PROBE1_FILE, second.Path() / "libzp_order.so");
    ASSERT_TRUE(zp::settings::AddLibraryDirectory(second.Path().string()));
    ASSERT_TRUE(zp::settings::AddLibraryDirectory(m_configured.Path().string()));
    EXPECT_EQ(LoadedValue(u"zp_order.dll"), 1);
}

TEST_F(LoaderTest, FullPathLoadsWithoutSearch) {
    fs::path file = m_configured.Path() / "libzp_direct.so";
    Copy(ZP_PROBE2_FILE, file);
    EXPECT_EQ(LoadedValue(zp::Utf8ToUtf16(file.string())), 2);
    // A full path with the system's name form finds the shared object beside it.
    EXPECT_EQ(LoadedValue(zp::Utf8ToUtf16((m_configured.Path() / "zp_direct.dll").string())), 2);
    DWORD error = 0;
    EXPECT_EQ(LoadedValue(zp::Utf8ToUtf16((m_configured.Path() / "missing.dll").string()), &error), -1);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(LoaderTest, CallingModulesOwnFolderIsSearched) {
    // Probe 1 sits beside the sibling; the sibling's folder is not configured anywhere.
    fs::path probe = ZP_PROBE1_FILE;
    HMODULE module = LoadLibraryW(zp::Utf8ToUtf16(probe.string()).c_str());
    ASSERT_NE(module, nullptr);
    auto loadSibling = reinterpret_cast<ValueFn>(reinterpret_cast<void*>(GetProcAddress(module, "ProbeLoadSibling")));
    ASSERT_NE(loadSibling, nullptr);
    EXPECT_EQ(loadSibling(), 42);
    // From the test program's code the same bare name is not found: its folder is another one.
    EXPECT_EQ(LoadLibraryW(u"zp_loader_sibling.dll"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(LoaderTest, HandlesAndSymbols) {
    fs::path probe = ZP_PROBE1_FILE;
    std::u16string path = zp::Utf8ToUtf16(probe.string());
    HMODULE first = LoadLibraryW(path.c_str());
    HMODULE second = LoadLibraryW(path.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);  // one module, two references
    // A loaded module is found by its system name too.
    EXPECT_EQ(GetModuleHandleW(u"zp_loader_probe1.dll"), first);
    EXPECT_EQ(GetModuleHandleW(u"ZP_LOADER_PROBE1.DLL"), first);
    EXPECT_EQ(GetModuleHandleW(u"not_loaded_anywhere.dll"), nullptr);

    SetLastError(0);
    EXPECT_EQ(GetProcAddress(first, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddress(first, nullptr), nullptr);

    WCHAR name[MAX_PATH];
    DWORD length = GetModuleFileNameW(first, name, MAX_PATH);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(fs::path(zp::Utf16ToUtf8(name)), probe);

    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_NE(GetProcAddress(first, "ProbeValue"), nullptr);  // still referenced once
    EXPECT_TRUE(FreeLibrary(first));
    // The handle is stale now: every call fails cleanly.
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(first, "ProbeValue"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetModuleFileNameW(first, name, MAX_PATH), 0u);
}

TEST_F(LoaderTest, BadArgumentsFailCleanly) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(LoadLibraryW(u""), nullptr);
    EXPECT_EQ(LoadLibraryW(u"..."), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(0x1234)));
    EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(0x1234), "ProbeValue"), nullptr);
    // A file that is not a library.
    fs::path text = m_configured.Path() / "libzp_text.so";
    { FILE* f = std::fopen(text.c_str(), "w"); ASSERT_NE(f, nullptr); std::fputs("not a library", f); std::fclose(f); }
    ASSERT_TRUE(zp::settings::AddLibraryDirectory(m_configured.Path().string()));
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"zp_text.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
}

TEST_F(LoaderTest, ProgramModuleAnswersForItself) {
    HMODULE program = GetModuleHandleW(nullptr);
    ASSERT_NE(program, nullptr);
    WCHAR name[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, name, MAX_PATH), 0u);
    EXPECT_EQ(fs::path(zp::Utf16ToUtf8(name)), fs::read_symlink("/proc/self/exe"));
    // A buffer too small gets a cut, terminated name and ERROR_INSUFFICIENT_BUFFER.
    WCHAR small[4] = {u'x', u'x', u'x', u'x'};
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 4), 4u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(small[3], 0);
}

}  // namespace
