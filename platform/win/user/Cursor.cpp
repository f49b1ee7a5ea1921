// Cursors and icons: the system's shapes by IDC_/IDI_ id, shapes from a module's resources
// (group entries, cursor/icon images or whole .cur/.ico files), monochrome CreateCursor shapes,
// and the pointer itself (SetCursor, ShowCursor, GetCursorPos, SetCursorPos).
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "UserState.h"
#include "winbase.h"
#include "winerror.h"

namespace zp::win {

namespace {

// Turns cursor and icon shapes from several sources into one image form and hands out numeric
// handles to them from a table with its own mutex. Loaded shapes are cached by module and name and
// stay for good, while created ones live until they are destroyed. The pointer's state (current
// shape, show count, position) lives in S() under a separate mutex. Functions that change what is
// displayed update or read that state under the lock, release it, and then call the display
// backend.
constexpr DWORD kErrorInvalidCursorHandle = 1402;
constexpr DWORD kErrorResourceNameNotFound = 1814;
constexpr int kMaxCursorSide = 256;

struct CursorObject {
    // A system shape has only systemId and a nominal size filled in here. Decoded and created
    // shapes carry ARGB pixels, top row first, with 0 for transparent.
    CursorImage image;
    bool shared = false;  // loaded (system or resource): DestroyCursor leaves it alive
    bool icon = false;
};

struct CursorTable {
    // Guards every other member. The code here never holds it together with the S() mutex, which
    // rules out a lock-order deadlock between the two.
    std::mutex mutex;
    std::map<std::uintptr_t, std::shared_ptr<CursorObject>> byHandle;
    std::map<std::pair<std::uintptr_t, std::u16string>, HCURSOR> loaded;  // (module, name) -> handle
    // Raised by 4 before use, so the first handle is 0x30004. Numbers of destroyed cursors are not
    // handed out again, so a stale handle fails the lookup instead of naming a newer shape.
    std::uintptr_t next = 0x30000;
};

// The table is never deleted, so it stays usable while other static objects are being destroyed at
// exit.
CursorTable& Cursors() {
    static CursorTable* table = new CursorTable();
    return *table;
}

// Takes the table mutex itself, so callers must not already hold it.
HCURSOR AddCursor(std::shared_ptr<CursorObject> obj) {
    auto& t = Cursors();
    std::lock_guard lock(t.mutex);
    t.next += 4;
    t.byHandle[t.next] = std::move(obj);
    return reinterpret_cast<HCURSOR>(t.next);
}

// Reading byte by byte gives little-endian values from any address, aligned or not.
std::uint16_t Rd16(const BYTE* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Rd32(const BYTE* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Decodes a cursor or icon image: a device-independent bitmap of twice the height (colour rows,
// then the 1-bit AND mask), bottom row first. 1, 4, 8, 24 and 32 bits per pixel.
bool DecodeDib(const BYTE* p, size_t n, CursorImage& out) {
    // The fields read below all lie in the first 40 bytes. A longer header is accepted, and the
    // palette then starts after it.
    if (n < 40) return false;
    std::uint32_t hdr = Rd32(p);
    if (hdr < 40 || hdr > n) return false;
    auto width = static_cast<std::int32_t>(Rd32(p + 4));
    auto height2 = static_cast<std::int32_t>(Rd32(p + 8));
    std::uint16_t bpp = Rd16(p + 14);
    std::uint32_t compression = Rd32(p + 16);
    std::uint32_t used = Rd32(p + 32);
    // These limits come before any size is multiplied, which keeps the later offsets small.
    // Compressed images and top-down ones (negative height) are refused.
    if (compression != 0 || width <= 0 || width > kMaxCursorSide || height2 <= 0 || height2 > 2 * kMaxCursorSide)
        return false;
    // The stored height covers colour rows and mask, so 64 means a 32-row image. A stored height
    // of 1 halves to 0 and is refused.
    int height = height2 / 2;
    if (height <= 0) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
    // A count of 0 stands for the full palette, and larger counts are capped: at 4 bits per pixel,
    // both 0 and 20 give 16 colours.
    size_t colours = bpp <= 8 ? (used ? std::min<std::uint32_t>(used, 1u << bpp) : (1u << bpp)) : 0;
    size_t palOff = hdr;
    size_t xorOff = palOff + colours * 4;
    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, which round up to 16 bytes.
    size_t xorStride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    size_t andStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
    size_t andOff = xorOff + xorStride * height;
    // A missing or short mask is tolerated and leaves the image opaque, but the colour rows must
    // be complete. As the palette lies before them, the next check covers it too.
    bool hasMask = andOff + andStride * height <= n;
    if (xorOff + xorStride * height > n) return false;
    // Nothing in out changes until all checks have passed, so a caller can try another layout
    // after a failure.
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<size_t>(width) * height, 0);
    // Whether alpha is in use is known only once all pixels are read, which is why transparency
    // needs a second pass.
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom first, so y = 0 reads the last one.
        const BYTE* row = p + xorOff + xorStride * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            std::uint32_t argb = 0;
            if (bpp == 32) {
                argb = Rd32(row + x * 4);
                if (argb >> 24) anyAlpha = true;
            } else if (bpp == 24) {
                argb = row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);
            } else {
                // bitsPerByte holds the number of pixels in a byte, the leftmost in the highest
                // bits. At 4 bits per pixel, x = 3 reads byte 1 with shift 0, its low half.
                int bitsPerByte = 8 / bpp;
                int byte = row[x / bitsPerByte];
                int shift = (bitsPerByte - 1 - x % bitsPerByte) * bpp;
                size_t idx = static_cast<size_t>((byte >> shift) & ((1 << bpp) - 1));
                // An index beyond the palette leaves the pixel black instead of reading past the
                // table. The palette's fourth byte is not alpha, so it is masked off.
                if (idx < colours) argb = Rd32(p + palOff + idx * 4) & 0x00FFFFFFu;
            }
            out.pixels[static_cast<size_t>(y) * width + x] = argb;
        }
    }
    for (int y = 0; y < height; ++y) {
        const BYTE* mask = hasMask ? p + andOff + andStride * (height - 1 - y) : nullptr;
        for (int x = 0; x < width; ++x) {
            std::uint32_t& px = out.pixels[static_cast<size_t>(y) * width + x];
            if (anyAlpha) continue;  // a 32-bit image with alpha carries its own transparency
            bool transparent = mask && ((mask[x / 8] >> (7 - x % 8)) & 1);
            // Without real alpha the top byte is set to opaque here. Masked pixels become 0
            // whatever their colour, so inverting pixels are simply transparent.
            px = transparent ? 0 : (px | 0xFF000000u);
        }
    }
    return true;
}

// A whole .cur/.ico file: the directory's first entry.
bool DecodeFile(const BYTE* p, size_t n, bool cursor, CursorImage& out) {
    // A 6-byte directory header and one 16-byte entry must fit. The type is 1 for icons and 2 for
    // cursors.
    if (n < 6 + 16 || Rd16(p) != 0 || (Rd16(p + 2) != 1 && Rd16(p + 2) != 2) || Rd16(p + 4) == 0) return false;
    const BYTE* e = p + 6;
    std::uint32_t size = Rd32(e + 8), offset = Rd32(e + 12);
    // Compares with n - offset because offset + size could wrap around in 32 bits.
    if (offset >= n || size > n - offset) return false;
    if (!DecodeDib(p + offset, size, out)) return false;
    // Only cursor entries keep a hot spot in these two fields. In icon entries they hold planes
    // and bit depth, so the centre is used instead.
    if (cursor && Rd16(p + 2) == 2) {
        out.hotX = Rd16(e + 4);
        out.hotY = Rd16(e + 6);
    } else {
        out.hotX = out.width / 2;
        out.hotY = out.height / 2;
    }
    return true;
}

// data is borrowed from the resource: nothing is copied here, and the callers don't free it.
bool LoadRaw(HMODULE module, LPCWSTR name, LPCWSTR type, const BYTE*& data, size_t& size) {
    HRSRC r = FindResourceW(module, name, type);
    if (!r) return false;
    HGLOBAL g = LoadResource(module, r);
    data = static_cast<const BYTE*>(LockResource(g));
    size = SizeofResource(module, r);
    return data != nullptr;
}

// A cursor (or icon) resource: a group entry naming an image, an image, or a whole file.
bool LoadFromResources(HMODULE module, LPCWSTR name, bool cursor, CursorImage& out) {
    LPCWSTR groupType = cursor ? RT_GROUP_CURSOR : RT_GROUP_ICON;
    LPCWSTR imageType = cursor ? RT_CURSOR : RT_ICON;
    const BYTE* p = nullptr;
    size_t n = 0;
    if (LoadRaw(module, name, groupType, p, n)) {
        if (n >= 6 + 14 && Rd16(p + 4) > 0) {
            // Group entries are 14 bytes, not 16 as in a file: they end in a 2-byte image id where
            // a file has a 4-byte offset.
            WORD id = Rd16(p + 6 + 12);  // the first entry's image id
            const BYTE* img = nullptr;
            size_t imgSize = 0;
            if (LoadRaw(module, MAKEINTRESOURCEW(id), imageType, img, imgSize)) {
                if (cursor) {
                    // A cursor image resource starts with its hot spot, two 16-bit values, ahead
                    // of the bitmap. Icon images have no such prefix.
                    if (imgSize < 4 || !DecodeDib(img + 4, imgSize - 4, out)) return false;
                    out.hotX = Rd16(img);
                    out.hotY = Rd16(img + 2);
                    return true;
                }
                if (!DecodeDib(img, imgSize, out)) return false;
                out.hotX = out.width / 2;
                out.hotY = out.height / 2;
                return true;
            }
        }
        // Reached when the group is too short or its image can't be found. A group whose image is
        // found but can't be decoded fails above without this attempt.
        return DecodeFile(p, n, cursor, out);
    }
    if (!LoadRaw(module, name, imageType, p, n)) return false;
    // The whole-file layout is tried first because its header can be checked: an icon bitmap
    // usually starts with 40, not the 0 that DecodeFile demands.
    if (DecodeFile(p, n, cursor, out)) return true;
    if (cursor) {
        if (n < 4 || !DecodeDib(p + 4, n - 4, out)) return false;
        out.hotX = Rd16(p);
        out.hotY = Rd16(p + 2);
        return true;
    }
    if (!DecodeDib(p, n, out)) return false;
    out.hotX = out.width / 2;
    out.hotY = out.height / 2;
    return true;
}

// A list rather than a range, because the ids have gaps: 32647 is not accepted.
bool IsSystemCursorId(ULONG_PTR id) {
    static const ULONG_PTR ids[] = {32512, 32513, 32514, 32515, 32516, 32640, 32641, 32642,
                                    32643, 32644, 32645, 32646, 32648, 32649, 32650, 32651};
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

bool IsSystemIconId(ULONG_PTR id) { return id >= 32512 && id <= 32518; }

HCURSOR LoadShape(HINSTANCE hInstance, LPCWSTR name, bool cursor) {
    if (!name) {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The "C" or "I" prefix keeps the two kinds apart, since an id such as 32512 names both a
    // cursor and an icon.
    auto key = std::make_pair(reinterpret_cast<std::uintptr_t>(hInstance), (cursor ? u"C" : u"I") + NameOrIdKey(name));
    {
        // The lock covers just the lookup, so slow resource decoding doesn't hold up other
        // threads.
        auto& t = Cursors();
        std::lock_guard lock(t.mutex);
        auto it = t.loaded.find(key);
        if (it != t.loaded.end()) return it->second;
    }
    auto obj = std::make_shared<CursorObject>();
    obj->shared = true;
    obj->icon = !cursor;
    bool ok = false;
    // Without a module only numeric system ids can succeed. A string name leaves ok false and is
    // reported as not found.
    if (hInstance) {
        ok = LoadFromResources(hInstance, name, cursor, obj->image);
    } else if (IS_INTRESOURCE(name)) {
        auto id = reinterpret_cast<ULONG_PTR>(name);
        ok = cursor ? IsSystemCursorId(id) : IsSystemIconId(id);
        if (ok) obj->image.systemId = static_cast<int>(id);
        if (ok) obj->image.width = obj->image.height = 32;
    }
    if (!ok) {
        SetError(kErrorResourceNameNotFound);
        return nullptr;
    }
    // Must run before the lock below, as AddCursor locks the same mutex.
    HCURSOR h = AddCursor(obj);
    auto& t = Cursors();
    std::lock_guard lock(t.mutex);
    auto [it, inserted] = t.loaded.emplace(key, h);
    if (!inserted) {  // another thread loaded it meanwhile: keep one handle per shape
        // No caller has seen this handle yet, so it can be dropped at once.
        t.byHandle.erase(reinterpret_cast<std::uintptr_t>(h));
        return it->second;
    }
    return h;
}

bool IsCursorHandle(HCURSOR h) {
    auto& t = Cursors();
    std::lock_guard lock(t.mutex);
    return t.byHandle.count(reinterpret_cast<std::uintptr_t>(h)) != 0;
}

BOOL Destroy(HCURSOR h) {
    auto& t = Cursors();
    std::lock_guard lock(t.mutex);
    auto it = t.byHandle.find(reinterpret_cast<std::uintptr_t>(h));
    if (it == t.byHandle.end()) {
        SetError(kErrorInvalidCursorHandle);
        return FALSE;
    }
    // Destroying a shared shape reports success but keeps it, because the loaded map goes on
    // returning the same handle to later callers.
    if (!it->second->shared) t.byHandle.erase(it);
    return TRUE;
}

}  // namespace

bool GetCursorImage(HCURSOR cursor, CursorImage& out) {
    auto& t = Cursors();
    std::lock_guard lock(t.mutex);
    auto it = t.byHandle.find(reinterpret_cast<std::uintptr_t>(cursor));
    if (it == t.byHandle.end()) return false;
    // Copied under the lock, so the caller's image stays valid even if another thread destroys the
    // cursor.
    out = it->second->image;
    return true;
}

HCURSOR CurrentCursor() {
    std::lock_guard lock(S().mutex);
    return S().cursor;
}

bool CursorVisible() {
    std::lock_guard lock(S().mutex);
    return S().cursorShow >= 0;
}

}  // namespace zp::win

using namespace zp::win;

extern "C" {

HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) { return LoadShape(hInstance, lpCursorName, true); }

HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) { return LoadShape(hInstance, lpIconName, false); }

