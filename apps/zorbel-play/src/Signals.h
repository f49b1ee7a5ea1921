// SIGINT and SIGTERM end zorbel-play as Q does: the picture and the sound are written when asked
// and playback stops. A thread of its own waits for the two signals and posts WM_APP_SIGNAL to the
// user-interface thread; a second signal ends the process at once, for when the first cannot.
#pragma once

#include <spawn.h>

#include <windows.h>

// wParam: the signal number.
#define WM_APP_SIGNAL (WM_APP + 40)

// Blocks the two signals in the calling thread, and so in every thread it starts afterwards, and
// starts the waiting thread. Call from main before any other thread exists.
bool StartSignalWatch(DWORD dwUiThread);
// Gives a child process the default signal mask and handlers, whatever this process blocked.
void ResetSignalsForChild(posix_spawnattr_t* pAttr);
