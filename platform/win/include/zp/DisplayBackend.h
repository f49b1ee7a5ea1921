// Where top-level windows end up. The window manager calls a registered backend (platform/display
// registers one when its library loads; the window manager loads that library itself for the
// first top-level window when no backend is registered, and without one top-level windows fail).
// The backend feeds real input back through the Inject* calls below, which take the same path as
// any input.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "windef.h"
#include "winuser.h"  // its UNICODE name macros (MessageBox) apply to the members below too
#include "zp/WindowSurface.h"

namespace zp::win {

class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;
    virtual const char* Name() const = 0;

    // Top-level window life, called on the window's own thread (geometry in screen coordinates).
    virtual void TopLevelCreated(HWND hwnd, const RECT& rc, DWORD style, const std::u16string& title) = 0;
    virtual void TopLevelDestroyed(HWND hwnd) = 0;
    virtual void TopLevelMoved(HWND hwnd, int x, int y) = 0;
    virtual void TopLevelResized(HWND hwnd, int cx, int cy) = 0;
    virtual void TopLevelShown(HWND hwnd, bool shown) = 0;
    virtual void TopLevelTitle(HWND hwnd, const std::u16string& title) = 0;
    // A surface changed (any thread): the backend presents it later on the window's thread.
    virtual void SurfaceChanged(HWND hwnd) = 0;

    // True when the calling thread's message wait must go through Wait() (the thread that owns
    // real windows pumps the system's events there).
    virtual bool WaitsOnThisThread() const = 0;
    // Waits up to timeoutMs (-1: no limit) for system events or Wake(), handling what arrives.
    virtual void Wait(int timeoutMs) = 0;
    // Ends a Wait() early; callable from any thread, never lost when no Wait() is running yet.
    virtual void Wake() = 0;

    virtual SIZE ScreenSize() const = 0;
    // Shows a real box and returns the button id, or 0 when this backend shows none.
    virtual int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) = 0;
    // The pointer shape of the cursor handle (0: the default arrow), and pointer visibility.
    virtual void CursorChanged(HCURSOR cursor) = 0;
    virtual void WarpPointer(int x, int y) = 0;
};

// Shows top-level windows inside windows of the native display (X11 window ids) that other
// programs or toolkits own. Every call of the base interface is made only for those windows.
class NativeEmbedder : public DisplayBackend {
public:
    // Where a native window is, in screen coordinates; an error code (ERROR_INVALID_WINDOW_HANDLE
    // for a window that does not exist, ERROR_DEVICE_NOT_AVAILABLE without a display) when it
    // cannot be asked.
    virtual DWORD NativeRect(std::uint64_t native, RECT& rc) = 0;
    // Makes the window's own native window under `native` at rc (screen coordinates), or a
    // top-level native window of its own for ZP_NATIVE_TOPLEVEL; an error code when it cannot.
    virtual DWORD Embed(HWND hwnd, std::uint64_t native, const RECT& rc, DWORD style, const std::u16string& title) = 0;
    // The native window made for the window (0 for none).
    virtual std::uint64_t NativeWindowOf(HWND hwnd) = 0;
};

// Posted by the native embedder to a window whose native window changed size (lParam: width in
// the low word, height in the high word); DefWindowProcW sizes the window on its own thread, so
// the embedder never waits for a window's thread.
constexpr UINT kNativeSizeMessage = 0x0350;

// Installs the native embedder (the display library does so when it loads).
ZP_EXPORT void SetNativeEmbedder(NativeEmbedder* embedder);

// Installs the backend (null to remove); the window manager does not own it.
ZP_EXPORT void SetDisplayBackend(DisplayBackend* backend);
ZP_EXPORT DisplayBackend* GetDisplayBackend();

// The surface of a top-level window (null for a child, a bad handle or a message-only window).
ZP_EXPORT std::shared_ptr<Surface> GetTopLevelSurface(HWND hwnd);
// The top-level window that owns the surface, or null.
ZP_EXPORT HWND TopLevelFromSurface(const Surface* surface);
// Takes the area of the window's surface changed since the last call (surface coordinates).
ZP_EXPORT Region TakeSurfaceDamage(HWND hwnd);

// Input, as a display delivers it: screen coordinates, routed to the deepest visible enabled window
// (or the capture window), queued on that window's thread. button: 0 left, 1 right, 2 middle.
ZP_EXPORT void InjectMouseMove(int screenX, int screenY);
ZP_EXPORT void InjectMouseButton(int button, bool down, int screenX, int screenY);
ZP_EXPORT void InjectMouseWheel(int delta, int screenX, int screenY);
// A key by its VK code to the focus window (or the active window as a system key).
ZP_EXPORT void InjectKey(UINT vk, bool down);
// Files dropped on a top-level window at a screen point: posts WM_DROPFILES to the deepest window
// there that accepts files (WS_EX_ACCEPTFILES), its ancestors otherwise. False when none accepts.
ZP_EXPORT bool InjectDropFiles(int screenX, int screenY, const std::vector<std::u16string>& files);

// What the last MessageBoxW call was given (count counts every call in the process).
struct MessageBoxRecord {
    HWND owner = nullptr;
    std::u16string text;
    std::u16string caption;
    UINT type = 0;
    int count = 0;
};
ZP_EXPORT MessageBoxRecord LastMessageBox();

// The pointer position the window manager last saw (screen coordinates).
ZP_EXPORT POINT PointerPosition();

// The picture of a cursor handle, for a display that shows real pointers. systemId is the IDC_*
// number of a system cursor (its pixels are empty); otherwise pixels are width * height 0xAARRGGBB
// values, rows top to bottom, with the hot spot at (hotX, hotY).
struct CursorImage {
    int systemId = 0;
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<std::uint32_t> pixels;
};
// False for a null or unknown cursor handle.
ZP_EXPORT bool GetCursorImage(HCURSOR cursor, CursorImage& out);
// The cursor SetCursor last chose (null: none shown), and whether ShowCursor's counter shows it.
ZP_EXPORT HCURSOR CurrentCursor();
ZP_EXPORT bool CursorVisible();

}  // namespace zp::win
