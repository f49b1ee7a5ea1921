// Row access to the pixels behind a DC in device coordinates, for the duration of one GDI call.
// A window DC's surface is locked while the canvas lives; the changed area is reported afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "DeviceContext.h"

namespace zp::gdi {

// How the pixels of a canvas row lie in memory, for copies that move whole rows at once.
enum class RowLayout {
    Other,     // needs the bitmap's format to read or write
    Opaque32,  // a window surface: 0xAARRGGBB words, written with full alpha
    Bgra32,    // a 32-bit bitmap with the default channel layout, stored as it is
    Bgr24,     // a 24-bit bitmap: blue, green, red bytes
};

class Canvas {
public:
    // sharedLock: the surface lock is already held by another canvas of the same call.
    explicit Canvas(DeviceContext& dc, bool sharedLock = false);
    // A read-only canvas over caller bits or a bitmap (no DC).
    explicit Canvas(std::shared_ptr<Bitmap> bitmap);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool HasPixels() const { return m_bitmap || m_surface; }
    const RECT& Bounds() const { return m_bounds; }  // pixel area, device coordinates
    const Region& Clip() const { return m_clip; }    // where writes may land
    void RestrictClip(const RECT& rc) { m_clip.Intersect(rc); }  // for this call only (ETO_CLIPPED)
    Surface* SurfaceOf() const { return m_surface; }
    bool IsMonoDdb() const { return m_bitmap && !m_bitmap->IsDibSection() && m_bitmap->Format().BitsPerPixel() == 1; }

    // x..x+n must lie inside Bounds().
    void Read(int y, int x, int n, std::uint32_t* out) const;
    void Write(int y, int x, int n, const std::uint32_t* in);
    void Touch(const RECT& rc);

    RowLayout Layout() const { return m_layout; }
    // Memory of pixel x of row y (device coordinates inside Bounds()); only for layouts other than Other.
    std::uint8_t* RowAt(int y, int x) const;

private:
    DeviceContext* m_dc = nullptr;
    std::shared_ptr<Bitmap> m_bitmap;
    std::shared_ptr<Surface> m_surfaceRef;
    Surface* m_surface = nullptr;
    std::unique_lock<std::mutex> m_lock;
    POINT m_origin{0, 0};
    RECT m_bounds{0, 0, 0, 0};
    Region m_clip;
    RECT m_dirty{0, 0, 0, 0};
    RowLayout m_layout = RowLayout::Other;

    void FindLayout();
};

}  // namespace zp::gdi
