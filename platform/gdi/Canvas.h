// Row access to the pixels behind a DC in device coordinates, for the duration of one GDI call.
// A window DC's surface is locked while the canvas lives; the changed area is reported afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "DeviceContext.h"

namespace zp::gdi {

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
};

}  // namespace zp::gdi
