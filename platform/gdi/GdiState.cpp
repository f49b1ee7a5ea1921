/*
 * Sets up the stock objects and a DC's default selections, and turns a DC's attributes into
 * colours and device sizes for drawing. Handle lookups here run EnsureStockObjects first, so the
 * table is filled before it is searched. RegisterDC and DestroyDC bracket a DC's life: the first
 * retains what it selects, the second releases it, and Release drops an object whose deletion was
 * waiting for that. The selection counts are plain integers and need the GDI lock held around
 * changes.
 */
#include "GdiState.h"

#include <algorithm>
#include <cmath>

namespace zp::gdi {

namespace {

std::shared_ptr<BrushObject> MakeBrush(UINT style, COLORREF colour) {
    auto b = std::make_shared<BrushObject>();
    b->brush.lbStyle = style;
    b->brush.lbColor = colour;
    return b;
}

std::shared_ptr<PenObject> MakePen(UINT style, COLORREF colour) {
    auto p = std::make_shared<PenObject>();
    p->pen.lopnStyle = style;
    p->pen.lopnWidth = POINT{1, 0};
    p->pen.lopnColor = colour;
    return p;
}

std::shared_ptr<FontObject> MakeFont(LONG height, const char16_t* face) {
    auto f = std::make_shared<FontObject>();
    f->font.lfHeight = height;
    f->font.lfWeight = FW_NORMAL;
    f->font.lfCharSet = DEFAULT_CHARSET;
    // Stops one short of LF_FACESIZE, so a long name is cut and the terminating zero of the
    // value-initialised LOGFONTW stays.
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i) f->font.lfFaceName[i] = face[i];
    return f;
}

}  // namespace

void EnsureStockObjects() {
    static std::once_flag once;
    std::call_once(once, [] {
        HandleTable& t = HandleTable::Instance();
        t.AddStock(StockHandle(WHITE_BRUSH), MakeBrush(BS_SOLID, RGB(255, 255, 255)));
        t.AddStock(StockHandle(LTGRAY_BRUSH), MakeBrush(BS_SOLID, RGB(192, 192, 192)));
        t.AddStock(StockHandle(GRAY_BRUSH), MakeBrush(BS_SOLID, RGB(128, 128, 128)));
        t.AddStock(StockHandle(DKGRAY_BRUSH), MakeBrush(BS_SOLID, RGB(64, 64, 64)));
        t.AddStock(StockHandle(BLACK_BRUSH), MakeBrush(BS_SOLID, RGB(0, 0, 0)));
        t.AddStock(StockHandle(NULL_BRUSH), MakeBrush(BS_NULL, 0));
        t.AddStock(StockHandle(WHITE_PEN), MakePen(PS_SOLID, RGB(255, 255, 255)));
        t.AddStock(StockHandle(BLACK_PEN), MakePen(PS_SOLID, RGB(0, 0, 0)));
        t.AddStock(StockHandle(NULL_PEN), MakePen(PS_NULL, 0));
        t.AddStock(StockHandle(OEM_FIXED_FONT), MakeFont(-12, u"DejaVu Sans Mono"));
        t.AddStock(StockHandle(ANSI_FIXED_FONT), MakeFont(-12, u"DejaVu Sans Mono"));
        t.AddStock(StockHandle(ANSI_VAR_FONT), MakeFont(-12, u"DejaVu Sans"));
        t.AddStock(StockHandle(SYSTEM_FONT), MakeFont(-13, u"DejaVu Sans"));
        t.AddStock(StockHandle(DEVICE_DEFAULT_FONT), MakeFont(-13, u"DejaVu Sans"));
        auto pal = std::make_shared<PaletteObject>();
        // Table entries are 0xAARRGGBB, so the byte at bit 16 is red: 0xFF800000 becomes {128, 0,
        // 0, 0}.
        for (std::uint32_t c : DefaultColourTable(4))
            pal->entries.push_back(PALETTEENTRY{BYTE(c >> 16), BYTE(c >> 8), BYTE(c), 0});
        t.AddStock(StockHandle(DEFAULT_PALETTE), pal);
        t.AddStock(StockHandle(SYSTEM_FIXED_FONT), MakeFont(-12, u"DejaVu Sans Mono"));
        t.AddStock(StockHandle(DEFAULT_GUI_FONT), MakeFont(-11, u"DejaVu Sans"));
        t.AddStock(StockHandle(DC_BRUSH), MakeBrush(BS_SOLID, RGB(255, 255, 255)));
        t.AddStock(StockHandle(DC_PEN), MakePen(PS_SOLID, RGB(0, 0, 0)));
        // The empty colour table makes PixelFormat fall back to black and white.
        auto bmp = Bitmap::Create(1, 1, PixelFormat(1, {}), true, false);
        t.AddStock(kDefaultBitmapHandle, bmp);
    });
}

