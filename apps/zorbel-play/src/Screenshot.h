// --screenshot: the picture of one window (the host window) as a PNG file.
#pragma once

#include <windows.h>

#include <string>

bool SaveWindowPicture(HWND hWnd, const std::string& path);
