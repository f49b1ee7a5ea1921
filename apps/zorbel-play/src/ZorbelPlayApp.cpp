#include "ZorbelPlayApp.h"

#include <algorithm>
#include <cstdio>

#include "AudioCapture.h"
#include "MainFrame.h"
#include "Signals.h"

CZorbelPlayApp theApp;

CZorbelPlayApp::CZorbelPlayApp() : CWinApp(u"zorbel-play") {}

BOOL CZorbelPlayApp::InitInstance() {
    CoInitialize(nullptr);
    if (!m_options.audioCapture.empty()) BeginAudioCapture();
    if (!CreateMainFrame()) {
        std::fprintf(stderr, "zorbel-play: cannot create the main window (error code %lu)\n", static_cast<unsigned long>(GetLastError()));
        m_nExitCode = 4;
        return FALSE;
    }
    return TRUE;
}

CMainFrame* CZorbelPlayApp::CreateMainFrame() {
    auto* pFrame = new CMainFrame(m_options);
    const int cx = m_options.width, cy = m_options.height + CControlBar::Height();
    // WS_CLIPCHILDREN: the window's own painting (the hint without a file) leaves what shows over
    // it alone.
    if (!pFrame->Create(nullptr, u"zorbel-play", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CRect(40, 40, 40 + cx, 40 + cy))) {
        // A frame whose creation failed has deleted itself with its window.
        return nullptr;
    }
    // The host window gets exactly the asked size: the frame's client area is the host plus the bar.
    // It opens in the middle of the screen, where a window sized to its video or picture goes too.
    CRect rcWindow, rcClient;
    pFrame->GetWindowRect(&rcWindow);
    pFrame->GetClientRect(&rcClient);
    const int width = rcWindow.Width() + (cx - rcClient.Width()), height = rcWindow.Height() + (cy - rcClient.Height());
    const int x = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
    const int y = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
    pFrame->MoveWindow(x, y, width, height);
    m_pMainWnd = pFrame;
    pFrame->ShowWindow(SW_SHOW);
    pFrame->UpdateWindow();
    return pFrame;
}

BOOL CZorbelPlayApp::PreTranslateMessage(MSG* pMsg) {
    if (pMsg && !pMsg->hwnd && pMsg->message == WM_APP_SIGNAL) {
        const int nSignal = static_cast<int>(pMsg->wParam);
        if (auto* pFrame = dynamic_cast<CMainFrame*>(m_pMainWnd); pFrame && pFrame->GetSafeHwnd())
            pFrame->EndOnSignal(nSignal);
        else
            PostQuitMessage(128 + nSignal);
        return TRUE;
    }
    return CWinApp::PreTranslateMessage(pMsg);
}

int CZorbelPlayApp::ExitInstance() {
    if (auto* pFrame = dynamic_cast<CMainFrame*>(m_pMainWnd)) {
        m_nExitCode = pFrame->ExitCode();
        if (pFrame->GetSafeHwnd()) pFrame->DestroyWindow();
    }
    m_pMainWnd = nullptr;
    CWinApp::ExitInstance();
    CoUninitialize();
    return m_nExitCode;
}
