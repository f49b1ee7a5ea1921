// The SDL2 display.
#include "SdlBackend.h"

#include <SDL_syswm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "shellapi.h"
#include "winuser.h"
#include "zp/crt.h"

namespace zp::display {

namespace {

// Steady time, not wall time, because present intervals and wait timeouts are differences of two
// readings and must not jump when the system clock is set.
std::uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string Utf8(const std::u16string& s) { return zp::Utf16ToUtf8(s); }

// The longest sleep of the UI thread while SDL keeps the screen saver off (it must be told again
// within 30 s).
constexpr int kScreenSaverPokeMs = 29000;

// Ids without a case become the arrow. That includes 0, which ApplyCursor passes for a cursor that
// has neither a system id nor pixels.
SDL_SystemCursor SystemCursor(int id) {
    switch (id) {
    case 32513: return SDL_SYSTEM_CURSOR_IBEAM;
    case 32514: return SDL_SYSTEM_CURSOR_WAIT;
    case 32515: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case 32640:
    case 32646: return SDL_SYSTEM_CURSOR_SIZEALL;
    case 32642: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case 32643: return SDL_SYSTEM_CURSOR_SIZENESW;
    case 32644: return SDL_SYSTEM_CURSOR_SIZEWE;
    case 32645: return SDL_SYSTEM_CURSOR_SIZENS;
    case 32648: return SDL_SYSTEM_CURSOR_NO;
    case 32649: return SDL_SYSTEM_CURSOR_HAND;
    case 32650: return SDL_SYSTEM_CURSOR_WAITARROW;
    default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

RECT WindowRectOf(HWND hwnd) {
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    return rc;
}

}  // namespace

// Returns null when SDL has no video, so the caller must test the result. The hints are set before
// SDL_InitSubSystem because the driver looks at them while it starts and when it makes a window's
// surface.
std::unique_ptr<SdlBackend> SdlBackend::Open() {
    // SIGINT and SIGTERM keep the meaning the program gives them: SDL would otherwise turn them into
    // a quit event that no window of the system's kind listens to, and the process could not be ended.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Surfaces are shown through the video driver's own framebuffer (shared memory images on X),
    // never through a GL texture: without a GPU that texture is drawn by a software rasteriser,
    // and even the probe for a fast GL driver costs a GL context. A value set in the environment wins.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "display: SDL video unavailable: %s\n", SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<SdlBackend> b(new SdlBackend());
    // SDL gives (Uint32)-1 when no event number is left; Wake() tests for that value and then does
    // without the event.
    b->m_wakeEvent = SDL_RegisterEvents(1);
    // Non-blocking, so neither the write in Wake() nor the read in SleepOnDescriptors can hang. If
    // this fails the descriptor is negative and waiting is left to SDL.
    b->m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        if (mode.w > 0 && mode.h > 0) b->m_screen = {mode.w, mode.h};
        // Whole milliseconds between two presents of one window: 60 Hz gives 1000 / 60 = 16. The
        // lower bound of 1 covers rates above 1000, where the division gives 0. Without a reported
        // rate the member keeps its initial value.
        if (mode.refresh_rate > 0) b->m_refreshMs = std::max(1, 1000 / mode.refresh_rate);
    }
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    return b;
}

SdlBackend::~SdlBackend() {
    // Cursors and windows belong to the video subsystem, so they go before it is shut down.
    for (auto& [h, c] : m_cursors) SDL_FreeCursor(c);
    for (auto& [h, w] : m_windows) SDL_DestroyWindow(w.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (m_wakeFd >= 0) close(m_wakeFd);
}

// The caller holds m_mutex. The first flag makes PresentDue pick the window, the second makes
// Present ignore the recorded damage and copy the full area.
void SdlBackend::MarkWholeLocked(RealWindow& r) {
    r.dirty = true;
    r.whole = true;
}

// False on any thread until the first TopLevelCreated has recorded one, so work that depends on it
// is skipped before then.
bool SdlBackend::OnUiThread() const { return m_haveUiThread && std::this_thread::get_id() == m_uiThread; }

// Turns the window id of an SDL event into our handle by a linear search. Events can still be
// queued for a window that has been destroyed; SDL then finds no window for the id and the result
// is null, which callers have to test.
HWND SdlBackend::FindHwnd(Uint32 windowId) {
    SDL_Window* w = SDL_GetWindowFromID(windowId);
    std::lock_guard lock(m_mutex);
    for (auto& [h, r] : m_windows)
        if (r.window == w) return h;
    return nullptr;
}

// Null for a window that has no SDL window, such as one made on another thread. It takes m_mutex
// itself, and callers that need the entry too lock again after it returns.
SDL_Window* SdlBackend::FindSdlWindow(HWND hwnd) {
    std::lock_guard lock(m_mutex);
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? nullptr : it->second.window;
}

void SdlBackend::TopLevelCreated(HWND hwnd, const RECT& rc, DWORD style, const std::u16string& title) {
    // The first thread to create a top-level window becomes the UI thread for the life of the
    // backend, even if opening the SDL window then fails.
    if (!m_haveUiThread) {
        m_uiThread = std::this_thread::get_id();
        m_haveUiThread = true;
    }
    if (!OnUiThread()) return;  // windows of other threads stay off screen
    // Created hidden; TopLevelShown puts it on screen.
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    // WS_CAPTION is made of two bits, hence the comparison with the full mask: a window with just
    // one of them, such as WS_BORDER alone, has no caption and gets no frame.
    if ((style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
    // An empty or inverted rectangle still gives a window of at least one pixel each way: left 10,
    // right 10 becomes width 1.
    int w = std::max<int>(1, rc.right - rc.left), h = std::max<int>(1, rc.bottom - rc.top);
    SDL_Window* win = SDL_CreateWindow(Utf8(title).c_str(), rc.left, rc.top, w, h, flags);
    if (!win) {
        std::fprintf(stderr, "display: cannot open a window: %s\n", SDL_GetError());
        return;
    }
    // Decided here and not in Open, because SDL hands out the display connection through a window.
    // It runs once, as the result is no longer Unknown.
    if (m_waitKind == WaitKind::Unknown) FindDisplayFd(win);
    std::lock_guard lock(m_mutex);
    RealWindow r;
    r.window = win;
    m_windows[hwnd] = r;
}

// Chooses how the UI thread sleeps. On X11 the connection's descriptor can be polled together with
// the wake descriptor; a driver that offers no such descriptor is waited on by SDL itself.
void SdlBackend::FindDisplayFd(SDL_Window* window) {
    WaitKind kind = WaitKind::Sdl;
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo reads the version from the structure to know its layout and fails if it
    // is not filled in first.
    SDL_VERSION(&info.version);
    const char* driver = SDL_GetCurrentVideoDriver();
    // Without a wake descriptor Wake() could not end a poll, so SDL's event queue has to do it.
    if (m_wakeFd < 0) {
        kind = WaitKind::Sdl;
    } else if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display) {
        m_displayFd = ConnectionNumber(info.info.x11.display);
        kind = m_displayFd >= 0 ? WaitKind::Descriptors : WaitKind::Sdl;
    } else if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        kind = WaitKind::Descriptors;  // no display events: only Wake() ends a wait
    }
    m_waitKind = kind;
}

void SdlBackend::TopLevelDestroyed(HWND hwnd) {
    SDL_Window* win = nullptr;
    {
        // The entry leaves the map under the lock, and the SDL window is destroyed after the lock
        // is released. From then on FindHwnd and PresentDue no longer come across it.
        std::lock_guard lock(m_mutex);
        auto it = m_windows.find(hwnd);
        if (it == m_windows.end()) return;
        win = it->second.window;
        m_windows.erase(it);
    }
    // Otherwise a later window with the same handle, whose surface happened to lie at the same
    // address, would pass in Present as already filled.
    m_lastTarget.erase(hwnd);
    SDL_DestroyWindow(win);
}

void SdlBackend::TopLevelMoved(HWND hwnd, int x, int y) {
    if (!OnUiThread()) return;
    if (SDL_Window* w = FindSdlWindow(hwnd)) {
        int cx = 0, cy = 0;
        SDL_GetWindowPosition(w, &cx, &cy);
        // A move made on the desktop arrives as SDL_WINDOWEVENT_MOVED and goes to SetWindowPos.
        // When that leads back here the positions already agree, and the comparison keeps the
        // request from going round again.
        if (cx != x || cy != y) SDL_SetWindowPosition(w, x, y);
        SyncFullScreen(hwnd, w);
    }
}

void SdlBackend::TopLevelResized(HWND hwnd, int cx, int cy) {
    if (!OnUiThread()) return;
    if (SDL_Window* w = FindSdlWindow(hwnd)) {
        int ow = 0, oh = 0;
        SDL_GetWindowSize(w, &ow, &oh);
        // The comparison stops the same echo as for moves, here for SDL_WINDOWEVENT_SIZE_CHANGED.
        // SDL gets at least 1 by 1 even when the window has shrunk to nothing.
        if (ow != cx || oh != cy) SDL_SetWindowSize(w, std::max(1, cx), std::max(1, cy));
        SyncFullScreen(hwnd, w);
        SyncMinimumSize(hwnd, w);
        // Locked only now, since FindSdlWindow above takes the same mutex. A new size means new
        // window contents, so the full area is due.
        std::lock_guard lock(m_mutex);
        MarkWholeLocked(m_windows[hwnd]);
    }
}

void SdlBackend::TopLevelShown(HWND hwnd, bool shown) {
    if (!OnUiThread()) return;
    if (SDL_Window* w = FindSdlWindow(hwnd)) {
        if (shown) SyncMinimumSize(hwnd, w);
        if (shown) SDL_ShowWindow(w);
        else SDL_HideWindow(w);
        std::lock_guard lock(m_mutex);
        MarkWholeLocked(m_windows[hwnd]);
    }
}

void SdlBackend::TopLevelTitle(HWND hwnd, const std::u16string& title) {
    if (!OnUiThread()) return;
    if (SDL_Window* w = FindSdlWindow(hwnd)) SDL_SetWindowTitle(w, Utf8(title).c_str());
}

// Only marks the window; the copy is made by PresentDue on the UI thread, so a painting thread
// never touches SDL's surface. The whole flag stays as it was, which leaves the choice of area to
// the surface's own damage.
void SdlBackend::SurfaceChanged(HWND hwnd) {
    {
        std::lock_guard lock(m_mutex);
        auto it = m_windows.find(hwnd);
        if (it == m_windows.end()) return;
        it->second.dirty = true;
    }
    // Another thread has to end the UI thread's sleep. On the UI thread itself no wake is needed,
    // as Wait calls PresentDue before it sleeps.
    if (!OnUiThread()) Wake();
}

bool SdlBackend::WaitsOnThisThread() const { return OnUiThread(); }

void SdlBackend::Wake() {
    // Calls made while a wake is still pending collapse into it: many changed surfaces in a row
    // cost one write or one event.
    if (m_wakePending.exchange(true)) return;
    // The descriptor wakes a wait on descriptors, SDL's own wait needs an event in its queue;
    // until the first window tells which wait the UI thread uses, both.
    const WaitKind kind = m_waitKind;
    bool sent = false;
    // The kind was read once into a local, so both tests below judge the same value even if the
    // first window is being created meanwhile.
    if (kind != WaitKind::Sdl && m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        ssize_t written;
        do written = write(m_wakeFd, &one, sizeof one);
        while (written < 0 && errno == EINTR);
        sent = written == static_cast<ssize_t>(sizeof one);
    }
    if (kind != WaitKind::Descriptors && m_wakeEvent != static_cast<Uint32>(-1)) {
        SDL_Event ev{};
        ev.type = m_wakeEvent;
        sent = SDL_PushEvent(&ev) > 0 || sent;
    }
    // If neither way worked the flag is taken back; left set, it would turn later calls into
    // no-ops.
    if (!sent) m_wakePending = false;
}

// Sleeps in poll and says why it ended. NotHere means this kind of sleep is not possible, and Wait
// then falls back to SDL_WaitEventTimeout. A negative timeout sleeps without limit.
SdlBackend::Slept SdlBackend::SleepOnDescriptors(int timeoutMs) {
    if (m_waitKind == WaitKind::Sdl || m_wakeFd < 0) return Slept::NotHere;
    pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_displayFd, POLLIN, 0}};
    // The display is polled only once it is known to have a descriptor. For the offscreen and
    // dummy drivers the count is 1, and just the wake descriptor is watched.
    const nfds_t count = m_displayFd >= 0 && m_waitKind == WaitKind::Descriptors ? 2 : 1;
    int ready = poll(fds, count, timeoutMs);
    // A signal counts as a wake, so Wait returns and the program gets a chance to act on it.
    if (ready < 0) return errno == EINTR ? Slept::Woken : Slept::NotHere;
    if (ready == 0) return Slept::TimedOut;
    if (fds[0].revents) {
        // Taken before the count is read, so a Wake() from now on writes it again.
        m_wakePending = false;
        std::uint64_t count = 0;
        while (read(m_wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
        }
        return Slept::Woken;
    }
    return Slept::DisplayInput;
}

// Copies the changed part of a window's surface into SDL's window surface and sends those
// rectangles to the screen. Runs on the UI thread without m_mutex held, because it takes the
// surface's lock first and m_mutex again at the end.
void SdlBackend::Present(HWND hwnd, SDL_Window* window, bool whole) {
    auto surface = zp::win::GetTopLevelSurface(hwnd);
    SDL_Surface* target = SDL_GetWindowSurface(window);
    zp::Region damage = zp::win::TakeSurfaceDamage(hwnd);
    if (!surface || !target) return;
    std::vector<SDL_Rect> rects;
    {
        std::lock_guard lock(surface->lock);
        // The two sizes can differ for a moment during a resize. Only the common part is copied: a
        // surface of 800 by 600 and a target of 640 by 480 give 640 by 480.
        const int w = std::min(surface->width, target->w), h = std::min(surface->height, target->h);
        // A window surface SDL made anew (first use, a new size) holds nothing of ours yet.
        if (whole || target != m_lastTarget[hwnd]) damage = zp::Region(RECT{0, 0, w, h});
        // Damage may reach past the common part; after the clip the row arithmetic below stays
        // inside both buffers.
        damage.Intersect(RECT{0, 0, w, h});
        // Many small pieces cost more as separate copies and X requests than their bounds as one.
        if (damage.Rects().size() > 16) damage = zp::Region(damage.Bounds());
        surface->dirty.Clear();
        if (damage.IsEmpty()) return;
        // Our surface is 0xAARRGGBB words; an X visual of depth 24 or 32 has the same layout, so
        // the changed rows are copied as they are. Any other layout is converted, rectangle by rectangle.
        const Uint32 format = target->format->format;
        // The two formats differ only in the top byte, alpha in one and unused in the other, so
        // whole 32-bit words can be copied.
        const bool sameLayout = format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
        if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
        auto* dst = static_cast<std::uint8_t*>(target->pixels);
        for (const RECT& r : damage.Rects()) {
            const int rw = r.right - r.left, rh = r.bottom - r.top;
            // The source is indexed in pixels, the target in bytes. With a surface 100 wide, a
            // rectangle at left 5, top 2 starts at pixel 2 * 100 + 5 = 205.
            const std::uint32_t* src = surface->pixels.data() + static_cast<size_t>(r.top) * surface->width + r.left;
            std::uint8_t* to = dst + static_cast<size_t>(r.top) * target->pitch + static_cast<size_t>(r.left) * target->format->BytesPerPixel;
            if (sameLayout) {
                // Row by row, because the target's pitch may be larger than the row's pixels need
                // and a rectangle is usually narrower than either buffer.
                for (int y = 0; y < rh; ++y)
                    std::memcpy(to + static_cast<size_t>(y) * target->pitch, src + static_cast<size_t>(y) * surface->width,
                                static_cast<size_t>(rw) * 4);
            } else {
                SDL_ConvertPixels(rw, rh, SDL_PIXELFORMAT_ARGB8888, src, surface->width * 4, format, to, target->pitch);
            }
            rects.push_back(SDL_Rect{r.left, r.top, rw, rh});
        }
        if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    }
    m_lastTarget[hwnd] = target;
    // Sent after the surface's lock is released, so threads that paint are not held up by the
    // display.
    SDL_UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size()));
    std::lock_guard lock(m_mutex);
    // Looked up again with find, not with an index, so that a window gone in the meantime is not
    // put back into the map.
    auto it = m_windows.find(hwnd);
    if (it != m_windows.end()) {
        ++it->second.presents;
        it->second.lastRects = damage.Rects();
    }
}

