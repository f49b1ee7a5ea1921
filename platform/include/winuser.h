// The window manager's interface: windows, classes, messages, painting state, input, cursors,
// timers and message boxes, with the system's names, values and prototypes (UNICODE build).
// There is no non-client area: a window's rectangle and its client rectangle have the same size.
#pragma once

#include "windef.h"

// ---------------------------------------------------------------------------------------------
// Procedures and resource names
// ---------------------------------------------------------------------------------------------

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// The UINT_PTR is the timer id and the DWORD a tick count in milliseconds. DispatchMessageW calls
// this procedure when a WM_TIMER carries it in lParam, so it runs only while the thread pumps
// messages.
typedef VOID(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
// Returning FALSE stops the walk. The LPARAM is the caller's own value, handed through from
// EnumChildWindows unchanged.
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
DECLARE_HANDLE(HHOOK);
// A negative code has to be passed straight on to CallNextHookEx without acting on it. The meaning
// of wParam and lParam depends on the code.
typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);

#ifndef IS_INTRESOURCE
// True when nothing is set above the low 16 bits, meaning the pointer carries a number rather than
// text. IDC_ARROW is 32512 (0x7F00), which shifts down to 0. A null pointer passes this test too,
// so check for null first where it matters.
#define IS_INTRESOURCE(_r) ((((ULONG_PTR)(_r)) >> 16) == 0)
#endif
#ifndef MAKEINTRESOURCEW
// The WORD cast comes first, so larger numbers are cut to 16 bits: 0x12345 becomes 0x2345. The
// result is a number dressed as a pointer and must not be read as a string.
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#endif
#ifndef MAKEINTRESOURCE
#endif
// Same arithmetic as MAKEINTRESOURCEW. It lets the ATOM returned by class registration stand in
// for a class name string.
#define MAKEINTATOM(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))

#ifndef RT_CURSOR
// The guard tests RT_CURSOR alone but covers the whole group, so a header that defines RT_CURSOR
// earlier has to supply the other RT_ names as well.
#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_FONTDIR MAKEINTRESOURCEW(7)
#define RT_FONT MAKEINTRESOURCEW(8)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_MESSAGETABLE MAKEINTRESOURCEW(11)
// A group type is the single-image type plus 11: cursor 1 gives 12 and icon 3 gives 14. The group
// is a directory that lists the individual images.
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)
#endif

// ---------------------------------------------------------------------------------------------
// Structures
// ---------------------------------------------------------------------------------------------

typedef struct tagMSG {
    // Null for messages posted to a thread rather than a window. DispatchMessageW has no procedure
    // to call for those, so the message loop must handle them itself.
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // Milliseconds in 32 bits, so the value wraps after about 49.7 days. Compare two times by
    // unsigned subtraction, not with less-than.
    DWORD time;
    POINT pt;
} MSG, *PMSG, *NPMSG, *LPMSG;

typedef struct tagWNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    // Extra bytes kept once for the class, whereas cbWndExtra is reserved for each window.
    // Non-negative indexes in the class and window long calls are byte offsets into these two
    // areas.
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    // Either a real brush or a COLOR_ index plus one cast to HBRUSH. The added one keeps
    // COLOR_SCROLLBAR (0) distinct from a null brush; COLOR_WINDOW (5) is written as (HBRUSH)6.
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
} WNDCLASSW, *PWNDCLASSW, *NPWNDCLASSW, *LPWNDCLASSW;
typedef WNDCLASSW WNDCLASS;
typedef LPWNDCLASSW LPWNDCLASS;

typedef struct tagWNDCLASSEXW {
    // Must hold sizeof(WNDCLASSEXW) before the structure is passed to RegisterClassExW or
    // GetClassInfoExW. With 8-byte pointers that is 80. WNDCLASSW has neither this field nor
    // hIconSm, so the two layouts can't be cast to each other.
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEXW, *PWNDCLASSEXW, *NPWNDCLASSEXW, *LPWNDCLASSEXW;
typedef WNDCLASSEXW WNDCLASSEX;
typedef LPWNDCLASSEXW LPWNDCLASSEX;

// The fields are the arguments of CreateWindowExW in reverse order, from lpParam down to
// dwExStyle. WM_NCCREATE and WM_CREATE pass a pointer to it in lParam. Note that cy precedes cx
// and y precedes x.
typedef struct tagCREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    // For a WS_CHILD window this is the control id cast to a handle, not a menu.
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    // Signed, unlike the dwStyle argument it comes from. A WS_POPUP window has the top bit set and
    // reads as negative, so convert to DWORD before shifting or widening.
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;
typedef CREATESTRUCTW CREATESTRUCT;
typedef LPCREATESTRUCTW LPCREATESTRUCT;

// Window hooks: the computer-based-training hook tells a thread about windows being created and destroyed.
#define WH_CBT 5
#define HCBT_MOVESIZE 0
#define HCBT_MINMAX 1
#define HCBT_QS 2
// wParam is the new window's handle and lParam points to a CBT_CREATEWNDW. The window exists at
// this point but has not yet received WM_NCCREATE. A nonzero return cancels the creation.
#define HCBT_CREATEWND 3
#define HCBT_DESTROYWND 4
#define HCBT_ACTIVATE 5
#define HCBT_SETFOCUS 9

typedef struct tagCBT_CREATEWNDW {
    // Points at the creation data itself rather than holding a copy, so a hook can adjust the
    // position and size before the window is placed.
    struct tagCREATESTRUCTW* lpcs;
    HWND hwndInsertAfter;
} CBT_CREATEWNDW, *LPCBT_CREATEWNDW;
typedef CBT_CREATEWNDW CBT_CREATEWND;
typedef LPCBT_CREATEWNDW LPCBT_CREATEWND;

// BeginPaint fills this in and the same structure has to go back to EndPaint. The pair belongs in
// the WM_PAINT handler.
typedef struct tagPAINTSTRUCT {
    HDC hdc;
    // Nonzero means the background has not been erased and the painting code must do it, for
    // example when the class has no background brush.
    BOOL fErase;
    // The bounding rectangle of the area to repaint, in client coordinates. Right and bottom are
    // exclusive, as with other RECTs.
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *NPPAINTSTRUCT, *LPPAINTSTRUCT;

typedef struct tagWINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    // SWP_ bits that decide which fields count: x and y mean nothing with SWP_NOMOVE, cx and cy
    // nothing with SWP_NOSIZE. A WM_WINDOWPOSCHANGING handler may edit the structure before it
    // takes effect; in WM_WINDOWPOSCHANGED the change has already been made.
    UINT flags;
} WINDOWPOS, *LPWINDOWPOS, *PWINDOWPOS;

// Reaches WM_GETMINMAXINFO already filled with defaults. A handler overwrites just the limits it
// cares about and leaves the rest.
typedef struct tagMINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
} MINMAXINFO, *PMINMAXINFO, *LPMINMAXINFO;

