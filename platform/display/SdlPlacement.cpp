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
    int frameLeft = 0, frameTop = 0;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_windows.find(hwnd);
        if (it == m_windows.end()) return false;
        if (covers == it->second.fullScreen) return covers;
        it->second.fullScreen = covers;
        MarkWholeLocked(it->second);
        frameLeft = it->second.frameLeft;
        frameTop = it->second.frameTop;
    }
    if (covers) {
        // The frame's size now, while the window manager still draws one: SDL forgets it in full
        // screen and needs it again to put the window back.
        int top = 0, left = 0;
        if (SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr) == 0) {
            std::lock_guard lock(m_mutex);
            auto it = m_windows.find(hwnd);
            if (it != m_windows.end()) {
                it->second.frameLeft = left;
                it->second.frameTop = top;
            }
        }
        // Placed over the screen first: without a window manager nobody answers the request, and
        // the window must cover the screen all the same.
        SDL_SetWindowPosition(window, rc.left, rc.top);
        SDL_SetWindowSize(window, std::max<int>(1, rc.right - rc.left), std::max<int>(1, rc.bottom - rc.top));
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return true;
    }
    // Back to a window: the frame the style asks for, at the place and size the window has now.
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowBordered(window, captioned ? SDL_TRUE : SDL_FALSE);
    const int cx = std::max<int>(1, rc.right - rc.left), cy = std::max<int>(1, rc.bottom - rc.top);
    int ow = 0, oh = 0;
    SDL_GetWindowSize(window, &ow, &oh);
    if (ow != cx || oh != cy) SDL_SetWindowSize(window, cx, cy);
    // SDL places the frame where the window's inside belongs while it still takes the frame for
    // none (as in full screen): the frame's old size corrects that.
    int top = 0, left = 0;
    SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr);
    if (captioned && top == 0 && left == 0)
        SDL_SetWindowPosition(window, rc.left - frameLeft, rc.top - frameTop);
    else
        SDL_SetWindowPosition(window, rc.left, rc.top);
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
