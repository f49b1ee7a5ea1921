// Creates the host window as a child of a frame, as an application written for the system would,
// and reports the length of a ringtone given on the command line.
#include <afxwin.h>

#include <ZorbelPlayWnd.h>

#include <cstdio>

int main(int argc, char** argv) {
    CoInitialize(nullptr);
    CWnd frame;
    frame.CreateEx(0, AfxRegisterWndClass(0), u"frame", WS_POPUP, 0, 0, 320, 240, nullptr, 0);
    CZorbelPlayWnd host;
    if (!host.Create(nullptr, u"host", WS_CHILD | WS_VISIBLE, CRect(0, 0, 320, 240), &frame, 1)) return 2;
    long ms = -1;
    if (argc > 1) {
        CString path;
        for (const char* p = argv[1]; *p; ++p) path += static_cast<WCHAR>(*p);
        ms = CZorbelPlayWnd::GetMmfDuration(path);
    }
    std::printf("%ld\n", ms);
    host.DestroyWindow();
    frame.DestroyWindow();
    CoUninitialize();
    return 0;
}
