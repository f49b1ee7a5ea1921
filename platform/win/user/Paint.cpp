// Painting state: invalid areas, WM_PAINT candidates, the draw targets GDI asks for and the
// surface changes the display presents.
#include <algorithm>
#include <atomic>

#include "UserState.h"
#include "zp/GdiHooks.h"
#include "winerror.h"

namespace zp::win {

namespace {

// Keeps two records of what needs drawing: an invalid region on each window, in client
// coordinates, and a damage region for each registered surface, in surface coordinates. The Win32
// calls go through Redraw into InvalidateLocked or ValidateLocked; FindPaintWindowLocked then
// finds a window with work, and BeginPaintUpdate hands over its region and clears it.
// GetDrawTarget gives a painter the surface and the visible part of it, and SurfaceChanged records
// what was drawn until TakeSurfaceDamage collects it. The mutex in S() guards window state and
// must be held around the functions ending in Locked. Messages are sent with that mutex released.
RECT ClientRect(const Window* w) { return {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top}; }

// Has its own mutex, so drawing code can report damage without taking the window state lock.
struct DamageTable {
    std::mutex mutex;
    // The key is a bare pointer and does not keep the surface alive, so an entry has to be removed
    // with UnregisterSurface before its surface is freed.
    std::unordered_map<const Surface*, std::pair<HWND, Region>> map;
};

// The table is allocated once and not deleted, so no static destructor can take it away from
// threads still drawing at process exit.
DamageTable& Damage() {
    static DamageTable* table = new DamageTable();
    return *table;
}

// Layout generation. GetDrawTarget copies it into the target, so a holder can compare it with
// LayoutGeneration and learn that its visible region may be stale.
std::atomic<std::uint64_t> g_layout{1};

// Paint order is the tree order: a parent before its children, top windows first.
Window* FindPaintIn(Window* w, DWORD threadId, HWND filter) {
    // A hidden window ends the search for its whole subtree, since its children cannot be seen
    // either.
    if (!(w->style & WS_VISIBLE)) return nullptr;
    // The window must belong to the asking thread, but the walk still goes down through windows of
    // other threads, whose children may belong to this one. A filter accepts the named window
    // itself and its descendants.
    if (w->threadId == threadId && (!w->invalid.IsEmpty() || w->internalPaint) &&
        (!filter || w->handle == filter || IsDescendantLocked(FindWindowLocked(filter), w)))
        return w;
    for (Window* c : w->children)
        if (Window* f = FindPaintIn(c, threadId, filter)) return f;
    return nullptr;
}

}  // namespace

// Adds rgn, given in the client coordinates of w, to its invalid area and passes it down to the
// children. Callers must hold the state lock.
void InvalidateLocked(Window* w, const Region& rgn, bool erase, bool allChildren, bool noChildren) {
    if (!w || w->isDesktop || !IsVisibleLocked(w)) return;  // hidden windows collect no invalid area
    Region r = rgn;
    // Clipping first keeps the invalid area inside the client rectangle; a region wholly outside
    // it changes nothing and wakes no one.
    r.Intersect(ClientRect(w));
    if (r.IsEmpty()) return;
    w->invalid.Union(r);
    // The erase flag is only ever added here, so a later call without erase does not cancel an
    // earlier request.
    if (erase) w->erase = true;
    if (w->queue) WakeQueueLocked(*w->queue);
    // Without an explicit choice the window style decides: a parent with WS_CLIPCHILDREN does not
    // draw under its children, so they need no repaint.
    if (noChildren || (!allChildren && (w->style & WS_CLIPCHILDREN))) return;
    for (Window* c : w->children) {
        Region cr = r;
        // Moves the region into the child's coordinates. With a child at (30, 20), the parent area
        // {40, 30, 60, 50} becomes {10, 10, 30, 30}; the recursive call then clips it to the
        // child.
        cr.Offset(-c->rect.left, -c->rect.top);
        InvalidateLocked(c, cr, erase, allChildren, false);
    }
}

// A null region validates everything, including a pending internal paint. A region only removes
// its own area and leaves internalPaint set; the erase request goes once nothing invalid remains.
void ValidateLocked(Window* w, const Region* rgn) {
    if (!rgn) {
        w->invalid.Clear();
        w->erase = false;
        w->internalPaint = false;
        return;
    }
    w->invalid.Subtract(*rgn);
    if (w->invalid.IsEmpty()) w->erase = false;
}

void LayoutChangedLocked() { g_layout.fetch_add(1); }

std::uint64_t LayoutGeneration() { return g_layout.load(); }

Window* FindPaintWindowLocked(DWORD threadId, HWND filter) {
    for (Window* t : S().topLevels)
        if (Window* f = FindPaintIn(t, threadId, filter)) return f;
    return nullptr;
}

// Gives the window's surface a new size, keeping the overlapping top left part of the picture. A
// window without its own surface is left alone. The surface lock is released before the damage
// table is locked, so the two are not held together.
void ResizeSurfaceLocked(Window* w, int cx, int cy) {
    if (!w->surface) return;
    {
        Surface& s = *w->surface;
        std::lock_guard lock(s.lock);
        if (s.width != cx || s.height != cy) {
            // The new buffer starts filled with 0xFF000000, which is what remains visible in any
            // area the old picture did not cover.
            std::vector<std::uint32_t> pixels(static_cast<size_t>(cx) * static_cast<size_t>(cy), 0xFF000000u);
            // Rows are copied one at a time because the two buffers have different strides. Going
            // from 100x50 to 80x60 copies 50 rows of 80 pixels, reading row y at y * 100 and
            // writing it at y * 80.
            int rows = std::min(s.height, cy), cols = std::min(s.width, cx);
            for (int y = 0; y < rows; ++y)
                std::copy_n(s.pixels.begin() + static_cast<std::ptrdiff_t>(y) * s.width, cols,
                            pixels.begin() + static_cast<std::ptrdiff_t>(y) * cx);
            s.pixels.swap(pixels);
            s.width = cx;
            s.height = cy;
            s.generation++;
            s.dirty = Region(RECT{0, 0, cx, cy});
        }
    }
    {
        std::lock_guard lock(Damage().mutex);
        // Earlier damage was measured against the old size, so it is replaced by the whole new
        // surface rather than added to.
        auto it = Damage().map.find(w->surface.get());
        if (it != Damage().map.end()) it->second.second = Region(RECT{0, 0, cx, cy});
    }
    InvalidateLocked(w, Region(ClientRect(w)), true, true, false);
}

// Starts with the whole surface as damage, so the first TakeSurfaceDamage returns all of it.
// Registering the same surface again replaces its entry.
void RegisterSurface(const std::shared_ptr<Surface>& surface, HWND hwnd) {
    std::lock_guard lock(Damage().mutex);
    Damage().map[surface.get()] = {hwnd, Region(RECT{0, 0, surface->width, surface->height})};
}

void UnregisterSurface(const Surface* surface) {
    std::lock_guard lock(Damage().mutex);
    Damage().map.erase(surface);
}

HWND TopLevelFromSurface(const Surface* surface) {
    std::lock_guard lock(Damage().mutex);
    auto it = Damage().map.find(surface);
    return it == Damage().map.end() ? nullptr : it->second.first;
}

// Returns the damage collected so far and clears it under one lock, so a change reported meanwhile
// lands either in this result or in the next. The table is keyed by surface, hence the search by
// window.
Region TakeSurfaceDamage(HWND hwnd) {
    std::lock_guard lock(Damage().mutex);
    for (auto& [surface, entry] : Damage().map)
        if (entry.first == hwnd) {
            Region r = entry.second;
            entry.second.Clear();
            return r;
        }
    return {};
}

std::shared_ptr<Surface> GetTopLevelSurface(HWND hwnd) {
    std::lock_guard lock(S().mutex);
    Window* w = FindWindowLocked(hwnd);
    return w ? w->surface : nullptr;
}

// Fills out with the surface of the window's root, the window's origin on it and the region it may
// draw to, in surface coordinates. The visible region starts as the client rectangle and is then
// cut by ancestors, the surface, children and siblings in turn.
bool GetDrawTarget(HWND hwnd, bool clientArea, DrawTarget& out) {
    (void)clientArea;  // no non-client area: both areas are the same rectangle
    std::lock_guard lock(S().mutex);
    Window* w = FindWindowLocked(hwnd);
    if (!w || w->isDesktop) return false;
    Window* root = RootLocked(w);
    if (!root->surface) return false;
    out.surface = root->surface;
    out.origin = SurfaceOriginLocked(w);
    out.layout = g_layout.load();
    out.visible.Clear();
    // A hidden window still gets a valid target, but with an empty visible region, so clipped
    // drawing has no effect.
    if (!IsVisibleLocked(w)) return true;
    RECT own = ClientRect(w);
    Region vis(RECT{out.origin.x, out.origin.y, out.origin.x + own.right, out.origin.y + own.bottom});
    // Each ancestor clips too. A child 200 wide at x = 50 in a parent 100 wide at the surface
    // origin is left with x from 50 to 100.
    for (Window* a = w->parent; a; a = a->parent) {
        POINT o = SurfaceOriginLocked(a);
        RECT ar = ClientRect(a);
        vis.Intersect(RECT{o.x, o.y, o.x + ar.right, o.y + ar.bottom});
    }
    vis.Intersect(RECT{0, 0, root->surface->width, root->surface->height});
    if (w->style & WS_CLIPCHILDREN)
        for (Window* c : w->children)
            if (c->style & WS_VISIBLE)
                vis.Subtract(RECT{out.origin.x + c->rect.left, out.origin.y + c->rect.top, out.origin.x + c->rect.right,
                                  out.origin.y + c->rect.bottom});
    // Siblings above the window, and above each ancestor, cover it where that window clips its
    // siblings: a child drawing from its own thread (a video renderer) stays under a menu or panel
    // that is a sibling of its parent.
    for (Window* a = w; a->parent; a = a->parent) {
        if (!(a->style & WS_CLIPSIBLINGS)) continue;
        POINT po = SurfaceOriginLocked(a->parent);
        for (Window* sib : a->parent->children) {
            // The children list runs from top to bottom, so reaching the window itself means that
            // the rest lie beneath it and cover nothing.
            if (sib == a) break;  // only siblings above
            if (sib->style & WS_VISIBLE)
                vis.Subtract(RECT{po.x + sib->rect.left, po.y + sib->rect.top, po.x + sib->rect.right,
                                  po.y + sib->rect.bottom});
        }
    }
    out.visible = std::move(vis);
    return true;
}

bool BeginPaintUpdate(HWND hwnd, Region& update, bool& erase) {
    std::lock_guard lock(S().mutex);
    Window* w = FindWindowLocked(hwnd);
    if (!w || w->isDesktop) return false;
    // The area is taken and cleared before painting starts, so anything invalidated while the
    // window paints is kept for another WM_PAINT.
    update = w->invalid;
    erase = w->erase;
    ValidateLocked(w, nullptr);
    return true;
}

void SurfaceChanged(const std::shared_ptr<Surface>& surface, const RECT& rc) {
    if (!surface) return;
    HWND hwnd = nullptr;
    {
        std::lock_guard lock(Damage().mutex);
        auto it = Damage().map.find(surface.get());
        if (it == Damage().map.end()) return;
        // Recorded before the surface lock is tried, so the display still learns of the change
        // when that lock is busy.
        it->second.second.Union(rc);
        hwnd = it->second.first;
    }
    {
        // The caller may still hold the surface lock (a blit between two windows of one surface).
        std::unique_lock l(surface->lock, std::try_to_lock);
        if (l.owns_lock()) surface->dirty.Union(rc);
    }
    // The embedder answers only for windows it shows; any other goes to the display backend.
    if (NativeEmbedder* e = S().embedder; e && e->NativeWindowOf(hwnd)) e->SurfaceChanged(hwnd);
    else if (DisplayBackend* b = S().backend) b->SurfaceChanged(hwnd);
}

}  // namespace zp::win