// Presents each dirty window at most once per refresh interval and returns the ms until the
// nearest one that has to wait, or -1 if none does. With an interval of 16 and a last present at
// 1000, a call at 1010 returns 6 and a call at 1016 presents.
int SdlBackend::PresentDue() {
    struct Due {
        HWND hwnd;
        SDL_Window* window;
        bool whole;
    };
    std::vector<Due> due;
    int next = -1;
    std::uint64_t now = NowMs();
    {
        std::lock_guard lock(m_mutex);
        for (auto& [h, r] : m_windows) {
            if (!r.dirty) continue;
            std::uint64_t at = r.lastPresentMs + static_cast<std::uint64_t>(m_refreshMs);
            if (now >= at) {
                due.push_back(Due{h, r.window, r.whole});
                // Cleared before the copy: a change that comes in while Present runs sets the flag
                // again and gets a present of its own.
                r.dirty = false;
                r.whole = false;
                r.lastPresentMs = now;
            } else {
                int wait = static_cast<int>(at - now);
                next = next < 0 ? wait : std::min(next, wait);
            }
        }
    }
    // Done after the lock is released, since Present takes m_mutex itself and SurfaceChanged on
    // other threads should not wait for the copying.
    for (const Due& d : due) Present(d.hwnd, d.window, d.whole);
    return next;
}

