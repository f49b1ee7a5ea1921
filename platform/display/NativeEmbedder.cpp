// X11 windows for top-level windows that live inside another toolkit's window.
#include "NativeEmbedder.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "winerror.h"
#include "winuser.h"
#include "zp/crt.h"
#include "zpnative.h"

namespace zp::display {

namespace {

// Shows top-level windows as X11 windows, either inside a host's window or on their own. Calls
// from the window manager change the window table under m_mutex, while SurfaceChanged just marks a
// window dirty under m_lookupMutex and wakes the thread. That thread, in Run, turns X events into
// injected input and posted messages and copies dirty surfaces to the server. Where both locks are
// held, m_mutex is taken first. The connection opens on first need, and both it and the thread end
// after the last window is destroyed.
constexpr std::uint32_t kEventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS |
                                     XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                                     XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                     XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
// The least time between two presents of one window, at most about 62 a second (1000 / 16).
constexpr int kRefreshMs = 16;

std::uint64_t NowMs() {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set, which would otherwise stall or
    // rush the presents.
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// xcb allocates replies with malloc, so they are released with free. A null pointer means that the
// request failed.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The 0 lets the server create a name it does not know yet. The result is 0 when the request
// fails.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return r ? r->atom : 0;
}

// Registers the embedder when the display library loads.
struct Registration {
    Registration() { zp::win::SetNativeEmbedder(&NativeEmbedder::Instance()); }
} g_registration;

}  // namespace

NativeEmbedder& NativeEmbedder::Instance() {
    // Lives until the process ends: windows may still be destroyed during exit.
    static NativeEmbedder* e = new NativeEmbedder();
    return *e;
}

// Opens the connection if there is none and returns whether it is usable; the caller holds
// m_mutex. m_conn is set after the screen and pixel format have passed their checks, so a failure
// before that closes the new connection and leaves m_conn null.
bool NativeEmbedder::ConnectLocked() {
    // A display that went away is left once none of its windows is left (a new server may have
    // taken its place since); until then its windows stay valid and are shown nowhere.
    if (m_conn && xcb_connection_has_error(m_conn)) DisconnectIfUnusedLocked();
    if (m_conn) return !xcb_connection_has_error(m_conn);
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display, &screenNumber);
    // xcb_connect reports failure through an error state on an object that still has to be
    // disconnected, so a null test alone would not notice it.
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen that DISPLAY names: ":0.1" gives screen number 1 and so one step.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return false;
    }
    m_screen = it.data;
    // The surfaces are 0xAARRGGBB words: the screen must take 32-bit pixels at its root depth.
    bool fits = false;
    xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c));
    // A server may pack pixels of depth 24 into three bytes. Present copies whole 32-bit words, so
    // such a format would garble the picture.
    for (; f.rem; xcb_format_next(&f))
        if (f.data->depth == m_screen->root_depth && f.data->bits_per_pixel == 32) fits = true;
    if (!fits || (m_screen->root_depth != 24 && m_screen->root_depth != 32)) {
        std::fprintf(stderr, "display: the X screen's depth %d is not shown by native windows\n", m_screen->root_depth);
        xcb_disconnect(c);
        return false;
    }
    m_conn = c;
    Reply<xcb_shm_query_version_reply_t> shm(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr),
                                             &std::free);
    m_haveShm = shm != nullptr;
    // The server assigns extension event codes at run time, so the completion code is worked out
    // from the extension's first event and compared in HandleEvent.
    if (const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_shm_id); ext && ext->present)
        m_shmCompletion = static_cast<std::uint8_t>(ext->first_event + XCB_SHM_COMPLETION);
    else
        m_haveShm = false;
    m_wmProtocols = Atom(c, "WM_PROTOCOLS");
    m_wmDelete = Atom(c, "WM_DELETE_WINDOW");
    m_netWmName = Atom(c, "_NET_WM_NAME");
    m_utf8 = Atom(c, "UTF8_STRING");
    LoadKeymapLocked();
    m_gc = xcb_generate_id(c);
    xcb_create_gc(c, m_gc, m_screen->root, 0, nullptr);
    // Made once and kept across reconnects, since DisconnectIfUnusedLocked does not close it.
    // Being nonblocking, it cannot hang the thread that reads or writes it.
    if (m_wakeFd < 0) m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return true;
}

