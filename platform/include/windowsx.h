// Helpers for unpacking message parameters, as the system's windowsx.h offers them.
#pragma once

#include "windows.h"

// The cast to short restores the sign, since coordinates are negative on a monitor left of or
// above the primary one: a low word of 0xFFF6 gives -10, not 65526.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))

#define GetWindowStyle(hwnd) ((DWORD)GetWindowLongW(hwnd, GWL_STYLE))
#define GetWindowExStyle(hwnd) ((DWORD)GetWindowLongW(hwnd, GWL_EXSTYLE))
#define GetWindowID(hwnd) GetDlgCtrlID(hwnd)
#define GetWindowInstance(hwnd) ((HMODULE)GetWindowLongPtrW(hwnd, GWLP_HINSTANCE))
// Yields the previous window procedure, which the new one needs for CallWindowProcW and for
// undoing the subclassing.
#define SubclassWindow(hwnd, lpfn) ((WNDPROC)SetWindowLongPtrW((hwnd), GWLP_WNDPROC, (LPARAM)(WNDPROC)(lpfn)))
#define IsMinimized(hwnd) IsIconic(hwnd)
#define IsMaximized(hwnd) IsZoomed(hwnd)
// A hidden window also counts, as WS_VISIBLE is not tested.
#define IsRestored(hwnd) ((GetWindowStyle(hwnd) & (WS_MINIMIZE | WS_MAXIMIZE)) == 0L)
#define SetWindowRedraw(hwnd, fRedraw) ((void)SendMessageW(hwnd, WM_SETREDRAW, (WPARAM)(BOOL)(fRedraw), 0L))
#define GetStockBrush(i) ((HBRUSH)GetStockObject(i))
#define DeleteBrush(hbr) DeleteObject((HGDIOBJ)(HBRUSH)(hbr))
#define SelectBitmap(hdc, hbm) ((HBITMAP)SelectObject((hdc), (HGDIOBJ)(HBITMAP)(hbm)))
#define DeleteBitmap(hbm) DeleteObject((HGDIOBJ)(HBITMAP)(hbm))
#define SelectBrush(hdc, hbr) ((HBRUSH)SelectObject((hdc), (HGDIOBJ)(HBRUSH)(hbr)))
