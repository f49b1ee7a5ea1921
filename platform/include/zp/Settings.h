// Platform settings: what the real system reads from the machine (its version, its code pages,
// where libraries are installed). Defaults suit any Linux machine; tests and the host change them.
#pragma once

#include <string>
#include <vector>
#include "../windef.h"

namespace zp::settings {

struct WindowsVersion {
    DWORD major = 10;
    DWORD minor = 0;
    DWORD build = 19045;
};

// The version GetVersionExW reports. Default 10.0 build 19045, or ZP_WINVER ("6.1", "6.1.7601").
ZP_EXPORT void SetWindowsVersion(DWORD major, DWORD minor, DWORD build = 0);
ZP_EXPORT WindowsVersion GetWindowsVersion();
// Back to the default (and ZP_WINVER when it is set).
ZP_EXPORT void ResetWindowsVersion();

// The code pages CP_ACP and CP_OEMCP stand for: 65001 (UTF-8) unless set or given in ZP_ACP.
// Returns false for a code page this layer cannot convert.
ZP_EXPORT bool SetAnsiCodePage(UINT codePage);
ZP_EXPORT UINT GetAnsiCodePage();
ZP_EXPORT bool SetOemCodePage(UINT codePage);
ZP_EXPORT UINT GetOemCodePage();

// Extra folders searched by LoadLibraryW for a bare name, after the caller's and the program's
// folder, in the order added; ZP_LIBRARY_PATH (':'-separated) adds more after these.
// Only absolute folders are accepted (the current directory is never searched).
ZP_EXPORT bool AddLibraryDirectory(const std::string& utf8Dir);
ZP_EXPORT void ClearLibraryDirectories();
ZP_EXPORT std::vector<std::string> GetLibraryDirectories();  // the setting, then ZP_LIBRARY_PATH

// The installed library folder, searched last: unless set, the folder the platform's window
// library was loaded from (the package's private library folder when installed).
ZP_EXPORT bool SetInstalledLibraryDirectory(const std::string& utf8Dir);
ZP_EXPORT std::string GetInstalledLibraryDirectory();

// The display backend's library, which the window manager loads through LoadLibraryW the first
// time a top-level window is made while no backend is registered (default: the platform's own,
// "libzp_display.so.1"). Takes effect only before that first load.
ZP_EXPORT void SetDisplayLibrary(const std::string& utf8Name);
ZP_EXPORT std::string GetDisplayLibrary();

// The display the backend library chooses when it loads and ZP_DISPLAY names none: "headless" or
// "sdl" (empty, the default: SDL2 when a display server is reachable). Takes effect only before
// that load. A program whose windows all live inside other toolkits' windows (the C interface)
// asks for "headless", so no second display connection of SDL's own is opened for nothing.
ZP_EXPORT void SetDefaultDisplay(const std::string& name);
ZP_EXPORT std::string GetDefaultDisplay();

}  // namespace zp::settings