void NativeEmbedder::LoadKeymapLocked() {
    const xcb_setup_t* setup = xcb_get_setup(m_conn);
    m_minKeycode = setup->min_keycode;
    // Both ends are included: keycodes 8 to 255 make 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> r(
        xcb_get_keyboard_mapping_reply(
            m_conn, xcb_get_keyboard_mapping(m_conn, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr),
        &std::free);
    // Without a reply the old keysym table stays as it was.
    if (!r) return;
    m_keysymsPerCode = r->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r.get());
    m_keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(r.get()));
}

UINT NativeEmbedder::VkFromKeycode(xcb_keycode_t code) const {
    // The table is flat, with m_keysymsPerCode entries for one keycode, and the first of them, the
    // unshifted symbol, is used. With a lowest code of 8 and 7 entries per code, keycode 38 reads
    // index (38 - 8) * 7 = 210. The result 0 means no mapping, and HandleEvent then drops the key.
    const int index = (code - m_minKeycode) * m_keysymsPerCode;
    if (m_keysymsPerCode <= 0 || index < 0 || static_cast<size_t>(index) >= m_keysyms.size()) return 0;
    xcb_keysym_t sym = m_keysyms[static_cast<size_t>(index)];
    // Virtual key codes for letters are the capitals, so 'a' (0x61) becomes 0x41. Shift arrives as
    // a key of its own.
    if (sym >= 'a' && sym <= 'z') return static_cast<UINT>(sym - 'a' + 'A');
    if ((sym >= 'A' && sym <= 'Z') || (sym >= '0' && sym <= '9') || sym == ' ') return sym;
    // Both ranges run without gaps, so the offset carries over: 0xffc0 is two past the first and
    // gives VK_F3.
    if (sym >= 0xffbe && sym <= 0xffc9) return VK_F1 + (sym - 0xffbe);  // F1..F12
    if (sym >= 0xffb0 && sym <= 0xffb9) return VK_NUMPAD0 + (sym - 0xffb0);
    switch (sym) {
    case 0xff1b: return VK_ESCAPE;
    // The main and the keypad Enter share one code, as the left and right Shift, Control and Alt
    // do below.
    case 0xff0d: case 0xff8d: return VK_RETURN;
    case 0xff08: return VK_BACK;
    case 0xff09: return VK_TAB;
    case 0xff50: return VK_HOME;
    case 0xff51: return VK_LEFT;
    case 0xff52: return VK_UP;
    case 0xff53: return VK_RIGHT;
    case 0xff54: return VK_DOWN;
    case 0xff55: return VK_PRIOR;
    case 0xff56: return VK_NEXT;
    case 0xff57: return VK_END;
    case 0xff63: return VK_INSERT;
    case 0xffff: return VK_DELETE;
    case 0xffe1: case 0xffe2: return VK_SHIFT;
    case 0xffe3: case 0xffe4: return VK_CONTROL;
    case 0xffe9: case 0xffea: return VK_MENU;
    case 0xffab: return VK_ADD;
    case 0xffad: return VK_SUBTRACT;
    case '+': case '=': return VK_OEM_PLUS;
    case '-': return VK_OEM_MINUS;
    default: return 0;
    }
}

DWORD NativeEmbedder::NativeRect(std::uint64_t native, RECT& rc) {
    std::lock_guard lock(m_mutex);
    if (!ConnectLocked()) return ERROR_DEVICE_NOT_AVAILABLE;
    const auto w = static_cast<xcb_window_t>(native);
    // X window ids have 32 bits; a larger value would be cut down to the id of some other window.
    if (native > 0xFFFFFFFFu) return ERROR_INVALID_WINDOW_HANDLE;
    // A window the host has just made may still be on its way to the server in the host's own
    // connection (a toolkit sends its requests later): it is waited for a little.
    Reply<xcb_get_geometry_reply_t> g(nullptr, &std::free);
    // Up to 25 tries with 24 pauses of 20 ms, about half a second for a window that does not
    // exist. m_mutex is held all that time, so other calls that need it wait.
    for (int attempt = 0; attempt < 25 && !g; ++attempt) {
        if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        g.reset(xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, w), nullptr));
    }
    if (!g) {
        // Gives up a connection that was opened just for this question. It stays if windows or the
        // thread still use it.
        DisconnectIfUnusedLocked();
        return ERROR_INVALID_WINDOW_HANDLE;
    }
    // Geometry is relative to the parent, so the window's own origin is translated to the root to
    // get screen coordinates.
    Reply<xcb_translate_coordinates_reply_t> t(
        xcb_translate_coordinates_reply(m_conn, xcb_translate_coordinates(m_conn, w, m_screen->root, 0, 0), nullptr),
        &std::free);
    const int x = t ? t->dst_x : 0, y = t ? t->dst_y : 0;
    rc = RECT{x, y, x + g->width, y + g->height};
    return ERROR_SUCCESS;
}

