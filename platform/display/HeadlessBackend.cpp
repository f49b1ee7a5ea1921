// The headless display: surfaces stay in memory for the automation API.
#include "HeadlessBackend.h"

#include <cstdio>
#include <cstdlib>

namespace zp::display {

// Stands in for a screen by counting surface changes per window: TopLevelCreated starts a count at
// 0, SurfaceChanged raises it, and ReadPresented returns the current surface once the count is
// above 0.
HeadlessBackend::HeadlessBackend() {
    // ZP_SCREEN=WIDTHxHEIGHT sets the size of the virtual screen (default 1920x1080).
    if (const char* s = std::getenv("ZP_SCREEN")) {
        int w = 0, h = 0;
        // Both numbers must parse and lie in 64 to 16384; "800" alone yields one number and keeps
        // the default.
        if (std::sscanf(s, "%dx%d", &w, &h) == 2 && w >= 64 && h >= 64 && w <= 16384 && h <= 16384) m_screen = {w, h};
    }
}

void HeadlessBackend::TopLevelCreated(HWND hwnd, const RECT&, DWORD, const std::u16string&) {
    std::lock_guard lock(m_mutex);
    m_presents[hwnd] = 0;
}

void HeadlessBackend::TopLevelDestroyed(HWND hwnd) {
    std::lock_guard lock(m_mutex);
    m_presents.erase(hwnd);
}

void HeadlessBackend::SurfaceChanged(HWND hwnd) {
    std::lock_guard lock(m_mutex);
    auto it = m_presents.find(hwnd);
    // A lookup, not operator[], so a late change cannot bring back a destroyed window's entry.
    if (it != m_presents.end()) ++it->second;
}

std::uint64_t HeadlessBackend::PresentCount(HWND hwnd) {
    std::lock_guard lock(m_mutex);
    auto it = m_presents.find(hwnd);
    return it == m_presents.end() ? 0 : it->second;
}

bool HeadlessBackend::ReadPresented(HWND hwnd, std::vector<std::uint32_t>& pixels, int& width, int& height) {
    if (PresentCount(hwnd) == 0) return false;
    return CopySurface(hwnd, pixels, width, height);
}

}  // namespace zp::display
