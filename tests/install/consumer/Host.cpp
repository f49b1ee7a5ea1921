// An MFC-style host application built against the installed package only: it writes no main (the
// package supplies the entry point that calls AfxWinMain) and its text is L"" literals.
//   consumer --duration FILE   prints the ringtone's length in milliseconds and exits
//   consumer FILE              plays the video in a 320x240 frame until 'Q' or Esc is pressed
#include <afxwin.h>

#include <ZorbelPlayWnd.h>

#include <cstdio>

class CHostFrame : public CFrameWnd {
public:
    CZorbelPlayWnd m_player;
};

class CHostApp : public CWinApp {
public:
    CHostApp() : CWinApp(L"Zorbel consumer") {}

    BOOL InitInstance() override
    {
        CoInitialize(nullptr);
        CString cmd = m_lpCmdLine;
        if (cmd.Find(L"--duration ") == 0) {
            long ms = CZorbelPlayWnd::GetMmfDuration(cmd.Mid(11));
            std::printf("%ld\n", ms);
            return FALSE;
        }
        auto* frame = new CHostFrame;
        if (!frame->Create(nullptr, L"Zorbel consumer", WS_POPUP | WS_VISIBLE, CRect(0, 0, 320, 240)))
            return FALSE;
        m_pMainWnd = frame;
        CRect rc;
        frame->GetClientRect(&rc);
        if (!frame->m_player.Create(nullptr, L"player", WS_CHILD | WS_VISIBLE, rc, frame, 1))
            return FALSE;
        CString title;
        title.Format(L"%s - %s", L"Zorbel consumer", cmd.GetString());
        frame->SetWindowText(title);
        frame->m_player.SetMediaFile(cmd, 3);
        frame->m_player.MediaPlay();
        return TRUE;
    }

    // 'Q' closes the frame as its close box would (the windows go, then the message loop ends);
    // Esc ends the message loop at once, with the windows still there.
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == 'Q') {
            m_pMainWnd->PostMessage(WM_CLOSE);
            return TRUE;
        }
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) {
            PostQuitMessage(0);
            return TRUE;
        }
        return CWinApp::PreTranslateMessage(pMsg);
    }

    int ExitInstance() override
    {
        CoUninitialize();
        return CWinApp::ExitInstance();
    }
};

CHostApp theApp;
