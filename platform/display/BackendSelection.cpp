// Chooses the display when the library loads: ZP_DISPLAY=headless or sdl, otherwise the program's
// default (zp::settings::SetDefaultDisplay), otherwise SDL2 when a display server is reachable
// (DISPLAY or WAYLAND_DISPLAY) and headless when none is.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "HeadlessBackend.h"
#include "zp/Settings.h"
#include "SdlBackend.h"

namespace zp::display {

namespace {

struct Selection {
    std::mutex mutex;
    // Backends live until the process ends: window state may still reach them during exit.
    std::unique_ptr<HeadlessBackend> headless;
    std::unique_ptr<SdlBackend> sdl;
    Backend* current = nullptr;
};

Selection& Sel() {
    static Selection* s = new Selection();
    return *s;
}

bool SelectLocked(Selection& s, const std::string& name) {
    if (name == "headless") {
        if (!s.headless) s.headless = std::make_unique<HeadlessBackend>();
        s.current = s.headless.get();
        zp::win::SetDisplayBackend(s.current);
        // Leaving SDL closes its display connection once no real window is left on it.
        if (s.sdl && s.sdl->RealWindowCount() == 0) s.sdl.reset();
        return true;
    } else if (name == "sdl") {
        if (!s.sdl) s.sdl = SdlBackend::Open();
        if (!s.sdl) return false;
        s.current = s.sdl.get();
    } else {
        return false;
    }
    zp::win::SetDisplayBackend(s.current);
    return true;
}

// Runs when the library is loaded.
struct AutoSelect {
    AutoSelect() {
        auto& s = Sel();
        std::lock_guard lock(s.mutex);
        const char* env = std::getenv("ZP_DISPLAY");
        std::string want = env ? env : "";
        if (want != "headless" && want != "sdl") {
            if (!want.empty()) std::fprintf(stderr, "display: unknown ZP_DISPLAY '%s', choosing by display presence\n", env);
            // The program's own default, when it set one before the library loaded.
            want = zp::settings::GetDefaultDisplay();
        }
        if (want != "headless" && want != "sdl") {
            const char* x = std::getenv("DISPLAY");
            const char* wl = std::getenv("WAYLAND_DISPLAY");
            want = ((x && *x) || (wl && *wl)) ? "sdl" : "headless";
        }
        if (!SelectLocked(s, want)) SelectLocked(s, "headless");
    }
};

AutoSelect g_autoSelect;

}  // namespace

Backend* Current() {
    auto& s = Sel();
    std::lock_guard lock(s.mutex);
    return s.current;
}

bool Select(const std::string& name) {
    auto& s = Sel();
    std::lock_guard lock(s.mutex);
    return SelectLocked(s, name);
}

}  // namespace zp::display
