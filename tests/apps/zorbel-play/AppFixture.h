// Drives zorbel-play's main window in the test's own process: the application object makes the
// window as it does at start, the test feeds it input through the automation calls and reads what
// it shows from its surface.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>
#include <zp/Automation.h>

#include "MainFrame.h"
#include "ZorbelPlayApp.h"

namespace zp::test {

// COM on the test's thread for the whole program, as the application's start sets it up:
// testing::AddGlobalTestEnvironment(new ComEnvironment).
class ComEnvironment : public testing::Environment {
public:
    void SetUp() override { CoInitialize(nullptr); }
    void TearDown() override { CoUninitialize(); }
};

// The application's message loop for a while: every message is offered to the pre-translation of
// its window and the window's ancestors (where the main window takes its keys) before it is
// dispatched, as CWinThread::Run does. Returns false when WM_QUIT arrived (it is left queued).
inline bool Pump(int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                return false;
            }
            if (!theApp.PreTranslateMessage(&msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left < 10 ? left : 10), QS_ALLINPUT);
    }
}

// Pumps messages until the condition holds or the time is up; true when it held.
inline bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 3000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Pump(10);
    }
    return true;
}

class AppWindowTest : public testing::Test {
protected:
    void TearDown() override { Close(); }

    // Makes the main window for these options and waits until its file is open.
    CMainFrame* Start(const PlayOptions& options) {
        Close();
        theApp.m_options = options;
        m_pFrame = theApp.CreateMainFrame();
        if (!m_pFrame) return nullptr;
        m_hFrame = m_pFrame->GetSafeHwnd();
        // The file opens from the first timer tick of the message loop.
        if (!options.file.empty()) PumpUntil([&] { return m_pFrame->MediaType() != 0; });
        Pump(50);
        return m_pFrame;
    }

    void Close() {
        if (m_hFrame && ::IsWindow(m_hFrame)) ::DestroyWindow(m_hFrame);
        m_hFrame = nullptr;
        m_pFrame = nullptr;
        theApp.m_pMainWnd = nullptr;
        // A quit request of the window (Q) must not end the next test's pumping.
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    // A point of a window's client area in the frame's surface coordinates.
    POINT SurfacePoint(HWND hWnd, int x, int y) const {
        POINT pt{x, y};
        ::MapWindowPoints(hWnd, m_hFrame, &pt, 1);
        std::vector<std::uint32_t> pixels;
        int width = 0, height = 0;
        RECT rcClient{};
        ::GetClientRect(m_hFrame, &rcClient);
        if (zp::automation::ReadPixels(m_hFrame, pixels, width, height) && width == rcClient.right &&
            height == rcClient.bottom)
            return pt;
        // A surface of the window's size starts at the window's corner.
        RECT rcWindow{};
        ::GetWindowRect(m_hFrame, &rcWindow);
        POINT origin{0, 0};
        ::ClientToScreen(m_hFrame, &origin);
        return POINT{pt.x + origin.x - rcWindow.left, pt.y + origin.y - rcWindow.top};
    }

    COLORREF ColourAt(HWND hWnd, int x, int y) const {
        POINT pt = SurfacePoint(hWnd, x, y);
        COLORREF c = CLR_INVALID;
        if (!zp::automation::PixelAt(m_hFrame, pt.x, pt.y, c)) return CLR_INVALID;
        return c;
    }

    void Click(HWND hWnd, int button, int x, int y) {
        POINT pt = SurfacePoint(hWnd, x, y);
        zp::automation::Click(m_hFrame, button, pt.x, pt.y);
        Pump(50);
    }
    void MoveTo(HWND hWnd, int x, int y) {
        POINT pt = SurfacePoint(hWnd, x, y);
        zp::automation::MouseMove(m_hFrame, pt.x, pt.y);
        Pump(30);
    }
    void Key(UINT vk) {
        zp::automation::KeyPress(vk);
        Pump(50);
    }

    HWND Host() const { return m_pFrame->Player().GetSafeHwnd(); }
    HWND Bar() const { return m_pFrame->Bar().GetSafeHwnd(); }

    CMainFrame* m_pFrame = nullptr;
    HWND m_hFrame = nullptr;
};

}  // namespace zp::test
