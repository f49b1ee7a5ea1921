// The application object of zorbel-play: creates the main window and runs the message pump.
#pragma once

#include <afxwin.h>

#include "Options.h"

class CMainFrame;

class CZorbelPlayApp : public CWinApp {
public:
    CZorbelPlayApp();
    BOOL InitInstance() override;
    int ExitInstance() override;
    // Takes the signal report of the watching thread (a message to the thread, not to a window).
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Creates and shows the main window for m_options and makes it the main window; null when
    // it cannot be created.
    CMainFrame* CreateMainFrame();

    PlayOptions m_options;
    int m_nExitCode = 0;
};

extern CZorbelPlayApp theApp;