// Creates the X window for hwnd, inside the host window native or directly on the root for
// ZP_NATIVE_TOPLEVEL. The entry goes into the tables after the last step that can fail, so an
// error leaves no trace of hwnd in them. The thread is started last, when there is something for
// it to serve.
DWORD NativeEmbedder::Embed(HWND hwnd, std::uint64_t native, const RECT& rc, DWORD style,
                            const std::u16string& title) {
    std::unique_lock lock(m_mutex);
    if (!ConnectLocked()) return ERROR_DEVICE_NOT_AVAILABLE;
    const bool own = native == ZP_NATIVE_TOPLEVEL;
    if (!own && native > 0xFFFFFFFFu) return ERROR_INVALID_WINDOW_HANDLE;
    Embedded e;
    e.hwnd = hwnd;
    e.parent = own ? 0 : static_cast<xcb_window_t>(native);
    // X refuses a window with a side of 0, so an empty rectangle becomes 1 by 1.
    e.width = std::max<int>(1, rc.right - rc.left);
    e.height = std::max<int>(1, rc.bottom - rc.top);
    e.window = xcb_generate_id(m_conn);
    // The root's visual, whatever the host's window uses (an ARGB toolkit window included).
    const std::uint32_t values[] = {m_screen->black_pixel, m_screen->black_pixel, kEventMask,
                                    m_screen->default_colormap};
    // Inside a host the window sits at the host's origin and rc supplies just the size. Border
    // pixel and colormap are given explicitly because X otherwise takes them from the parent,
    // which is an error when the host's depth or visual differs from the root's.
    const int x = own ? rc.left : 0, y = own ? rc.top : 0;
    xcb_void_cookie_t made = xcb_create_window_checked(
        m_conn, m_screen->root_depth, e.window, own ? m_screen->root : e.parent, static_cast<std::int16_t>(x),
        static_cast<std::int16_t>(y), static_cast<std::uint16_t>(e.width), static_cast<std::uint16_t>(e.height), 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
        XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
    // Waits for the server's answer. Unchecked, the error would turn up later as an event, after
    // the window had been recorded.
    if (xcb_generic_error_t* err = xcb_request_check(m_conn, made)) {
        std::free(err);
        return ERROR_INVALID_WINDOW_HANDLE;  // the host's window is gone
    }
    if (own) {
        const std::string name = zp::Utf16ToUtf8(title);
        // The title is set twice: WM_NAME for older window managers and _NET_WM_NAME, which is
        // defined as UTF-8.
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, e.window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(name.size()), name.data());
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, e.window, m_netWmName, m_utf8, 8,
                            static_cast<std::uint32_t>(name.size()), name.data());
        // Asks the window manager to send a message when the user closes the window instead of
        // cutting the connection. HandleEvent turns that message into SC_CLOSE.
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, e.window, m_wmProtocols, XCB_ATOM_ATOM, 32, 1, &m_wmDelete);
    } else {
        // The host's window is watched for its size, which ours follows.
        const std::uint32_t parentMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn, e.parent, XCB_CW_EVENT_MASK, &parentMask);
    }
    (void)style;
    if (!ResizeShmLocked(e, e.width, e.height)) {
        xcb_destroy_window(m_conn, e.window);
        xcb_flush(m_conn);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    xcb_flush(m_conn);
    {
        std::lock_guard l(m_lookupMutex);
        m_lookup[hwnd] = Lookup{e.window, true};
    }
    m_windows[hwnd] = std::move(e);
    StartThreadLocked();
    return ERROR_SUCCESS;
}

