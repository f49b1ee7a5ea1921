// Platform settings with their defaults and environment overrides (ZP_WINVER, ZP_ACP, ZP_OEMCP,
// ZP_LIBRARY_PATH), and GetVersionExW, which reports the version setting.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include "CodePage.h"
#include "winbase.h"
#include "zp/Settings.h"

namespace zp::settings {
namespace {

// Each "Set" flag tells an explicit choice from a fallback. While it is false the getter ignores
// the stored value and works out the fallback itself, so for the version and code pages a change
// in the environment shows at the next call.
struct State {
    std::mutex lock;
    bool versionSet = false;
    WindowsVersion version;
    bool acpSet = false;
    UINT acp = CP_UTF8;
    bool oemSet = false;
    UINT oem = CP_UTF8;
    std::vector<std::string> libraryDirs;
    bool installedSet = false;
    std::string installedDir;
};

// Never deleted, so settings can still be read while static objects are being destroyed.
State& TheState() {
    static State* state = new State;
    return *state;
}

// The build number the system reports with a major.minor version when none is given.
DWORD DefaultBuild(DWORD major, DWORD minor) {
    if (major == 10) return 19045;
    if (major == 6) {
        // Indexed by the minor version, so 6.1 gives 7601 and 6.3 gives 9600. The minor number is
        // unsigned, which makes the upper bound the only check needed.
        static const DWORD builds[] = {6002, 7601, 9200, 9600};
        return minor < 4 ? builds[minor] : 0;
    }
    // 5.1 gives 2600 and 5.0 gives 2195; every other 5.x gives 3790.
    if (major == 5) return minor == 1 ? 2600 : (minor == 0 ? 2195 : 3790);
    return 0;
}

// Falls back to the member defaults of WindowsVersion when the variable is unset, empty or has
// fewer than two numbers. "6.1" becomes 6.1 build 7601, while "10" alone is ignored.
WindowsVersion VersionFromEnvironment() {
    WindowsVersion version;
    const char* text = std::getenv("ZP_WINVER");
    if (!text || !*text) return version;
    unsigned major = 0, minor = 0, build = 0;
    int fields = std::sscanf(text, "%u.%u.%u", &major, &minor, &build);
    if (fields >= 2) {
        version.major = major;
        version.minor = minor;
        // A build that was written out is kept as it is, even 0; only a missing one is looked up.
        version.build = fields == 3 ? build : DefaultBuild(major, minor);
    }
    return version;
}

// The whole text must be a decimal number naming a convertible code page. In "1252x" the parse
// stops at the x, so the result is CP_UTF8, as it is for an unset variable.
UINT CodePageFromEnvironment(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return CP_UTF8;
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    if (*end || !zp::kernel::IsConvertibleCodePage(static_cast<UINT>(value))) return CP_UTF8;
    return static_cast<UINT>(value);
}

bool IsAbsolute(const std::string& dir) { return !dir.empty() && dir[0] == '/'; }

}  // namespace

// A build of 0 asks for the usual build of that version. The setting overrides ZP_WINVER until
// ResetWindowsVersion is called.
void SetWindowsVersion(DWORD major, DWORD minor, DWORD build) {
    State& s = TheState();
    std::lock_guard guard(s.lock);
    s.versionSet = true;
    s.version = {major, minor, build ? build : DefaultBuild(major, minor)};
}

WindowsVersion GetWindowsVersion() {
    State& s = TheState();
    std::lock_guard guard(s.lock);
    return s.versionSet ? s.version : VersionFromEnvironment();
}

// Clearing the flag is enough: the old version stays stored but is not read again until the next
// set replaces it.
void ResetWindowsVersion() {
    State& s = TheState();
    std::lock_guard guard(s.lock);
    s.versionSet = false;
}

// The check comes before any change, so a refused code page leaves the previous setting in force.
bool SetAnsiCodePage(UINT codePage) {
    if (!zp::kernel::IsConvertibleCodePage(codePage)) return false;
    State& s = TheState();
    std::lock_guard guard(s.lock);
    s.acpSet = true;
    s.acp = codePage;
    return true;
}

UINT GetAnsiCodePage() {
    State& s = TheState();
    std::lock_guard guard(s.lock);
    return s.acpSet ? s.acp : CodePageFromEnvironment("ZP_ACP");
}

// Kept apart from the ANSI code page: setting one has no effect on the other, and each has its own
// variable.
bool SetOemCodePage(UINT codePage) {
    if (!zp::kernel::IsConvertibleCodePage(codePage)) return false;
    State& s = TheState();
    std::lock_guard guard(s.lock);
    s.oemSet = true;
    s.oem = codePage;
    return true;
}

UINT GetOemCodePage() {
    State& s = TheState();
    std::lock_guard guard(s.lock);
    return s.oemSet ? s.oem : CodePageFromEnvironment("ZP_OEMCP");
}

// Directories are kept in the order added and duplicates are not removed. Relative paths are
// refused, as their meaning would shift with the current directory.
bool AddLibraryDirectory(const std::string& utf8Dir) {
    if (!IsAbsolute(utf8Dir)) return false;
    State& s = TheState();
    std::lock_guard guard(s.lock);
    s.libraryDirs.push_back(utf8Dir);
    return true;
}

void ClearLibraryDirectories() {
    State& s = TheState();
    std::lock_guard guard(s.lock);
    s.libraryDirs.clear();
}

// Directories added by code come first, then those of ZP_LIBRARY_PATH. The caller gets its own
// copy and can walk it without the lock. With "/a::lib:/b" in the variable only /a and /b are
// appended.
std::vector<std::string> GetLibraryDirectories() {
    State& s = TheState();
    std::vector<std::string> dirs;
    {
        std::lock_guard guard(s.lock);
        dirs = s.libraryDirs;
    }
    if (const char* env = std::getenv("ZP_LIBRARY_PATH")) {
        std::stringstream list(env);
        std::string dir;
        while (std::getline(list, dir, ':'))
            if (IsAbsolute(dir)) dirs.push_back(dir);  // empty or relative entries would mean the current directory
    }
    return dirs;
}

// An empty string is a valid choice: it sets the flag, so GetInstalledLibraryDirectory returns
// empty instead of looking for the folder itself.
bool SetInstalledLibraryDirectory(const std::string& utf8Dir) {
    if (!utf8Dir.empty() && !IsAbsolute(utf8Dir)) return false;
    State& s = TheState();
    std::lock_guard guard(s.lock);
    s.installedSet = true;
    s.installedDir = utf8Dir;
    return true;
}

std::string GetInstalledLibraryDirectory() {
    State& s = TheState();
    std::lock_guard guard(s.lock);
    if (s.installedSet) return s.installedDir;
    // The folder this library was loaded from: the package keeps the platform's libraries and
    // the plug-ins together in its private folder, wherever the package was installed.
    static const std::string own = [] {
        Dl_info info;
        // dladdr names the loaded file that contains the given address, so passing a function of
        // this library yields the library's own path. The lookup runs once, and its result is kept
        // for later calls.
        if (!dladdr(reinterpret_cast<const void*>(&GetInstalledLibraryDirectory), &info) || !info.dli_fname)
            return std::string();
        std::string path = info.dli_fname;
        auto slash = path.rfind('/');
        // "/opt/app/libx.so" gives "/opt/app". A relative path gives an empty string, because its
        // folder could not be found again after a change of directory.
        return (path.empty() || path[0] != '/' || slash == std::string::npos) ? std::string() : path.substr(0, slash);
    }();
    return own;
}

}  // namespace zp::settings

