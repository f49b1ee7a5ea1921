// The system's string functions on UTF-16: lstr*, CharLower/CharUpper and the run-time's wide
// helpers that have no char16_t form in the standard library.
#include <locale.h>
#include <wctype.h>
#include <cstdlib>
#include <string>
#include "CaseMap.h"
#include "winbase.h"
#include "zp/crt.h"

namespace zp::kernel {
namespace {

// Created once, for character types only, so case mapping does not follow the process's setlocale
// calls. It is null if the locale cannot be created; ToLower and ToUpper then change ASCII letters
// only.
locale_t UnicodeLocale() {
    static locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l;
    }();
    return locale;
}

// True for either half of a surrogate pair. A half has no case of its own, so characters above
// U+FFFF pass through the case functions unchanged.
bool IsSurrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

// Maps one unit to exactly one unit, which is what lets the callers below convert strings in
// place. ASCII takes the short path without the locale; U+00C4 goes through it and becomes U+00E4.
WCHAR ToLower(WCHAR c) {
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c;
    if (IsSurrogate(c) || !UnicodeLocale()) return c;
    wint_t lower = towlower_l(c, UnicodeLocale());
    // A result that does not fit in 16 bits cannot be stored in one unit, so the original
    // character is kept.
    return lower <= 0xFFFF ? static_cast<WCHAR>(lower) : c;
}

WCHAR ToUpper(WCHAR c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - 32) : c;
    if (IsSurrogate(c) || !UnicodeLocale()) return c;
    wint_t upper = towupper_l(c, UnicodeLocale());
    return upper <= 0xFFFF ? static_cast<WCHAR>(upper) : c;
}

}  // namespace zp::kernel

using zp::kernel::ToLower;
using zp::kernel::ToUpper;

extern "C" {

// Counts UTF-16 units, so a character outside the basic plane counts as two. Null has length 0.
int WINAPI lstrlenW(LPCWSTR lpString) { return lpString ? static_cast<int>(wcslen(lpString)) : 0; }
int WINAPI lstrlenA(LPCSTR lpString) { return lpString ? static_cast<int>(std::char_traits<char>::length(lpString)) : 0; }

// The destination must have room for the source and its terminator, as no length is passed.
LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2) {
    if (!lpString1 || !lpString2) return nullptr;
    return wcscpy(lpString1, lpString2);
}

// With a limit of 4, "abcdef" is stored as "abc" and a terminator at index 3. A limit of 0 returns
// the destination untouched, and a negative one returns null.
LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength) {
    // Copies at most iMaxLength - 1 characters and always terminates.
    if (!lpString1 || !lpString2 || iMaxLength <= 0) return iMaxLength == 0 ? lpString1 : nullptr;
    int i = 0;
    for (; i < iMaxLength - 1 && lpString2[i]; ++i) lpString1[i] = lpString2[i];
    lpString1[i] = 0;
    return lpString1;
}

// The destination must already be terminated and have room for both texts.
LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2) {
    if (!lpString1 || !lpString2) return nullptr;
    return wcscat(lpString1, lpString2);
}

int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2) {
    // A null string sorts before every other string.
    if (!lpString1 || !lpString2) return lpString1 ? 1 : (lpString2 ? -1 : 0);
    int r = wcscmp(lpString1, lpString2);
    // Reduces the result to -1, 0 or 1, whatever size of difference the comparison returned.
    return (r > 0) - (r < 0);
}

// Letters are compared in lower case, which matters for the characters between Z and a: "_" (0x5F)
// sorts before "A", taken as 0x61.
int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2) {
    if (!lpString1 || !lpString2) return lpString1 ? 1 : (lpString2 ? -1 : 0);
    int r = _wcsicmp(lpString1, lpString2);
    return (r > 0) - (r < 0);
}

// Null also counts as a single character, number 0, and comes back as null without being read.
LPWSTR WINAPI CharLowerW(LPWSTR lpsz) {
    // A value below 0x10000 is a single character to convert, not a pointer.
    if (IS_INTRESOURCE(lpsz))
        return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(ToLower(static_cast<WCHAR>(reinterpret_cast<ULONG_PTR>(lpsz)))));
    for (LPWSTR p = lpsz; *p; ++p) *p = ToLower(*p);
    return lpsz;
}

