// Windows of this platform inside windows of the native display (X11) that another toolkit owns:
// how a GTK, Qt, SDL or Xlib program gives the library a parent window.
//
// A native window cannot be a parent of this platform's windows as it is (CWnd::FromHandle of an
// X11 window id is no window here, and creating a child of it fails). Wrap it instead:
//
//     HWND hParent = ZpWrapNativeWindow(xid);          // a window of ours filling the X11 window
//     host.Create(nullptr, u"", WS_CHILD | WS_VISIBLE, rc, CWnd::FromHandle(hParent), 1);
//
// The wrapper is a top-level window of this platform whose picture the display draws into an X11
// window it makes under `xid`. It follows the size of `xid`, keeps each of its own children over
// its whole client area, takes pointer and key input inside its area and repaints after being
// covered. Destroy it with DestroyWindow (its children go with it) on the thread that made it,
// before the native window goes if you can; if the native window goes first, the wrapper stays a
// valid window that is shown nowhere.
#pragma once

#include "windef.h"

// An X11 window id (XID).
typedef unsigned long ZP_NATIVE_WINDOW;
// As a parent: a native top-level window of its own (with a title and the close button).
#define ZP_NATIVE_TOPLEVEL ((ZP_NATIVE_WINDOW)-1)
// As a parent: no native window at all; the window's pixels exist only in its surface.
#define ZP_NATIVE_NONE ((ZP_NATIVE_WINDOW)0)

extern "C" {

// CreateWindowExW for a top-level window shown inside the native window `hNativeParent` at its
// origin with the native window's size (ZP_NATIVE_TOPLEVEL: 640 x 480 on the screen of its own;
// ZP_NATIVE_NONE: 640 x 480 off screen). dwStyle must not hold WS_CHILD. Null on failure, with
// GetLastError: ERROR_INVALID_WINDOW_HANDLE for a native window that does not exist,
// ERROR_DEVICE_NOT_AVAILABLE when no native display can be reached, ERROR_INVALID_PARAMETER for
// WS_CHILD, or the errors of CreateWindowExW.
ZP_EXPORT HWND WINAPI ZpCreateWindowInNativeW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName,
                                              DWORD dwStyle, ZP_NATIVE_WINDOW hNativeParent, HMENU hMenu,
                                              HINSTANCE hInstance, LPVOID lpParam);
// A visible wrapper window of the platform's own class inside `hNativeParent` (above); it sizes
// each of its children to its client area whenever its own size changes. Null on failure (above).
ZP_EXPORT HWND WINAPI ZpWrapNativeWindow(ZP_NATIVE_WINDOW hNativeParent);
// The native window the display made for a window made by the two calls above (0 for any other).
ZP_EXPORT ZP_NATIVE_WINDOW WINAPI ZpGetNativeWindow(HWND hWnd);

}  // extern "C"