// Gives the window a shared pixel buffer of the new size; the caller holds m_mutex. A buffer that
// already fits is kept. Without shared memory the size is still recorded, because Present limits
// its copying by it, and the result is true. False means that a segment could not be made or
// mapped.
bool NativeEmbedder::ResizeShmLocked(Embedded& e, int width, int height) {
    if (e.shm.pixels && e.shm.width == width && e.shm.height == height) return true;
    FreeShmLocked(e.shm);
    // Goes with the old buffer: a wait left over from it would hold back the first present from
    // the new one.
    e.waitingCompletion = false;
    e.shm.width = width;
    e.shm.height = height;
    if (!m_haveShm) return true;  // plain images, nothing to hold
    // Four bytes a pixel, multiplied as size_t: 800 by 600 needs 1,920,000 bytes.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const std::uint32_t seg = xcb_generate_id(m_conn);
    // Checked, so that a server unable to map the segment is found here, before Present relies on
    // it.
    xcb_generic_error_t* err = xcb_request_check(m_conn, xcb_shm_attach_checked(m_conn, seg, static_cast<std::uint32_t>(id), 0));
    // Once the server holds it the segment may be marked for removal: it goes when both detach.
    shmctl(id, IPC_RMID, nullptr);
    if (err) {
        // A server on another machine cannot share memory: plain images from now on.
        std::free(err);
        shmdt(addr);
        m_haveShm = false;
        return true;
    }
    e.shm.id = id;
    e.shm.seg = seg;
    e.shm.pixels = static_cast<std::uint32_t*>(addr);
    return true;
}

// Works on an empty Shm too, since both steps test their field. The reset at the end keeps a
// second call from detaching twice.
void NativeEmbedder::FreeShmLocked(Shm& shm) {
    if (shm.seg) xcb_shm_detach(m_conn, shm.seg);
    if (shm.pixels) shmdt(shm.pixels);
    shm = Shm{};
}

void NativeEmbedder::StartThreadLocked() {
    if (m_thread.joinable()) return;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
}

std::uint64_t NativeEmbedder::NativeWindowOf(HWND hwnd) {
    // Takes just the lookup lock, so the answer does not wait for a present or for the retries in
    // NativeRect, which hold m_mutex.
    std::lock_guard l(m_lookupMutex);
    auto it = m_lookup.find(hwnd);
    return it == m_lookup.end() ? 0 : it->second.window;
}

void NativeEmbedder::TopLevelDestroyed(HWND hwnd) {
    std::thread ending;
    {
        std::lock_guard lock(m_mutex);
        {
            std::lock_guard l(m_lookupMutex);
            m_lookup.erase(hwnd);
        }
        auto it = m_windows.find(hwnd);
        if (it == m_windows.end()) return;
        Embedded& e = it->second;
        // A window marked gone has already been destroyed by the server, so its id must not be
        // used again.
        if (!e.gone) xcb_destroy_window(m_conn, e.window);
        FreeShmLocked(e.shm);
        xcb_flush(m_conn);
        m_windows.erase(it);
        if (m_windows.empty()) {
            // The thread ends with the last window, so a closed viewer leaves no thread behind.
            m_stop = true;
            // Moved out so that the join can happen after m_mutex is released: Run needs that lock
            // to see m_stop, and joining while holding it would deadlock.
            ending = std::move(m_thread);
        }
    }
    if (ending.joinable()) {
        // The thread may be in a poll without a time limit and would not notice m_stop by itself.
        Wake();
        ending.join();
        // The connection goes with the last window: a program that shows viewers now and then
        // holds no display connection in between (and meets a display started since).
        std::lock_guard lock(m_mutex);
        DisconnectIfUnusedLocked();
    }
}

void NativeEmbedder::DisconnectIfUnusedLocked() {
    // The thread uses m_conn without the lock, so the connection may close only when no thread is
    // left to join.
    if (!m_windows.empty() || m_thread.joinable() || !m_conn) return;
    xcb_disconnect(m_conn);
    m_conn = nullptr;
    m_screen = nullptr;
}

