// The SDL display's window states that a window of the system gets from its frame: full screen and
// the minimum size the user may drag it to.
#include "SdlBackend.h"

#include <algorithm>

#include "winuser.h"

namespace zp::display {

bool SdlBackend::SyncFullScreen(HWND hwnd, SDL_Window* window) {
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    const bool captioned = (style & WS_CAPTION) == WS_CAPTION;
    // The system's own full screen is a popup over the whole monitor; a window manager only keeps
    // the frame and panels away when the window asks for the state, so that is what it becomes.
    const bool covers = !captioned && rc.left <= 0 && rc.top <= 0 && rc.right >= m_screen.cx && rc.bottom >= m_screen.cy;
    bool wasFullScreen = false;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_windows.find(hwnd);
        if (it == m_windows.end()) return false;
        wasFullScreen = it->second.fullScreen;
        if (covers == wasFullScreen) return covers;
        it->second.fullScreen = covers;
        MarkWholeLocked(it->second);
    }
    if (covers) {
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return true;
    }
    // Back to a window: the frame the style asks for, at the place and size the window has now.
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowBordered(window, captioned ? SDL_TRUE : SDL_FALSE);
    // SDL brings back the place it had; moving it again there would shift it by the frame.
    const int cx = std::max<int>(1, rc.right - rc.left), cy = std::max<int>(1, rc.bottom - rc.top);
    int ow = 0, oh = 0, ox = 0, oy = 0;
    SDL_GetWindowSize(window, &ow, &oh);
    SDL_GetWindowPosition(window, &ox, &oy);
    if (ow != cx || oh != cy) SDL_SetWindowSize(window, cx, cy);
    if (ox != rc.left || oy != rc.top) SDL_SetWindowPosition(window, rc.left, rc.top);
    return false;
}

void SdlBackend::SyncMinimumSize(HWND hwnd, SDL_Window* window) {
    MINMAXINFO info{};
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    const SIZE size{std::max<LONG>(1, info.ptMinTrackSize.x), std::max<LONG>(1, info.ptMinTrackSize.y)};
    {
        std::lock_guard lock(m_mutex);
        auto it = m_windows.find(hwnd);
        if (it == m_windows.end()) return;
        if (it->second.minSize.cx == size.cx && it->second.minSize.cy == size.cy) return;
        it->second.minSize = size;
    }
    SDL_SetWindowMinimumSize(window, size.cx, size.cy);
}

}  // namespace zp::display
