// zorbel-play: a media viewer window on ZorbelPlayerViewer, with a headless mode for scripts.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <ZorbelPlayWnd.h>

#include "Options.h"
#include "ZorbelPlayApp.h"

namespace {

CString Wide(const std::string& s) {
    CString out;
    int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    if (n <= 1) return out;
    LPWSTR p = out.GetBuffer(n);
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, p, n);
    out.ReleaseBuffer();
    return out;
}

// No display: headless windows and the null sound device, as --headless asks.
bool HasDisplay() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

}  // namespace

int main(int argc, char** argv) {
    PlayOptions& options = theApp.m_options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "zorbel-play: %s (error code 1)\n%s", error.c_str(), UsageText());
        return 1;
    }
    if (options.help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    if (!HasDisplay()) options.headless = true;
    if (options.headless) {
        setenv("ZP_DISPLAY", "headless", 1);
        setenv("ZP_AUDIO", "null", 1);
    } else if (!options.audioCapture.empty()) {
        setenv("ZP_AUDIO", "null", 1);
    }

    if (options.duration) {
        if (options.file.empty()) {
            std::fprintf(stderr, "zorbel-play: --duration needs a file (error code 1)\n");
            return 1;
        }
        long ms = CZorbelPlayWnd::GetMmfDuration(Wide(options.file));
        if (ms < 0) {
            std::fprintf(stderr, "zorbel-play: cannot read the length of %s (error code %ld)\n", options.file.c_str(), ms);
            return 3;
        }
        std::printf("%ld\n", ms);
        return 0;
    }
    if (options.info && options.file.empty()) {
        std::fprintf(stderr, "zorbel-play: --info needs a photo file (error code 1)\n");
        return 1;
    }
    return AfxWinMain(argc, argv);
}