typedef struct tagNCCALCSIZE_PARAMS {
    // When WM_NCCALCSIZE has a TRUE wParam, rgrc[0] comes in as the proposed window rectangle and
    // goes out as the client rectangle. Leaving it unchanged makes the two equal. With a FALSE
    // wParam, lParam points to a single RECT instead of this structure.
    RECT rgrc[3];
    PWINDOWPOS lppos;
} NCCALCSIZE_PARAMS, *LPNCCALCSIZE_PARAMS;

typedef struct tagSTYLESTRUCT {
    DWORD styleOld;
    // Editable during WM_STYLECHANGING. By WM_STYLECHANGED the style is already in force, and
    // writing here has no effect.
    DWORD styleNew;
} STYLESTRUCT, *LPSTYLESTRUCT;

typedef struct tagWINDOWPLACEMENT {
    // Set to sizeof(WINDOWPLACEMENT) before the call. The structure has no pointers, so it is 44
    // bytes in 32-bit and 64-bit builds alike.
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    // The restored rectangle, valid even while the window is minimized or maximized. That makes it
    // the one to save when a program remembers its placement.
    RECT rcNormalPosition;
} WINDOWPLACEMENT, *PWINDOWPLACEMENT, *LPWINDOWPLACEMENT;

typedef struct _ICONINFO {
    // TRUE for an icon, FALSE for a cursor. The hotspot fields matter only for a cursor.
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    // For a black-and-white image hbmColor is null and this bitmap is twice the image height: the
    // AND mask in the upper half, the XOR mask in the lower.
    HBITMAP hbmMask;
    HBITMAP hbmColor;
} ICONINFO, *PICONINFO;

typedef struct tagTRACKMOUSEEVENT {
    // Set to sizeof(TRACKMOUSEEVENT) first. With 8-byte handles this is 24 rather than 20, because
    // the trailing DWORD is padded to the structure's alignment.
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
} TRACKMOUSEEVENT, *LPTRACKMOUSEEVENT;

// ---------------------------------------------------------------------------------------------
// Window messages
// ---------------------------------------------------------------------------------------------

#define WM_NULL 0x0000
// Sent from inside CreateWindowExW, before it returns the handle. Returning -1 aborts the
// creation, while WM_NCCREATE, which comes earlier, aborts on FALSE. Code that mixes up the two
// results fails to create its window.
#define WM_CREATE 0x0001
// Child windows still exist when this arrives. WM_NCDESTROY follows after they are gone and is the
// place to free per-window data, since it is the last message a window normally receives.
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
// Generated while a window has an area to repaint and nothing more urgent is waiting, rather than
// stored in the queue. A handler that neither calls BeginPaint nor validates the area gets it
// again without end.
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
// Makes GetMessageW return 0 and carries the exit code in wParam. It belongs to the thread and
// reaches no window procedure.
#define WM_QUIT 0x0012
#define WM_QUERYOPEN 0x0013
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_ENDSESSION 0x0016
#define WM_SHOWWINDOW 0x0018
#define WM_SETTINGCHANGE 0x001A
// The same value as WM_SETTINGCHANGE, so using both as case labels in one switch does not compile.
#define WM_WININICHANGE 0x001A
#define WM_ACTIVATEAPP 0x001C
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_CHILDACTIVATE 0x0022
#define WM_GETMINMAXINFO 0x0024
#define WM_NEXTDLGCTL 0x0028
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGING 0x0046
// DefWindowProcW derives WM_MOVE and WM_SIZE from this message. A window that handles it without
// passing it on stops receiving those two.
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_DISPLAYCHANGE 0x007E
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
#define WM_NCRBUTTONDBLCLK 0x00A6
#define WM_NCMBUTTONDOWN 0x00A7
#define WM_NCMBUTTONUP 0x00A8
#define WM_NCMBUTTONDBLCLK 0x00A9
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
// Produced by TranslateMessage from a key-down message. wParam is one UTF-16 unit, so a character
// above U+FFFF arrives as two messages, high surrogate first.
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_SYSDEADCHAR 0x0107
#define WM_UNICHAR 0x0109
// Together with WM_KEYFIRST this bounds the keyboard messages and can be given to GetMessageW or
// PeekMessageW as a filter range.
#define WM_KEYLAST 0x0109
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
// Low priority like WM_PAINT, and missed ticks do not pile up. Measure elapsed time with a clock
// instead of counting these messages.
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_MENUCHAR 0x0120
#define WM_ENTERIDLE 0x0121
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
// Sent only to classes with CS_DBLCLKS and in place of the second button-down. The full sequence
// is down, up, double-click, up, so the single-click action runs first.
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
// Unlike the button and move messages, lParam holds screen coordinates here. Use ScreenToClient
// before comparing them with client positions.
#define WM_MOUSEWHEEL 0x020A
#define WM_XBUTTONDOWN 0x020B
#define WM_XBUTTONUP 0x020C
#define WM_XBUTTONDBLCLK 0x020D
#define WM_MOUSEHWHEEL 0x020E
#define WM_MOUSELAST 0x020E
#define WM_PARENTNOTIFY 0x0210
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_SIZING 0x0214
#define WM_CAPTURECHANGED 0x0215
#define WM_MOVING 0x0216
#define WM_DEVICECHANGE 0x0219
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232
#define WM_DROPFILES 0x0233
#define WM_MOUSEHOVER 0x02A1
// One request to TrackMouseEvent yields one message. Tracking has to be requested again once the
// mouse re-enters the window.
#define WM_MOUSELEAVE 0x02A3
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
#define WM_QUERYNEWPALETTE 0x030F
#define WM_PALETTEISCHANGING 0x0310
#define WM_PALETTECHANGED 0x0311
#define WM_HOTKEY 0x0312
#define WM_PRINT 0x0317
#define WM_PRINTCLIENT 0x0318
#define WM_APPCOMMAND 0x0319
// From here to 0x7FFF the numbers are private to a window class, and two classes may use the same
// one differently.
#define WM_USER 0x0400
// 0x8000 to 0xBFFF belong to the application as a whole. RegisterWindowMessageW hands out numbers
// from 0xC000 upward, so the ranges do not collide.
#define WM_APP 0x8000

