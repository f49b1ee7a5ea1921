// zp-smoke [--out FILE.png] [--sdl] [--seconds N]
// Creates a frame window with a child window, paints both through their WM_PAINT handlers with
// BeginPaint and FillRect, checks the pixels, saves them as a PNG and keeps the window up for
// N seconds (default: none headless, 5 with a real display).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "windows.h"
#include "zp/Automation.h"

namespace {

// The frame and child fills must differ, because the pixel check in main tells the two windows
// apart by colour alone.
constexpr COLORREF kFrameColor = RGB(32, 64, 160);
constexpr COLORREF kFrameBorder = RGB(240, 240, 240);
constexpr COLORREF kChildColor = RGB(250, 180, 20);
constexpr int kChildId = 100;
constexpr UINT_PTR kCloseTimer = 1;

// Runs between BeginPaint and EndPaint, which mark the window's dirty area as painted; without
// that pair WM_PAINT would keep coming. The fill goes first, since the one-pixel border lies on
// top of its edge.
void PaintSolid(HWND hwnd, COLORREF fill, COLORREF frame) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc{};
    GetClientRect(hwnd, &rc);
    HBRUSH fillBrush = CreateSolidBrush(fill);
    FillRect(dc, &rc, fillBrush);
    DeleteObject(fillBrush);
    HBRUSH frameBrush = CreateSolidBrush(frame);
    FrameRect(dc, &rc, frameBrush);
    DeleteObject(frameBrush);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK ChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PaintSolid(hwnd, kChildColor, RGB(0, 0, 0));
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        // The child is made while the frame is still being created. A result of -1 makes the
        // frame's own CreateWindowExW return null, so the single null check in main covers both
        // windows. The child class must therefore be registered before the frame is created.
        return CreateWindowExW(0, u"ZpSmokeChild", u"child", WS_CHILD | WS_VISIBLE, 40, 40, 160, 100, hwnd,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(kChildId)), nullptr, nullptr)
                   ? 0
                   : -1;
    case WM_PAINT: PaintSolid(hwnd, kFrameColor, kFrameBorder); return 0;
    case WM_TIMER:
        if (wParam == kCloseTimer) DestroyWindow(hwnd);
        return 0;
    // Puts WM_QUIT in the queue, which ends the message loop in main once the timer has destroyed
    // the frame.
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// The exit code 64 keeps bad arguments apart from 1 (setup or file failure) and 2 (wrong pixels).
int Usage() {
    std::fprintf(stderr, "usage: zp-smoke [--out FILE.png] [--sdl] [--seconds N]\n");
    return 64;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out = "out/smoke.png";
    bool sdl = false;
    // -1 means not given, so that an explicit 0 can still be told from the default, which depends
    // on the display.
    int seconds = -1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (a == "--sdl") {
            sdl = true;
        } else if (a == "--seconds" && i + 1 < argc) {
            char* end = nullptr;
            long v = std::strtol(argv[++i], &end, 10);
            // Text left after the digits, as in "5x", is refused. The upper bound also keeps the
            // later conversion to milliseconds small: 3600 gives 3,600,000, which fits a UINT.
            if (!end || *end || v < 0 || v > 3600) return Usage();
            seconds = static_cast<int>(v);
        } else {
            return Usage();
        }
    }
    if (sdl && !zp::automation::UseBackend("sdl")) {
        std::fprintf(stderr, "zp-smoke: no display for SDL2 (is DISPLAY set?)\n");
        return 1;
    }
    std::string backend = zp::automation::BackendName();
    if (seconds < 0) seconds = backend == "sdl" ? 5 : 0;

    WNDCLASSW frameClass{};
    frameClass.lpfnWndProc = FrameProc;
    frameClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    frameClass.lpszClassName = u"ZpSmokeFrame";
    WNDCLASSW childClass{};
    childClass.lpfnWndProc = ChildProc;
    childClass.hCursor = LoadCursorW(nullptr, IDC_HAND);
    childClass.lpszClassName = u"ZpSmokeChild";
    if (!RegisterClassW(&frameClass) || !RegisterClassW(&childClass)) {
        std::fprintf(stderr, "zp-smoke: cannot register the window classes\n");
        return 1;
    }
    // WS_CLIPCHILDREN keeps the frame's fill out of the child's area, so a repaint of the frame
    // cannot cover the child.
    HWND frame = CreateWindowExW(0, u"ZpSmokeFrame", u"Zorbel smoke", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN,
                                 100, 100, 320, 240, nullptr, nullptr, nullptr, nullptr);
    if (!frame) {
        std::fprintf(stderr, "zp-smoke: cannot create the frame window\n");
        return 1;
    }
    // The paint messages must be handled before the pixels are read.
    zp::automation::PumpUntilIdle();

    // Both windows must show in the frame's pixels: the frame's colour outside the child, the child's inside.
    COLORREF frameAt = 0, childAt = 0;
    // The child covers x 40 to 199 and y 40 to 139 of the client area, so (20, 20) is frame only
    // and (120, 90) is the child's centre.
    if (!zp::automation::PixelAt(frame, 20, 20, frameAt) || !zp::automation::PixelAt(frame, 120, 90, childAt) ||
        frameAt != kFrameColor || childAt != kChildColor) {
        std::fprintf(stderr, "zp-smoke: the painted pixels are wrong (frame %06X, child %06X)\n",
                     static_cast<unsigned>(frameAt), static_cast<unsigned>(childAt));
        return 2;
    }
    std::error_code ec;
    auto parent = std::filesystem::path(out).parent_path();
    // A bare file name has an empty parent path and needs no folder. The error code overload does
    // not throw; a folder that could not be made shows up as a failed save.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (!zp::automation::SavePng(frame, out)) {
        std::fprintf(stderr, "zp-smoke: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("zp-smoke: wrote %s (320x240, frame and child painted, display %s)\n",
                std::filesystem::absolute(out, ec).string().c_str(), backend.c_str());
    // Flushed now, so that a reader of the output gets the line before the window has closed.
    std::fflush(stdout);

    if (seconds > 0) {
        SetTimer(frame, kCloseTimer, static_cast<UINT>(seconds) * 1000, nullptr);
        MSG msg;
        // GetMessageW returns 0 for WM_QUIT and -1 for an error; the comparison ends the loop on
        // both.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    } else {
        DestroyWindow(frame);
    }
    return 0;
}
