#include "Signals.h"

#include <signal.h>
#include <unistd.h>

#include <thread>

namespace {

sigset_t WatchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

void WaitForSignals(DWORD dwUiThread) {
    const sigset_t set = WatchedSignals();
    bool bAsked = false;
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        // The user-interface thread ends the program; when it has already been asked, or cannot
        // be, the process ends here with the shell's code for a signal.
        if (bAsked || !PostThreadMessageW(dwUiThread, WM_APP_SIGNAL, static_cast<WPARAM>(sig), 0)) _exit(128 + sig);
        bAsked = true;
    }
}

}  // namespace

bool StartSignalWatch(DWORD dwUiThread) {
    const sigset_t set = WatchedSignals();
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
    std::thread(WaitForSignals, dwUiThread).detach();
    return true;
}

void ResetSignalsForChild(posix_spawnattr_t* pAttr) {
    sigset_t none, defaults = WatchedSignals();
    sigemptyset(&none);
    posix_spawnattr_setsigmask(pAttr, &none);
    posix_spawnattr_setsigdefault(pAttr, &defaults);
    posix_spawnattr_setflags(pAttr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}