// WM_SIZE wParam
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#define SIZE_MAXSHOW 3
#define SIZE_MAXHIDE 4

// WM_ACTIVATE wParam
#define WA_INACTIVE 0
// The activation state is in the low word of wParam; the high word tells whether the window is
// minimized. Compare LOWORD(wParam), not the whole value.
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// WM_MOUSEACTIVATE results
#define MA_ACTIVATE 1
// The "EAT" variants also discard the mouse click that caused the activation, so the window never
// sees it.
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4

// Mouse key state in mouse messages
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#define MK_XBUTTON1 0x0020
#define MK_XBUTTON2 0x0040

// One notch of a common wheel. Finer wheels report smaller steps, so add them up and act at each
// full 120: three steps of 40 make one notch.
#define WHEEL_DELTA 120
// The cast to short restores the sign. One notch towards the user has the high word 0xFF88, which
// is -120 as a short but 65416 without the cast.
#define GET_WHEEL_DELTA_WPARAM(wParam) ((short)HIWORD(wParam))
#define GET_KEYSTATE_WPARAM(wParam) (LOWORD(wParam))

// WM_SYSCOMMAND codes
#define SC_SIZE 0xF000
// The system uses the low four bits of wParam in WM_SYSCOMMAND. Mask them before comparing: 0xF012
// & 0xFFF0 is 0xF010, SC_MOVE.
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_RESTORE 0xF120

// TrackMouseEvent flags
#define TME_HOVER 0x00000001
#define TME_LEAVE 0x00000002
// Combined with the request being withdrawn: TME_CANCEL | TME_LEAVE stops leave tracking.
#define TME_CANCEL 0x80000000
#define HOVER_DEFAULT 0xFFFFFFFF

// ---------------------------------------------------------------------------------------------
// Styles
// ---------------------------------------------------------------------------------------------

#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// Two bits, WS_BORDER | WS_DLGFRAME. Test for it with (style & WS_CAPTION) == WS_CAPTION, since a
// plain nonzero test also accepts a window that has only a border.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP. On child controls the bits
// mean grouping and tabbing; on windows with a caption they mean the buttons.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_TILED WS_OVERLAPPED
#define WS_ICONIC WS_MINIMIZE
#define WS_SIZEBOX WS_THICKFRAME
// Works out to 0x00CF0000. WS_OVERLAPPED adds nothing because it is zero, so it can't be tested
// for with a bitwise AND.
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_TILEDWINDOW WS_OVERLAPPEDWINDOW
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_ACCEPTFILES 0x00000010L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_MDICHILD 0x00000040L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTEXTHELP 0x00000400L
#define WS_EX_RIGHT 0x00001000L
// Zero, like WS_EX_LTRREADING and WS_EX_RIGHTSCROLLBAR: these name the default. Detect them by the
// absence of the opposite bit.
#define WS_EX_LEFT 0x00000000L
#define WS_EX_RTLREADING 0x00002000L
#define WS_EX_LTRREADING 0x00000000L
#define WS_EX_LEFTSCROLLBAR 0x00004000L
#define WS_EX_RIGHTSCROLLBAR 0x00000000L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_LAYERED 0x00080000L
#define WS_EX_NOINHERITLAYOUT 0x00100000L
#define WS_EX_LAYOUTRTL 0x00400000L
#define WS_EX_COMPOSITED 0x02000000L
#define WS_EX_NOACTIVATE 0x08000000L
#define WS_EX_OVERLAPPEDWINDOW (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)
#define WS_EX_PALETTEWINDOW (WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST)

// Repaints the whole client area when the height changes; CS_HREDRAW does so for the width.
// Without them only newly exposed parts are invalidated on a resize.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
// Each window keeps one device context for its lifetime, so selected objects and modes persist
// between GetDC calls instead of returning to defaults.
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_BYTEALIGNCLIENT 0x1000
#define CS_BYTEALIGNWINDOW 0x2000
#define CS_GLOBALCLASS 0x4000
#define CS_DROPSHADOW 0x00020000

