// GUIDs to and from their registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#include <random>

#include "combaseapi.h"

namespace {

// Converts GUIDs to text and back and makes random ones. Format and Parse share a 16-byte array in
// printed order, so Data1, Data2 and Data3 are split and rebuilt high byte first whatever the
// machine's byte order. The length is 32 digits, 4 dashes and 2 braces.
constexpr int kGuidChars = 38;  // without the terminator

int HexValue(WCHAR c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

void Format(REFGUID g, WCHAR* out) {
    static const char digits[] = "0123456789ABCDEF";
    BYTE bytes[16];
    // Shifts of 24, 16, 8 and 0 put the high byte first: 0x12345678 becomes 12 34 56 78.
    for (int i = 0; i < 4; ++i) bytes[i] = BYTE(g.Data1 >> (24 - 8 * i));
    bytes[4] = BYTE(g.Data2 >> 8);
    bytes[5] = BYTE(g.Data2);
    bytes[6] = BYTE(g.Data3 >> 8);
    bytes[7] = BYTE(g.Data3);
    for (int i = 0; i < 8; ++i) bytes[8 + i] = g.Data4[i];
    int o = 0;
    out[o++] = u'{';
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out[o++] = u'-';
        out[o++] = WCHAR(digits[bytes[i] >> 4]);
        out[o++] = WCHAR(digits[bytes[i] & 15]);
    }
    out[o++] = u'}';
    out[o] = 0;
}

bool Parse(LPCOLESTR s, GUID* g) {
    if (!s || s[0] != u'{') return false;
    BYTE bytes[16];
    int pos = 1;
    // A terminator fails the dash test and is no hex digit, so a short string ends the loop before
    // anything beyond it is read. The pair "7F" gives 7 * 16 + 15 = 127.
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            if (s[pos] != u'-') return false;
            ++pos;
        }
        int hi = HexValue(s[pos]);
        int lo = hi < 0 ? -1 : HexValue(s[pos + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[i] = BYTE(hi * 16 + lo);
        pos += 2;
    }
    // Text after the closing brace is refused. The GUID is written from here on, so a failed parse
    // leaves the caller's value unchanged.
    if (s[pos] != u'}' || s[pos + 1] != 0) return false;
    g->Data1 = (DWORD(bytes[0]) << 24) | (DWORD(bytes[1]) << 16) | (DWORD(bytes[2]) << 8) | bytes[3];
    g->Data2 = WORD((bytes[4] << 8) | bytes[5]);
    g->Data3 = WORD((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) g->Data4[i] = bytes[8 + i];
    return true;
}

}  // namespace

STDAPI_(int) StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
    // cchMax counts characters including the terminator, so 39 is the smallest buffer accepted;
    // the return value counts it too.
    if (!lpsz || cchMax < kGuidChars + 1) return 0;
    Format(rguid, lpsz);
    return kGuidChars + 1;
}

STDAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
    if (!lplpsz) return E_INVALIDARG;
    *lplpsz = static_cast<LPOLESTR>(CoTaskMemAlloc((kGuidChars + 1) * sizeof(WCHAR)));
    if (!*lplpsz) return E_OUTOFMEMORY;
    Format(rclsid, *lplpsz);
    return S_OK;
}

STDAPI StringFromIID(REFIID riid, LPOLESTR* lplpsz) { return StringFromCLSID(riid, lplpsz); }

STDAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
    if (!pclsid) return E_INVALIDARG;
    if (!lpsz || !lpsz[0]) {
        *pclsid = GUID_NULL;
        return S_OK;
    }
    if (!Parse(lpsz, pclsid)) return CO_E_CLASSSTRING;
    return S_OK;
}

STDAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
    if (!lpiid) return E_INVALIDARG;
    if (!lpsz) {
        *lpiid = GUID_NULL;
        return S_OK;
    }
    return Parse(lpsz, lpiid) ? S_OK : E_INVALIDARG;
}

STDAPI CoCreateGuid(GUID* pguid) {
    if (!pguid) return E_INVALIDARG;
    // One generator per thread, seeded on first use, so concurrent callers need no lock.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::uint64_t a = rng(), b = rng();
    pguid->Data1 = DWORD(a >> 32);
    pguid->Data2 = WORD(a >> 16);
    // The top four of these 16 bits are replaced: 0xABCD becomes 0x4BCD.
    pguid->Data3 = WORD((a & 0x0FFF) | 0x4000);  // version 4
    for (int i = 0; i < 8; ++i) pguid->Data4[i] = BYTE(b >> (56 - 8 * i));
    // The two top bits become 10, the standard variant: 0xFF turns into 0xBF and 0x00 into 0x80.
    pguid->Data4[0] = BYTE((pguid->Data4[0] & 0x3F) | 0x80);
    return S_OK;
}
