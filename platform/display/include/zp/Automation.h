// Driving top-level windows from tests and from the host application: choose the display, read a
// window's pixels, save them as PNG, inject pointer and key input at surface coordinates (the same
// path real input takes), and pump the calling thread's messages until nothing is left to do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "windef.h"
#include "zp/DisplayBackend.h"

namespace zp::automation {

// Chooses the display: "headless" or "sdl". The choice is made once at load time from ZP_DISPLAY
// (or the presence of DISPLAY/WAYLAND_DISPLAY); call this before any top-level window exists to
// change it. False when the display cannot be opened (the previous one stays).
ZP_EXPORT bool UseBackend(const std::string& name);
// "headless" or "sdl".
ZP_EXPORT std::string BackendName();

// The pixels of a top-level window's surface, 0xAARRGGBB, rows top to bottom. False for a bad handle.
ZP_EXPORT bool ReadPixels(HWND topLevel, std::vector<std::uint32_t>& pixels, int& width, int& height);
// The colour at a surface point as a COLORREF (0x00BBGGRR). False outside the surface or for a bad handle.
ZP_EXPORT bool PixelAt(HWND topLevel, int x, int y, COLORREF& color);
// Writes the surface as an 8-bit RGB PNG at a UTF-8 path. False for a bad handle or a write error.
ZP_EXPORT bool SavePng(HWND topLevel, const std::string& path);
// Writes 0xAARRGGBB pixels (rows top to bottom) as an 8-bit RGB PNG at a path of the operating
// system: the one PNG writer of the platform, for pictures a program cut out of a surface.
ZP_EXPORT bool WritePng(const std::string& path, const std::vector<std::uint32_t>& pixels, int width, int height);

// Input at surface coordinates of a top-level window; button 0 left, 1 right, 2 middle.
ZP_EXPORT bool MouseMove(HWND topLevel, int x, int y);
ZP_EXPORT bool MouseDown(HWND topLevel, int button, int x, int y);
ZP_EXPORT bool MouseUp(HWND topLevel, int button, int x, int y);
ZP_EXPORT bool Click(HWND topLevel, int button, int x, int y);
ZP_EXPORT bool MouseWheel(HWND topLevel, int delta, int x, int y);
// Keys by VK code, to the focus window.
ZP_EXPORT void KeyDown(UINT vk);
ZP_EXPORT void KeyUp(UINT vk);
ZP_EXPORT void KeyPress(UINT vk);
// Files dropped at a surface point. False when no window there accepts files.
ZP_EXPORT bool DropFiles(HWND topLevel, int x, int y, const std::vector<std::u16string>& files);

// Dispatches the calling thread's messages until none is waiting (timers not yet due do not
// count). Returns the number dispatched, or -1 when timeoutMs passed first (a window that keeps
// invalidating itself) or WM_QUIT arrived (it is posted again for the caller's loop).
ZP_EXPORT int PumpUntilIdle(int timeoutMs = 2000);
// Dispatches messages for a while, as a message loop would (display events included).
ZP_EXPORT void PumpFor(int milliseconds);

// The last MessageBoxW call (headless: recorded instead of shown).
ZP_EXPORT zp::win::MessageBoxRecord LastMessageBox();

// Whether the display shows the top-level window in a real system window (SDL2), and how many
// times it presented its surface there.
ZP_EXPORT bool HasRealWindow(HWND topLevel);
ZP_EXPORT std::uint64_t PresentCount(HWND topLevel);
// The pixels the display last presented for the window (SDL2: read back from the real window's
// buffer). False when nothing was presented.
ZP_EXPORT bool ReadPresentedPixels(HWND topLevel, std::vector<std::uint32_t>& pixels, int& width, int& height);
// The rectangles (surface coordinates) the display's last present of the window copied to the
// screen: only what changed since the present before (SDL2; none for a display without a screen).
ZP_EXPORT std::vector<RECT> LastPresentedRects(HWND topLevel);

}  // namespace zp::automation