std::shared_ptr<GdiObject> Stock(int index) {
    EnsureStockObjects();
    // Index 9 is a gap in GDI's stock numbering, between NULL_PEN and OEM_FIXED_FONT, and nothing
    // is registered for it.
    if (index < 0 || index > STOCK_LAST || index == 9) return nullptr;
    return HandleTable::Instance().Find(StockHandle(index));
}

std::shared_ptr<Bitmap> DefaultBitmap() {
    EnsureStockObjects();
    return std::static_pointer_cast<Bitmap>(HandleTable::Instance().Find(kDefaultBitmapHandle));
}

std::shared_ptr<DeviceContext> FindDC(HDC hdc) {
    EnsureStockObjects();
    auto obj = HandleTable::Instance().Find(reinterpret_cast<std::uintptr_t>(hdc));
    // A DC carries one of two type codes, while FindAs compares against a single one.
    if (!obj || (obj->Type() != OBJ_DC && obj->Type() != OBJ_MEMDC)) return nullptr;
    return std::static_pointer_cast<DeviceContext>(obj);
}

void Retain(GdiObject* obj) {
    if (obj) obj->selectCount++;
}

void Release(GdiObject* obj) {
    if (!obj) return;
    if (obj->selectCount > 0) obj->selectCount--;
    // Stock objects stay in the table whatever their count. For others this can drop the last
    // reference, so a caller that uses the object afterwards must hold its own shared_ptr.
    if (obj->selectCount == 0 && obj->deletePending && !obj->stock) HandleTable::Instance().Remove(obj->handle);
}

// Overwrites the selections without releasing old ones, so the DC must arrive with nothing
// selected.
HDC RegisterDC(const std::shared_ptr<DeviceContext>& dc) {
    EnsureStockObjects();
    DcState& s = dc->state;
    s.pen = std::static_pointer_cast<PenObject>(Stock(BLACK_PEN));
    s.brush = std::static_pointer_cast<BrushObject>(Stock(WHITE_BRUSH));
    s.font = std::static_pointer_cast<FontObject>(Stock(SYSTEM_FONT));
    s.palette = std::static_pointer_cast<PaletteObject>(Stock(DEFAULT_PALETTE));
    if (dc->kind == DcKind::Memory) {
        s.bitmap = DefaultBitmap();
        Retain(s.bitmap.get());
    }
    Retain(s.pen.get());
    Retain(s.brush.get());
    Retain(s.font.get());
    Retain(s.palette.get());
    // Added last, so no lookup by handle can meet a DC with half its defaults.
    return reinterpret_cast<HDC>(HandleTable::Instance().Add(dc));
}

void DestroyDC(DeviceContext& dc) {
    DcState& s = dc.state;
    if (s.bitmap && s.bitmap->selectedIn == dc.handle) s.bitmap->selectedIn = 0;
    for (GdiObject* o : {static_cast<GdiObject*>(s.pen.get()), static_cast<GdiObject*>(s.brush.get()),
                         static_cast<GdiObject*>(s.font.get()), static_cast<GdiObject*>(s.palette.get()),
                         static_cast<GdiObject*>(s.bitmap.get())})
        Release(o);
    // Reset only after the releases: the loop works on raw pointers, and these shared_ptrs keep
    // the objects alive until then.
    s = DcState();
    dc.saved.clear();
    HandleTable::Instance().Remove(dc.handle);
}

