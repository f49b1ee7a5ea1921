// Helpers of the video renderer tests: reference pictures and their conversion to the stream
// formats (through swscale, independently of the renderers), an owner window on the test
// thread, message pumping and reading what the headless display holds.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "dshow.h"
#include "windows.h"
#include "zp/dshow/MediaType.h"

namespace zp::test {

constexpr int kVideoWidth = 64;
constexpr int kVideoHeight = 48;
constexpr int kBlock = 8;

// A BGRA picture of solid 8x8 blocks of different colours, rows top to bottom (0xAARRGGBB).
std::vector<uint32_t> ReferencePicture(int width = kVideoWidth, int height = kVideoHeight);
// The picture in the layout a sample of `subtype` carries (RGB32 rows top-down, as the type says).
std::vector<BYTE> ToSubtype(const std::vector<uint32_t>& bgra, int width, int height, REFGUID subtype);
// The frame decoded back to BGRA by swscale, as a peer of the renderer's own conversion.
std::vector<uint32_t> FromSubtype(const std::vector<BYTE>& frame, int width, int height, REFGUID subtype);
// Mean BT.601 luma of a BGRA picture.
double MeanLuma(const std::vector<uint32_t>& bgra);
// Largest channel difference of two pixels.
int PixelDistance(uint32_t a, uint32_t b);

// A visible top-level window made on the calling thread; records the messages it gets.
class OwnerWindow {
public:
    OwnerWindow(int width, int height);
    ~OwnerWindow();
    HWND Handle() const { return m_hwnd; }
    // Messages received so far (message id only).
    std::vector<UINT> Received() const;

private:
    HWND m_hwnd = nullptr;
};

// Handles the calling thread's messages until `done` holds or the time runs out.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs);
// A pixel of a top-level window's surface (0 when outside or no surface).
uint32_t SurfacePixel(HWND topLevel, int x, int y);
void FillSurface(HWND topLevel, uint32_t value);
// The first child window of a window.
HWND FirstChild(HWND parent);

}  // namespace zp::test