// Brings SDL's cursor in line with the last one set. The pending flag is taken first, so calls
// without a change cost almost nothing and a change from another thread during the work is handled
// by the next call.
void SdlBackend::ApplyCursor() {
    if (!m_cursorPending.exchange(false)) return;
    HCURSOR h = m_cursor;
    if (!h || !zp::win::CursorVisible()) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    SDL_Cursor* c = nullptr;
    auto it = m_cursors.find(h);
    if (it != m_cursors.end()) {
        c = it->second;
    } else {
        zp::win::CursorImage img;
        if (!zp::win::GetCursorImage(h, img)) return;
        // A system id wins over pixels; an image with neither ends up as the arrow.
        if (img.systemId || img.pixels.empty()) {
            c = SDL_CreateSystemCursor(SystemCursor(img.systemId));
        } else {
            // SDL does not copy these pixels, so img has to outlive the surface. The colour cursor
            // made from it has its own copy, which is why the surface can be freed right away.
            SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(img.pixels.data(), img.width, img.height, 32,
                                                                img.width * 4, SDL_PIXELFORMAT_ARGB8888);
            if (s) {
                c = SDL_CreateColorCursor(s, img.hotX, img.hotY);
                SDL_FreeSurface(s);
            }
        }
        // Kept per handle, so switching back to a cursor does not build it again; the destructor
        // frees them. A failed creation is not stored and is tried again at the next change.
        if (c) m_cursors[h] = c;
    }
    if (c) {
        SDL_SetCursor(c);
        SDL_ShowCursor(SDL_ENABLE);
    }
}

