// What the measurements share: UTF-8 arguments as library strings, the process's CPU time, a
// plain top-level window, and the host window over one.
#pragma once

#include <windows.h>

#include <ZorbelPlayWnd.h>

CString Wide(const char* s);
// User plus system CPU seconds of this process so far.
double CpuSeconds();
// A visible popup window of this size, the owner of what a measurement shows.
HWND TopWindow(int w, int h);

// The host window covering a top-level window of the given size; both go with the object.
struct BenchHost {
    BenchHost(int w, int h);
    ~BenchHost();
    BenchHost(const BenchHost&) = delete;
    BenchHost& operator=(const BenchHost&) = delete;

    HWND top = nullptr;
    CZorbelPlayWnd* wnd = nullptr;
};
