// The automation API over the window manager and the display in use.
#include "zp/Automation.h"

#include <chrono>
#include <thread>

#include "Backend.h"
#include "PngWriter.h"
#include "winuser.h"

namespace zp::display {

// Lets a program drive and inspect windows from code: it reads surfaces, injects mouse, key and
// drop input, and pumps messages. Points come in as surface coordinates and pass through ToScreen
// before they are injected. Pixel reads copy from the window's surface under its lock, while the
// questions about presents go to the display backend in use. Injected input may leave messages
// behind, which PumpUntilIdle or PumpFor dispatch on the calling thread.
bool CopySurface(HWND hwnd, std::vector<std::uint32_t>& pixels, int& width, int& height) {
    auto surface = zp::win::GetTopLevelSurface(hwnd);
    if (!surface) return false;
    std::lock_guard lock(surface->lock);
    width = surface->width;
    height = surface->height;
    pixels = surface->pixels;
    return true;
}

}  // namespace zp::display

namespace zp::automation {

namespace {

// Surface coordinates to screen coordinates; false for a handle that is not a top-level window.
bool ToScreen(HWND topLevel, int& x, int& y) {
    if (!zp::win::GetTopLevelSurface(topLevel)) return false;
    RECT rc{};
    if (!GetWindowRect(topLevel, &rc)) return false;
    // Changed only on success. For a window at (100, 50) the point (10, 5) becomes (110, 55).
    x += rc.left;
    y += rc.top;
    return true;
}

}  // namespace

bool UseBackend(const std::string& name) { return zp::display::Select(name); }

std::string BackendName() {
    auto* b = zp::display::Current();
    return b ? b->Name() : "headless";
}

bool ReadPixels(HWND topLevel, std::vector<std::uint32_t>& pixels, int& width, int& height) {
    return zp::display::CopySurface(topLevel, pixels, width, height);
}

bool PixelAt(HWND topLevel, int x, int y, COLORREF& color) {
    auto surface = zp::win::GetTopLevelSurface(topLevel);
    if (!surface) return false;
    std::lock_guard lock(surface->lock);
    if (x < 0 || y < 0 || x >= surface->width || y >= surface->height) return false;
    // Rows are stored one after another without padding: in a surface 100 wide, (3, 2) is word 2 *
    // 100 + 3 = 203. The cast makes the product a size_t, so it cannot overflow int.
    std::uint32_t p = surface->pixels[static_cast<size_t>(y) * surface->width + x];
    // The surface word has red in bits 16 to 23, a COLORREF has it in the low byte: 0xFF102030
    // becomes 0x00302010, and alpha is dropped.
    color = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    return true;
}

bool SavePng(HWND topLevel, const std::string& path) {
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    // Works on a copy, so the surface lock is not held while the file is written.
    if (!ReadPixels(topLevel, pixels, w, h)) return false;
    return zp::display::WritePng(path, pixels, w, h);
}

bool WritePng(const std::string& path, const std::vector<std::uint32_t>& pixels, int width, int height) {
    return zp::display::WritePng(path, pixels, width, height);
}

bool MouseMove(HWND topLevel, int x, int y) {
    if (!ToScreen(topLevel, x, y)) return false;
    zp::win::InjectMouseMove(x, y);
    return true;
}

bool MouseDown(HWND topLevel, int button, int x, int y) {
    // The button is tested before the handle; 0 is left, 1 right and 2 middle, the numbering the
    // X11 event code also injects.
    if (button < 0 || button > 2 || !ToScreen(topLevel, x, y)) return false;
    zp::win::InjectMouseButton(button, true, x, y);
    return true;
}

bool MouseUp(HWND topLevel, int button, int x, int y) {
    if (button < 0 || button > 2 || !ToScreen(topLevel, x, y)) return false;
    zp::win::InjectMouseButton(button, false, x, y);
    return true;
}

bool Click(HWND topLevel, int button, int x, int y) {
    // Both halves convert the point themselves, so the release follows a window that moved in
    // between. A failed press sends no release.
    return MouseDown(topLevel, button, x, y) && MouseUp(topLevel, button, x, y);
}

bool MouseWheel(HWND topLevel, int delta, int x, int y) {
    if (!ToScreen(topLevel, x, y)) return false;
    zp::win::InjectMouseWheel(delta, x, y);
    return true;
}

void KeyDown(UINT vk) { zp::win::InjectKey(vk, true); }
void KeyUp(UINT vk) { zp::win::InjectKey(vk, false); }
void KeyPress(UINT vk) {
    KeyDown(vk);
    KeyUp(vk);
}

bool DropFiles(HWND topLevel, int x, int y, const std::vector<std::u16string>& files) {
    if (!ToScreen(topLevel, x, y)) return false;
    return zp::win::InjectDropFiles(x, y, files);
}

int PumpUntilIdle(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int count = 0;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The quit message has been taken off the queue, so it is posted again with its exit
            // code for the caller's own message loop to find.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return -1;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        ++count;
        // Tested after a dispatch, so even a timeout of 0 handles one waiting message, and a slow
        // handler is not cut short. The result -1 stands for both quit and timeout.
        if (std::chrono::steady_clock::now() >= deadline) return -1;
    }
    return count;
}

void PumpFor(int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        if (now >= end) return;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        // With no handles to wait for, this sleeps until a message arrives or the time is up. The
        // remainder is cut to whole milliseconds, so 0.7 ms becomes a wait of 0.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

zp::win::MessageBoxRecord LastMessageBox() { return zp::win::LastMessageBox(); }

bool HasRealWindow(HWND topLevel) {
    auto* b = zp::display::Current();
    return b && b->HasRealWindow(topLevel);
}

std::uint64_t PresentCount(HWND topLevel) {
    auto* b = zp::display::Current();
    return b ? b->PresentCount(topLevel) : 0;
}

bool ReadPresentedPixels(HWND topLevel, std::vector<std::uint32_t>& pixels, int& width, int& height) {
    auto* b = zp::display::Current();
    // Unlike ReadPixels, which copies the surface itself, this asks the backend for what it has
    // presented.
    return b && b->ReadPresented(topLevel, pixels, width, height);
}

std::vector<RECT> LastPresentedRects(HWND topLevel) {
    auto* b = zp::display::Current();
    return b ? b->LastPresentedRects(topLevel) : std::vector<RECT>{};
}

}  // namespace zp::automation