// Turns one SDL event into the window manager's input calls. SDL gives pointer positions relative
// to the window and the Inject functions get screen positions, so the window's origin is added: a
// window at (100, 50) and a motion to (8, 5) give (108, 55).
void SdlBackend::HandleEvent(const SDL_Event& ev) {
    using namespace zp::win;
    if (ev.type == m_wakeEvent) {
        m_wakePending = false;
        return;
    }
    switch (ev.type) {
    case SDL_MOUSEMOTION: {
        HWND h = FindHwnd(ev.motion.windowID);
        if (!h) return;
        RECT rc = WindowRectOf(h);
        InjectMouseMove(rc.left + ev.motion.x, rc.top + ev.motion.y);
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        HWND h = FindHwnd(ev.button.windowID);
        if (!h) return;
        // 0 is left, 1 right, 2 middle; other buttons give -1 and are dropped.
        int button = ev.button.button == SDL_BUTTON_LEFT ? 0 : ev.button.button == SDL_BUTTON_RIGHT ? 1
                     : ev.button.button == SDL_BUTTON_MIDDLE                                        ? 2
                                                                                                    : -1;
        if (button < 0) return;
        RECT rc = WindowRectOf(h);
        InjectMouseButton(button, ev.type == SDL_MOUSEBUTTONDOWN, rc.left + ev.button.x, rc.top + ev.button.y);
        return;
    }
    case SDL_MOUSEWHEEL: {
        // With a flipped ("natural") wheel SDL reports the opposite sign, which is undone here: -2
        // becomes 2, sent as two notches of WHEEL_DELTA.
        int y = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y;
        POINT p = PointerPosition();
        if (y) InjectMouseWheel(y * WHEEL_DELTA, p.x, p.y);
        return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        UINT vk = VkFromSdl(ev.key.keysym);
        // A key without a virtual-key code gives 0 and is dropped.
        if (vk) InjectKey(vk, ev.type == SDL_KEYDOWN);
        return;
    }
    case SDL_WINDOWEVENT: {
        HWND h = FindHwnd(ev.window.windowID);
        if (!h) return;
        switch (ev.window.event) {
        case SDL_WINDOWEVENT_MOVED: {
            RECT rc = WindowRectOf(h);
            // When the window manager already has this position, the event is the answer to our
            // own SDL_SetWindowPosition and nothing more is done.
            if (rc.left != ev.window.data1 || rc.top != ev.window.data2)
                SetWindowPos(h, nullptr, ev.window.data1, ev.window.data2, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return;
        }
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            RECT rc = WindowRectOf(h);
            if (rc.right - rc.left != ev.window.data1 || rc.bottom - rc.top != ev.window.data2)
                SetWindowPos(h, nullptr, 0, 0, ev.window.data1, ev.window.data2,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            // Locked after SetWindowPos, because that call can lead back into TopLevelResized,
            // which takes the same mutex.
            std::lock_guard lock(m_mutex);
            MarkWholeLocked(m_windows[h]);
            return;
        }
        // What the screen lost is not in the surface's damage, so the full area has to be copied
        // again.
        case SDL_WINDOWEVENT_EXPOSED: {
            std::lock_guard lock(m_mutex);
            MarkWholeLocked(m_windows[h]);
            return;
        }
        // Posted as the system menu's close command, so the window's own procedure decides. The
        // SDL window stays until TopLevelDestroyed is called.
        case SDL_WINDOWEVENT_CLOSE: PostMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0); return;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (GetActiveWindow() != h) SetActiveWindow(h);
            return;
        default: return;
        }
    }
    // A drop of several files arrives as a begin, one event per file and a completion. The names
    // gather in m_drop until the end, so the target gets them as one drop.
    case SDL_DROPBEGIN:
        m_drop.clear();
        m_dropping = true;
        return;
    case SDL_DROPFILE: {
        // The dropped name is the file system's bytes (SDL decodes the URI's escapes), which need
        // not be UTF-8: kept as a path the file calls can turn back into the same bytes.
        m_drop.push_back(ev.drop.file ? zp::PathFromNative(ev.drop.file) : std::u16string());
        // SDL hands the string over with the event; the receiver has to free it.
        SDL_free(ev.drop.file);
        // Inside a begin/complete pair the name just waits. A file that comes without a begin is a
        // drop of its own and falls through to delivery.
        if (m_dropping) return;
        [[fallthrough]];
    }
    case SDL_DROPCOMPLETE: {
        m_dropping = false;
        std::vector<std::u16string> files;
        // The member is emptied before the files are delivered, so the list is ready for another
        // drop whatever the receiver does.
        files.swap(m_drop);
        if (files.empty()) return;
        HWND h = FindHwnd(ev.drop.windowID);
        POINT p = PointerPosition();
        RECT rc = h ? WindowRectOf(h) : RECT{};
        if (h && (p.x < rc.left || p.x >= rc.right || p.y < rc.top || p.y >= rc.bottom))
            p = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};  // no pointer position over the window
        InjectDropFiles(p.x, p.y, files);
        return;
    }
    default: return;
    }
}

