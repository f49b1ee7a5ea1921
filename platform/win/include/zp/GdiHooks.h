// Drawing services that the window manager needs but GDI implements (zp_win must not link zp_gdi):
// GDI registers them when its library loads. Before that they are null and callers skip drawing.
#pragma once

#include "windef.h"

namespace zp::win {

struct GdiHooks {
    int (*fillRect)(HDC hdc, const RECT* rc, HBRUSH brush) = nullptr;   // FillRect
    HDC (*getDC)(HWND hwnd) = nullptr;                                   // GetDC
    int (*releaseDC)(HWND hwnd, HDC hdc) = nullptr;                      // ReleaseDC
};

void SetGdiHooks(const GdiHooks& hooks);
const GdiHooks& GetGdiHooks();

}  // namespace zp::win
