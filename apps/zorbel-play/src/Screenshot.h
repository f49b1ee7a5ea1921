// --screenshot: the picture of one window (the host window) as a PNG file.
#pragma once

#include <windows.h>

#include <string>

bool SaveWindowPicture(HWND hWnd, const std::string& path);

// The words for the failure of the last output file (a screenshot or a sound capture) written on
// this thread, saying what was left behind; ERR's text when no file was begun.
std::string OutputErrorText(int err);