using namespace zp::win;

namespace {

// Invalidates or validates as RedrawWindow does; region in client coordinates (null: whole client).
BOOL Redraw(HWND hWnd, const zp::Region* rgn, UINT flags) {
    {
        std::lock_guard lock(S().mutex);
        Window* w = hWnd ? FindWindowLocked(hWnd) : S().desktop.get();
        if (!w) {
            SetError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        zp::Region r = rgn ? *rgn : zp::Region(RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top});
        if (w->isDesktop) {
            // The whole screen: every top-level window.
            for (Window* t : S().topLevels)
                InvalidateLocked(t, zp::Region(RECT{0, 0, t->rect.right - t->rect.left, t->rect.bottom - t->rect.top}),
                                 (flags & RDW_ERASE) != 0, true, false);
        } else if (flags & RDW_INVALIDATE) {
            InvalidateLocked(w, r, (flags & RDW_ERASE) != 0, (flags & RDW_ALLCHILDREN) != 0,
                             (flags & RDW_NOCHILDREN) != 0);
            if (flags & RDW_INTERNALPAINT) w->internalPaint = true;
        } else if (flags & RDW_VALIDATE) {
            ValidateLocked(w, rgn ? &r : nullptr);
            if (flags & RDW_NOERASE) w->erase = false;
        } else if (flags & RDW_INTERNALPAINT) {
            w->internalPaint = true;
            if (w->queue) WakeQueueLocked(*w->queue);
        }
    }
    // Runs after the state lock is released, because painting calls window procedures that may
    // come back into functions taking the same lock.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
        UpdateWindow(hWnd);
        if (flags & RDW_ALLCHILDREN) {
            // Handles are collected instead of pointers, since a paint handler may destroy any of
            // these windows before its turn comes.
            std::vector<HWND> kids;
            {
                std::lock_guard lock(S().mutex);
                Window* w = FindWindowLocked(hWnd);
                if (w)
                    for (Window* c : w->children) kids.push_back(c->handle);
            }
            for (HWND c : kids) RedrawWindow(c, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        }
    }
    return TRUE;
}

}  // namespace

