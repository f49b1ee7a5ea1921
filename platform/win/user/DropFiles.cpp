// Dropped files: the HDROP a WM_DROPFILES message carries, and how a display delivers a drop.
#include <algorithm>
#include <map>
#include <mutex>

#include "UserState.h"
#include "shellapi.h"
#include "winerror.h"

namespace zp::win {

namespace {

// Keeps dropped file lists in a table and hands them to programs through HDROP handles.
// InjectDropFiles finds the target window, stores the drop and posts WM_DROPFILES with the handle;
// the receiver reads it with DragQueryFileW and DragQueryPoint and must end with DragFinish, which
// removes the entry. The table has its own mutex, and lookups return a shared pointer, so a query
// under way survives a DragFinish on another thread.
struct DropObject {
    std::vector<std::u16string> files;
    POINT pt{};  // client coordinates of the window that got the drop
    bool inClient = true;
};

struct DropTable {
    std::mutex mutex;
    std::map<std::uintptr_t, std::shared_ptr<DropObject>> drops;
    std::uintptr_t next = 0x50000;
};

DropTable& Drops() {
    static DropTable* table = new DropTable();
    return *table;
}

std::shared_ptr<DropObject> FindDrop(HDROP h) {
    auto& t = Drops();
    std::lock_guard lock(t.mutex);
    auto it = t.drops.find(reinterpret_cast<std::uintptr_t>(h));
    return it == t.drops.end() ? nullptr : it->second;
}

}  // namespace

bool InjectDropFiles(int screenX, int screenY, const std::vector<std::u16string>& files) {
    if (files.empty()) return false;
    HWND target = nullptr;
    auto drop = std::make_shared<DropObject>();
    drop->files = files;
    {
        std::lock_guard lock(S().mutex);
        Window* w = WindowFromPointLocked(POINT{screenX, screenY});
        while (w && !(w->exStyle & WS_EX_ACCEPTFILES)) w = w->parent;
        // The nearest window up the parent chain with WS_EX_ACCEPTFILES gets the drop; with none,
        // it is refused before a handle is made.
        if (!w) return false;
        POINT o = ScreenOriginLocked(w);
        drop->pt = {screenX - o.x, screenY - o.y};
        target = w->handle;
    }
    HDROP h = nullptr;
    {
        auto& t = Drops();
        std::lock_guard lock(t.mutex);
        // Stepping before use makes the first handle 0x50004, then 0x50008.
        t.next += 4;
        t.drops[t.next] = drop;
        h = reinterpret_cast<HDROP>(t.next);
    }
    if (!PostMessageW(target, WM_DROPFILES, reinterpret_cast<WPARAM>(h), 0)) {
        // No receiver will finish this drop, so its entry is removed here.
        DragFinish(h);
        return false;
    }
    return true;
}

}  // namespace zp::win

using namespace zp::win;

extern "C" {

UINT WINAPI DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch) {
    auto d = FindDrop(hDrop);
    if (!d) {
        SetError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (iFile == 0xFFFFFFFF) return static_cast<UINT>(d->files.size());
    if (iFile >= d->files.size()) return 0;
    const std::u16string& f = d->files[iFile];
    // A null buffer asks for the length without the terminator, so the caller must allocate one
    // character more.
    if (!lpszFile) return static_cast<UINT>(f.size());
    if (cch == 0) return 0;
    // With cch 4, a name of ten characters is cut to three plus the terminator, and 3 is returned.
    size_t n = std::min<size_t>(f.size(), cch - 1);
    std::copy_n(f.begin(), n, lpszFile);
    lpszFile[n] = 0;
    return static_cast<UINT>(n);
}

BOOL WINAPI DragQueryPoint(HDROP hDrop, POINT* ppt) {
    auto d = FindDrop(hDrop);
    if (!d || !ppt) return FALSE;
    *ppt = d->pt;
    return d->inClient ? TRUE : FALSE;
}

VOID WINAPI DragFinish(HDROP hDrop) {
    auto& t = Drops();
    std::lock_guard lock(t.mutex);
    t.drops.erase(reinterpret_cast<std::uintptr_t>(hDrop));
}

VOID WINAPI DragAcceptFiles(HWND hWnd, BOOL fAccept) {
    std::lock_guard lock(S().mutex);
    Window* w = FindWindowLocked(hWnd);
    if (!w) return;
    if (fAccept) w->exStyle |= WS_EX_ACCEPTFILES;
    else w->exStyle &= ~static_cast<DWORD>(WS_EX_ACCEPTFILES);
}

}  // extern "C"