void NativeEmbedder::TopLevelMoved(HWND hwnd, int x, int y) {
    std::lock_guard lock(m_mutex);
    auto it = m_windows.find(hwnd);
    // A window inside a host's window stays at the host window's origin.
    if (it == m_windows.end() || it->second.parent || it->second.gone) return;
    // Negative positions pass through the unsigned list in two's complement, -5 as 0xFFFFFFFB, and
    // the server reads them as signed.
    const std::uint32_t xy[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
    xcb_configure_window(m_conn, it->second.window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, xy);
    xcb_flush(m_conn);
}

void NativeEmbedder::TopLevelResized(HWND hwnd, int cx, int cy) {
    std::lock_guard lock(m_mutex);
    auto it = m_windows.find(hwnd);
    if (it == m_windows.end()) return;
    Embedded& e = it->second;
    cx = std::max(1, cx);
    cy = std::max(1, cy);
    ResizeShmLocked(e, cx, cy);
    e.whole = true;
    // A resize that began on the X side has already stored its size in HandleEvent, so it sends no
    // second request here. The buffer above is fitted in both cases.
    if (!e.gone && (e.width != cx || e.height != cy)) {
        e.width = cx;
        e.height = cy;
        const std::uint32_t wh[] = {static_cast<std::uint32_t>(cx), static_cast<std::uint32_t>(cy)};
        xcb_configure_window(m_conn, e.window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, wh);
        xcb_flush(m_conn);
    }
    // Called with m_mutex held, which works because SurfaceChanged takes just m_lookupMutex,
    // second in the lock order.
    SurfaceChanged(hwnd);
}

void NativeEmbedder::TopLevelShown(HWND hwnd, bool shown) {
    std::lock_guard lock(m_mutex);
    auto it = m_windows.find(hwnd);
    if (it == m_windows.end() || it->second.gone) return;
    Embedded& e = it->second;
    if (shown) xcb_map_window(m_conn, e.window);
    else xcb_unmap_window(m_conn, e.window);
    e.mapped = shown;
    // The server need not keep the contents of an unmapped window, so the next present sends the
    // whole surface.
    e.whole = true;
    xcb_flush(m_conn);
}

void NativeEmbedder::TopLevelTitle(HWND hwnd, const std::u16string& title) {
    std::lock_guard lock(m_mutex);
    auto it = m_windows.find(hwnd);
    if (it == m_windows.end() || it->second.parent || it->second.gone) return;
    const std::string name = zp::Utf16ToUtf8(title);
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, it->second.window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(name.size()), name.data());
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, it->second.window, m_netWmName, m_utf8, 8,
                        static_cast<std::uint32_t>(name.size()), name.data());
    xcb_flush(m_conn);
}

// Marks the window dirty and wakes the thread. A burst of changes costs one wake, since the flag
// stays set until PresentDue clears it. It avoids m_mutex, so it does not wait for a present in
// progress, which holds both m_mutex and the surface lock.
void NativeEmbedder::SurfaceChanged(HWND hwnd) {
    {
        std::lock_guard l(m_lookupMutex);
        auto it = m_lookup.find(hwnd);
        if (it == m_lookup.end() || it->second.dirty) return;  // already on its way
        it->second.dirty = true;
    }
    Wake();
}

void NativeEmbedder::Wake() {
    if (m_wakeFd < 0) return;
    const std::uint64_t one = 1;
    // An eventfd adds up what is written, so several wakes before the thread looks are cleared by
    // one read.
    [[maybe_unused]] ssize_t n = write(m_wakeFd, &one, sizeof(one));
}

SIZE NativeEmbedder::ScreenSize() const {
    std::lock_guard lock(m_mutex);
    // Before a connection has given a screen, the answer is a fixed 1920 by 1080.
    return m_screen ? SIZE{m_screen->width_in_pixels, m_screen->height_in_pixels} : SIZE{1920, 1080};
}

// The pointer leads into m_windows and holds good only while the caller keeps m_mutex, as
// TopLevelDestroyed may erase the entry afterwards.
NativeEmbedder::Embedded* NativeEmbedder::FindLocked(xcb_window_t window) {
    for (auto& [h, e] : m_windows)
        if (e.window == window) return &e;
    return nullptr;
}

NativeEmbedder::Embedded* NativeEmbedder::FindByParentLocked(xcb_window_t parent) {
    for (auto& [h, e] : m_windows)
        if (e.parent == parent && !e.gone) return &e;
    return nullptr;
}