// Sleeps until input, a wake or the timeout, and keeps presenting meanwhile. A negative timeout
// waits without limit, 0 takes what is there and returns. On other threads it returns at once.
void SdlBackend::Wait(int timeoutMs) {
    if (!OnUiThread()) return;
    ApplyCursor();
    auto start = NowMs();
    for (;;) {
        int presentIn = PresentDue();
        int elapsed = static_cast<int>(NowMs() - start);
        // Worked out anew in each round, as a round may end early for a present. With a timeout of
        // 100 and 30 ms gone, 70 are left; a present due in 6 shortens this sleep to 6 but not the
        // total.
        int left = timeoutMs < 0 ? -1 : std::max(0, timeoutMs - elapsed);
        int wait = left;
        if (presentIn >= 0) wait = wait < 0 ? presentIn : std::min(wait, presentIn);
        // SDL keeps the screen saver off by poking the server at least every 30 s from its event
        // pump; an idle wait lets it do so.
        if (!SDL_IsScreenSaverEnabled() && (wait < 0 || wait > kScreenSaverPokeMs)) wait = kScreenSaverPokeMs;
        SDL_Event ev;
        // What the display sent, also what a present's round trip read on the way, is taken now:
        // the sleep below wakes only for input still unread on the connection.
        SDL_PumpEvents();
        int got = SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (got <= 0 && wait != 0) {
            // Asleep until the display has input, Wake() is called (an arrival for the queue, a
            // changed surface from another thread) or the wait or the next present is due.
            Slept slept = SleepOnDescriptors(wait);
            // SDL's own wait fills ev like the peek above, so the event is handled by the same
            // branch below.
            if (slept == Slept::NotHere) got = SDL_WaitEventTimeout(&ev, wait);
            else if (slept == Slept::Woken) got = 0, left = 0;  // the caller looks at its queue
            else if (slept == Slept::DisplayInput) continue;
        }
        if (got > 0) {
            // The first event is already out of the queue and is handled before the rest, which
            // keeps their order.
            HandleEvent(ev);
            while (SDL_PollEvent(&ev)) HandleEvent(ev);
            ApplyCursor();
            PresentDue();
            return;  // something may have arrived for the message queue
        }
        // Reached with time left after a sleep that ended for a present or the screen saver; the
        // loop then goes round again.
        if (left == 0) {
            ApplyCursor();
            PresentDue();
            return;
        }
    }
}

