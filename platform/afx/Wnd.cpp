// CWnd: the link between a window handle and its object, creation, and message dispatch through
// the message maps.
#include "afxwin.h"
#include "SafeHandles.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <set>
#include <string>

#include "ModuleState.h"
#include "ThreadState.h"

using zp::afx::CurrentThreadState;
using zp::afx::PermanentWnds;

// Creates windows for CWnd objects and routes their messages to member functions. CreateEx parks
// the object in the thread state's pWndInit, and a creation hook or AfxWndProc binds it to the new
// handle while the system is still creating the window. From then on AfxWndProc looks the handle
// up in the permanent map and calls WindowProc, which tries the message maps through OnWndMsg and
// DispatchEntry and falls back on DefWindowProc. WM_NCDESTROY ends the path: OnNcDestroy unbinds
// the handle and calls PostNcDestroy. The thread state also holds the current message, which
// Default() passes on.
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

// Only the cleanup at the end of a window's life is bound in the base map; every other default
// handler is reached by DefWindowProc when no map has an entry.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
    ON_WM_NCDESTROY()
END_MESSAGE_MAP()

namespace {

// Registered class names live here for the life of the process, so the pointers handed out stay valid.
std::mutex g_classNamesLock;
std::set<std::u16string>& ClassNames()
{
    // Allocated with new and not deleted, so no destructor at process exit can free a name that a
    // registered class still points to.
    static auto* names = new std::set<std::u16string>;
    return *names;
}

// Runs the object's procedure with the message recorded for Default(); a C++ exception thrown by a
// handler ends that message (reported), never the program.
LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    auto& ts = CurrentThreadState();
    // Handlers can send further messages and re-enter this function, so the outer message is kept
    // here and put back afterwards. Without that, Default() called after a nested SendMessage
    // would pass on the wrong message.
    MSG saved = ts.lastSentMsg;
    ts.lastSentMsg.hwnd = hWnd;
    ts.lastSentMsg.message = nMsg;
    ts.lastSentMsg.wParam = wParam;
    ts.lastSentMsg.lParam = lParam;
    LRESULT lResult = 0;
    try {
        lResult = pWnd->WindowProc(nMsg, wParam, lParam);
    } catch (CException* e) {
        WCHAR text[256] = {};
        e->GetErrorMessage(text, 256);
        std::fprintf(stderr, "zp_afx: message 0x%04X ended by an exception: %s\n", nMsg,
                     zp::Utf16ToUtf8(text).c_str());
        // The exception arrives as a pointer, so it has to be released through its own Delete()
        // once the text has been read.
        e->Delete();
        // The result must make creation fail if a handler threw during it: WM_CREATE signals
        // failure with -1, WM_NCCREATE with 0. Other messages give 0.
        lResult = (nMsg == WM_CREATE || nMsg == WM_NCCREATE) ? (nMsg == WM_CREATE ? -1 : 0) : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zp_afx: message 0x%04X ended by an exception: %s\n", nMsg, e.what());
        lResult = nMsg == WM_CREATE ? -1 : 0;
    }
    // Reached after a normal return and after a caught exception alike. The object may have
    // deleted itself in PostNcDestroy by now, so pWnd is used below just when the map still names
    // it.
    ts.lastSentMsg = saved;
    // A window whose last message never reached OnNcDestroy (a WindowProc that kept it) must not
    // leave its object mapped to a handle that is about to be gone.
    if (nMsg == WM_NCDESTROY && PermanentWnds().Find(hWnd) == pWnd)
        pWnd->Detach();
    return lResult;
}