// The thread's loop: look for the stop flag, handle waiting events, present what is due, then
// sleep until the server, a wake or the next due present calls. Events come before presenting so
// that a resize, an expose or a buffer completion counts in the same round.
void NativeEmbedder::Run() {
    const int fd = xcb_get_file_descriptor(m_conn);
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stop) return;
        }
        // Emptied before the poll below, because xcb may hold events it has already read, and the
        // socket would not signal those.
        while (xcb_generic_event_t* ev = xcb_poll_for_event(m_conn)) {
            HandleEvent(ev);
            std::free(ev);
        }
        if (xcb_connection_has_error(m_conn)) {
            // The display went away: windows stay valid and are shown nowhere.
            std::unique_lock lock(m_mutex);
            for (auto& [h, e] : m_windows) e.gone = true;
            // The thread stays until TopLevelDestroyed sets m_stop and joins it. The lock is
            // released while sleeping so that call can get in.
            while (!m_stop) {
                lock.unlock();
                pollfd p{m_wakeFd, POLLIN, 0};
                poll(&p, 1, -1);
                std::uint64_t n = 0;
                [[maybe_unused]] ssize_t r = read(m_wakeFd, &n, sizeof(n));
                lock.lock();
            }
            return;
        }
        // Milliseconds until the next present is due, or -1, which makes poll wait without a time
        // limit.
        const int next = PresentDue();
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        poll(fds, 2, next);
        if (fds[1].revents & POLLIN) {
            // Resets the counter; left unread, it would make the following polls return at once.
            std::uint64_t n = 0;
            [[maybe_unused]] ssize_t r = read(m_wakeFd, &n, sizeof(n));
        }
    }
}

// Looks up the window and updates its state under m_mutex, but leaves calls into the platform in a
// list that runs after the lock is released. Those calls can lead back into methods here that take
// m_mutex, such as TopLevelResized. The list keeps copies of the HWND and the coordinates, since
// an Embedded pointer may be stale by then; the event itself lives until this method returns.
void NativeEmbedder::HandleEvent(xcb_generic_event_t* ev) {
    using namespace zp::win;
    std::vector<std::function<void()>> after;  // platform calls, made without our lock
    {
        std::lock_guard lock(m_mutex);
        // Removes the bit that marks events sent by another client. A close request comes that
        // way, as 161, and 161 & 0x7f = 33 is XCB_CLIENT_MESSAGE.
        const std::uint8_t type = ev->response_type & 0x7f;
        if (m_shmCompletion && type == m_shmCompletion) {
            auto* c = reinterpret_cast<xcb_shm_completion_event_t*>(ev);
            // The server has finished reading the shared buffer, so PresentDue may let Present
            // write to it again.
            if (Embedded* e = FindLocked(c->drawable)) e->waitingCompletion = false;
            return;
        }
        // The platform's screen position of a point of our window.
        auto toScreen = [](HWND hwnd, int x, int y) {
            RECT rc{};
            GetWindowRect(hwnd, &rc);
            return POINT{rc.left + x, rc.top + y};
        };
        switch (type) {
        case XCB_EXPOSE: {
            auto* x = reinterpret_cast<xcb_expose_event_t*>(ev);
            if (Embedded* e = FindLocked(x->window)) {
                // The exposed area is not tracked; the whole surface is sent again.
                e->whole = true;
                HWND h = e->hwnd;
                after.push_back([this, h] { SurfaceChanged(h); });
            }
            break;
        }
        case XCB_MOTION_NOTIFY: {
            auto* m = reinterpret_cast<xcb_motion_notify_event_t*>(ev);
            if (Embedded* e = FindLocked(m->event)) {
                HWND h = e->hwnd;
                int x = m->event_x, y = m->event_y;
                after.push_back([=] {
                    POINT p = toScreen(h, x, y);
                    InjectMouseMove(p.x, p.y);
                });
            }
            break;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            // Press and release events have the same layout, so one cast serves both.
            auto* b = reinterpret_cast<xcb_button_press_event_t*>(ev);
            Embedded* e = FindLocked(b->event);
            if (!e) break;
            const bool down = type == XCB_BUTTON_PRESS;
            HWND h = e->hwnd;
            int x = b->event_x, y = b->event_y;
            if (down) {
                // A click gives the keyboard to the viewer, as a click into any of the host's widgets does.
                xcb_set_input_focus(m_conn, XCB_INPUT_FOCUS_PARENT, e->window, XCB_CURRENT_TIME);
                xcb_flush(m_conn);
            }
            // X reports wheel steps as buttons 4 (up) and 5 (down), with a press and a release for
            // a notch. Counting the press alone gives one wheel message per notch.
            if (b->detail == 4 || b->detail == 5) {
                if (down)
                    after.push_back([=] {
                        POINT p = toScreen(h, x, y);
                        InjectMouseWheel(b->detail == 4 ? WHEEL_DELTA : -WHEEL_DELTA, p.x, p.y);
                    });
                break;
            }
            // X numbers the buttons left 1, middle 2, right 3; the platform wants 0, 2, 1. Other
            // buttons become -1 and are ignored.
            const int button = b->detail == 1 ? 0 : b->detail == 3 ? 1 : b->detail == 2 ? 2 : -1;
            if (button < 0) break;
            after.push_back([=] {
                POINT p = toScreen(h, x, y);
                InjectMouseButton(button, down, p.x, p.y);
            });
            break;
        }
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            auto* k = reinterpret_cast<xcb_key_press_event_t*>(ev);
            if (!FindLocked(k->event)) break;
            const UINT vk = VkFromKeycode(k->detail);
            const bool down = type == XCB_KEY_PRESS;
            if (vk) after.push_back([=] { InjectKey(vk, down); });
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(ev);
            // A host resize travels in two steps. The host's event resizes our X window here, and
            // the event this causes for our own window, in the branch below, stores the size and
            // tells the platform. Comparing event with window accepts just the notice a window
            // gets about itself.
            if (Embedded* e = FindByParentLocked(c->window); e && c->event == c->window) {
                // The host resized its window: ours follows.
                if (c->width != e->width || c->height != e->height) {
                    const std::uint32_t wh[] = {std::max<std::uint32_t>(1, c->width),
                                                std::max<std::uint32_t>(1, c->height)};
                    xcb_configure_window(m_conn, e->window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, wh);
                    xcb_flush(m_conn);
                }
            } else if (Embedded* own = FindLocked(c->window); own && c->event == c->window) {
                own->width = std::max<int>(1, c->width);
                own->height = std::max<int>(1, c->height);
                HWND h = own->hwnd;
                const int w = own->width, hh = own->height;
                after.push_back([=] {
                    RECT rc{};
                    GetWindowRect(h, &rc);
                    // Posts only when the platform has another size, so a resize that came from
                    // the platform does not echo back. For 800 by 600 the LPARAM holds 800 in its
                    // low word and 600 in its high word.
                    if (rc.right - rc.left != w || rc.bottom - rc.top != hh)
                        PostMessageW(h, zp::win::kNativeSizeMessage, 0, MAKELPARAM(w, hh));
                });
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            auto* d = reinterpret_cast<xcb_destroy_notify_event_t*>(ev);
            // Our window went with the host's: nothing is drawn into it any more.
            if (Embedded* e = FindLocked(d->window)) e->gone = true;
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(ev);
            Embedded* e = FindLocked(m->window);
            if (e && m->type == m_wmProtocols && m->format == 32 && m->data.data32[0] == m_wmDelete) {
                HWND h = e->hwnd;
                after.push_back([h] { PostMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0); });
            }
            break;
        }
        default: break;
        }
    }
    for (auto& f : after) f();
}

