// zorbel-play: a media viewer window on ZorbelPlayerViewer, with a headless mode for scripts.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <ZorbelPlayWnd.h>

#include "Text.h"
#include "Options.h"
#include "ZorbelPlayApp.h"

namespace {

bool IsReadableFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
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
        std::fprintf(stderr, "zorbel-play: %s (error code 1)\nTry 'zorbel-play --help' for the options.\n", error.c_str());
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

    if ((options.duration || options.info) && options.file.empty()) {
        std::fprintf(stderr, "zorbel-play: %s needs a file (error code 1)\n", options.duration ? "--duration" : "--info");
        return 1;
    }
    if (!options.file.empty() && !IsReadableFile(options.file)) {
        std::fprintf(stderr, "zorbel-play: cannot open %s: no such file or not readable (error code %ld)\n",
                     options.file.c_str(), static_cast<long>(ERROR_FILE_NOT_FOUND));
        return 2;
    }
    if (options.duration) {
        // The query answers 0 when the emulator cannot start or the file does not load, and passes
        // a negative answer of the emulator on.
        long ms = CZorbelPlayWnd::GetMmfDuration(Wide(options.file));
        if (ms <= 0) {
            std::fprintf(stderr, "zorbel-play: cannot read the length of %s: not a ringtone that loads (error code %ld)\n",
                         options.file.c_str(), ms);
            return 3;
        }
        std::printf("%ld\n", ms);
        return 0;
    }
    if (options.info) {
        int nType = options.mediaType != 0 ? options.mediaType : MediaTypeForPath(options.file);
        if (nType != 2) {
            std::fprintf(stderr, "zorbel-play: --info needs a photo, not %s (error code 1)\n", options.file.c_str());
            return 1;
        }
    }
    return AfxWinMain(argc, argv);
}