// Gives a window that is being created to the CWnd whose CreateEx is running, and makes sure its
// messages reach AfxWndProc.
void AttachCreatingWindow(HWND hWnd)
{
    // Called from the hook and from AfxWndProc; whichever comes first does the work, and the
    // second call finds pWndInit null or the handle already mapped and returns.
    auto& ts = CurrentThreadState();
    CWnd* pWnd = ts.pWndInit;
    if (!pWnd || CWnd::FromHandlePermanent(hWnd))
        return;
    // Cleared before anything else, so that another window created on this thread is not handed
    // the same object.
    ts.pWndInit = nullptr;
    pWnd->Attach(hWnd);
    auto current = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hWnd, GWLP_WNDPROC));
    // A system class such as BUTTON brings its own procedure, which is replaced here and kept in
    // m_pfnSuper for default processing. A class registered with AfxWndProc needs no swap, and
    // storing AfxWndProc as m_pfnSuper would make DefWindowProc call back into itself without end.
    if (current != &AfxWndProc) {
        auto old = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
        pWnd->m_pfnSuper = old ? old : current;
    }
}

// Returns a reference so that CreateEx can both read and set the slot. Null means that no creation
// hook is in place on this thread.
HHOOK& CreateHook()
{
    thread_local HHOOK hook = nullptr;
    return hook;
}

LRESULT CALLBACK AfxCbtFilterHook(int code, WPARAM wParam, LPARAM lParam)
{
    // The system reports HCBT_CREATEWND before the window gets its first message, so the object
    // sees WM_NCCREATE and WM_CREATE as well.
    if (code == HCBT_CREATEWND)
        AttachCreatingWindow(reinterpret_cast<HWND>(wParam));
    return ::CallNextHookEx(CreateHook(), code, wParam, lParam);
}

// Searches one map, without its base maps, up to the AfxSig_end entry. Null tells OnWndMsg to go
// on with the next map.
const AFX_MSGMAP_ENTRY* FindEntry(const AFX_MSGMAP* map, UINT message)
{
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->nSig != AfxSig_end; ++e) {
        // In an entry with this message number, nSig is not a signature but the address of a
        // variable holding the real message number, read at each lookup. The test against 0 keeps
        // a variable that is still zero from matching WM_NULL.
        if (e->nMessage == 0xC000) {
            const UINT* registered = reinterpret_cast<const UINT*>(e->nSig);
            if (registered && *registered == message && message != 0)
                return e;
        } else if (e->nMessage == message && e->nCode == 0 && e->nID == 0 && e->nMessage != WM_COMMAND) {
            return e;
        }
    }
    return nullptr;
}

// The halves are sign-extended because coordinates can be negative, for instance on a monitor left
// of the primary one: a low word of 0xFFF6 becomes -10, not 65526.
CPoint PointOf(LPARAM lParam) { return CPoint(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))); }

}  // namespace

// ---- The window procedure -------------------------------------------------------------------------

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    // Covers a window whose class already uses AfxWndProc but which the hook did not bind: its
    // first message finds pWndInit still set and binds it here.
    if (!pWnd && CurrentThreadState().pWndInit) {
        AttachCreatingWindow(hWnd);
        pWnd = CWnd::FromHandlePermanent(hWnd);
    }
    // Windows of our classes without a permanent object, such as one that has been detached, still
    // get the system's default behaviour.
    if (!pWnd)
        return ::DefWindowProcW(hWnd, nMsg, wParam, lParam);
    return AfxCallWndProc(pWnd, hWnd, nMsg, wParam, lParam);
}

// Succeeds when the class already exists, so callers may register the same class repeatedly. The
// existing class is kept as it is and not compared with the one passed in.
BOOL AFXAPI AfxRegisterClass(WNDCLASSW* lpWndClass)
{
    if (!lpWndClass || !lpWndClass->lpszClassName)
        return FALSE;
    WNDCLASSW existing{};
    if (::GetClassInfoW(lpWndClass->hInstance, lpWndClass->lpszClassName, &existing))
        return TRUE;
    // The second lookup covers another thread registering the same class between the first lookup
    // and this call: RegisterClassW then fails, yet the class is there.
    return ::RegisterClassW(lpWndClass) != 0 ||
           ::GetClassInfoW(lpWndClass->hInstance, lpWndClass->lpszClassName, &existing);
}

