// Shared helpers of the GDI entry points: the lock, handle lookup, stock objects and selection.
#pragma once

#include <memory>
#include <mutex>

#include "Bitmap.h"
#include "DeviceContext.h"
#include "HandleTable.h"
#include "Raster.h"

namespace zp::gdi {

using GdiLock = std::lock_guard<std::recursive_mutex>;
inline std::recursive_mutex& GdiMutex() { return HandleTable::Instance().Lock(); }

inline std::uintptr_t StockHandle(int index) { return kStockBase + std::uintptr_t(index) * 4; }
inline constexpr std::uintptr_t kDefaultBitmapHandle = kStockBase + 0x100;

void EnsureStockObjects();
std::shared_ptr<GdiObject> Stock(int index);
std::shared_ptr<Bitmap> DefaultBitmap();

std::shared_ptr<DeviceContext> FindDC(HDC hdc);
template <class T>
std::shared_ptr<T> FindObject(const void* h, DWORD type) {
    EnsureStockObjects();
    return HandleTable::Instance().FindAs<T>(h, type);
}

// A new DC with the default objects selected; returns its handle.
HDC RegisterDC(const std::shared_ptr<DeviceContext>& dc);
// Deselects everything and removes the DC's handle.
void DestroyDC(DeviceContext& dc);

// Counts a selection; when the last one ends, an object whose deletion was asked for goes.
void Retain(GdiObject* obj);
void Release(GdiObject* obj);

// The pattern colour of the DC's brush; false for the null brush.
bool BrushColour(const DeviceContext& dc, const BrushObject* brush, std::uint32_t& argb);
// A blit's destination on a DC: the logical rectangle in device coordinates (a mirrored mapping
// gives negative sizes) and the DC's stretch mode, brush pattern and colours.
void BlitDestination(const DeviceContext& dc, int x, int y, int width, int height, BlitParams& p);
// The pen colour and width in device pixels; false for the null pen.
bool PenColour(const DeviceContext& dc, std::uint32_t& argb, int& width);

// Window and paint DCs: takes the window's current surface and visible area, so a DC kept across
// moves, resizes and hiding draws where the window is now. Call it before taking the GDI lock: it
// asks the window manager, which must never wait for GDI while GDI waits for it.
void RefreshWindowDC(HDC hdc);

// A brush handle, or a system colour index + 1 as class backgrounds use.
std::shared_ptr<BrushObject> ResolveBrush(HBRUSH hbr);

}  // namespace zp::gdi
