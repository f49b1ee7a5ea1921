// Shared pieces of the window tests: a top-level owner window and message pumping.
#pragma once

#include <afxwin.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace afxtest {

// Handles every message that is already queued for this thread.
inline void PumpPending()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// A plain top-level window to hold the children under test.
class CTopWnd : public CWnd {
public:
    BOOL CreateTop(int cx = 320, int cy = 240)
    {
        return CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), u"test top", WS_POPUP | WS_VISIBLE, 0, 0, cx, cy,
                        nullptr, nullptr);
    }
};

inline std::string Join(const std::vector<std::string>& items)
{
    std::string out;
    for (const auto& s : items)
        out += (out.empty() ? "" : " | ") + s;
    return out;
}

}  // namespace afxtest

#include <ostream>

// Readable rectangles, points and sizes in test failures.
inline void PrintTo(const CRect& r, std::ostream* os)
{
    *os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}
inline void PrintTo(const CPoint& p, std::ostream* os) { *os << "(" << p.x << "," << p.y << ")"; }
inline void PrintTo(const CSize& s, std::ostream* os) { *os << s.cx << "x" << s.cy; }
