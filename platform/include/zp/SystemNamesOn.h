// The system's short names, on: the macros that <windows.h> and <afxwin.h> give every file that
// includes them (each name of the UNICODE build to its W function, interface, ERROR, IN, OUT,
// OPTIONAL). Included again by those headers each time they are included, so the names come back
// after ZorbelPlayWnd.h has put them away (zp/SystemNamesOff.h). No include guard of its own.
#ifndef ZP_SYSTEM_NAMES_ON
#define ZP_SYSTEM_NAMES_ON
// Turns a COM-style declaration such as "interface IThing { ... };" into a struct, whose members
// are public by default. The preprocessor knows no scopes, so a variable or parameter called
// interface breaks in code that follows this header.
#define interface struct
// An enumerator or constant called ERROR declared after this point becomes the literal 0 and no
// longer compiles.
#define ERROR 0
#define IN
#define OUT
#define OPTIONAL
// From here on the macros take no parameters, so they rename the bare word too: a function's
// address taken by its short name works as a call does. Class members of the same name are renamed
// as well, so a method's declaration, definition and callers must all see the same state of these
// macros, or the names differ and do not link.
#define AMGetErrorText AMGetErrorTextW
#define DragQueryFile DragQueryFileW
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#define CreateEvent CreateEventW
#define CreateMutex CreateMutexW
#define CreateSemaphore CreateSemaphoreW
#define OutputDebugString OutputDebugStringW
#define GetVersionEx GetVersionExW
#define LoadLibrary LoadLibraryW
#define LoadLibraryEx LoadLibraryExW
#define GetModuleHandle GetModuleHandleW
#define GetModuleFileName GetModuleFileNameW
#define FindResource FindResourceW
#define FindResourceEx FindResourceExW
#define CreateFile CreateFileW
#define GetFileAttributes GetFileAttributesW
#define GetFileAttributesEx GetFileAttributesExW
#define DeleteFile DeleteFileW
#define MoveFile MoveFileW
#define CreateDirectory CreateDirectoryW
#define RemoveDirectory RemoveDirectoryW
#define GetCurrentDirectory GetCurrentDirectoryW
#define SetCurrentDirectory SetCurrentDirectoryW
#define GetTempPath GetTempPathW
#define FindFirstFile FindFirstFileW
#define FindNextFile FindNextFileW
#define lstrlen lstrlenW
#define lstrcpy lstrcpyW
#define lstrcpyn lstrcpynW
#define lstrcat lstrcatW
#define lstrcmp lstrcmpW
#define lstrcmpi lstrcmpiW
#define wsprintf wsprintfW
#define wvsprintf wvsprintfW
#define CharLower CharLowerW
#define CharUpper CharUpperW
#define CharLowerBuff CharLowerBuffW
#define CharUpperBuff CharUpperBuffW
#define CreateDC CreateDCW
#define CreateIC CreateICW
#define GetObject GetObjectW
#define StartDoc StartDocW
#define CreateFont CreateFontW
#define CreateFontIndirect CreateFontIndirectW
#define TextOut TextOutW
#define ExtTextOut ExtTextOutW
#define GetTextExtentPoint32 GetTextExtentPoint32W
#define GetTextMetrics GetTextMetricsW
#define GetTextFace GetTextFaceW
#define LoadBitmap LoadBitmapW
#define DrawText DrawTextW
#define RegisterClass RegisterClassW
#define RegisterClassEx RegisterClassExW
#define UnregisterClass UnregisterClassW
#define GetClassInfo GetClassInfoW
#define GetClassInfoEx GetClassInfoExW
#define GetClassName GetClassNameW
// Only whole identifiers are replaced, so GetClassLong below does not cover this name; each Ptr
// form needs its own line.
#define GetClassLongPtr GetClassLongPtrW
#define SetClassLongPtr SetClassLongPtrW
#define GetClassLong GetClassLongW
#define SetClassLong SetClassLongW
#define CreateWindowEx CreateWindowExW
#define CreateWindow CreateWindowW
#define GetWindowLong GetWindowLongW
#define SetWindowLong SetWindowLongW
#define GetWindowLongPtr GetWindowLongPtrW
#define SetWindowLongPtr SetWindowLongPtrW
#define SetWindowText SetWindowTextW
#define GetWindowText GetWindowTextW
#define GetWindowTextLength GetWindowTextLengthW
#define SetProp SetPropW
#define GetProp GetPropW
#define RemoveProp RemovePropW
#define FindWindow FindWindowW
#define CallWindowProc CallWindowProcW
#define DefWindowProc DefWindowProcW
#define SendMessage SendMessageW
#define SetWindowsHookEx SetWindowsHookExW
#define SendMessageTimeout SendMessageTimeoutW
#define SendNotifyMessage SendNotifyMessageW
#define PostMessage PostMessageW
#define PostThreadMessage PostThreadMessageW
#define GetMessage GetMessageW
#define PeekMessage PeekMessageW
#define DispatchMessage DispatchMessageW
#define RegisterWindowMessage RegisterWindowMessageW
#define SystemParametersInfo SystemParametersInfoW
#define LoadCursor LoadCursorW
#define LoadIcon LoadIconW
// While ZP_SYSTEM_NAMES_ON is defined, including this again does nothing; the names come back only
// if that macro was undefined along with them. A name added to this list must also be undefined
// where the others are, or it stays on.
#define MessageBox MessageBoxW
#endif
