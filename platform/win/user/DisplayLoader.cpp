// Loading the display backend. The backend is a library of its own (libzp_display, SDL2 and
// headless), which registers itself with the window manager when it is loaded. A program that
// links it has it from the start; for every other program (an application built only with the
// package's flags links the product and the class library, never the display) the window manager
// loads it the first time a top-level window is made, through LoadLibraryW from this library's
// code, so the loader's rule finds it first in the folder the window library itself came from:
// the package's private library folder when installed, the build's library folder otherwise.
// Without a backend no top-level window is made: CreateWindowEx returns null with the loader's
// error code and one line on stderr says why, instead of windows nobody can see.
#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "UserState.h"
#include "winbase.h"
#include "winerror.h"
#include "zp/Settings.h"

#ifndef ZP_DISPLAY_LIBRARY
#define ZP_DISPLAY_LIBRARY "libzp_display.so"
#endif

namespace zp::settings {

namespace {
struct DisplayLibrarySetting {
    std::mutex lock;
    std::string name = ZP_DISPLAY_LIBRARY;
    std::string defaultDisplay;  // empty: chosen by the presence of a display server
};
DisplayLibrarySetting& TheSetting() {
    static DisplayLibrarySetting* s = new DisplayLibrarySetting;
    return *s;
}
}  // namespace

void SetDisplayLibrary(const std::string& utf8Name) {
    auto& s = TheSetting();
    std::lock_guard guard(s.lock);
    s.name = utf8Name;
}

std::string GetDisplayLibrary() {
    auto& s = TheSetting();
    std::lock_guard guard(s.lock);
    return s.name;
}

void SetDefaultDisplay(const std::string& name) {
    auto& s = TheSetting();
    std::lock_guard guard(s.lock);
    s.defaultDisplay = name;
}

std::string GetDefaultDisplay() {
    auto& s = TheSetting();
    std::lock_guard guard(s.lock);
    return s.defaultDisplay;
}

}  // namespace zp::settings

namespace zp::win {

namespace {
struct LoadState {
    std::once_flag once;
    DWORD error = ERROR_SUCCESS;  // why the load failed, for every later window
};
LoadState& TheLoadState() {
    static LoadState* s = new LoadState;
    return *s;
}
}  // namespace

DWORD EnsureDisplayBackend() {
    if (GetDisplayBackend()) return ERROR_SUCCESS;
    auto& state = TheLoadState();
    // Not under the window manager's lock: the library's start-up registers its backend.
    std::call_once(state.once, [&state] {
        std::string name = zp::settings::GetDisplayLibrary();
        std::u16string wide(name.begin(), name.end());
        HMODULE module = LoadLibraryW(wide.c_str());
        if (!module) {
            state.error = GetLastError();
            const char* why = state.error == ERROR_MOD_NOT_FOUND ? "not found in the library folders" : dlerror();
            std::fprintf(stderr, "zp: no display backend: cannot load %s (%s); windows cannot be created\n",
                         name.c_str(), why ? why : "unknown error");
        } else if (!GetDisplayBackend()) {
            state.error = ERROR_INVALID_FUNCTION;
            std::fprintf(stderr, "zp: no display backend: %s registered none; windows cannot be created\n",
                         name.c_str());
        }
    });
    if (GetDisplayBackend()) return ERROR_SUCCESS;
    return state.error != ERROR_SUCCESS ? state.error : ERROR_INVALID_FUNCTION;
}

}  // namespace zp::win
