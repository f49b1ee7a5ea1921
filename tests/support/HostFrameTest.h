// The host window as an application holds it, for tests of the product: COM on the test thread, a
// visible top-level frame that is the application's main window, and the host as its child.
#pragma once

#include <gtest/gtest.h>

#include <afxwin.h>

#include <zp/Settings.h>

#include "ZorbelPlayWnd.h"

namespace zp::test {

// Frame is the frame's window class (a CWnd, or one that records what it is sent).
template <class Frame = CWnd>
class HostFrameTest : public testing::Test {
protected:
    HostFrameTest(int width, int height) : m_nWidth(width), m_nHeight(height) {}

    void SetUp() override {
        CoInitialize(nullptr);
        m_frame.CreateEx(0, AfxRegisterWndClass(0), u"frame", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, m_nWidth,
                         m_nHeight, nullptr, 0);
        AfxGetApp()->m_pMainWnd = &m_frame;
    }
    void TearDown() override {
        if (m_host.GetSafeHwnd()) m_host.DestroyWindow();
        AfxGetApp()->m_pMainWnd = nullptr;
        m_frame.DestroyWindow();
        zp::settings::ResetWindowsVersion();
        CoUninitialize();
    }
    // The host over the whole frame, with control id 100.
    bool CreateHostWindow() {
        return m_host.Create(nullptr, u"host", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                             CRect(0, 0, m_nWidth, m_nHeight), &m_frame, 100) != FALSE;
    }

    const int m_nWidth;
    const int m_nHeight;
    Frame m_frame;
    CZorbelPlayWnd m_host;
};

}  // namespace zp::test
