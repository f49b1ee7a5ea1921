// The SDL2 display: each top-level window of the UI thread (the thread that made the first one)
// is a real window. Changed surfaces are presented from that thread's message wait, at most once
// per display refresh; SDL events become pointer, key, size, move, close and drop input.
#pragma once

#include <SDL.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Backend.h"

namespace zp::display {

class SdlBackend final : public Backend {
public:
    // Opens SDL's video; null when no display can be opened.
    static std::unique_ptr<SdlBackend> Open();
    ~SdlBackend() override;

    const char* Name() const override { return "sdl"; }
    void TopLevelCreated(HWND hwnd, const RECT& rc, DWORD style, const std::u16string& title) override;
    void TopLevelDestroyed(HWND hwnd) override;
    void TopLevelMoved(HWND hwnd, int x, int y) override;
    void TopLevelResized(HWND hwnd, int cx, int cy) override;
    void TopLevelShown(HWND hwnd, bool shown) override;
    void TopLevelTitle(HWND hwnd, const std::u16string& title) override;
    void SurfaceChanged(HWND hwnd) override;
    bool WaitsOnThisThread() const override;
    void Wait(int timeoutMs) override;
    void Wake() override;
    SIZE ScreenSize() const override;
    int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) override;
    void CursorChanged(HCURSOR cursor) override;
    void WarpPointer(int x, int y) override;

    bool HasRealWindow(HWND hwnd) override;
    size_t RealWindowCount() const;
    std::uint64_t PresentCount(HWND hwnd) override;
    bool ReadPresented(HWND hwnd, std::vector<std::uint32_t>& pixels, int& width, int& height) override;
    std::vector<RECT> LastPresentedRects(HWND hwnd) override;

private:
    struct RealWindow {
        SDL_Window* window = nullptr;
        bool dirty = true;
        bool whole = true;  // the next present copies the whole surface, not only its damage
        std::uint64_t lastPresentMs = 0;
        std::uint64_t presents = 0;
        std::vector<RECT> lastRects;  // what the last present copied
        bool fullScreen = false;      // in the window manager's full-screen state
        SIZE minSize{0, 0};           // the smallest size the user may drag the window to
        int frameLeft = 0;            // the window manager's frame before full screen
        int frameTop = 0;
    };

    SdlBackend() = default;
    bool OnUiThread() const;
    HWND FindHwnd(Uint32 windowId);
    SDL_Window* FindSdlWindow(HWND hwnd);
    // Presents every changed window whose refresh interval has passed; returns the ms until the
    // next one is due (-1: none waiting).
    int PresentDue();
    // Copies what changed of the window's surface (all of it when whole) into SDL's window surface
    // and shows those rectangles.
    void Present(HWND hwnd, SDL_Window* window, bool whole);
    static void MarkWholeLocked(RealWindow& r);
    void HandleEvent(const SDL_Event& ev);
    // A window without a caption placed over the whole screen asks for the window manager's
    // full-screen state (no frame, above panels); placed elsewhere it leaves that state. True while
    // the window is in it.
    bool SyncFullScreen(HWND hwnd, SDL_Window* window);
    // The window's WM_GETMINMAXINFO answer becomes the real window's minimum size.
    void SyncMinimumSize(HWND hwnd, SDL_Window* window);

    void ApplyCursor();
    // The display connection's file descriptor, once a window shows what driver SDL uses: the X
    // connection's descriptor for X11, none for drivers that have no events (offscreen, dummy).
    void FindDisplayFd(SDL_Window* window);
    // Sleeps until the display connection has input, Wake() is called or timeoutMs (-1: no limit)
    // passes. False when the driver's events can only be waited for through SDL.
    enum class Slept { Woken, DisplayInput, TimedOut, NotHere };
    Slept SleepOnDescriptors(int timeoutMs);

    std::thread::id m_uiThread;
    std::atomic<bool> m_haveUiThread{false};
    Uint32 m_wakeEvent = 0;
    std::atomic<bool> m_wakePending{false};
    int m_wakeFd = -1;  // an eventfd that Wake() writes and the UI thread's wait polls
    // How the UI thread sleeps: not known until a window exists; then on the descriptors (X11, or
    // the wake descriptor alone for drivers without events), or in SDL's own wait.
    enum class WaitKind { Unknown, Descriptors, Sdl };
    std::atomic<WaitKind> m_waitKind{WaitKind::Unknown};
    int m_displayFd = -1;  // UI thread only
    int m_refreshMs = 16;
    SIZE m_screen{1920, 1080};

    mutable std::mutex m_mutex;  // guards m_windows (dirty flags are set from any thread)
    std::map<HWND, RealWindow> m_windows;

    std::atomic<HCURSOR> m_cursor{nullptr};
    std::atomic<bool> m_cursorPending{false};
    std::map<HCURSOR, SDL_Cursor*> m_cursors;  // UI thread only
    std::map<HWND, SDL_Surface*> m_lastTarget;  // UI thread only: SDL's window surface last presented into
    std::vector<std::u16string> m_drop;        // files of the drop in progress
    bool m_dropping = false;
};

// The VK code of an SDL key (0: none).
UINT VkFromSdl(const SDL_Keysym& key);

}  // namespace zp::display
