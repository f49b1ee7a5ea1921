// Generic-text names of a UNICODE build: TCHAR is WCHAR and every _tcs name is the wide function.
#pragma once

#include "windef.h"
#include "zp/crt.h"

#ifndef _TCHAR_DEFINED
#define _TCHAR_DEFINED
typedef WCHAR _TCHAR;
typedef WCHAR _TSCHAR;
typedef WCHAR _TUCHAR;
typedef WCHAR _TXCHAR;
typedef int _TINT;
#endif

#ifndef _TEXT
#define _TEXT(x) u##x
#endif

#define _tcslen wcslen
#define _tcsnlen wcsnlen
#define _tcscpy wcscpy
#define _tcscpy_s wcscpy_s
#define _tcsncpy wcsncpy
#define _tcscat wcscat
#define _tcscat_s wcscat_s
#define _tcscmp wcscmp
#define _tcsncmp wcsncmp
#define _tcsicmp _wcsicmp
#define _tcsnicmp _wcsnicmp
#define _tcschr wcschr
#define _tcsrchr wcsrchr
#define _tcsstr wcsstr
#define _tcslwr _wcslwr
#define _tcsupr _wcsupr
#define _tsplitpath _wsplitpath
#define _tsplitpath_s _wsplitpath_s
#define _tmakepath _wmakepath
#define _tfopen _wfopen
#define _tremove _wremove
#define _ttoi _wtoi
#define _ttol _wtol
#define _tstof _wtof
