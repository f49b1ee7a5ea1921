// Text for the media framework's error codes.
#pragma once

#include "windef.h"

#define MAX_ERROR_TEXT_LEN 160

// Copies the text for hr (cut to fit, always terminated) and returns its length in characters,
// or 0 for a code the framework does not know or a null or empty buffer.
extern "C" DWORD WINAPI AMGetErrorTextW(HRESULT hr, LPWSTR pbuffer, DWORD MaxLen);
