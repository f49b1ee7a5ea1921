// The objects behind GDI handles: pens, brushes, fonts, palettes and regions are small records;
// bitmaps and device contexts have their own classes.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>

#include "zp/Region.h"

namespace zp::gdi {

class GdiObject {
public:
    explicit GdiObject(DWORD type) : m_type(type) {}
    virtual ~GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    DWORD Type() const { return m_type; }  // OBJ_PEN, OBJ_BRUSH, ...
    std::uintptr_t handle = 0;
    bool stock = false;
    int selectCount = 0;         // DCs that have it selected
    bool deletePending = false;  // DeleteObject came while it was selected

private:
    DWORD m_type;
};

struct PenObject : GdiObject {
    PenObject() : GdiObject(OBJ_PEN) {}
    LOGPEN pen{};
};

struct BrushObject : GdiObject {
    BrushObject() : GdiObject(OBJ_BRUSH) {}
    LOGBRUSH brush{};
};

struct FontObject : GdiObject {
    FontObject() : GdiObject(OBJ_FONT) {}
    LOGFONTW font{};
};

struct PaletteObject : GdiObject {
    PaletteObject() : GdiObject(OBJ_PAL) {}
    std::vector<PALETTEENTRY> entries;
};

struct RegionObject : GdiObject {
    RegionObject() : GdiObject(OBJ_REGION) {}
    Region region;
};

// NULLREGION, SIMPLEREGION or COMPLEXREGION for a region's rectangle count.
inline int RegionKind(const Region& r) {
    return r.IsEmpty() ? NULLREGION : (r.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION);
}

}  // namespace zp::gdi