SIZE SdlBackend::ScreenSize() const { return m_screen; }

// Shows the box through SDL and returns the pressed button's id, or 0 when SDL cannot show it.
// SDL_ShowMessageBox blocks until the box is closed.
int SdlBackend::MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) {
    if (!OnUiThread()) return 0;  // boxes belong to the UI thread; elsewhere the call is only recorded
    struct Button {
        int id;
        const char* label;
    };
    std::vector<Button> buttons;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}}; break;
    case MB_ABORTRETRYIGNORE: buttons = {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}}; break;
    case MB_YESNOCANCEL: buttons = {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}}; break;
    case MB_YESNO: buttons = {{IDYES, "Yes"}, {IDNO, "No"}}; break;
    case MB_RETRYCANCEL: buttons = {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}}; break;
    case MB_CANCELTRYCONTINUE:
        buttons = {{IDCANCEL, "Cancel"}, {IDTRYAGAIN, "Try Again"}, {IDCONTINUE, "Continue"}};
        break;
    default: buttons = {{IDOK, "OK"}}; break;
    }
    // The default button is stored as a number in bits 8 to 11: MB_DEFBUTTON2 is 0x100, which
    // gives index 1. An index past the last button is brought back to the last.
    size_t def = std::min<size_t>((type & MB_DEFMASK) >> 8, buttons.size() - 1);
    std::vector<SDL_MessageBoxButtonData> data;
    for (size_t i = 0; i < buttons.size(); ++i) {
        Uint32 f = 0;
        if (i == def) f |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // Escape presses Cancel where there is one, and the sole button of an OK box.
        if (buttons[i].id == IDCANCEL || buttons.size() == 1) f |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back(SDL_MessageBoxButtonData{f, buttons[i].id, buttons[i].label});
    }
    UINT icon = type & MB_ICONMASK;
    Uint32 flags = icon == MB_ICONERROR ? SDL_MESSAGEBOX_ERROR
                   : icon == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                            : SDL_MESSAGEBOX_INFORMATION;
    std::string t = Utf8(text), c = Utf8(caption);
    SDL_MessageBoxData box{};
    box.flags = flags;
    // Only top-level windows have an SDL window, so a child owner is followed up to its root.
    // Without one the box has no parent.
    box.window = owner ? FindSdlWindow(GetAncestor(owner, GA_ROOT)) : nullptr;
    box.title = c.c_str();
    box.message = t.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    int pressed = 0;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return 0;
    // SDL reports -1 when the box was closed without a button; that counts as Cancel.
    return pressed > 0 ? pressed : IDCANCEL;
}