// Converts both corners and subtracts, so blits side by side share the same device edge whatever
// the rounding. With y mapped upwards, corners at device rows 100 and 80 give dh = -20.
void BlitDestination(const DeviceContext& dc, int x, int y, int width, int height, BlitParams& p) {
    POINT d0 = dc.ToDevice(POINT{x, y}), d1 = dc.ToDevice(POINT{x + width, y + height});
    p.dx = d0.x;
    p.dy = d0.y;
    p.dw = d1.x - d0.x;
    p.dh = d1.y - d0.y;
    p.smooth = dc.state.stretchMode == HALFTONE;
    p.hasPattern = BrushColour(dc, dc.state.brush.get(), p.pattern);
    p.dstText = dc.state.textColor;
    p.dstBk = dc.state.bkColor;
}

bool BrushColour(const DeviceContext& dc, const BrushObject* brush, std::uint32_t& argb) {
    if (!brush || brush->brush.lbStyle == BS_NULL) return false;
    // The DC_BRUSH object is shared between DCs, so its colour is read from the DC and not from
    // the brush.
    if (brush->handle == StockHandle(DC_BRUSH)) {
        argb = ArgbFromColorref(dc.state.dcBrushColor);
        return true;
    }
    argb = ArgbFromColorref(brush->brush.lbColor);
    return true;
}

bool PenColour(const DeviceContext& dc, std::uint32_t& argb, int& width) {
    const PenObject* pen = dc.state.pen.get();
    if (!pen || (pen->pen.lopnStyle & PS_STYLE_MASK) == PS_NULL) return false;
    COLORREF c = pen->handle == StockHandle(DC_PEN) ? dc.state.dcPenColor : pen->pen.lopnColor;
    argb = ArgbFromColorref(c);
    // A width of 3 at scale 0.5 gives 1.5, rounded to 2; a width of 0 still draws one pixel wide.
    width = std::max(1, int(std::lround(pen->pen.lopnWidth.x * dc.ScaleX())));
    return true;
}

void RefreshWindowDC(HDC hdc) {
    HWND hwnd = nullptr;
    bool client = true;
    {
        // This block ends the lock before GetDrawTarget runs. The mutex is recursive, so that
        // frees it only if the caller doesn't hold it already.
        GdiLock lock(GdiMutex());
        auto dc = FindDC(hdc);
        if (!dc || (dc->kind != DcKind::Window && dc->kind != DcKind::Paint)) return;
        hwnd = dc->hwnd;
        client = dc->clientArea;
    }
    DrawTarget fresh;
    bool alive = zp::win::GetDrawTarget(hwnd, client, fresh);
    GdiLock lock(GdiMutex());
    // The DC may have been destroyed while the lock was free, so it is looked up again.
    auto dc = FindDC(hdc);
    if (!dc || dc->hwnd != hwnd) return;
    // A destroyed window keeps its DC handle valid until released, but it draws nowhere.
    dc->target = alive ? std::move(fresh) : DrawTarget();
}

std::shared_ptr<BrushObject> ResolveBrush(HBRUSH hbr) {
    auto value = reinterpret_cast<std::uintptr_t>(hbr);
    // Table handles start at 0x1000, so these small values can't be mistaken for one; 6, for
    // example, is COLOR_WINDOW + 1 and asks for system colour 5. The brush made here isn't added
    // to the table: its handle stays 0 and it lives as long as the returned pointer is held.
    if (value >= 1 && value <= 31) {
        // A system colour index + 1, as window classes give their background.
        auto b = std::make_shared<BrushObject>();
        b->brush.lbStyle = BS_SOLID;
        b->brush.lbColor = GetSysColor(int(value - 1));
        return b;
    }
    return FindObject<BrushObject>(hbr, OBJ_BRUSH);
}

}  // namespace zp::gdi