// Builds the class name from its attributes, so equal arguments give the same name and share one
// class, while a different style, cursor, brush or icon gives another. Returns null if
// registration fails.
LPCWSTR AFXAPI AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon)
{
    HINSTANCE hInst = AfxGetInstanceHandle();
    // Large enough for 64-bit values: four pointers printed as 0x and 16 digits take 72
    // characters, the style up to 8, the prefix and separators 8, which makes 88 plus the
    // terminator.
    char narrow[128];
    std::snprintf(narrow, sizeof narrow, "Afx:%p:%x:%p:%p:%p", static_cast<void*>(hInst), nClassStyle,
                  static_cast<void*>(hCursor), static_cast<void*>(hbrBackground), static_cast<void*>(hIcon));
    std::u16string name = zp::Utf8ToUtf16(narrow);
    LPCWSTR stable;
    {
        std::lock_guard<std::mutex> guard(g_classNamesLock);
        // Inserting a name that is already there returns the existing element. Set elements do not
        // move when others are added, so the pointer stays good after the lock is released.
        stable = ClassNames().insert(name).first->c_str();
    }
    WNDCLASSW wc{};
    wc.style = nClassStyle;
    wc.lpfnWndProc = &AfxWndProc;
    wc.hInstance = hInst;
    wc.hCursor = hCursor;
    wc.hbrBackground = hbrBackground;
    wc.hIcon = hIcon;
    wc.lpszClassName = stable;
    if (!AfxRegisterClass(&wc))
        return nullptr;
    return stable;
}

namespace zp::afx {

// The class library's two built-in classes: plain child windows and frames.
void RegisterDefaultClasses(bool frame)
{
    // May be called before every creation, since AfxRegisterClass accepts a class that exists.
    WNDCLASSW wc{};
    wc.lpfnWndProc = &AfxWndProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    if (frame) {
        wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        // A system colour stands in for a brush handle as its index plus one, so that colour index
        // 0 is not mistaken for a null brush. The child class below leaves the brush null, so
        // default erasing paints nothing there.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
        wc.lpszClassName = AFX_WNDFRAME_CLASS_NAME;
    } else {
        wc.style = CS_DBLCLKS;
        wc.lpszClassName = AFX_WND_CLASS_NAME;
    }
    AfxRegisterClass(&wc);
}

}  // namespace zp::afx

// ---- Objects and handles --------------------------------------------------------------------------

CWnd::CWnd() : m_hWnd(nullptr), m_pfnSuper(nullptr) {}

// Stores the handle without entering it in the permanent map. Such an object is a mere wrapper:
// its destructor finds that it is not the mapped object and leaves the window alone.
CWnd::CWnd(HWND hWnd) : m_hWnd(hWnd), m_pfnSuper(nullptr) {}

// While DestroyWindow runs from here, the derived part of the object is already gone. The final
// messages therefore go through CWnd's own map and its empty PostNcDestroy, not the derived
// overrides; a class that needs its handlers to run must destroy the window earlier.
CWnd::~CWnd()
{
    if (!m_hWnd)
        return;
    HWND hWnd = m_hWnd;
    if (FromHandlePermanent(hWnd) == this) {
        // An object that dies before its window takes the window with it, as the class library does;
        // from another thread it can only let go of it.
        if (::GetWindowThreadProcessId(hWnd, nullptr) == ::GetCurrentThreadId() && ::IsWindow(hWnd))
            ::DestroyWindow(hWnd);
        PermanentWnds().Remove(hWnd, this);
    }
    m_hWnd = nullptr;
}

CWnd* PASCAL CWnd::FromHandlePermanent(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    return PermanentWnds().Find(hWnd);
}

// Prefers the permanent object and otherwise hands out a plain CWnd from this thread's temporary
// map; an invalid handle gives null. A temporary wrapper belongs to that map and ends with
// DeleteTempMap, so callers must neither delete it nor keep the pointer.
CWnd* PASCAL CWnd::FromHandle(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    if (CWnd* p = FromHandlePermanent(hWnd))
        return p;
    if (!::IsWindow(hWnd))
        return nullptr;
    return CurrentThreadState().tempWnds.Get(hWnd, [hWnd] { return std::make_unique<CWnd>(hWnd); });
}

