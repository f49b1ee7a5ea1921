// The window manager's process-wide state: classes, windows, thread queues, input state. One mutex
// guards all of it; window procedures are always called with it released.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "../kernel/ObjectWait.h"
#include "windef.h"
#include "winuser.h"
#include "zp/DisplayBackend.h"
#include "zp/Region.h"
#include "zp/WindowSurface.h"

namespace zp::win {

using zp::Region;
using zp::Surface;

struct WndClass {
    std::u16string name;  // as registered
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSm = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::u16string menuName;
    std::vector<BYTE> extra;
    int windows = 0;  // live windows of the class (a class in use cannot be unregistered)
};

struct ThreadQueue;

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WndClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    UINT_PTR id = 0;  // control id of a child, menu handle value of a top-level
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    std::u16string text;
    std::vector<BYTE> extra;
    std::map<std::u16string, HANDLE> props;

    Window* parent = nullptr;  // null for top-level and message-only windows
    Window* owner = nullptr;   // owner of a top-level popup
    std::vector<Window*> children;  // z-order: front is the top
    RECT rect{};  // in the parent's client coordinates (screen for a top-level)
    RECT restoreRect{};

    DWORD threadId = 0;
    std::shared_ptr<ThreadQueue> queue;

    Region invalid;  // client coordinates
    bool erase = false;
    bool internalPaint = false;
    int redrawOff = 0;  // WM_SETREDRAW FALSE

    std::shared_ptr<Surface> surface;  // top-level only
    bool messageOnly = false;
    bool created = false;     // WM_NCCREATE succeeded
    bool destroying = false;  // WM_DESTROY sent
    bool dead = false;        // removed from the table
    bool isDesktop = false;
    // Who shows a top-level window: the display backend, the native embedder (inside a window of
    // the native display that another toolkit owns), or nobody (an off-screen window).
    enum class Shown { Backend, Native, Nowhere } shownBy = Shown::Backend;
};

// A message sent from another thread, waiting for its owner to handle it.
struct SentMessage {
    HWND hwnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false;
    bool notify = false;  // SendNotifyMessage: nobody waits
    std::shared_ptr<ThreadQueue> sender;
};

// Raw input waiting on the thread of the window it goes to.
struct InputEvent {
    HWND hwnd = nullptr;
    UINT msg = 0;       // WM_MOUSEMOVE.., WM_KEYDOWN..
    WPARAM wParam = 0;  // key: VK; mouse: MK_ flags (wheel: delta in the high word)
    LPARAM lParam = 0;  // key: the key data
    POINT pt{};         // screen
    DWORD time = 0;
    BYTE keyState[256]{};  // the key state once this event is taken
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    std::uint64_t due = 0;  // ms on the tick clock
};

struct ThreadQueue {
    DWORD threadId = 0;
    std::condition_variable cv;  // waits on State::mutex
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::deque<MSG> posted;
    std::deque<InputEvent> input;
    std::vector<Timer> timers;
    bool quit = false;
    int quitCode = 0;
    bool alive = true;
    std::uint64_t wakeups = 0;  // bumped whenever something arrives
    // Raised when something arrives while the thread waits on kernel objects and its queue at once
    // (MsgWaitForMultipleObjectsEx with handles); armed only during such a wait.
    zp::kernel::WaitAlert objectWaitAlert;
    bool objectWaitArmed = false;
    // The thread waits for its queue in the display's event wait (set on its first such wait), so
    // an arrival wakes the display; other threads' arrivals leave the display asleep.
    bool waitsInDisplay = false;

    // State seen by the owner thread only.
    std::vector<std::shared_ptr<SentMessage>> handling;  // sends being handled, innermost last
    LONG lastTime = 0;
    POINT lastPos{};
    BYTE keyState[256]{};  // GetKeyState: as of the last input message taken
    std::vector<std::pair<HHOOK, HOOKPROC>> cbtHooks;  // newest first
    HWND trackLeave = nullptr;  // TrackMouseEvent(TME_LEAVE) window waiting for WM_MOUSELEAVE
    bool inMoveLoop = false;    // a caption drag runs on this thread
    // Windows of this thread whose parent's thread ended: taken out of that tree, they wait here
    // for this thread to destroy them with the usual messages.
    std::vector<HWND> orphans;
};


struct State {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<Window>> windows;
    std::vector<std::shared_ptr<WndClass>> classes;
    std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
    std::uintptr_t nextHandle = 0x20000;
    ATOM nextAtom = 0xC000;
    std::shared_ptr<Window> desktop;
    std::vector<Window*> topLevels;  // z-order: front is the top

    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    HWND lastMouseWindow = nullptr;
    POINT pointer{0, 0};
    BYTE asyncKeys[256]{};
    // Double-click detection.
    HWND lastClickWindow = nullptr;
    UINT lastClickMsg = 0;
    DWORD lastClickTime = 0;
    POINT lastClickPos{};

    bool buttons[3]{};  // left, right, middle as the display last reported them

    std::atomic<DisplayBackend*> backend{nullptr};
    std::atomic<NativeEmbedder*> embedder{nullptr};
    MessageBoxRecord lastBox;

