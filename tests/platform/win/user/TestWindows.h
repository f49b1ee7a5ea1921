// Test windows that record the messages they get, for checking order and parameters.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "windows.h"
#include "windowsx.h"

namespace testwin {

struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// One log shared by every recording window (guarded: windows of several threads may write).
class Log {
public:
    void Add(const Seen& s);
    std::vector<Seen> Take();
    std::vector<Seen> Snapshot();
    // Messages of the given kinds only, in order.
    std::vector<Seen> Only(const std::vector<UINT>& kinds);
    void Clear();

private:
    std::mutex m_mutex;
    std::vector<Seen> m_seen;
};

Log& TheLog();

// Per-window reactions: return true from the hook to answer the message with *result.
using Hook = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT* result)>;
void SetHook(HWND hwnd, Hook hook);
void ClearHooks();

// The recording class (registered once; CS_DBLCLKS, no background brush unless given).
LPCWSTR ClassName();
LPCWSTR BrushClassName();  // the same with a white background brush

HWND Create(DWORD style, int x, int y, int cx, int cy, HWND parent = nullptr, int id = 0, DWORD exStyle = 0,
            LPCWSTR cls = nullptr);
// Dispatches everything waiting on this thread.
void Pump();

}  // namespace testwin
