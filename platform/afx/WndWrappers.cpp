// CWnd's thin members over the window functions, and its default message handlers.
#include "afxwin.h"
#include "SafeHandles.h"

// Forwards CWnd calls to the window functions of the same name, using m_hWnd, and turns returned
// handles into objects through FromHandle. Those objects may be temporary wrappers, so callers
// should use them at once and not store them. Geometry members leave a null pointer alone, and
// several others check for a missing window because the system gives a null handle a meaning of
// its own. The handlers at the end hand the message recorded by the dispatcher to Default(), so a
// derived handler can call its base version to keep the standard behaviour.
const CWnd CWnd::wndTop(HWND_TOP);
// These wrap special values for the insert-after argument of SetWindowPos, not real windows. The
// constructor does not map them, so their destructors destroy nothing.
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

// ---- State and geometry ---------------------------------------------------------------------------

BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

// Takes edges and passes on a size: {10, 20, 110, 70} gives a width of 100 and a height of 50.
void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint)
{
    if (lpRect)
        MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    return ::SetWindowPos(m_hWnd, zp::afx::HwndOf(pWndInsertAfter), x, y, cx, cy, nFlags);
}

// On failure, such as when there is no window, the caller gets an empty rectangle and not leftover
// values.
void CWnd::GetClientRect(LPRECT lpRect) const
{
    if (lpRect && !::GetClientRect(m_hWnd, lpRect))
        *lpRect = RECT{};
}

void CWnd::GetWindowRect(LPRECT lpRect) const
{
    if (lpRect && !::GetWindowRect(m_hWnd, lpRect))
        *lpRect = RECT{};
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const
{
    if (lpPoint)
        ::ClientToScreen(m_hWnd, lpPoint);
}

// The rectangle is handled as its two corner points, hence the count of 2. With the client origin
// at screen position (100, 50), {0, 0, 20, 10} becomes {100, 50, 120, 60}. A null target window
// stands for the screen.
void CWnd::ClientToScreen(LPRECT lpRect) const
{
    if (lpRect)
        ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(lpRect), 2);
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const
{
    if (lpPoint)
        ::ScreenToClient(m_hWnd, lpPoint);
}

void CWnd::ScreenToClient(LPRECT lpRect) const
{
    if (lpRect)
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(lpRect), 2);
}

// The caller must supply room for nCount points, which are converted in place.
void CWnd::MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const
{
    if (lpPoint)
        ::MapWindowPoints(m_hWnd, zp::afx::HwndOf(pwndTo), lpPoint, nCount);
}

void CWnd::MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const
{
    if (lpRect)
        ::MapWindowPoints(m_hWnd, zp::afx::HwndOf(pwndTo), reinterpret_cast<LPPOINT>(lpRect), 2);
}

void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    CRect rcWnd;
    GetWindowRect(&rcWnd);
    CRect rcArea;
    // Without an alternate owner, a top-level window is centred on its owner and a child in its
    // parent, as GetParent returns either.
    HWND hCenter = pAlternateOwner ? pAlternateOwner->m_hWnd : ::GetParent(m_hWnd);
    // A child's position is given in its parent's client coordinates, so the area starts at 0, 0.
    // Other windows are placed in screen coordinates and need the window rectangle.
    if (GetStyle() & WS_CHILD) {
        ::GetClientRect(hCenter, &rcArea);
    } else if (hCenter) {
        ::GetWindowRect(hCenter, &rcArea);
    } else {
        // No owner to centre on, so the primary screen is used.
        rcArea.SetRect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    }
    // Half the spare space goes on each side: for an area 1920 wide starting at 0 and a window 400
    // wide, x is (1920 - 400) / 2 = 760.
    int x = rcArea.left + (rcArea.Width() - rcWnd.Width()) / 2;
    int y = rcArea.top + (rcArea.Height() - rcWnd.Height()) / 2;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
// The result tells whether the window was disabled before, not whether the call succeeded.
BOOL CWnd::EnableWindow(BOOL bEnable) { return ::EnableWindow(m_hWnd, bEnable); }
BOOL CWnd::IsChild(const CWnd* pWnd) const { return ::IsChild(m_hWnd, zp::afx::HwndOf(pWnd)); }
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }

// Shared by ModifyStyle and ModifyStyleEx, which differ in the index. FALSE means either that
// there is no window or that the style already had the wanted value.
static BOOL ModifyStyleOf(HWND hWnd, int nIndex, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    if (!::IsWindow(hWnd))
        return FALSE;
    DWORD style = static_cast<DWORD>(::GetWindowLongW(hWnd, nIndex));
    // Removal comes first, so a bit named in both masks ends up set: style 0110 with remove 0010
    // and add 0011 gives 0111.
    DWORD newStyle = (style & ~dwRemove) | dwAdd;
    if (style == newStyle)
        return FALSE;
    ::SetWindowLongW(hWnd, nIndex, static_cast<LONG>(newStyle));
    // Frame styles are cached by the system; passing SWP_FRAMECHANGED here makes a change to them
    // take effect. Size, position and order stay as they are.
    if (nFlags)
        ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyStyleOf(m_hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyStyleOf(m_hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

// Returns the previous ID, as SetWindowLongPtrW does.
int CWnd::SetDlgCtrlID(int nID)
{
    return static_cast<int>(::SetWindowLongPtrW(m_hWnd, GWLP_ID, nID));
}

CWnd* CWnd::GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

// Returns the former parent, not the new one.
CWnd* CWnd::SetParent(CWnd* pWndNewParent)
{
    return FromHandle(::SetParent(m_hWnd, zp::afx::HwndOf(pWndNewParent)));
}

// Climbs while the window has the child style. For a button in a panel in a frame, hTop moves from
// button to panel to frame, and the loop ends because the frame is not a child. A child without a
// parent yields itself.
CWnd* CWnd::GetTopLevelParent() const
{
    if (!m_hWnd)
        return nullptr;
    HWND hTop = m_hWnd;
    for (HWND h = m_hWnd; h && (::GetWindowLongW(h, GWL_STYLE) & WS_CHILD); h = ::GetParent(h))
        hTop = ::GetParent(h) ? ::GetParent(h) : h;
    return FromHandle(hTop);
}

// Starts at the parent, so a frame does not find itself. Temporary wrappers are plain CWnd objects
// and fail the class test, so just frames with a permanent object are found.
CFrameWnd* CWnd::GetParentFrame() const
{
    for (CWnd* p = GetParent(); p; p = p->GetParent())
        if (p->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            return static_cast<CFrameWnd*>(p);
    return nullptr;
}

// Finds a window fit to own a dialog or popup, starting from the given parent or else the main
// window. Null comes back if there is neither.
CWnd* PASCAL CWnd::GetSafeOwner_(HWND hParent)
{
    HWND h = hParent;
    if (!h) {
        CWnd* pMain = AfxGetMainWnd();
        h = pMain ? pMain->m_hWnd : nullptr;
    }
    // A child window cannot be an owner, so the search climbs to the first window without the
    // child style.
    while (h && (::GetWindowLongW(h, GWL_STYLE) & WS_CHILD))
        h = ::GetParent(h);
    return FromHandle(h);
}

CWnd* CWnd::GetSafeOwner(CWnd* pParent) const { return GetSafeOwner_(zp::afx::HwndOf(pParent)); }

void CWnd::SetWindowText(LPCWSTR lpszString) { ::SetWindowTextW(m_hWnd, lpszString); }

int CWnd::GetWindowText(LPWSTR lpszStringBuf, int nMaxCount) const
{
    return ::GetWindowTextW(m_hWnd, lpszStringBuf, nMaxCount);
}

void CWnd::GetWindowText(CString& rString) const
{
    // A window without text and a failed call both give 0, and the string is emptied in either
    // case.
    int n = ::GetWindowTextLengthW(m_hWnd);
    if (n <= 0) {
        rString.Empty();
        return;
    }
    // The buffer needs one place more than the length for the terminator: for "abc", n is 3 and 4
    // characters are reserved. The reported length can exceed the real one, so the string is cut
    // to the count actually copied.
    LPWSTR p = rString.GetBuffer(n + 1);
    int got = ::GetWindowTextW(m_hWnd, p, n + 1);
    rString.ReleaseBuffer(got > 0 ? got : 0);
}

int CWnd::GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }

// ---- Painting -------------------------------------------------------------------------------------

// A null window means "every window" or "the thread" to several system calls; an object without a
// window must never reach those meanings, so these members do nothing without one.
void CWnd::Invalidate(BOOL bErase)
{
    if (m_hWnd)
        ::InvalidateRect(m_hWnd, nullptr, bErase);
}

void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase)
{
    if (m_hWnd)
        ::InvalidateRect(m_hWnd, lpRect, bErase);
}

void CWnd::ValidateRect(LPCRECT lpRect)
{
    if (m_hWnd)
        ::ValidateRect(m_hWnd, lpRect);
}

void CWnd::UpdateWindow()
{
    if (m_hWnd)
        ::UpdateWindow(m_hWnd);
}

BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, CRgn* prgnUpdate, UINT flags)
{
    return ::RedrawWindow(m_hWnd, lpRectUpdate, static_cast<HRGN>(zp::afx::HandleOf(prgnUpdate)), flags);
}

// The check matters because GetDC with a null handle would return a device context for the whole
// screen. Each context obtained here must be given back with ReleaseDC.
CDC* CWnd::GetDC() { return m_hWnd ? CDC::FromHandle(::GetDC(m_hWnd)) : nullptr; }
CDC* CWnd::GetWindowDC() { return m_hWnd ? CDC::FromHandle(::GetWindowDC(m_hWnd)) : nullptr; }
int CWnd::ReleaseDC(CDC* pDC) { return ::ReleaseDC(m_hWnd, zp::afx::HdcOf(pDC)); }
// Belongs in a WM_PAINT handler and must be matched by EndPaint with the same structure.
CDC* CWnd::BeginPaint(LPPAINTSTRUCT lpPaint) { return CDC::FromHandle(::BeginPaint(m_hWnd, lpPaint)); }
void CWnd::EndPaint(LPPAINTSTRUCT lpPaint) { ::EndPaint(m_hWnd, lpPaint); }

// ---- Input, timers and messages -------------------------------------------------------------------

CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
// Null if the window with the focus belongs to another thread's input queue.
CWnd* PASCAL CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
CWnd* PASCAL CWnd::GetCapture() { return FromHandle(::GetCapture()); }

// Accepting dropped files is an extended style bit, so it is added or removed through
// ModifyStyleEx.
void CWnd::DragAcceptFiles(BOOL bAccept) { ModifyStyleEx(bAccept ? 0 : WS_EX_ACCEPTFILES, bAccept ? WS_EX_ACCEPTFILES : 0); }

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    // Without a window the system would make a thread timer that this object could never kill.
    return m_hWnd ? ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer) : 0;
}

