/*
 * Builds the parent window before the host child inside it, drains start-up messages so they stay
 * out of later timings, and tears down in reverse.
 */
#include "BenchSupport.h"

#include <sys/resource.h>

#include "zp/Automation.h"
#include "zp/crt.h"

// A null argument becomes an empty string.
CString Wide(const char* s) { return CString(zp::Utf8ToUtf16(s ? s : "").c_str()); }

double CpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // Microseconds are summed before dividing, so 0.7 s user plus 0.5 s system gives 1.2.
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

HWND TopWindow(int w, int h) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ZpBenchTop";
    RegisterClassW(&wc);  // fails harmlessly when the class exists already
    return CreateWindowExW(0, u"ZpBenchTop", u"bench", WS_POPUP | WS_VISIBLE, 0, 0, w, h, nullptr, nullptr, nullptr,
                           nullptr);
}

BenchHost::BenchHost(int w, int h) {
    CoInitialize(nullptr);
    top = TopWindow(w, h);
    wnd = new CZorbelPlayWnd;
    wnd->Create(nullptr, u"host", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, w, h), CWnd::FromHandle(top), 1);
    zp::automation::PumpUntilIdle(500);
}

BenchHost::~BenchHost() {
    // The child goes first, because destroying its parent would destroy its window too.
    wnd->DestroyWindow();
    delete wnd;
    DestroyWindow(top);
}