// Clearing m_hWnd lets each wrapper's destructor return at once.
void PASCAL CWnd::DeleteTempMap() { CurrentThreadState().tempWnds.Release([](CWnd& w) { w.m_hWnd = nullptr; }); }

// Binds the object and handle but leaves the window procedure as it is. Messages reach the object
// just when that procedure is AfxWndProc; SubclassWindow does both steps.
BOOL CWnd::Attach(HWND hWndNew)
{
    if (hWndNew && FromHandlePermanent(hWndNew))
        return FALSE;  // another object already wraps the window
    return PermanentWnds().Bind(m_hWnd, hWndNew, this) ? TRUE : FALSE;
}

HWND CWnd::Detach() { return PermanentWnds().Unbind(m_hWnd, this); }

// Attaches before swapping the procedure, so that the first message through AfxWndProc already
// finds the object. In the other order it would bypass the control's own procedure and go to
// DefWindowProcW.
BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!::IsWindow(hWnd) || !Attach(hWnd))
        return FALSE;
    auto old = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    if (old != &AfxWndProc)
        m_pfnSuper = old;
    return TRUE;
}

// The window lives on and its handle is returned. The procedure is restored first, because that
// needs m_hWnd and Detach gives the handle up.
HWND CWnd::UnsubclassWindow()
{
    if (!m_hWnd)
        return nullptr;
    if (m_pfnSuper)
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

// ---- Creation -------------------------------------------------------------------------------------

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    // An override can change any field of cs, and CreateEx passes the changed values to the
    // system. One that leaves the class null should call this base version to get the default
    // child class.
    if (!cs.lpszClass) {
        zp::afx::RegisterDefaultClasses(false);
        cs.lpszClass = AFX_WND_CLASS_NAME;
    }
    return TRUE;
}

BOOL CWnd::Create(LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, void*)
{
    // A window made by Create is always a child.
    return CreateEx(0, lpszClassName, lpszWindowName, (dwStyle | WS_CHILD) & ~static_cast<DWORD>(WS_POPUP), rect,
                    pParentWnd, nID, nullptr);
}

// Turns the rectangle into position and size: {10, 20, 110, 70} becomes x 10, y 20, width 100,
// height 50. The ID travels in the menu argument, which the system reads as a control ID for child
// windows.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, zp::afx::HwndOf(pParentWnd),
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCWSTR lpszClassName, LPCWSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam)
{
    if (m_hWnd)
        return FALSE;  // one window per object
    CREATESTRUCT cs{};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = static_cast<LONG>(dwStyle);
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = lpParam;
    // A refusal still ends in PostNcDestroy, so an object that deletes itself there is freed.
    // Nothing after that call may touch a member.
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }

    auto& ts = CurrentThreadState();
    // Creations nest: a child made in the parent's OnCreate runs this function again before the
    // outer call returns. Saving and restoring these three values keeps the child's outcome from
    // overwriting the parent's.
    CWnd* savedInit = ts.pWndInit;
    CWnd* savedCreating = ts.pWndCreating;
    bool savedDestroyed = ts.bCreateDestroyed;
    ts.pWndInit = this;
    ts.pWndCreating = this;
    ts.bCreateDestroyed = false;
    // One creation hook per thread: a window created while another is being created (a child made
    // in OnCreate) uses the hook that is in place, which reads this thread's pWndInit.
    HHOOK savedHook = CreateHook();
    // The call that installs the hook is the one that removes it; a nested call must leave it in
    // place for the outer creation.
    const bool ownHook = savedHook == nullptr;
    if (ownHook)
        CreateHook() = ::SetWindowsHookExW(WH_CBT, &AfxCbtFilterHook, nullptr, ::GetCurrentThreadId());

    HWND hWnd = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                  cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);

    if (ownHook && CreateHook())
        ::UnhookWindowsHookEx(CreateHook());
    CreateHook() = savedHook;
    // These outcomes are copied to locals before the outer values return. stillInit being true
    // means that no window was ever bound to this object.
    bool destroyed = ts.bCreateDestroyed;
    bool stillInit = ts.pWndInit == this;
    ts.pWndInit = savedInit;
    ts.pWndCreating = savedCreating;
    ts.bCreateDestroyed = savedDestroyed;

    if (destroyed)
        return FALSE;  // the window ended during creation; the object may already be gone
    if (!hWnd) {
        // The object was bound but the system gave no window, and OnNcDestroy did not record an
        // end. Detaching drops the mapping to the dead handle.
        if (!stillInit)
            Detach();
        return FALSE;
    }
    // Happens when neither the hook nor the class procedure bound the window. WM_CREATE has been
    // sent by then, so the object sees just the messages that follow.
    if (m_hWnd != hWnd) {
        // The window never passed through our procedure: take it over now.
        if (!m_hWnd && !FromHandlePermanent(hWnd))
            SubclassWindow(hWnd);
    }
    return m_hWnd == hWnd;
}

