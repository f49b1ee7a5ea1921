// What the display presented for a top-level window on a real screen: the real window's pixels
// (0x00RRGGBB, top row first), read back for the tests that run on an X server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <windows.h>

#include "DibSection.h"
#include "zp/Automation.h"

namespace zp::test {

struct Presented {
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;

    // The last present of the window; false when there was none.
    bool Read(HWND hTopLevel) { return zp::automation::ReadPresentedPixels(hTopLevel, pixels, width, height); }
    // The colour at a point, CLR_INVALID outside.
    COLORREF At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
        return DibColour(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]);
    }
    // True when it is the window's surface pixel for pixel (the alpha byte aside).
    bool MatchesSurface(HWND hTopLevel) const {
        std::vector<std::uint32_t> surface;
        int w = 0, h = 0;
        if (!zp::automation::ReadPixels(hTopLevel, surface, w, h) || w != width || h != height) return false;
        for (std::size_t i = 0; i < surface.size(); ++i)
            if ((surface[i] & 0xFFFFFF) != (pixels[i] & 0xFFFFFF)) return false;
        return true;
    }
};

}  // namespace zp::test
