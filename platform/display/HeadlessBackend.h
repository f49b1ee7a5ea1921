// The display without a screen: each top-level window is only its surface, which the automation
// API reads; input comes only from the automation API. Always used in tests.
#pragma once

#include <map>
#include <mutex>

#include "Backend.h"

namespace zp::display {

class HeadlessBackend final : public Backend {
public:
    HeadlessBackend();

    const char* Name() const override { return "headless"; }
    void TopLevelCreated(HWND hwnd, const RECT& rc, DWORD style, const std::u16string& title) override;
    void TopLevelDestroyed(HWND hwnd) override;
    void TopLevelMoved(HWND, int, int) override {}
    void TopLevelResized(HWND, int, int) override {}
    void TopLevelShown(HWND, bool) override {}
    void TopLevelTitle(HWND, const std::u16string&) override {}
    void SurfaceChanged(HWND hwnd) override;
    bool WaitsOnThisThread() const override { return false; }
    void Wait(int) override {}
    void Wake() override {}
    SIZE ScreenSize() const override { return m_screen; }
    int MessageBox(HWND, const std::u16string&, const std::u16string&, UINT) override { return 0; }
    void CursorChanged(HCURSOR) override {}
    void WarpPointer(int, int) override {}

    bool HasRealWindow(HWND) override { return false; }
    std::uint64_t PresentCount(HWND hwnd) override;
    bool ReadPresented(HWND hwnd, std::vector<std::uint32_t>& pixels, int& width, int& height) override;

private:
    SIZE m_screen{1920, 1080};
    std::mutex m_mutex;
    std::map<HWND, std::uint64_t> m_presents;  // a headless surface is "presented" as soon as it changes
};

}  // namespace zp::display
