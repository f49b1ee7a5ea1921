/*
 * Gives drawing code row access to a window surface or a bitmap through one set of device
 * coordinates. The constructor picks the store, takes the surface lock where needed and works out
 * the bounds and clip; callers then read or write rows inside the bounds and report the changed
 * area with Touch. The destructor uses that area to announce the change, so pixels written to a
 * surface without a Touch are not announced.
 */
#include "Canvas.h"

#include <algorithm>
#include <cstring>

namespace zp::gdi {

Canvas::Canvas(DeviceContext& dc, bool sharedLock) : m_dc(&dc) {
    switch (dc.kind) {
    case DcKind::Window:
    case DcKind::Paint: {
        m_surfaceRef = dc.target.surface;
        if (!m_surfaceRef) break;
        // The mutex isn't recursive, so a second canvas on the same surface in one call must pass
        // sharedLock or it would block on itself.
        if (!sharedLock) m_lock = std::unique_lock(m_surfaceRef->lock);
        Surface& s = *m_surfaceRef;
        // The size may be read only now that the lock is held. On a break m_surface stays null and
        // HasPixels answers false.
        if (s.width <= 0 || s.height <= 0 || s.pixels.size() < std::size_t(s.width) * std::size_t(s.height)) break;
        m_surface = &s;
        m_origin = dc.target.origin;
        // Device (0, 0) lies at m_origin in the surface: with a width of 800 and an origin x of
        // 10, the bounds run from -10 to 790.
        m_bounds = RECT{-m_origin.x, -m_origin.y, s.width - m_origin.x, s.height - m_origin.y};
        break;
    }
    case DcKind::Memory:
        m_bitmap = dc.state.bitmap;
        break;
    case DcKind::Printer:
        m_bitmap = dc.page;
        break;
    case DcKind::Screen:
        break;
    }
    if (m_bitmap) m_bounds = RECT{0, 0, m_bitmap->Width(), m_bitmap->Height()};
    if (HasPixels()) {
        m_clip = dc.EffectiveClip();
        // Needed for windows, where EffectiveClip doesn't know the surface size; without it rows
        // could reach outside the pixel array.
        m_clip.Intersect(m_bounds);
    }
    FindLayout();
}

Canvas::Canvas(std::shared_ptr<Bitmap> bitmap) : m_bitmap(std::move(bitmap)) {
    if (m_bitmap) {
        m_bounds = RECT{0, 0, m_bitmap->Width(), m_bitmap->Height()};
        m_clip = Region(m_bounds);
    }
    FindLayout();
}

// Runs last in both constructors since it depends on the chosen store. 32-bit masks that merely
// spell out the default channel order still count as Bgra32; what matches no case stays Other and
// must go through Read and Write.
void Canvas::FindLayout() {
    if (m_surface) {
        m_layout = RowLayout::Opaque32;
    } else if (m_bitmap && m_bitmap->Bits()) {
        const PixelFormat& f = m_bitmap->Format();
        if (f.BitsPerPixel() == 24)
            m_layout = RowLayout::Bgr24;
        else if (f.BitsPerPixel() == 32 && (!f.HasMasks() || (f.RedMask() == 0xFF0000 && f.GreenMask() == 0xFF00 &&
                                                              f.BlueMask() == 0xFF)))
            m_layout = RowLayout::Bgra32;
    }
}

// The pointer into a surface is good only while the surface stays locked. The bitmap branch knows
// just 3 and 4 bytes per pixel, hence the ban on Other.
std::uint8_t* Canvas::RowAt(int y, int x) const {
    if (m_surface)
        return reinterpret_cast<std::uint8_t*>(
            &m_surface->pixels[std::size_t(y + m_origin.y) * std::size_t(m_surface->width) + std::size_t(x + m_origin.x)]);
    return m_bitmap->Row(y) + std::size_t(x) * (m_layout == RowLayout::Bgr24 ? 3 : 4);
}

Canvas::~Canvas() {
    if (!m_surface || m_dirty.right <= m_dirty.left || m_dirty.bottom <= m_dirty.top) return;
    RECT rc{m_dirty.left + m_origin.x, m_dirty.top + m_origin.y, m_dirty.right + m_origin.x,
            m_dirty.bottom + m_origin.y};
    // The counter changes under the lock, which is then released so that SurfaceChanged doesn't
    // run while this canvas holds it.
    m_surface->generation++;
    if (m_lock.owns_lock()) m_lock.unlock();
    zp::win::SurfaceChanged(m_surfaceRef, rc);
}

void Canvas::Read(int y, int x, int n, std::uint32_t* out) const {
    if (m_surface) {
        std::memcpy(out, &m_surface->pixels[std::size_t(y + m_origin.y) * std::size_t(m_surface->width) +
                                            std::size_t(x + m_origin.x)],
                    std::size_t(n) * 4);
    } else if (m_bitmap) {
        m_bitmap->ReadRow(y, x, n, out);
    }
}

void Canvas::Write(int y, int x, int n, const std::uint32_t* in) {
    if (m_surface) {
        std::uint32_t* dst = &m_surface->pixels[std::size_t(y + m_origin.y) * std::size_t(m_surface->width) +
                                                std::size_t(x + m_origin.x)];
        for (int i = 0; i < n; ++i) dst[i] = in[i] | 0xFF000000u;  // window surfaces are opaque
    } else if (m_bitmap) {
        m_bitmap->WriteRow(y, x, n, in);
    }
}

void Canvas::Touch(const RECT& rc) {
    if (rc.right <= rc.left || rc.bottom <= rc.top) return;
    // The first area replaces the initial zeros, as a union with them would stretch the box to the
    // origin. Later ones grow a single box: 0..10 and 50..60 become 0..60.
    if (m_dirty.right <= m_dirty.left) {
        m_dirty = rc;
        return;
    }
    m_dirty.left = std::min(m_dirty.left, rc.left);
    m_dirty.top = std::min(m_dirty.top, rc.top);
    m_dirty.right = std::max(m_dirty.right, rc.right);
    m_dirty.bottom = std::max(m_dirty.bottom, rc.bottom);
}

}  // namespace zp::gdi
