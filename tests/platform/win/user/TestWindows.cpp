/*
 * Records the messages that test windows receive and lets a test answer them in place of the
 * default handling. Both window classes share one procedure, which logs each message, then tries
 * the hook set for that window, then falls back to DefWindowProcW. The log and the hook map are
 * process-wide, each under its own mutex, so tests clear them between runs.
 */
#include "TestWindows.h"

#include <map>

namespace testwin {

void Log::Add(const Seen& s) {
    std::lock_guard lock(m_mutex);
    m_seen.push_back(s);
}

std::vector<Seen> Log::Take() {
    std::lock_guard lock(m_mutex);
    std::vector<Seen> out;
    out.swap(m_seen);
    return out;
}

std::vector<Seen> Log::Snapshot() {
    std::lock_guard lock(m_mutex);
    return m_seen;
}

std::vector<Seen> Log::Only(const std::vector<UINT>& kinds) {
    std::lock_guard lock(m_mutex);
    std::vector<Seen> out;
    // Keeps arrival order; a kind listed twice would yield its messages twice.
    for (const Seen& s : m_seen)
        for (UINT k : kinds)
            if (s.msg == k) out.push_back(s);
    return out;
}

void Log::Clear() {
    std::lock_guard lock(m_mutex);
    m_seen.clear();
}

Log& TheLog() {
    static Log log;
    return log;
}

namespace {

std::mutex g_hookMutex;
std::map<HWND, Hook> g_hooks;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Logged before handling, so a message sent from inside a handler comes later: WM_PAINT, then
    // the WM_ERASEBKGND from BeginPaint.
    TheLog().Add({hwnd, msg, wParam, lParam});
    // Copied under the lock but called after its release, because a hook may call SetHook or cause
    // a nested message, and std::mutex is not recursive.
    Hook hook;
    {
        std::lock_guard lock(g_hookMutex);
        auto it = g_hooks.find(hwnd);
        if (it != g_hooks.end()) hook = it->second;
    }
    LRESULT r = 0;
    if (hook && hook(hwnd, msg, wParam, lParam, &r)) return r;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

void SetHook(HWND hwnd, Hook hook) {
    std::lock_guard lock(g_hookMutex);
    g_hooks[hwnd] = std::move(hook);
}

void ClearHooks() {
    std::lock_guard lock(g_hookMutex);
    g_hooks.clear();
}

LPCWSTR ClassName() {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = u"ZpTestRecorder";
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    return u"ZpTestRecorder";
}

LPCWSTR BrushClassName() {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        // A system colour index is passed plus one, so that index 0 differs from a null brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = u"ZpTestRecorderBrush";
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    return u"ZpTestRecorderBrush";
}

HWND Create(DWORD style, int x, int y, int cx, int cy, HWND parent, int id, DWORD exStyle, LPCWSTR cls) {
    return CreateWindowExW(exStyle, cls ? cls : ClassName(), u"test", style, x, y, cx, cy, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

// WM_PAINT keeps coming until the update area is validated, so a hook that handles it without
// BeginPaint would keep this loop running.
void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

}  // namespace testwin