void SdlBackend::CursorChanged(HCURSOR cursor) {
    // The handle is stored before the flag, so a UI thread that sees the flag finds the new
    // cursor.
    m_cursor = cursor;
    m_cursorPending = true;
    if (OnUiThread()) ApplyCursor();
    else Wake();
}

void SdlBackend::WarpPointer(int x, int y) {
    // Ignored on other threads, like the rest of the SDL window calls here.
    if (OnUiThread()) SDL_WarpMouseGlobal(x, y);
}

bool SdlBackend::HasRealWindow(HWND hwnd) { return FindSdlWindow(hwnd) != nullptr; }

size_t SdlBackend::RealWindowCount() const {
    std::lock_guard lock(m_mutex);
    return m_windows.size();
}

// Counts copies that reached the screen call; a present that found no damage is not counted. 0 for
// a window without an SDL window.
std::uint64_t SdlBackend::PresentCount(HWND hwnd) {
    std::lock_guard lock(m_mutex);
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? 0 : it->second.presents;
}

std::vector<RECT> SdlBackend::LastPresentedRects(HWND hwnd) {
    std::lock_guard lock(m_mutex);
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? std::vector<RECT>{} : it->second.lastRects;
}

bool SdlBackend::ReadPresented(HWND hwnd, std::vector<std::uint32_t>& pixels, int& width, int& height) {
    // Without a present SDL_GetWindowSurface would make a fresh surface with nothing of ours in
    // it, so the count is checked first.
    if (!OnUiThread() || PresentCount(hwnd) == 0) return false;
    SDL_Window* w = FindSdlWindow(hwnd);
    SDL_Surface* s = w ? SDL_GetWindowSurface(w) : nullptr;
    if (!s) return false;
    width = s->w;
    height = s->h;
    // Sized without padding, so the row length for the conversion is width * 4 whatever pitch
    // SDL's surface has.
    pixels.assign(static_cast<size_t>(width) * height, 0);
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    int rc = SDL_ConvertPixels(width, height, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_ARGB8888,
                               pixels.data(), width * 4);
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    return rc == 0;
}

}  // namespace zp::display