extern "C" {

BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
    zp::Region r;
    if (lpRect) r = zp::Region(*lpRect);
    // An empty rectangle must stop here: passing null on instead would invalidate the whole client
    // area. The result then only tells whether the handle is usable, and null counts as usable.
    if (lpRect && r.IsEmpty()) return IsWindow(hWnd) || !hWnd;
    return Redraw(hWnd, lpRect ? &r : nullptr, RDW_INVALIDATE | (bErase ? RDW_ERASE : 0));
}

BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect) {
    zp::Region r;
    if (lpRect) r = zp::Region(*lpRect);
    return Redraw(hWnd, lpRect ? &r : nullptr, RDW_VALIDATE);
}

BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase) {
    bool erase = false;
    bool any = false;
    {
        std::lock_guard lock(S().mutex);
        Window* w = FindCheckedWindowLocked(hWnd);
        if (!w) return FALSE;
        // The caller gets the bounding box, which can be larger than the invalid area itself when
        // that consists of several rectangles.
        if (lpRect) *lpRect = w->invalid.Bounds();
        any = !w->invalid.IsEmpty();
        erase = w->erase;
    }
    if (any && bErase && erase) {
        // Erases now as BeginPaint would, leaving the area invalid for the coming WM_PAINT.
        const GdiHooks& hooks = GetGdiHooks();
        if (hooks.getDC && hooks.releaseDC) {
            HDC dc = hooks.getDC(hWnd);
            if (dc) {
                SendMessageW(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
                hooks.releaseDC(hWnd, dc);
            }
        }
        std::lock_guard lock(S().mutex);
        // The window is looked up again because the WM_ERASEBKGND handler may have destroyed it.
        if (Window* w = FindWindowLocked(hWnd)) w->erase = false;
    }
    return any ? TRUE : FALSE;
}

// Sends WM_PAINT directly instead of waiting for the message loop, then does the same for the
// children. A visible window with neither invalid area nor internal paint gets no message, but its
// children are still visited.
BOOL WINAPI UpdateWindow(HWND hWnd) {
    bool paint = false;
    {
        std::lock_guard lock(S().mutex);
        Window* w = FindCheckedWindowLocked(hWnd);
        if (!w) return FALSE;
        paint = IsVisibleLocked(w) && (!w->invalid.IsEmpty() || w->internalPaint);
    }
    if (paint) SendMessageW(hWnd, WM_PAINT, 0, 0);
    // Children with their own invalid area are painted too, as the system does.
    std::vector<HWND> kids;
    {
        std::lock_guard lock(S().mutex);
        Window* w = FindWindowLocked(hWnd);
        if (w)
            for (Window* c : w->children)
                if (c->threadId == w->threadId) kids.push_back(c->handle);
    }
    for (HWND c : kids) UpdateWindow(c);
    return TRUE;
}

BOOL WINAPI RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags) {
    (void)hrgnUpdate;  // regions are GDI objects; callers here pass rectangles
    zp::Region r;
    if (lprcUpdate) r = zp::Region(*lprcUpdate);
    if (!(flags & (RDW_INVALIDATE | RDW_VALIDATE | RDW_INTERNALPAINT | RDW_UPDATENOW | RDW_ERASENOW)))
        return IsWindow(hWnd) || !hWnd;
    return Redraw(hWnd, lprcUpdate ? &r : nullptr, flags);
}

BOOL WINAPI InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase) {
    // A region handle belongs to GDI; the whole client area is a correct superset of it.
    (void)hRgn;
    // Null selects the whole client area in Redraw.
    return Redraw(hWnd, nullptr, RDW_INVALIDATE | (bErase ? RDW_ERASE : 0));
}

BOOL WINAPI ValidateRgn(HWND hWnd, HRGN hRgn) {
    if (hRgn) {
        // Validating less than asked keeps the window correct: it paints again.
        return IsWindow(hWnd);
    }
    return Redraw(hWnd, nullptr, RDW_VALIDATE);
}

BOOL WINAPI LockWindowUpdate(HWND hWndLock) { return hWndLock ? IsWindow(hWndLock) : TRUE; }

}  // extern "C"
