/*
 * Creates the kit's DIB sections, lends memory DCs for them and frees both. Two maps mirror each
 * other: a bitmap's entry names its DC, and that DC's entry names the bitmap and the object to
 * select back. Both are read and changed under one mutex, so they stay in step across threads.
 * Delete and Replace take a bitmap out of its DC before GDI is asked to delete it.
 */
#include "BitmapRegistry.h"

#include <cstring>

namespace zp::ik {

BitmapRegistry& BitmapRegistry::Instance() {
    // Never destroyed: a playing animation's thread may still make and free bitmaps while the
    // process's static objects are destroyed at exit.
    static BitmapRegistry* registry = new BitmapRegistry;
    return *registry;
}

HBITMAP BitmapRegistry::Create(int width, int height, BYTE** bits, LONG* stride) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    // A negative height makes GDI store the rows top-down.
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!bitmap || !pixels) {
        if (bitmap) DeleteObject(bitmap);
        return nullptr;
    }
    // DIB rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and get a stride of 16.
    const LONG rowBytes = ((width * 3) + 3) & ~3;
    std::memset(pixels, 0, static_cast<std::size_t>(rowBytes) * height);
    *bits = static_cast<BYTE*>(pixels);
    *stride = rowBytes;
    std::lock_guard lock(m_mutex);
    m_bitmaps[bitmap] = nullptr;
    return bitmap;
}

bool BitmapRegistry::Owns(HBITMAP bitmap) const {
    std::lock_guard lock(m_mutex);
    return bitmap && m_bitmaps.count(bitmap) != 0;
}

bool BitmapRegistry::Delete(HBITMAP bitmap) {
    std::lock_guard lock(m_mutex);
    auto it = m_bitmaps.find(bitmap);
    if (!bitmap || it == m_bitmaps.end()) return false;
    if (HDC dc = it->second) {
        auto d = m_dcs.find(dc);
        if (d != m_dcs.end()) {
            SelectObject(dc, d->second.original);
            d->second.bitmap = nullptr;  // the DC stays valid until released, drawing nowhere
        }
    }
    m_bitmaps.erase(it);
    return DeleteObject(bitmap) != FALSE;
}

HDC BitmapRegistry::CreateDC(HBITMAP bitmap) {
    std::lock_guard lock(m_mutex);
    auto it = m_bitmaps.find(bitmap);
    if (!bitmap || it == m_bitmaps.end() || it->second) return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return nullptr;
    HGDIOBJ original = SelectObject(dc, bitmap);
    if (!original) {
        DeleteDC(dc);
        return nullptr;
    }
    it->second = dc;
    m_dcs[dc] = {bitmap, original};
    return dc;
}

bool BitmapRegistry::ReleaseDC(HDC hdc) {
    std::lock_guard lock(m_mutex);
    auto d = m_dcs.find(hdc);
    if (!hdc || d == m_dcs.end()) return false;
    // Null if Delete ran first, which has already selected the original object back.
    if (d->second.bitmap) {
        SelectObject(hdc, d->second.original);
        auto it = m_bitmaps.find(d->second.bitmap);
        if (it != m_bitmaps.end()) it->second = nullptr;
    }
    m_dcs.erase(d);
    DeleteDC(hdc);
    return true;
}

HDC BitmapRegistry::DCFor(HBITMAP bitmap) const {
    std::lock_guard lock(m_mutex);
    auto it = m_bitmaps.find(bitmap);
    return it == m_bitmaps.end() ? nullptr : it->second;
}

bool BitmapRegistry::Replace(HBITMAP oldBitmap, HBITMAP newBitmap) {
    std::lock_guard lock(m_mutex);
    auto oldIt = m_bitmaps.find(oldBitmap);
    auto newIt = m_bitmaps.find(newBitmap);
    if (oldIt == m_bitmaps.end() || newIt == m_bitmaps.end()) return false;
    if (HDC dc = oldIt->second) {
        // Selecting the new bitmap pushes the old one out, so it can be deleted below. The entry's
        // original stays untouched for ReleaseDC.
        SelectObject(dc, newBitmap);
        m_dcs[dc].bitmap = newBitmap;
        newIt->second = dc;
    }
    m_bitmaps.erase(oldIt);
    DeleteObject(oldBitmap);
    return true;
}

}  // namespace zp::ik
