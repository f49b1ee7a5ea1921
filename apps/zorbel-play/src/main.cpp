// zorbel-play: a media viewer window on ZorbelPlayerViewer, with a headless mode for scripts.
#include <cstdio>
#include <cstdlib>
#include <string>


#include <ZorbelPlayWnd.h>
#include <ZorbelVersion.h>

#include <zp/crt.h>

#include "FileProblem.h"
#include "Options.h"
#include "Signals.h"
#include "ZorbelPlayApp.h"

namespace {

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
    if (options.version) {
        // The program's version is the one it was built with; the library's is the one it runs with.
        std::printf("zorbel-play %s\nZorbelPlayerViewer library %s\n", ZORBEL_VERSION_STRING, ZorbelGetVersionString());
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
    if (options.headless && options.file.empty()) {
        // Nothing to show and no window to drop a file on: say how to use the program.
        std::fprintf(stderr, "zorbel-play: no file given (error code 1)\n%s", UsageText());
        return 1;
    }
    std::string words;
    unsigned long code = 0;
    // Without a window a file that cannot be opened ends the run; a window opens and says why.
    const bool bWindow = !options.headless && !options.duration && !options.info;
    if (!bWindow && !options.file.empty() && FileProblem(options.file, words, code)) {
        std::fprintf(stderr, "zorbel-play: cannot open %s: %s (error code %lu)\n", options.file.c_str(), words.c_str(), code);
        return 2;
    }
    // The file name's bytes reach the library as they are, also those that are not UTF-8.
    const CString strFile(zp::PathFromNative(options.file).c_str());
    if (options.duration) {
        // The query answers 0 when the emulator cannot start or the file does not load, and passes
        // a negative answer of the emulator on.
        long ms = CZorbelPlayWnd::GetMmfDuration(strFile);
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
    // Ctrl+C and SIGTERM end the program through its window; this thread's queue is made first so
    // that the report always has somewhere to go.
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    StartSignalWatch(GetCurrentThreadId());
    return AfxWinMain(argc, argv);
}
