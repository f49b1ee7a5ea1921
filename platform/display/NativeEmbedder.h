// Top-level windows shown inside X11 windows that another toolkit owns (a GtkDrawingArea, a
// QWidget, an Xlib program's window), or as X11 windows of their own. Each window gets an X11
// window made under the given one, drawn from the window's surface through a shared-memory image
// (a plain image where shared memory is not offered); its pointer, button and key events become
// the platform's input, it follows the size of the window it lives in and repaints when exposed.
// One connection and one thread serve all such windows; the thread runs while any exists.
#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "zp/DisplayBackend.h"

namespace zp::display {

class NativeEmbedder final : public zp::win::NativeEmbedder {
public:
    // The process's embedder (registered with the window manager when the library loads).
    static NativeEmbedder& Instance();

    const char* Name() const override { return "x11-embed"; }
    DWORD NativeRect(std::uint64_t native, RECT& rc) override;
    DWORD Embed(HWND hwnd, std::uint64_t native, const RECT& rc, DWORD style, const std::u16string& title) override;
    std::uint64_t NativeWindowOf(HWND hwnd) override;

    void TopLevelCreated(HWND, const RECT&, DWORD, const std::u16string&) override {}
    void TopLevelDestroyed(HWND hwnd) override;
    void TopLevelMoved(HWND hwnd, int x, int y) override;
    void TopLevelResized(HWND hwnd, int cx, int cy) override;
    void TopLevelShown(HWND hwnd, bool shown) override;
    void TopLevelTitle(HWND hwnd, const std::u16string& title) override;
    void SurfaceChanged(HWND hwnd) override;
    bool WaitsOnThisThread() const override { return false; }
    void Wait(int) override {}
    void Wake() override;
    SIZE ScreenSize() const override;
    int MessageBox(HWND, const std::u16string&, const std::u16string&, UINT) override { return 0; }
    void CursorChanged(HCURSOR) override {}
    void WarpPointer(int, int) override {}

private:
    struct Shm {
        std::uint32_t seg = 0;   // the server's id of the segment (0: none)
        int id = -1;             // the system's id
        std::uint32_t* pixels = nullptr;
        int width = 0;
        int height = 0;
    };
    struct Embedded {
        HWND hwnd = nullptr;
        xcb_window_t window = 0;
        xcb_window_t parent = 0;  // the host's window, watched for its size (0: a window of its own)
        int width = 0;            // the X window's size as last configured or reported
        int height = 0;
        bool gone = false;        // the X window was destroyed with its parent
        bool mapped = false;
        bool whole = true;        // the next present copies the whole surface
        bool waitingCompletion = false;  // the server still reads the shared image
        std::uint64_t lastPresentMs = 0;
        Shm shm;
    };

    NativeEmbedder() = default;
    // Connects on first use; false without a display.
    bool ConnectLocked();
    // Leaves the display when no window and no thread uses it.
    void DisconnectIfUnusedLocked();
    void StartThreadLocked();
    void Run();
    void HandleEvent(xcb_generic_event_t* ev);
    // Presents every dirty window that is due; the ms until the next one (-1: none).
    int PresentDue();
    void Present(Embedded& e);
    bool ResizeShmLocked(Embedded& e, int width, int height);
    void FreeShmLocked(Shm& shm);
    Embedded* FindLocked(xcb_window_t window);
    Embedded* FindByParentLocked(xcb_window_t parent);
    UINT VkFromKeycode(xcb_keycode_t code) const;
    void LoadKeymapLocked();

    // Lock order: m_mutex, then a surface's lock or the window manager's; m_lookupMutex is taken
    // last and alone (SurfaceChanged may come with a surface lock held).
    mutable std::mutex m_mutex;
    struct Lookup {
        xcb_window_t window = 0;
        bool dirty = true;
    };
    mutable std::mutex m_lookupMutex;
    std::map<HWND, Lookup> m_lookup;
    xcb_connection_t* m_conn = nullptr;
    xcb_screen_t* m_screen = nullptr;
    xcb_gcontext_t m_gc = 0;
    bool m_haveShm = false;
    xcb_atom_t m_wmProtocols = 0;
    xcb_atom_t m_wmDelete = 0;
    xcb_atom_t m_netWmName = 0;
    xcb_atom_t m_utf8 = 0;
    std::uint8_t m_shmCompletion = 0;  // the event code of a finished shared-memory put
    std::map<HWND, Embedded> m_windows;
    std::vector<xcb_keysym_t> m_keysyms;
    int m_minKeycode = 0;
    int m_keysymsPerCode = 0;
    int m_wakeFd = -1;
    std::thread m_thread;
    bool m_stop = false;
};

}  // namespace zp::display