// Presents the windows that are dirty, shown and past their interval, and returns how long until
// the next one is due. A window last presented at 1000 and looked at in 1006 is due at 1016, so it
// asks for 10; the smallest such wait wins. Windows that are hidden or still waiting for the
// server keep their dirty flag and set no time.
int NativeEmbedder::PresentDue() {
    std::lock_guard lock(m_mutex);
    const std::uint64_t now = NowMs();
    int next = -1;
    for (auto& [h, e] : m_windows) {
        bool dirty = false;
        {
            std::lock_guard l(m_lookupMutex);
            auto it = m_lookup.find(h);
            dirty = it != m_lookup.end() && it->second.dirty;
        }
        if (!dirty || e.gone || !e.mapped) continue;
        if (e.waitingCompletion) continue;  // the completion event wakes the thread
        const std::uint64_t at = e.lastPresentMs + kRefreshMs;
        if (now < at) {
            const int wait = static_cast<int>(at - now);
            next = next < 0 ? wait : std::min(next, wait);
            continue;
        }
        {
            std::lock_guard l(m_lookupMutex);
            // Cleared before the copy: a change that arrives during Present sets the flag again
            // and is shown in the next round. Clearing afterwards would lose it. The entry still
            // exists, because erasing it takes m_mutex first.
            m_lookup[h].dirty = false;
        }
        e.lastPresentMs = now;
        Present(e);
    }
    // The requests of all windows leave together; without this they could sit in xcb's buffer
    // while the thread sleeps.
    if (!m_windows.empty()) xcb_flush(m_conn);
    return next;
}