// The caller must fill in dwOSVersionInfoSize first, since it decides which of the two structures
// is written.
extern "C" BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW lpVersionInformation) {
    if (!lpVersionInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD size = lpVersionInformation->dwOSVersionInfoSize;
    // Only the two exact sizes are accepted; a larger or smaller value fails before anything is
    // written.
    if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    zp::settings::WindowsVersion version = zp::settings::GetWindowsVersion();
    lpVersionInformation->dwMajorVersion = version.major;
    lpVersionInformation->dwMinorVersion = version.minor;
    lpVersionInformation->dwBuildNumber = version.build;
    lpVersionInformation->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(lpVersionInformation->szCSDVersion, 0, sizeof(lpVersionInformation->szCSDVersion));
    if (size == sizeof(OSVERSIONINFOEXW)) {
        // The extended structure begins with the same fields as the plain one, so the cast adds
        // access to the tail, which the size has shown to be present.
        auto* ex = reinterpret_cast<LPOSVERSIONINFOEXW>(lpVersionInformation);
        ex->wServicePackMajor = 0;
        ex->wServicePackMinor = 0;
        ex->wSuiteMask = 0x0100;  // VER_SUITE_SINGLEUSERTS: an ordinary desktop
        ex->wProductType = VER_NT_WORKSTATION;
        ex->wReserved = 0;
    }
    return TRUE;
}
