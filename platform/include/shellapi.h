// Dropped files: the handle a WM_DROPFILES message carries and the calls that read it.
#pragma once

#include "windef.h"

DECLARE_HANDLE(HDROP);

extern "C" {
// iFile 0xFFFFFFFF returns the number of files; a null lpszFile returns the length of one name
// (characters, no terminator); otherwise the name is copied (truncated to cch-1) and its length returned.
ZP_EXPORT UINT WINAPI DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch);
ZP_EXPORT BOOL WINAPI DragQueryPoint(HDROP hDrop, POINT* ppt);
ZP_EXPORT VOID WINAPI DragFinish(HDROP hDrop);
ZP_EXPORT VOID WINAPI DragAcceptFiles(HWND hWnd, BOOL fAccept);
}

