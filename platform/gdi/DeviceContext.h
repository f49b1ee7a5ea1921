// A device context: drawing attributes, selected objects, coordinate mapping and clipping, over one
// of the pixel stores (a window's surface, a selected bitmap, a printer page, or nothing at all).
#pragma once

#include <memory>
#include <vector>

#include "Bitmap.h"
#include "GdiObject.h"
#include "zp/WindowSurface.h"

namespace zp::gdi {

enum class DcKind {
    Window,   // GetDC / GetWindowDC
    Paint,    // BeginPaint
    Memory,   // CreateCompatibleDC
    Printer,  // CreateDCW for a printer: draws into a page bitmap
    Screen,   // GetDC(NULL) and the display DC: measures, draws nowhere
};

struct DcState {
    std::shared_ptr<PenObject> pen;
    std::shared_ptr<BrushObject> brush;
    std::shared_ptr<FontObject> font;
    std::shared_ptr<Bitmap> bitmap;  // memory DCs only
    std::shared_ptr<PaletteObject> palette;
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF dcBrushColor = RGB(255, 255, 255);
    COLORREF dcPenColor = RGB(0, 0, 0);
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    UINT textAlign = TA_TOP | TA_LEFT;
    int mapMode = MM_TEXT;
    SIZE windowExt{1, 1};
    SIZE viewportExt{1, 1};
    POINT windowOrg{0, 0};
    POINT viewportOrg{0, 0};
    POINT position{0, 0};
    POINT brushOrg{0, 0};
    bool hasClip = false;
    Region clip;  // device coordinates
};

class DeviceContext : public GdiObject {
public:
    explicit DeviceContext(DcKind kind) : GdiObject(kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC), kind(kind) {}

    DcKind kind;
    DcKind device = DcKind::Screen;  // what the DC's capabilities describe (Printer or Screen)
    HWND hwnd = nullptr;
    bool clientArea = true;  // GetDC and BeginPaint: the client area; GetWindowDC: the whole window
    bool released = false;   // came from GetDC/GetWindowDC and ends with ReleaseDC
    DrawTarget target;       // window and paint DCs: the surface and visible area, refreshed per call
    bool hasSysClip = false; // paint DCs: the update region
    Region sysClip;          // device coordinates
    std::shared_ptr<Bitmap> page;  // printer DCs
    int pageCount = 0;
    bool inDoc = false;
    DcState state;
    std::vector<DcState> saved;

    // The device's pixel area in device coordinates (empty when nothing can be drawn).
    RECT PixelBounds() const;
    // Where drawing may land: pixel area, visible area, update region and clip region combined.
    Region EffectiveClip() const;
    // The clip region that GetClipBox and RectVisible see (the pixel area for a screen DC).
    Region ClipForQuery() const;

    // Logical to device and back, rounding to the nearest pixel as the system does.
    POINT ToDevice(POINT p) const;
    POINT ToLogical(POINT p) const;
    RECT ToDevice(const RECT& rc) const;  // normalised
    RECT ToLogical(const RECT& rc) const;  // normalised
    // Scale of one logical unit in device pixels along y (for font heights and pen widths).
    double ScaleY() const;
    double ScaleX() const;

    // Keeps the extents square in MM_ISOTROPIC, as the system adjusts the viewport.
    void FixIsotropic();
};

// Screen size reported by GetDeviceCaps and used for screen DCs.
inline constexpr int kScreenWidth = 1920;
inline constexpr int kScreenHeight = 1080;
// Printer page: A4 at 96 dots per inch.
inline constexpr int kPageWidth = 794;
inline constexpr int kPageHeight = 1123;

}  // namespace zp::gdi