// The smallest int, which no sensible coordinate equals. Given as X it makes the system choose the
// position and Y is not used as a coordinate; given as nWidth it makes nHeight ignored. It is
// meant for overlapped windows.
#define CW_USEDEFAULT ((int)0x80000000)

// ---------------------------------------------------------------------------------------------
// Showing, placing and walking windows
// ---------------------------------------------------------------------------------------------

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
// Like SW_SHOWNORMAL without activation, so it also restores a minimized or maximized window.
// SW_SHOWNA keeps the current size and state.
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
#define SW_FORCEMINIMIZE 11
#define SW_MAX 11

// Most of these flags switch something off. With flags of 0, SetWindowPos moves, resizes, reorders
// and activates the window all at once.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
// Needed after changing frame styles with SetWindowLongPtrW, to have the frame recalculated. The
// usual call combines it with SWP_NOMOVE, SWP_NOSIZE and SWP_NOZORDER: 0x27.
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400
#define SWP_DRAWFRAME SWP_FRAMECHANGED
#define SWP_NOREPOSITION SWP_NOOWNERZORDER
#define SWP_DEFERERASE 0x2000
#define SWP_ASYNCWINDOWPOS 0x4000

#define HWND_DESKTOP ((HWND)0)
// The same null value as HWND_DESKTOP; the argument it is passed to decides which is meant. A null
// hWndInsertAfter is therefore a request for the top unless SWP_NOZORDER is set.
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)-1)
// Takes a window out of the topmost group and places it above the ordinary windows. HWND_TOP alone
// does not clear the topmost state.
#define HWND_NOTOPMOST ((HWND)-2)
#define HWND_MESSAGE ((HWND)-3)
#define HWND_BROADCAST ((HWND)0xffff)

#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GW_ENABLEDPOPUP 6

#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

// Window and class data indexes (the 64-bit layout: pointer-sized values go through the Ptr calls).
#define GWL_STYLE (-16)
// The predefined indexes are negative because 0 and up are byte offsets into the window's
// cbWndExtra area. With 16 extra bytes, two 8-byte pointers sit at offsets 0 and 8.
#define GWL_EXSTYLE (-20)
#define GWL_ID (-12)
#define GWL_USERDATA (-21)
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
// The same slot as GWL_USERDATA. Reading it with GetWindowLongW yields 32 bits only, which would
// cut a 64-bit pointer stored there.
#define GWLP_USERDATA (-21)
#define GWLP_ID (-12)

// Several numbers coincide with window indexes: -20 is also GWL_EXSTYLE, -12 also GWLP_ID and -8
// also GWLP_HWNDPARENT. Passing one to the wrong family of calls compiles and addresses a
// different value.
#define GCL_CBWNDEXTRA (-18)
#define GCL_CBCLSEXTRA (-20)
#define GCL_STYLE (-26)
#define GCLP_MENUNAME (-8)
#define GCLP_HBRBACKGROUND (-10)
#define GCLP_HCURSOR (-12)
#define GCLP_HICON (-14)
#define GCLP_HMODULE (-16)
#define GCLP_WNDPROC (-24)
#define GCLP_HICONSM (-34)
#define GCW_ATOM (-32)

// Hit-test results (WM_NCHITTEST, WM_SETCURSOR)
#define HTERROR (-2)
// Tells the system to try the next window underneath in the same thread. Where a hit code travels
// in a 16-bit word, as in WM_SETCURSOR, convert it to short so that 0xFFFF becomes -1 again.
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTGROWBOX 4
#define HTSIZE HTGROWBOX
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
// The eight sizing edges and corners run without a gap from 10 to 17, so a range test from HTLEFT
// to HTBOTTOMRIGHT covers them. HTBORDER (18) is a border that can't be dragged.
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18
#define HTREDUCE HTMINBUTTON
#define HTZOOM HTMAXBUTTON
#define HTCLOSE 20
#define HTHELP 21

// ---------------------------------------------------------------------------------------------
// Message queue
// ---------------------------------------------------------------------------------------------

#define PM_NOREMOVE 0x0000
// Does not take WM_PAINT away while the window still has an area to repaint; only validating that
// area ends it.
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_HOTKEY 0x0080
#define QS_ALLPOSTMESSAGE 0x0100
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY)
// 0xBF, which leaves out QS_SENDMESSAGE. QS_ALLINPUT adds it and comes to 0xFF. A thread that
// waits with this mask is not woken to return for messages sent from other threads.
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)

#define MWMO_WAITALL 0x0001
#define MWMO_ALERTABLE 0x0002
// Returns at once if input is already waiting, even input an earlier PeekMessageW has seen but
// left in the queue. Without it only input that is new since then ends the wait, which can stall a
// loop that has not emptied its queue.
#define MWMO_INPUTAVAILABLE 0x0004

#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002
#define SMTO_NOTIMEOUTIFNOTHUNG 0x0008

#define ISMEX_NOSEND 0x00000000
#define ISMEX_SEND 0x00000001
#define ISMEX_NOTIFY 0x00000002
#define ISMEX_CALLBACK 0x00000004
// Set once the sender has been answered. The sender is still blocked only when (result &
// (ISMEX_REPLIED | ISMEX_SEND)) == ISMEX_SEND.
#define ISMEX_REPLIED 0x00000008

// ---------------------------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------------------------

#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
// Sends WM_PAINT to the affected windows before RedrawWindow returns. RDW_ERASENOW does only the
// frame and background at once and leaves WM_PAINT for its usual turn.
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800

#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT

// ---------------------------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------------------------