    HCURSOR cursor = nullptr;  // SetCursor
    int cursorShow = 0;        // ShowCursor counter (>= 0: shown)
    std::unordered_map<std::u16string, UINT> windowMessages;  // RegisterWindowMessageW
    UINT nextWindowMessage = 0xC000;
    UINT_PTR nextTimerId = 0x7FFF0000;  // ids for timers without a window
};

State& S();

// The display that shows a top-level window (null for one that no display shows).
DisplayBackend* DisplayOfLocked(const Window* w);
// CreateWindowExW with the display that is to show the new top-level window; `native` is the
// native parent of Window::Shown::Native.
HWND CreateWindowShownBy(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                         int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam,
                         Window::Shown shownBy, std::uint64_t native);

// The tick clock in milliseconds (the same base as GetTickCount).
std::uint64_t NowMs();
// The calling thread's id (the same value as GetCurrentThreadId).
DWORD CurrentThreadId();
void SetError(DWORD code);
// Loads the display backend when none is registered yet (once per process; DisplayLoader.cpp).
// ERROR_SUCCESS when a backend is there, else the error that top-level windows fail with.
DWORD EnsureDisplayBackend();

// Lookups; call with the mutex held. Null for null, stale or foreign values.
Window* FindWindowLocked(HWND hwnd);
std::shared_ptr<Window> FindWindowShared(HWND hwnd);
// A queued message stamped with the time and the pointer position of now.
MSG MakeMessageLocked(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// A map key for a name that may be an integer id: "#<id>" for an id, else the name in upper case
// (names compare without regard to case).
std::u16string NameOrIdKey(LPCWSTR name);
// A window other than the desktop; null with ERROR_INVALID_WINDOW_HANDLE set otherwise.
Window* FindTargetWindowLocked(HWND hwnd);
// The window of hwnd, or null with ERROR_INVALID_WINDOW_HANDLE set. With argOk false (the call's
// other argument is unusable) a found window gives null too, with ERROR_INVALID_PARAMETER.
Window* FindCheckedWindowLocked(HWND hwnd, bool argOk = true);
// The calling thread's queue, made on first need (takes the mutex itself when lockHeld is false).
std::shared_ptr<ThreadQueue> CurrentQueueLocked();
std::shared_ptr<ThreadQueue> CurrentQueue();
// Wakes the queue's thread (condition and display wait).
void WakeQueueLocked(ThreadQueue& q);

std::shared_ptr<WndClass> FindClassLocked(LPCWSTR name, HINSTANCE instance);

// Geometry helpers (mutex held).
POINT ScreenOriginLocked(const Window* w);     // screen position of the client (0,0)
Window* RootLocked(Window* w);                 // the top-level ancestor (or w)
POINT SurfaceOriginLocked(const Window* w);    // position of w's (0,0) in its top-level surface
bool IsVisibleLocked(const Window* w);         // w and every ancestor have WS_VISIBLE
bool IsDescendantLocked(const Window* ancestor, const Window* w);

// Painting helpers (mutex held).
void InvalidateLocked(Window* w, const Region& rgn, bool erase, bool allChildren, bool noChildren);
void ValidateLocked(Window* w, const Region* rgn);
void ResizeSurfaceLocked(Window* w, int cx, int cy);
// The surface table that SurfaceChanged uses without the main mutex (GDI may hold a surface lock).
void RegisterSurface(const std::shared_ptr<Surface>& surface, HWND hwnd);
void UnregisterSurface(const Surface* surface);
// Finds the next window of the thread that needs WM_PAINT (mutex held); null when none.
Window* FindPaintWindowLocked(DWORD threadId, HWND filter);
// A window's procedure call with the mutex released.
LRESULT CallProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Finds the window under a screen point: the deepest visible, enabled window (null: none).
Window* WindowFromPointLocked(POINT screen);
// Queues a raw input event on the thread of its window.
void QueueInputLocked(InputEvent ev);
// The status bits (QS_*) of a queue (mutex held).
UINT QueueStatusLocked(const ThreadQueue& q);

// Finds the next message for the calling thread; used by GetMessage, PeekMessage and modal loops.
bool FetchMessage(MSG& out, HWND hwnd, UINT minMsg, UINT maxMsg, UINT flags, bool wait);
// Handles sends from other threads that wait on this thread (mutex not held).
void HandleIncomingSends();

// Default processing parts shared by several files.
void RunCaptionDrag(HWND hwnd, POINT start);
void ReleaseWindowStateLocked(Window* w);  // focus, capture, active, timers, queued messages
// Removes, without messages, every window of an ending thread and the windows below them.
void DropThreadWindowsLocked(ThreadQueue& q);
// Calls the thread's CBT hooks; nonzero means a hook refused.
LRESULT CallCbtHooks(int code, WPARAM wParam, LPARAM lParam);
// Links a window into its parent's (or the desktop's) z-order after `after` (HWND_TOP/BOTTOM/TOPMOST..).
void LinkZOrderLocked(Window* w, HWND after);
void UnlinkLocked(Window* w);
// A window moved, resized, restacked, showed, hid, changed style or parent (see LayoutGeneration).
void LayoutChangedLocked();
std::vector<Window*>& SiblingsLocked(Window* w);
int ScreenCx();
int ScreenCy();

}  // namespace zp::win