BOOL CWnd::DestroyWindow()
{
    HWND hWnd = m_hWnd;
    if (!hWnd)
        return FALSE;
    // Worked out before the call, since the object may no longer exist after it.
    bool permanent = FromHandlePermanent(hWnd) == this;
    BOOL result = ::DestroyWindow(hWnd);
    // A permanent object has been detached (and maybe deleted) by its WM_NCDESTROY; only a temporary
    // wrapper is still ours to clear.
    if (!permanent && result)
        m_hWnd = nullptr;
    return result;
}

// Last call in a window's life, with the handle already detached. Objects created with new can
// override it to delete themselves; doing nothing here leaves the object to its owner.
void CWnd::PostNcDestroy() {}

void CWnd::OnNcDestroy()
{
    // Default processing comes first, while m_hWnd and m_pfnSuper are still set, so that a
    // subclassed control's own procedure can release its data.
    Default();
    // The main window of a thread ends that thread's message loop.
    CWinThread* pThread = AfxGetThread();
    if (pThread && pThread->m_pMainWnd == this) {
        pThread->m_pMainWnd = nullptr;
        ::PostQuitMessage(0);
    }
    // The application's main window may end on a different thread. The pointer is cleared then,
    // but no quit message is posted to this thread.
    if (CWinApp* pApp = AfxGetApp(); pApp && pApp != pThread && pApp->m_pMainWnd == this)
        pApp->m_pMainWnd = nullptr;
    if (pThread && pThread->m_pActiveWnd == this)
        pThread->m_pActiveWnd = nullptr;
    HWND hWnd = m_hWnd;
    // Puts the previous procedure back while the handle is still known, so anything sent later
    // bypasses this object.
    if (m_pfnSuper) {
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        m_pfnSuper = nullptr;
    }
    Detach();
    auto& ts = CurrentThreadState();
    // Tells the CreateEx still running for this object that it must return without touching
    // members. It has to be set before PostNcDestroy, which may delete the object.
    if (ts.pWndCreating == this)
        ts.bCreateDestroyed = true;
    PostNcDestroy();
}

// ---- Dispatch -------------------------------------------------------------------------------------

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = 0;
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = DefWindowProc(message, wParam, lParam);
    return lResult;
}

// A window that was taken over continues with its earlier procedure, others with the system
// default. CallWindowProcW is required because the stored value may be a special handle and not a
// callable address.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper)
        return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

// Passes on the message as it was received, so changes a handler makes to its own arguments have
// no effect here. Valid just while a handler is running.
LRESULT CWnd::Default()
{
    const MSG& msg = CurrentThreadState().lastSentMsg;
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // For an edit control with ID 1001 sending EN_CHANGE, wParam is 0x030003E9: the low word gives
    // 1001, the high word 0x0300. An accelerator has 1 in the high word, which is why that word is
    // ignored when lParam is 0.
    UINT nID = LOWORD(wParam);
    // Menus and accelerators (no control window) are commands; controls send their own codes.
    int nCode = lParam == 0 ? CN_COMMAND : HIWORD(wParam);
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

// FALSE sends the notification on to default processing. An override that handles it returns TRUE
// and stores its answer through the last argument.
BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*) { return FALSE; }

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT lResult = 0;
    // Commands and notifications have their own virtual handlers and do not reach the map search
    // below, whatever they return.
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            if (pResult)
                *pResult = 1;
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_NOTIFY) {
        if (OnNotify(wParam, lParam, &lResult)) {
            if (pResult)
                *pResult = lResult;
            return TRUE;
        }
        return FALSE;
    }
    // Runs from the most derived map to the base, and the first match decides. A derived entry
    // thus hides a base entry for the same message, and the base handler runs just if the derived
    // one calls it.
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        if (const AFX_MSGMAP_ENTRY* e = FindEntry(map, message))
            return DispatchEntry(this, e, message, wParam, lParam, pResult);
    }
    return FALSE;
}

