// What the automation API needs from a display on top of the window manager's backend interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zp/DisplayBackend.h"

namespace zp::display {

class Backend : public zp::win::DisplayBackend {
public:
    virtual bool HasRealWindow(HWND hwnd) = 0;
    virtual std::uint64_t PresentCount(HWND hwnd) = 0;
    virtual bool ReadPresented(HWND hwnd, std::vector<std::uint32_t>& pixels, int& width, int& height) = 0;
    // The rectangles the last present of the window copied (surface coordinates); none by default.
    virtual std::vector<RECT> LastPresentedRects(HWND) { return {}; }
};

// The backend in use (never null once the library is loaded).
Backend* Current();
// Switches to "headless" or "sdl"; false when that display cannot be opened.
bool Select(const std::string& name);

// Copies a top-level window's surface (false for a bad handle).
bool CopySurface(HWND hwnd, std::vector<std::uint32_t>& pixels, int& width, int& height);

}  // namespace zp::display