// Monochrome planes, rows top to bottom, each row padded to 16 bits: AND 0 / XOR 0 is black,
// AND 0 / XOR 1 white, AND 1 / XOR 0 transparent and AND 1 / XOR 1 inverted (shown black).
HCURSOR WINAPI CreateCursor(HINSTANCE, int xHotSpot, int yHotSpot, int nWidth, int nHeight, const VOID* pvANDPlane,
                            const VOID* pvXORPlane) {
    if (!pvANDPlane || !pvXORPlane || nWidth <= 0 || nHeight <= 0 || nWidth > kMaxCursorSide ||
        nHeight > kMaxCursorSide) {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto obj = std::make_shared<CursorObject>();
    CursorImage& img = obj->image;
    img.width = nWidth;
    img.height = nHeight;
    // A hot spot outside the image is moved to the nearest edge rather than refused: 40 in a
    // 32-pixel-wide cursor becomes 31.
    img.hotX = std::clamp(xHotSpot, 0, nWidth - 1);
    img.hotY = std::clamp(yHotSpot, 0, nHeight - 1);
    img.pixels.assign(static_cast<size_t>(nWidth) * nHeight, 0);
    // Rows here are padded to 2 bytes, not 4 as in bitmaps: a width of 17 gives 4 bytes and a
    // width of 16 gives 2.
    size_t stride = ((static_cast<size_t>(nWidth) + 15) / 16) * 2;
    auto* andp = static_cast<const BYTE*>(pvANDPlane);
    auto* xorp = static_cast<const BYTE*>(pvXORPlane);
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) {
            bool a = (andp[y * stride + x / 8] >> (7 - x % 8)) & 1;
            bool o = (xorp[y * stride + x / 8] >> (7 - x % 8)) & 1;
            std::uint32_t px = (!a && o) ? 0xFFFFFFFFu : (!a || o) ? 0xFF000000u : 0u;
            img.pixels[static_cast<size_t>(y) * nWidth + x] = px;
        }
    // shared stays false, so DestroyCursor really removes this one.
    return AddCursor(obj);
}

