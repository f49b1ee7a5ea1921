// The host window's picture: the part of its top-level window's surface that the host covers,
// written by the platform's PNG writer.
#include "Screenshot.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <zp/Automation.h>
#include <zp/OutputFile.h>

std::string OutputErrorText(int err) {
    const std::string& text = zp::OutputFile::LastErrorText();
    return text.empty() ? std::string(std::strerror(err)) : text;
}

bool SaveWindowPicture(HWND hWnd, const std::string& path) {
    errno = EINVAL;
    HWND hTop = GetAncestor(hWnd, GA_ROOT);
    if (!hTop) return false;
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    if (!zp::automation::ReadPixels(hTop, pixels, width, height)) return false;

    // The host's client area in surface coordinates, clipped to the surface.
    RECT rc;
    GetClientRect(hWnd, &rc);
    MapWindowPoints(hWnd, hTop, reinterpret_cast<POINT*>(&rc), 2);
    RECT rcTopClient;
    GetClientRect(hTop, &rcTopClient);
    POINT origin{0, 0};
    ClientToScreen(hTop, &origin);
    RECT rcTopWindow;
    GetWindowRect(hTop, &rcTopWindow);
    // A surface of the window's size starts at the window's corner, one of the client area's size
    // at the client origin.
    int dx = origin.x - rcTopWindow.left, dy = origin.y - rcTopWindow.top;
    if (width == rcTopClient.right - rcTopClient.left && height == rcTopClient.bottom - rcTopClient.top) dx = dy = 0;
    int left = rc.left + dx, top = rc.top + dy, right = rc.right + dx, bottom = rc.bottom + dy;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > width) right = width;
    if (bottom > height) bottom = height;
    if (right <= left || bottom <= top) return false;

    const int w = right - left, h = bottom - top;
    std::vector<std::uint32_t> part(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* row = &pixels[static_cast<size_t>(y + top) * static_cast<size_t>(width) + static_cast<size_t>(left)];
        std::copy(row, row + w, &part[static_cast<size_t>(y) * static_cast<size_t>(w)]);
    }
    return zp::automation::WritePng(path, part, w, h);
}