#define VK_LBUTTON 0x01
// Mouse buttons share the number space with keys, so the key state calls accept them too. Their
// clicks arrive as mouse messages, not as WM_KEYDOWN.
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_XBUTTON1 0x05
#define VK_XBUTTON2 0x06
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
// The Alt key. While it is held, keys arrive as WM_SYSKEYDOWN and WM_SYSCHAR rather than
// WM_KEYDOWN and WM_CHAR.
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_KANA 0x15
// Shares its code with VK_KANA, as VK_KANJI does with VK_HANJA. The keyboard layout decides which
// is meant, and the pairs can't be separate case labels.
#define VK_HANGUL 0x15
#define VK_JUNJA 0x17
#define VK_FINAL 0x18
#define VK_HANJA 0x19
#define VK_KANJI 0x19
#define VK_ESCAPE 0x1B
#define VK_CONVERT 0x1C
#define VK_NONCONVERT 0x1D
#define VK_ACCEPT 0x1E
#define VK_MODECHANGE 0x1F
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_EXECUTE 0x2B
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A.
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_SLEEP 0x5F
// The ten digits are consecutive, so vk - VK_NUMPAD0 gives the digit: 0x67 - 0x60 is 7. With Num
// Lock off the same keys report VK_HOME, VK_LEFT and so on.
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
// F1 to F24 are consecutive: vk - VK_F1 + 1 is the key's number, so 0x7B gives 12.
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_F13 0x7C
#define VK_F14 0x7D
#define VK_F15 0x7E
#define VK_F16 0x7F
#define VK_F17 0x80
#define VK_F18 0x81
#define VK_F19 0x82
#define VK_F20 0x83
#define VK_F21 0x84
#define VK_F22 0x85
#define VK_F23 0x86
#define VK_F24 0x87
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
// The left and right codes are for GetKeyState and GetAsyncKeyState. Keyboard messages carry the
// plain VK_SHIFT, VK_CONTROL or VK_MENU in wParam.
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_BROWSER_BACK 0xA6
#define VK_BROWSER_FORWARD 0xA7
#define VK_VOLUME_MUTE 0xAD
#define VK_VOLUME_DOWN 0xAE
#define VK_VOLUME_UP 0xAF
#define VK_MEDIA_NEXT_TRACK 0xB0
#define VK_MEDIA_PREV_TRACK 0xB1
#define VK_MEDIA_STOP 0xB2
#define VK_MEDIA_PLAY_PAUSE 0xB3
// The character on the numbered OEM keys depends on the keyboard layout. For text use WM_CHAR
// rather than mapping these codes by hand.
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE
#define VK_OEM_102 0xE2
// Replaces the real key code when an input method editor has taken the key, so shortcut handling
// should let it pass.
#define VK_PROCESSKEY 0xE5
// Carries a Unicode character sent as if typed. The character itself becomes available through
// TranslateMessage as WM_CHAR.
#define VK_PACKET 0xE7

// ---------------------------------------------------------------------------------------------
// Cursors, icons, system metrics and parameters
// ---------------------------------------------------------------------------------------------

#define IDC_ARROW MAKEINTRESOURCEW(32512)
// System cursors are loaded with a null hInstance. Their numbers overlap with the IDI_ icons
// (32512 is both IDC_ARROW and IDI_APPLICATION), so LoadCursorW or LoadIconW decides which
// resource is meant.
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_UPARROW MAKEINTRESOURCEW(32516)
#define IDC_SIZE MAKEINTRESOURCEW(32640)
#define IDC_ICON MAKEINTRESOURCEW(32641)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)
#define IDC_HELP MAKEINTRESOURCEW(32651)

#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_HAND MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEW(32515)
#define IDI_ASTERISK MAKEINTRESOURCEW(32516)
#define IDI_WINLOGO MAKEINTRESOURCEW(32517)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CYKANJIWINDOW 18
#define SM_MOUSEPRESENT 19
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_DEBUG 22
#define SM_SWAPBUTTON 23
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXICONSPACING 38
#define SM_CYICONSPACING 39
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
#define SM_CMOUSEBUTTONS 43
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXMAXTRACK 59
#define SM_CYMAXTRACK 60
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_NETWORK 63
#define SM_CXDRAG 68
#define SM_CYDRAG 69
#define SM_MOUSEWHEELPRESENT 75
// The left edge of the area spanning the monitors, relative to the primary one. It is negative
// when a monitor stands to the left, so coordinates below zero are valid.
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80
#define SM_REMOTESESSION 0x1000

// The type behind pvParam depends on the action: a BOOL here, a RECT for SPI_GETWORKAREA, a UINT
// for SPI_GETWHEELSCROLLLINES. The compiler can't check it, because the parameter is an untyped
// pointer.
#define SPI_GETBEEP 0x0001
#define SPI_GETSCREENSAVEACTIVE 0x0010
#define SPI_SETSCREENSAVEACTIVE 0x0011
#define SPI_GETWORKAREA 0x0030
#define SPI_GETKEYBOARDDELAY 0x0016
#define SPI_GETKEYBOARDSPEED 0x000A
#define SPI_GETDRAGFULLWINDOWS 0x0026
// Lines to scroll per WHEEL_DELTA: with a setting of 3, a delta of -240 means six lines. The
// largest UINT value stands for a whole page and must not be multiplied.
#define SPI_GETWHEELSCROLLLINES 0x0068
#define SPI_GETMOUSEHOVERTIME 0x0066
#define SPIF_UPDATEINIFILE 0x0001
#define SPIF_SENDCHANGE 0x0002

// ---------------------------------------------------------------------------------------------
// Message boxes and dialog results
// ---------------------------------------------------------------------------------------------