// Unpacks wParam and lParam according to the entry's signature and calls the handler. The pointer
// is cast back to the type named in the case, so the signature must match the handler's real
// parameters. Handlers returning void leave the result 0.
BOOL PASCAL CWnd::DispatchEntry(CWnd* pWnd, const AFX_MSGMAP_ENTRY* pEntry, UINT, WPARAM wParam,
                                LPARAM lParam, LRESULT* pResult)
{
    if (!pWnd || !pEntry || !pEntry->pfn)
        return FALSE;
    LRESULT lResult = 0;
    // For registered messages nSig holds an address, as in FindEntry, so the signature is fixed to
    // the form taking both raw parameters.
    UINT_PTR sig = pEntry->nMessage == 0xC000 ? static_cast<UINT_PTR>(AfxSig_lwl) : pEntry->nSig;
    AFX_PMSG pfn = pEntry->pfn;
    switch (sig) {
    case AfxSig_is:
        lResult = (pWnd->*AfxPmsgAs<int (CWnd::*)(LPCREATESTRUCT)>(pfn))(reinterpret_cast<LPCREATESTRUCT>(lParam));
        break;
    case AfxSig_vv:
        (pWnd->*AfxPmsgAs<void (CWnd::*)()>(pfn))();
        break;
    case AfxSig_vwii:
        (pWnd->*AfxPmsgAs<void (CWnd::*)(UINT, int, int)>(pfn))(static_cast<UINT>(wParam), LOWORD(lParam),
                                                                 HIWORD(lParam));
        break;
    // Signed, unlike the case above, since positions can be negative while sizes cannot: 0xFFF0
    // becomes -16.
    case AfxSig_vii:
        (pWnd->*AfxPmsgAs<void (CWnd::*)(int, int)>(pfn))(static_cast<short>(LOWORD(lParam)),
                                                         static_cast<short>(HIWORD(lParam)));
        break;
    case AfxSig_bD:
        lResult = (pWnd->*AfxPmsgAs<BOOL (CWnd::*)(CDC*)>(pfn))(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
        break;
    case AfxSig_vwp:
        (pWnd->*AfxPmsgAs<void (CWnd::*)(UINT, CPoint)>(pfn))(static_cast<UINT>(wParam), PointOf(lParam));
        break;
    // The high word is a signed amount: a wheel turned one notch backwards sends 0xFF88, which
    // becomes -120.
    case AfxSig_bwsp:
        lResult = (pWnd->*AfxPmsgAs<BOOL (CWnd::*)(UINT, short, CPoint)>(pfn))(
            LOWORD(wParam), static_cast<short>(HIWORD(wParam)), PointOf(lParam));
        break;
    case AfxSig_vwww:
        (pWnd->*AfxPmsgAs<void (CWnd::*)(UINT, UINT, UINT)>(pfn))(static_cast<UINT>(wParam), LOWORD(lParam),
                                                                 HIWORD(lParam));
        break;
    case AfxSig_bWww:
        lResult = (pWnd->*AfxPmsgAs<BOOL (CWnd::*)(CWnd*, UINT, UINT)>(pfn))(
            CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
        break;
    case AfxSig_iWww:
        lResult = (pWnd->*AfxPmsgAs<int (CWnd::*)(CWnd*, UINT, UINT)>(pfn))(
            CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
        break;
    case AfxSig_vt:
        (pWnd->*AfxPmsgAs<void (CWnd::*)(UINT_PTR)>(pfn))(static_cast<UINT_PTR>(wParam));
        break;
    case AfxSig_vW:
        (pWnd->*AfxPmsgAs<void (CWnd::*)(CWnd*)>(pfn))(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)));
        break;
    // Same handler type as the case above, for messages that carry the window in lParam, as
    // WM_CAPTURECHANGED does.
    case AfxSig_vW2:
        (pWnd->*AfxPmsgAs<void (CWnd::*)(CWnd*)>(pfn))(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)));
        break;
    case AfxSig_vbw:
        (pWnd->*AfxPmsgAs<void (CWnd::*)(BOOL, UINT)>(pfn))(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
        break;
    case AfxSig_vb:
        (pWnd->*AfxPmsgAs<void (CWnd::*)(BOOL)>(pfn))(static_cast<BOOL>(wParam));
        break;
    case AfxSig_bv:
        lResult = (pWnd->*AfxPmsgAs<BOOL (CWnd::*)()>(pfn))();
        break;
    case AfxSig_vwl:
        (pWnd->*AfxPmsgAs<void (CWnd::*)(UINT, LPARAM)>(pfn))(static_cast<UINT>(wParam), lParam);
        break;
    case AfxSig_vD:
        (pWnd->*AfxPmsgAs<void (CWnd::*)(HDROP)>(pfn))(reinterpret_cast<HDROP>(wParam));
        break;
    case AfxSig_vs:
        (pWnd->*AfxPmsgAs<void (CWnd::*)(MINMAXINFO*)>(pfn))(reinterpret_cast<MINMAXINFO*>(lParam));
        break;
    case AfxSig_vWp:
        (pWnd->*AfxPmsgAs<void (CWnd::*)(CWnd*, CPoint)>(pfn))(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)),
                                                              PointOf(lParam));
        break;
    // The handler must accept a null scroll bar: a window's own bars send no handle, and a control
    // without a permanent CScrollBar object comes back as a plain CWnd, which the cast turns into
    // null.
    case AfxSig_vwwx:
        (pWnd->*AfxPmsgAs<void (CWnd::*)(UINT, UINT, CScrollBar*)>(pfn))(
            LOWORD(wParam), HIWORD(wParam), dynamic_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam))));
        break;
    case AfxSig_wp:
        lResult = (pWnd->*AfxPmsgAs<UINT (CWnd::*)(CPoint)>(pfn))(PointOf(lParam));
        break;
    case AfxSig_lwl:
        lResult = (pWnd->*AfxPmsgAs<LRESULT (CWnd::*)(WPARAM, LPARAM)>(pfn))(wParam, lParam);
        break;
    case AfxSig_vwWb:
        (pWnd->*AfxPmsgAs<void (CWnd::*)(UINT, CWnd*, BOOL)>(pfn))(
            LOWORD(wParam), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), HIWORD(wParam) != 0);
        break;
    case AfxSig_vPOS:
        (pWnd->*AfxPmsgAs<void (CWnd::*)(WINDOWPOS*)>(pfn))(reinterpret_cast<WINDOWPOS*>(lParam));
        break;
    // An unknown signature counts as not handled, so WindowProc goes on to default processing.
    default:
        return FALSE;
    }
    if (pResult)
        *pResult = lResult;
    return TRUE;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Gives windows with a permanent object the chance to take a message before it is dispatched;
// others are stepped over. hWndStop itself is still asked, and if it is null or not on the path
// the walk goes to the top. GetParent also returns a popup's owner, so the walk can pass from a
// dialog to its frame.
BOOL PASCAL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg)
{
    if (!pMsg)
        return FALSE;
    // From the target up through its parents; the first that takes the message ends the walk.
    for (HWND hWnd = pMsg->hwnd; hWnd; hWnd = ::GetParent(hWnd)) {
        CWnd* pWnd = FromHandlePermanent(hWnd);
        if (pWnd && pWnd->PreTranslateMessage(pMsg))
            return TRUE;
        if (hWnd == hWndStop)
            break;
    }
    return FALSE;
}