LPWSTR WINAPI CharUpperW(LPWSTR lpsz) {
    if (IS_INTRESOURCE(lpsz))
        return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(ToUpper(static_cast<WCHAR>(reinterpret_cast<ULONG_PTR>(lpsz)))));
    for (LPWSTR p = lpsz; *p; ++p) *p = ToUpper(*p);
    return lpsz;
}

// The count alone sets the range: a zero unit inside it does not stop the conversion, and no
// terminator is needed.
DWORD WINAPI CharLowerBuffW(LPWSTR lpsz, DWORD cchLength) {
    if (!lpsz) return 0;
    for (DWORD i = 0; i < cchLength; ++i) lpsz[i] = ToLower(lpsz[i]);
    return cchLength;
}

DWORD WINAPI CharUpperBuffW(LPWSTR lpsz, DWORD cchLength) {
    if (!lpsz) return 0;
    for (DWORD i = 0; i < cchLength; ++i) lpsz[i] = ToUpper(lpsz[i]);
    return cchLength;
}

int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator) {
    // (a * b) / c with a 64-bit product, rounded half away from zero; -1 on overflow or c == 0.
    if (nDenominator == 0) return -1;
    // Two 32-bit factors give at most 2^62 in magnitude, so the product cannot overflow.
    long long product = static_cast<long long>(nNumber) * nNumerator;
    long long divisor = nDenominator;
    bool negative = (product < 0) != (divisor < 0);
    unsigned long long magnitude = product < 0 ? 0ULL - static_cast<unsigned long long>(product)
                                               : static_cast<unsigned long long>(product);
    unsigned long long d = divisor < 0 ? static_cast<unsigned long long>(-divisor) : static_cast<unsigned long long>(divisor);
    // Adding half the divisor before dividing rounds to the nearest: 7 / 2 becomes (7 + 1) / 2 =
    // 4, and 4 / 3 becomes (4 + 1) / 3 = 1. Working on magnitudes gives -7 / 2 = -4 by the same
    // step.
    unsigned long long q = (magnitude + d / 2) / d;
    // The negative range reaches one further than the positive, so 0x80000000 is accepted only
    // with a minus sign.
    if (q > (negative ? 0x80000000ULL : 0x7FFFFFFFULL)) return -1;
    return negative ? static_cast<int>(0LL - static_cast<long long>(q)) : static_cast<int>(q);
}

// Returns the difference of the first unequal lower-case units, not just -1, 0 or 1. When the
// units are equal and zero, both strings have ended together.
int _wcsicmp(const WCHAR* a, const WCHAR* b) {
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    for (;; ++a, ++b) {
        WCHAR ca = ToLower(*a), cb = ToLower(*b);
        if (ca != cb || !ca) return static_cast<int>(ca) - static_cast<int>(cb);
    }
}

// Stops at the count, at the first difference or at the common end, whichever comes first. A count
// of 0 compares two non-null strings as equal.
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count) {
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    for (; count; --count, ++a, ++b) {
        WCHAR ca = ToLower(*a), cb = ToLower(*b);
        if (ca != cb || !ca) return static_cast<int>(ca) - static_cast<int>(cb);
    }
    return 0;
}

// Converts in place and returns the same pointer, null included.
WCHAR* _wcslwr(WCHAR* str) {
    if (str)
        for (WCHAR* p = str; *p; ++p) *p = ToLower(*p);
    return str;
}

WCHAR* _wcsupr(WCHAR* str) {
    if (str)
        for (WCHAR* p = str; *p; ++p) *p = ToUpper(*p);
    return str;
}

// Only the leading ASCII part is copied, so a digit from another script ends the number. strtol
// then skips leading spaces, takes a sign and returns 0 when there are no digits.
long _wtol(const WCHAR* str) {
    if (!str) return 0;
    std::string ascii;
    for (; *str && *str < 0x80; ++str) ascii.push_back(static_cast<char>(*str));
    return std::strtol(ascii.c_str(), nullptr, 10);
}

int _wtoi(const WCHAR* str) { return static_cast<int>(_wtol(str)); }

// Uses the same ASCII prefix as _wtol, but also understands fractions and exponents: "2e3" gives
// 2000.
double _wtof(const WCHAR* str) {
    if (!str) return 0;
    std::string ascii;
    for (; *str && *str < 0x80; ++str) ascii.push_back(static_cast<char>(*str));
    return std::strtod(ascii.c_str(), nullptr);
}

}  // extern "C"