#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
// The button sets are numbers, not flags: 3 is not a mix of MB_OKCANCEL and MB_ABORTRETRYIGNORE.
// Extract the set with MB_TYPEMASK and compare for equality.
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
// Equal to MB_ICONHAND | MB_ICONQUESTION as bits, so testing for a single icon bit misfires.
// Compare uType & MB_ICONMASK instead.
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_USERICON 0x00000080L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_HELP 0x00004000L
#define MB_NOFOCUS 0x00008000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_DEFAULT_DESKTOP_ONLY 0x00020000L
#define MB_TOPMOST 0x00040000L
#define MB_RIGHT 0x00080000L
#define MB_RTLREADING 0x00100000L
#define MB_SERVICE_NOTIFICATION 0x00200000L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
// Shifted right by 8 this field is the zero-based default button: MB_DEFBUTTON3 is 0x200 and gives
// 2.
#define MB_DEFMASK 0x00000F00L
#define MB_MODEMASK 0x00003000L
#define MB_MISCMASK 0x0000C000L

#define IDOK 1
// Also the result of pressing Esc or closing the box when it has a Cancel button. The ids start at
// 1, which leaves 0 for MessageBoxW to report failure.
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11

// MessageBeep types (also MB_OK and the MB_ICON values)
#define MB_BEEP_SIMPLE 0xFFFFFFFF

// ---------------------------------------------------------------------------------------------
// Functions
// ---------------------------------------------------------------------------------------------

extern "C" {

// Classes
ZP_EXPORT ATOM WINAPI RegisterClassW(const WNDCLASSW* lpWndClass);
ZP_EXPORT ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* lpwcx);
// Fails while a window of the class still exists, so destroy the windows first.
ZP_EXPORT BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
ZP_EXPORT BOOL WINAPI GetClassInfoW(HINSTANCE hInstance, LPCWSTR lpClassName, LPWNDCLASSW lpWndClass);
ZP_EXPORT BOOL WINAPI GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx);
// nMaxCount is in characters and includes the terminator. The result is the number of characters
// copied without it, and longer names are cut.
ZP_EXPORT int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount);
ZP_EXPORT ULONG_PTR WINAPI GetClassLongPtrW(HWND hWnd, int nIndex);
// Changes the class, so existing windows that use the value are affected as well. To replace the
// procedure of one window, use SetWindowLongPtrW with GWLP_WNDPROC.
ZP_EXPORT ULONG_PTR WINAPI SetClassLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
ZP_EXPORT DWORD WINAPI GetClassLongW(HWND hWnd, int nIndex);
ZP_EXPORT DWORD WINAPI SetClassLongW(HWND hWnd, int nIndex, LONG dwNewLong);

// Creating and destroying
ZP_EXPORT HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName,
                                      DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                                      HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
// Works only on the thread that created the window, and takes child and owned windows along with
// it.
ZP_EXPORT BOOL WINAPI DestroyWindow(HWND hWnd);
ZP_EXPORT BOOL WINAPI IsWindow(HWND hWnd);
// Needs WS_VISIBLE on the window and on its ancestors, so a child of a hidden parent reports FALSE
// although its own style bit is set.
ZP_EXPORT BOOL WINAPI IsWindowVisible(HWND hWnd);
ZP_EXPORT BOOL WINAPI IsWindowEnabled(HWND hWnd);
// Returns the earlier state, not success: nonzero if the window was disabled before the call.
ZP_EXPORT BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable);
ZP_EXPORT BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd);
ZP_EXPORT BOOL WINAPI IsIconic(HWND hWnd);
ZP_EXPORT BOOL WINAPI IsZoomed(HWND hWnd);
ZP_EXPORT DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);
ZP_EXPORT HWND WINAPI GetDesktopWindow(void);

// Placement
ZP_EXPORT BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
ZP_EXPORT BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
ZP_EXPORT BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
ZP_EXPORT BOOL WINAPI BringWindowToTop(HWND hWnd);
ZP_EXPORT BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
ZP_EXPORT BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
ZP_EXPORT BOOL WINAPI GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl);
ZP_EXPORT BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint);
ZP_EXPORT BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint);
// Converts cPoints points in one go; a RECT can be passed as two. Null for either window means
// screen coordinates.
ZP_EXPORT int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints);
ZP_EXPORT BOOL WINAPI AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu);
ZP_EXPORT BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle);
ZP_EXPORT HWND WINAPI WindowFromPoint(POINT Point);
ZP_EXPORT HWND WINAPI ChildWindowFromPoint(HWND hWndParent, POINT Point);

// Relations
ZP_EXPORT HWND WINAPI GetParent(HWND hWnd);
// Does not touch WS_CHILD or WS_POPUP. When a window changes between child and top level, the
// caller has to change the styles too.
ZP_EXPORT HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent);
ZP_EXPORT HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags);
ZP_EXPORT HWND WINAPI GetWindow(HWND hWnd, UINT uCmd);
ZP_EXPORT HWND WINAPI GetTopWindow(HWND hWnd);
ZP_EXPORT HWND WINAPI GetNextWindow(HWND hWnd, UINT wCmd);
ZP_EXPORT int WINAPI GetDlgCtrlID(HWND hWnd);
ZP_EXPORT HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);
ZP_EXPORT BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam);
ZP_EXPORT HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName);

// Window data
ZP_EXPORT LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex);
ZP_EXPORT LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);
ZP_EXPORT LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex);
// Returns the previous value, which can rightly be 0. To tell that from an error, clear the last
// error before the call and look at it afterwards.
ZP_EXPORT LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
ZP_EXPORT BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString);
// Takes a size that includes the terminator, so allocate GetWindowTextLengthW plus one.
ZP_EXPORT int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
ZP_EXPORT int WINAPI GetWindowTextLengthW(HWND hWnd);
ZP_EXPORT BOOL WINAPI SetPropW(HWND hWnd, LPCWSTR lpString, HANDLE hData);
ZP_EXPORT HANDLE WINAPI GetPropW(HWND hWnd, LPCWSTR lpString);
// Hands back the stored handle without freeing what it refers to. Remove properties before the
// window is gone, in WM_NCDESTROY at the latest.
ZP_EXPORT HANDLE WINAPI RemovePropW(HWND hWnd, LPCWSTR lpString);

