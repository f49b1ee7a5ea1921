// Top-level windows shown inside windows of the native display that other toolkits own, and the
// wrapper that lets such a window be the parent of the platform's child windows.
#include <algorithm>
#include <vector>

#include "UserState.h"
#include "winbase.h"
#include "winerror.h"
#include "winuser.h"
#include "zpnative.h"

namespace zp::win {

namespace {

// Used where no native parent supplies a size: for ZP_NATIVE_NONE, and for ZP_NATIVE_TOPLEVEL
// through the initial rectangle.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
const char16_t kWrapperClass[] = u"ZpNativeHost";

// The wrapper's procedure: its children cover its client area.
LRESULT CALLBACK WrapperProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SIZE: {
        // The low word is the width and the high word the height: 0x01E00280 gives 640 by 480.
        const int cx = LOWORD(lParam), cy = HIWORD(lParam);
        // The handles are gathered before any child is resized, because SetWindowPos runs window
        // procedures that may change the sibling chain being walked.
        std::vector<HWND> children;
        for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
        for (HWND c : children) SetWindowPos(c, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

bool RegisterWrapperClass() {
    // The static initializer runs once, even with concurrent callers, and its result is kept:
    // after a failure later calls return false without trying again.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = WrapperProc;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOWTEXT + 1);  // black behind the children
        wc.lpszClassName = kWrapperClass;
        // A class that already exists under this name counts as registered.
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

}  // namespace

}  // namespace zp::win

using namespace zp::win;

extern "C" {

HWND WINAPI ZpCreateWindowInNativeW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle,
                                    ZP_NATIVE_WINDOW hNativeParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
    if (dwStyle & WS_CHILD) {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Handled before the display is loaded, so this case needs neither a backend nor an embedder.
    if (hNativeParent == ZP_NATIVE_NONE)
        return CreateWindowShownBy(dwExStyle, lpClassName, lpWindowName, dwStyle, 0, 0, kDefaultWidth, kDefaultHeight,
                                   nullptr, hMenu, hInstance, lpParam, Window::Shown::Nowhere, 0);
    // The display library registers the embedder when it loads.
    if (DWORD error = EnsureDisplayBackend(); error != ERROR_SUCCESS && !S().embedder.load()) {
        // A load error ends the call only when no embedder is registered; with one present,
        // creation goes on.
        SetError(error);
        return nullptr;
    }
    NativeEmbedder* embedder = S().embedder.load();
    if (!embedder) {
        SetError(ERROR_DEVICE_NOT_AVAILABLE);
        return nullptr;
    }
    // Spans 32,32 to 672,512 and stays in force for ZP_NATIVE_TOPLEVEL; for a real parent
    // NativeRect is asked to fill it in.
    RECT rc{32, 32, 32 + kDefaultWidth, 32 + kDefaultHeight};
    if (hNativeParent != ZP_NATIVE_TOPLEVEL) {
        if (DWORD error = embedder->NativeRect(hNativeParent, rc); error != ERROR_SUCCESS) {
            SetError(error);
            return nullptr;
        }
    }
    // Width and height are kept to at least 1: a rectangle with left and right both 100 gives 0,
    // raised to 1. The native parent travels as the last argument, while the platform parent stays
    // null.
    return CreateWindowShownBy(dwExStyle, lpClassName, lpWindowName, dwStyle, rc.left, rc.top,
                               std::max<LONG>(1, rc.right - rc.left), std::max<LONG>(1, rc.bottom - rc.top), nullptr,
                               hMenu, hInstance, lpParam, Window::Shown::Native, hNativeParent);
}

HWND WINAPI ZpWrapNativeWindow(ZP_NATIVE_WINDOW hNativeParent) {
    if (!RegisterWrapperClass()) return nullptr;
    return ZpCreateWindowInNativeW(0, kWrapperClass, u"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, hNativeParent,
                                   nullptr, nullptr, nullptr);
}

// Unlike creation, this does not load the display; without a registered embedder the answer is 0.
ZP_NATIVE_WINDOW WINAPI ZpGetNativeWindow(HWND hWnd) {
    NativeEmbedder* embedder = S().embedder.load();
    return embedder ? static_cast<ZP_NATIVE_WINDOW>(embedder->NativeWindowOf(hWnd)) : 0;
}

}  // extern "C"
