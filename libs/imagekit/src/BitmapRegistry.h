// The DIB sections the kit created and the memory DCs it handed out for them, so that the kit
// frees only its own bitmaps and never a bitmap that is still selected into one of its DCs.
#pragma once

#include <mutex>
#include <unordered_map>

#include "windef.h"
#include "wingdi.h"

namespace zp::ik {

class BitmapRegistry {
public:
    static BitmapRegistry& Instance();

    // A new black top-down 24-bit DIB section; null when GDI refuses it.
    HBITMAP Create(int width, int height, BYTE** bits, LONG* stride);
    bool Owns(HBITMAP bitmap) const;
    // Deselects the bitmap from its DC if it has one, then deletes it.
    bool Delete(HBITMAP bitmap);
    // A memory DC with the bitmap selected; null if it already has one or on failure.
    HDC CreateDC(HBITMAP bitmap);
    bool ReleaseDC(HDC hdc);
    // The DC handed out for the bitmap, or null.
    HDC DCFor(HBITMAP bitmap) const;
    // Moves a DC from one bitmap to its replacement (after a resize) and deletes the old bitmap.
    bool Replace(HBITMAP oldBitmap, HBITMAP newBitmap);

private:
    struct DCEntry {
        HBITMAP bitmap;
        HGDIOBJ original;  // what the DC held before the kit's bitmap was selected
    };
    mutable std::mutex m_mutex;
    std::unordered_map<HBITMAP, HDC> m_bitmaps;  // every live bitmap; its DC or null
    std::unordered_map<HDC, DCEntry> m_dcs;
};

}  // namespace zp::ik