// Has the same window check as SetTimer, so a timer belonging to the thread is not stopped by
// mistake.
BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return m_hWnd ? ::KillTimer(m_hWnd, nIDEvent) : FALSE; }

// Messages are often sent through a pointer that may be null (AfxGetMainWnd(), GetParent()): that
// gives the failure result instead of a crash, like a window-less object.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND hWnd = GetSafeHwnd();
    return hWnd ? ::SendMessageW(hWnd, message, wParam, lParam) : 0;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null window would post to the thread's queue instead of failing.
    HWND hWnd = GetSafeHwnd();
    return hWnd ? ::PostMessageW(hWnd, message, wParam, lParam) : FALSE;
}

int CWnd::MessageBox(LPCWSTR lpszText, LPCWSTR lpszCaption, UINT nType)
{
    // Without a caption the application's name is shown. A null m_hWnd gives a box with no owner.
    return ::MessageBoxW(m_hWnd, lpszText, lpszCaption ? lpszCaption : AfxGetAppName(), nType);
}

// ---- Default handlers: each passes its message to the default processing --------------------------

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
// CWnd's map does not list this handler or those below, so they run when a derived class calls
// them or maps them. Their parameters are unnamed because Default() takes the values from the
// recorded message.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
// Default processing validates the window. An override that neither calls this nor uses BeginPaint
// would receive WM_PAINT again and again.
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
// For an ordinary window the default turns this message into WM_CONTEXTMENU, so an override that
// skips it also suppresses OnContextMenu.
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDblClk(UINT, CPoint) { Default(); }
// The default for an ordinary window passes the wheel on to the parent.
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
// In a subclassed control the default is the control's own procedure, so an override that does not
// call the base keeps the key from the control.
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
// The system's Alt key handling, Alt+F4 included, sits in the default processing and is lost
// without this call.
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyUp(UINT, UINT, UINT) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
// The default for an ordinary window destroys it; an override keeps the window open by not calling
// this.
void CWnd::OnClose() { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnDropFiles(HDROP) { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
UINT CWnd::OnNcHitTest(CPoint) { return static_cast<UINT>(Default()); }
// WM_SIZE and WM_MOVE are produced by the default processing of this message, so OnSize and OnMove
// stay silent if an override leaves it out.
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
// Dragging the caption or a border starts in the default processing.
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnNcRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnNcMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnNcPaint() { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnCancelMode() { Default(); }
void CWnd::OnMouseLeave() { Default(); }
// Moving, sizing, minimizing and closing from the system menu are carried out by the default, so
// an override should pass on the commands it does not handle.
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
BOOL CWnd::OnQueryNewPalette() { return static_cast<BOOL>(Default()); }
void CWnd::OnPaletteChanged(CWnd*) { Default(); }
