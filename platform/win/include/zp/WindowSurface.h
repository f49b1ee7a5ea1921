// What the window manager (platform/win) offers GDI (platform/gdi) and the display backends
// (platform/display): the pixel surface of each top-level window and where a window draws in it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "windef.h"
#include "zp/Region.h"

namespace zp {

// One 32-bit BGRA surface per top-level window (byte order B, G, R, A in memory; a pixel read as
// a little-endian uint32_t is 0xAARRGGBB). Width and height are the window's size.
struct Surface {
    std::mutex lock;         // held while pixels are read, written or resized
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // width * height, rows top to bottom, stride = width
    std::uint64_t generation = 0;       // bumped on every change a display must show
    Region dirty;                       // changed area since the display last presented
};

// Where a window draws: its top-level surface, the surface position of the area's (0,0), and the
// part of the surface it may touch (already clipped to what is visible of the window, with
// WS_CLIPCHILDREN and WS_CLIPSIBLINGS honoured). A hidden window gets an empty region.
struct DrawTarget {
    std::shared_ptr<Surface> surface;
    POINT origin{0, 0};
    Region visible;  // surface coordinates
    std::uint64_t layout = 0;  // the window layout it was computed for (see LayoutGeneration)
};

namespace win {

// clientArea: TRUE for the client area (GetDC, BeginPaint), FALSE for the whole window (GetWindowDC).
// Returns false for a null or destroyed window.
bool GetDrawTarget(HWND hwnd, bool clientArea, DrawTarget& out);

// Counts changes of window geometry, stacking, visibility, style and parents. A thread that draws
// into a surface outside of painting (a video renderer) checks it while it holds the surface lock:
// when it changed since its target was computed, the target may cover what is no longer its
// window's, and the thread computes it again instead of drawing over a neighbour that already
// repainted.
std::uint64_t LayoutGeneration();

// Takes the window's invalid area for BeginPaint: returns it (client coordinates) with the erase
// flag and validates the window. Returns false for a bad window.
bool BeginPaintUpdate(HWND hwnd, Region& update, bool& erase);

// GDI reports a change to a surface so the display presents it (rect in surface coordinates).
void SurfaceChanged(const std::shared_ptr<Surface>& surface, const RECT& rc);

}  // namespace win
}  // namespace zp