// Hooks (WH_CBT on the calling thread; dwThreadId 0 or the calling thread's id)
ZP_EXPORT HHOOK WINAPI SetWindowsHookExW(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId);
ZP_EXPORT BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk);
ZP_EXPORT LRESULT WINAPI CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam);

// Procedures
ZP_EXPORT LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Messages a procedure does not handle have to end here. This is what validates an unhandled
// WM_PAINT and turns WM_CLOSE into DestroyWindow.
ZP_EXPORT LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);

// Messages
ZP_EXPORT LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// The return value says only whether the call completed; 0 means failure or timeout. The answer of
// the window procedure goes to lpdwResult.
ZP_EXPORT LRESULT WINAPI SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam,
                                             UINT fuFlags, UINT uTimeout, PDWORD_PTR lpdwResult);
ZP_EXPORT BOOL WINAPI SendNotifyMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// Returns before the message is handled, so memory that lParam points to must outlive the call. A
// pointer to a local variable would be stale by then.
ZP_EXPORT BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
ZP_EXPORT BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
// Only requests the end of the loop: the messages already posted are still delivered before
// WM_QUIT appears.
ZP_EXPORT VOID WINAPI PostQuitMessage(int nExitCode);
// Has three outcomes despite the BOOL: positive for a message, 0 for WM_QUIT and -1 for an error.
// Loop while the result is greater than 0, because a plain truth test keeps running on -1.
ZP_EXPORT BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
ZP_EXPORT BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
// Call it before DispatchMessageW. It leaves the key message unchanged and posts the matching
// character message for a later turn of the loop.
ZP_EXPORT BOOL WINAPI TranslateMessage(const MSG* lpMsg);
ZP_EXPORT LRESULT WINAPI DispatchMessageW(const MSG* lpMsg);
ZP_EXPORT BOOL WINAPI WaitMessage(void);
ZP_EXPORT DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll,
                                                 DWORD dwMilliseconds, DWORD dwWakeMask);
// Takes the timeout as third argument, where MsgWaitForMultipleObjects has fWaitAll; here waiting
// for all is the MWMO_WAITALL flag. A result of WAIT_OBJECT_0 + nCount means input arrived rather
// than a handle being signaled.
ZP_EXPORT DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles, DWORD dwMilliseconds,
                                                   DWORD dwWakeMask, DWORD dwFlags);
// The high word tells what is in the queue now, the low word what was added since the last check.
ZP_EXPORT DWORD WINAPI GetQueueStatus(UINT flags);
ZP_EXPORT BOOL WINAPI GetInputState(void);
ZP_EXPORT LONG WINAPI GetMessageTime(void);
ZP_EXPORT DWORD WINAPI GetMessagePos(void);
ZP_EXPORT BOOL WINAPI InSendMessage(void);
ZP_EXPORT DWORD WINAPI InSendMessageEx(LPVOID lpReserved);
ZP_EXPORT BOOL WINAPI ReplyMessage(LRESULT lResult);
ZP_EXPORT UINT WINAPI RegisterWindowMessageW(LPCWSTR lpString);

// Painting state (GetDC, ReleaseDC, GetWindowDC, BeginPaint, EndPaint, FillRect and FrameRect
// are carried out by the drawing layer)
ZP_EXPORT HDC WINAPI GetDC(HWND hWnd);
ZP_EXPORT HDC WINAPI GetWindowDC(HWND hWnd);
// Balances GetDC or GetWindowDC. A context from BeginPaint goes back through EndPaint instead.
ZP_EXPORT int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
ZP_EXPORT HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
ZP_EXPORT BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
ZP_EXPORT int WINAPI FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
ZP_EXPORT int WINAPI FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
// A null lpRect means the whole client area. Calls accumulate into one area, so many small
// invalidations lead to a single WM_PAINT.
ZP_EXPORT BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
ZP_EXPORT BOOL WINAPI InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase);
ZP_EXPORT BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect);
ZP_EXPORT BOOL WINAPI ValidateRgn(HWND hWnd, HRGN hRgn);
// Sends WM_PAINT directly to the procedure, past the queue, and does nothing if there is no area
// to repaint.
ZP_EXPORT BOOL WINAPI UpdateWindow(HWND hWnd);
// Ask before BeginPaint, which validates the area and leaves nothing to report.
ZP_EXPORT BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase);
ZP_EXPORT BOOL WINAPI RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags);
ZP_EXPORT BOOL WINAPI LockWindowUpdate(HWND hWndLock);

// System colours, metrics and parameters
ZP_EXPORT DWORD WINAPI GetSysColor(int nIndex);
// The brush belongs to the system and must not be deleted by the caller.
ZP_EXPORT HBRUSH WINAPI GetSysColorBrush(int nIndex);
ZP_EXPORT int WINAPI GetSystemMetrics(int nIndex);
ZP_EXPORT BOOL WINAPI SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);
ZP_EXPORT BOOL WINAPI MessageBeep(UINT uType);
ZP_EXPORT UINT WINAPI GetDoubleClickTime(void);

// Activation and focus
ZP_EXPORT HWND WINAPI GetActiveWindow(void);
ZP_EXPORT HWND WINAPI SetActiveWindow(HWND hWnd);
ZP_EXPORT HWND WINAPI GetForegroundWindow(void);
ZP_EXPORT BOOL WINAPI SetForegroundWindow(HWND hWnd);
ZP_EXPORT HWND WINAPI SetFocus(HWND hWnd);
ZP_EXPORT HWND WINAPI GetFocus(void);