void NativeEmbedder::Present(Embedded& e) {
    auto surface = zp::win::GetTopLevelSurface(e.hwnd);
    zp::Region damage = zp::win::TakeSurfaceDamage(e.hwnd);
    if (!surface) return;
    std::lock_guard lock(surface->lock);
    // Surface, buffer and X window change size at different moments, so only the part common to
    // all three is copied. With a surface and buffer 800 wide and an X window of 640, it is 640.
    const int w = std::min({surface->width, e.shm.width, e.width});
    const int h = std::min({surface->height, e.shm.height, e.height});
    if (w <= 0 || h <= 0) return;
    // A new buffer, a mapping or an expose leaves nothing on the server to build on, so the
    // collected damage is replaced by the full area.
    if (e.whole) damage = zp::Region(RECT{0, 0, w, h});
    e.whole = false;
    damage.Intersect(RECT{0, 0, w, h});
    // Many small pieces cost more as separate requests than their bounds as one.
    if (damage.Rects().size() > 16) damage = zp::Region(damage.Bounds());
    surface->dirty.Clear();
    if (damage.IsEmpty()) return;
    const xcb_gcontext_t gc = m_gc;
    const auto& rects = damage.Rects();
    for (size_t i = 0; i < rects.size(); ++i) {
        const RECT& r = rects[i];
        const int rw = r.right - r.left, rh = r.bottom - r.top;
        if (e.shm.pixels) {
            // Row by row, because surface and buffer have their own row lengths. Pixels keep their
            // position in the buffer, so source and target offsets in the request are the same.
            for (int y = r.top; y < r.bottom; ++y)
                std::memcpy(e.shm.pixels + static_cast<size_t>(y) * e.shm.width + r.left,
                            surface->pixels.data() + static_cast<size_t>(y) * surface->width + r.left,
                            static_cast<size_t>(rw) * 4);
            // Requests are carried out in order, so a completion event for the last rectangle
            // covers the earlier ones too.
            const bool last = i + 1 == rects.size();
            xcb_shm_put_image(m_conn, e.window, gc, static_cast<std::uint16_t>(e.shm.width),
                              static_cast<std::uint16_t>(e.shm.height), static_cast<std::uint16_t>(r.left),
                              static_cast<std::uint16_t>(r.top), static_cast<std::uint16_t>(rw),
                              static_cast<std::uint16_t>(rh), static_cast<std::int16_t>(r.left),
                              static_cast<std::int16_t>(r.top), m_screen->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP,
                              last ? 1 : 0, e.shm.seg, 0);
            // Holds back further presents of this window until that event comes; writing sooner
            // could change pixels the server is still reading.
            if (last) e.waitingCompletion = true;
        } else {
            // Plain images in bands that fit one request.
            const size_t maxBytes = std::max<size_t>(4096, static_cast<size_t>(xcb_get_maximum_request_length(m_conn)) * 4 - 64);
            // The request limit counts 4-byte units, and 64 bytes are kept for the header. A limit
            // of 65535 leaves 262076 bytes, so a rectangle 800 wide, at 3200 bytes a row, goes in
            // bands of 81 rows. At least one row is sent.
            const int band = std::max<int>(1, static_cast<int>(maxBytes / (static_cast<size_t>(rw) * 4)));
            std::vector<std::uint32_t> rows;
            for (int y = r.top; y < r.bottom; y += band) {
                const int n = std::min(band, r.bottom - y);
                // The request expects rows of exactly rw pixels, so they are packed without the
                // rest of the surface's rows. The last band may be shorter.
                rows.resize(static_cast<size_t>(rw) * n);
                for (int k = 0; k < n; ++k)
                    std::memcpy(rows.data() + static_cast<size_t>(k) * rw,
                                surface->pixels.data() + static_cast<size_t>(y + k) * surface->width + r.left,
                                static_cast<size_t>(rw) * 4);
                xcb_put_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, e.window, gc, static_cast<std::uint16_t>(rw),
                              static_cast<std::uint16_t>(n), static_cast<std::int16_t>(r.left),
                              static_cast<std::int16_t>(y), 0, m_screen->root_depth,
                              static_cast<std::uint32_t>(rows.size() * 4),
                              reinterpret_cast<const std::uint8_t*>(rows.data()));
            }
        }
    }
}

}  // namespace zp::display