BOOL WINAPI DestroyCursor(HCURSOR hCursor) { return Destroy(hCursor); }
BOOL WINAPI DestroyIcon(HICON hIcon) { return Destroy(hIcon); }

HCURSOR WINAPI SetCursor(HCURSOR hCursor) {
    // Null is accepted and means no cursor. As null is also returned when none was set before,
    // only the error code tells a bad handle apart.
    if (hCursor && !IsCursorHandle(hCursor)) {
        SetError(kErrorInvalidCursorHandle);
        return nullptr;
    }
    HCURSOR old = nullptr;
    DisplayBackend* backend = nullptr;
    {
        std::lock_guard lock(S().mutex);
        old = S().cursor;
        S().cursor = hCursor;
        backend = S().backend;
    }
    // Called after the lock is released, so the backend can ask for cursor state without deadlock.
    // Setting the same cursor again is not reported.
    if (backend && old != hCursor) backend->CursorChanged(hCursor);
    return old;
}

HCURSOR WINAPI GetCursor(void) {
    std::lock_guard lock(S().mutex);
    return S().cursor;
}

BOOL WINAPI GetCursorPos(LPPOINT lpPoint) {
    if (!lpPoint) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(S().mutex);
    *lpPoint = S().pointer;
    return TRUE;
}

BOOL WINAPI SetCursorPos(int X, int Y) {
    DisplayBackend* backend = nullptr;
    {
        std::lock_guard lock(S().mutex);
        backend = S().backend;
    }
    // Without a backend the move is still injected, and the call succeeds.
    if (backend) backend->WarpPointer(X, Y);
    InjectMouseMove(X, Y);  // the system reports the new position as a pointer move
    return TRUE;
}

int WINAPI ShowCursor(BOOL bShow) {
    int count = 0;
    DisplayBackend* backend = nullptr;
    HCURSOR cur = nullptr;
    {
        std::lock_guard lock(S().mutex);
        // Calls nest: from 0, two hides give -2, and one show gives -1, which is still hidden.
        S().cursorShow += bShow ? 1 : -1;
        count = S().cursorShow;
        backend = S().backend;
        cur = S().cursor;
    }
    // The backend is told on every call, even when visibility stays the same, and null tells it to
    // show nothing.
    if (backend) backend->CursorChanged(count >= 0 ? cur : nullptr);
    return count;
}

}  // extern "C"