// Mouse and keyboard
ZP_EXPORT HWND WINAPI SetCapture(HWND hWnd);
ZP_EXPORT BOOL WINAPI ReleaseCapture(void);
ZP_EXPORT HWND WINAPI GetCapture(void);
// The high bit means down, so the SHORT is negative while the key is held; the low bit is the
// toggle state of keys such as Caps Lock. The state matches the last message taken from the queue,
// whereas GetAsyncKeyState reads the present one.
ZP_EXPORT SHORT WINAPI GetKeyState(int nVirtKey);
ZP_EXPORT SHORT WINAPI GetAsyncKeyState(int vKey);
ZP_EXPORT BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack);
ZP_EXPORT BOOL WINAPI DragDetect(HWND hwnd, POINT pt);

// Cursors and icons
ZP_EXPORT HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
// Both planes have one bit per pixel. AND 1 with XOR 0 leaves the screen visible, AND 0 draws
// black or white according to the XOR bit, and 1 with 1 inverts.
ZP_EXPORT HCURSOR WINAPI CreateCursor(HINSTANCE hInst, int xHotSpot, int yHotSpot, int nWidth, int nHeight,
                                      const VOID* pvANDPlane, const VOID* pvXORPlane);
ZP_EXPORT BOOL WINAPI DestroyCursor(HCURSOR hCursor);
ZP_EXPORT HCURSOR WINAPI SetCursor(HCURSOR hCursor);
ZP_EXPORT HCURSOR WINAPI GetCursor(void);
ZP_EXPORT BOOL WINAPI GetCursorPos(LPPOINT lpPoint);
ZP_EXPORT BOOL WINAPI SetCursorPos(int X, int Y);
// Works on a counter, with the cursor visible while it is 0 or more. Two calls with FALSE need two
// with TRUE to bring it back.
ZP_EXPORT int WINAPI ShowCursor(BOOL bShow);
ZP_EXPORT BOOL WINAPI ClipCursor(const RECT* lpRect);
ZP_EXPORT HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
ZP_EXPORT BOOL WINAPI DestroyIcon(HICON hIcon);

// Timers
ZP_EXPORT UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
// Does not remove a WM_TIMER already posted, so a handler can still see one tick after the timer
// has been stopped.
ZP_EXPORT BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// Message boxes
ZP_EXPORT int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);

// Rectangles
ZP_EXPORT BOOL WINAPI SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom);
ZP_EXPORT BOOL WINAPI SetRectEmpty(LPRECT lprc);
ZP_EXPORT BOOL WINAPI CopyRect(LPRECT lprcDst, const RECT* lprcSrc);
ZP_EXPORT BOOL WINAPI IsRectEmpty(const RECT* lprc);
// Left and top are inside, right and bottom outside. In the rectangle 0, 0, 10, 10 the point 9, 9
// counts and 10, 10 does not, so adjoining rectangles never both claim a point.
ZP_EXPORT BOOL WINAPI PtInRect(const RECT* lprc, POINT pt);
// Moves each side outward, so the width grows by twice dx: 10 wide with dx 2 becomes 14. Negative
// values shrink it.
ZP_EXPORT BOOL WINAPI InflateRect(LPRECT lprc, int dx, int dy);
ZP_EXPORT BOOL WINAPI OffsetRect(LPRECT lprc, int dx, int dy);
ZP_EXPORT BOOL WINAPI IntersectRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
// Gives the smallest rectangle around both, which may cover area in neither. An empty source is
// ignored.
ZP_EXPORT BOOL WINAPI UnionRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
// Cuts only when the remainder is still a rectangle. From 0, 0, 10, 10, removing 6, 0, 10, 10
// leaves 0, 0, 6, 10, but removing the corner 6, 6, 10, 10 leaves the source whole.
ZP_EXPORT BOOL WINAPI SubtractRect(LPRECT lprcDst, const RECT* lprcSrc1, const RECT* lprcSrc2);
ZP_EXPORT BOOL WINAPI EqualRect(const RECT* lprc1, const RECT* lprc2);

}  // extern "C"

// L"" literals in window, class, property, resource and message-box calls (zp/WideText.h).
#include "zp/WideText.h"
// The list matches the functions above that take an LPCWSTR argument directly, so a new prototype
// of that kind needs an entry too. The registration calls are absent because their names travel
// inside a structure.
ZP_WIDE_TEXT_CALL(UnregisterClassW)
ZP_WIDE_TEXT_CALL(GetClassInfoW)
ZP_WIDE_TEXT_CALL(GetClassInfoExW)
ZP_WIDE_TEXT_CALL(CreateWindowExW)
ZP_WIDE_TEXT_CALL(FindWindowW)
ZP_WIDE_TEXT_CALL(SetWindowTextW)
ZP_WIDE_TEXT_CALL(SetPropW)
ZP_WIDE_TEXT_CALL(GetPropW)
ZP_WIDE_TEXT_CALL(RemovePropW)
ZP_WIDE_TEXT_CALL(RegisterWindowMessageW)
ZP_WIDE_TEXT_CALL(LoadCursorW)
ZP_WIDE_TEXT_CALL(LoadIconW)
ZP_WIDE_TEXT_CALL(MessageBoxW)

// The unsuffixed names of a UNICODE build (SendMessage for SendMessageW...) are in
// zp/SystemNamesOn.h; CreateWindow, the one that is a call of another function, is here.
#define CreateWindowW(lpClassName, lpWindowName, dwStyle, x, y, nWidth, nHeight, hWndParent, hMenu, hInstance, \
                      lpParam)                                                                              \
    CreateWindowExW(0L, lpClassName, lpWindowName, dwStyle, x, y, nWidth, nHeight, hWndParent, hMenu,      \
                    hInstance, lpParam)
