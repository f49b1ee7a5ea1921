// The C run-time's wide-character functions on WCHAR (UTF-16, char16_t): the standard library has
// them only for wchar_t, which is 32 bits here. Also path splitting, 64-bit time and UTF helpers.
#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include "../windef.h"

#define _MAX_PATH 260
#define _MAX_DRIVE 3
#define _MAX_DIR 256
#define _MAX_FNAME 256
#define _MAX_EXT 256

#ifndef _ERRNO_T_DEFINED
#define _ERRNO_T_DEFINED
typedef int errno_t;
#endif
typedef std::int64_t __time64_t;
typedef std::int32_t __time32_t;

extern "C" {

// Splits a path into drive ("C:"), folder (with its trailing separator), file name and extension
// (with its dot). '/' and '\\' both separate. Any buffer may be null. Each component is written with
// at most the system's buffer size including the terminator (_MAX_DRIVE, _MAX_DIR, _MAX_FNAME,
// _MAX_EXT): a longer component is cut there, never written past.
ZP_EXPORT void _wsplitpath(const WCHAR* path, WCHAR* drive, WCHAR* dir, WCHAR* fname, WCHAR* ext);
// The checked form: each buffer comes with its size in characters (a null buffer needs size 0).
// EINVAL for bad arguments, ERANGE when a component does not fit; on error every buffer is emptied.
ZP_EXPORT errno_t _wsplitpath_s(const WCHAR* path, WCHAR* drive, size_t driveNumberOfElements, WCHAR* dir,
                                size_t dirNumberOfElements, WCHAR* fname, size_t nameNumberOfElements,
                                WCHAR* ext, size_t extNumberOfElements);
ZP_EXPORT void _wmakepath(WCHAR* path, const WCHAR* drive, const WCHAR* dir, const WCHAR* fname,
                          const WCHAR* ext);

// 64-bit time: seconds since 1970 UTC. _localtime64 and _gmtime64 return a thread-local struct,
// or null for a null pointer or a time before 1970 or after 3000-12-31 23:59:59.
ZP_EXPORT __time64_t _time64(__time64_t* timer);
ZP_EXPORT struct tm* _localtime64(const __time64_t* timer);
ZP_EXPORT struct tm* _gmtime64(const __time64_t* timer);
ZP_EXPORT errno_t _localtime64_s(struct tm* tmDest, const __time64_t* timer);
ZP_EXPORT __time64_t _mktime64(struct tm* timeptr);

// Opens a file by a UTF-16 path and a UTF-16 mode ("rb", "wt"...).
ZP_EXPORT FILE* _wfopen(const WCHAR* filename, const WCHAR* mode);
ZP_EXPORT int _wremove(const WCHAR* path);

ZP_EXPORT int _wcsicmp(const WCHAR* a, const WCHAR* b);
ZP_EXPORT int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t count);
ZP_EXPORT WCHAR* _wcslwr(WCHAR* str);
ZP_EXPORT WCHAR* _wcsupr(WCHAR* str);
ZP_EXPORT int _wtoi(const WCHAR* str);
ZP_EXPORT long _wtol(const WCHAR* str);
ZP_EXPORT double _wtof(const WCHAR* str);

}  // extern "C"

// L"" literals for the file and comparison calls (zp/WideText.h).
#include "WideText.h"
ZP_WIDE_TEXT_CALL(_wfopen)
ZP_WIDE_TEXT_CALL(_wremove)
ZP_WIDE_TEXT_CALL(_wcsicmp)
ZP_WIDE_TEXT_CALL(_wcsnicmp)
ZP_WIDE_TEXT_CALL(_wtoi)
ZP_WIDE_TEXT_CALL(_wtol)
ZP_WIDE_TEXT_CALL(_wtof)

#define _MAX__TIME64_T 32535215999LL

// The standard wide-character names, overloaded for WCHAR so code written for the system compiles.
inline size_t wcslen(const WCHAR* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}
inline size_t wcsnlen(const WCHAR* s, size_t max) {
    size_t n = 0;
    while (n < max && s[n]) ++n;
    return n;
}
inline int wcscmp(const WCHAR* a, const WCHAR* b) {
    while (*a && *a == *b) ++a, ++b;
    return (*a > *b) - (*a < *b);
}
inline int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n) {
    for (; n; --n, ++a, ++b) {
        if (*a != *b) return (*a > *b) - (*a < *b);
        if (!*a) return 0;
    }
    return 0;
}
inline WCHAR* wcscpy(WCHAR* dst, const WCHAR* src) {
    WCHAR* d = dst;
    while ((*d++ = *src++)) {}
    return dst;
}
inline WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t n) {
    size_t i = 0;
    for (; i < n && src[i]; ++i) dst[i] = src[i];
    for (; i < n; ++i) dst[i] = 0;
    return dst;
}
inline WCHAR* wcscat(WCHAR* dst, const WCHAR* src) {
    wcscpy(dst + wcslen(dst), src);
    return dst;
}
inline const WCHAR* wcschr(const WCHAR* s, WCHAR c) {
    for (;; ++s) {
        if (*s == c) return s;
        if (!*s) return nullptr;
    }
}
inline WCHAR* wcschr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcschr(static_cast<const WCHAR*>(s), c)); }
inline const WCHAR* wcsrchr(const WCHAR* s, WCHAR c) {
    const WCHAR* last = nullptr;
    for (;; ++s) {
        if (*s == c) last = s;
        if (!*s) return last;
    }
}
inline WCHAR* wcsrchr(WCHAR* s, WCHAR c) { return const_cast<WCHAR*>(wcsrchr(static_cast<const WCHAR*>(s), c)); }
inline const WCHAR* wcsstr(const WCHAR* s, const WCHAR* sub) {
    size_t n = wcslen(sub);
    for (; *s; ++s)
        if (wcsncmp(s, sub, n) == 0) return s;
    return n == 0 ? s : nullptr;
}
inline WCHAR* wcsstr(WCHAR* s, const WCHAR* sub) {
    return const_cast<WCHAR*>(wcsstr(static_cast<const WCHAR*>(s), sub));
}
// Copies with the destination's size; returns EINVAL or ERANGE (destination emptied) on failure.
inline errno_t wcscpy_s(WCHAR* dst, size_t size, const WCHAR* src) {
    if (!dst || size == 0) return 22;  // EINVAL
    if (!src) { dst[0] = 0; return 22; }
    size_t n = wcsnlen(src, size);
    if (n >= size) { dst[0] = 0; return 34; }  // ERANGE
    for (size_t i = 0; i <= n; ++i) dst[i] = src[i];
    return 0;
}
inline errno_t wcscat_s(WCHAR* dst, size_t size, const WCHAR* src) {
    if (!dst || size == 0) return 22;
    size_t used = wcsnlen(dst, size);
    if (used == size) { dst[0] = 0; return 22; }
    return wcscpy_s(dst + used, size - used, src) == 0 ? 0 : (dst[0] = 0, 34);
}
template <size_t N>
inline errno_t wcscpy_s(WCHAR (&dst)[N], const WCHAR* src) { return wcscpy_s(dst, N, src); }
template <size_t N>
inline errno_t wcscat_s(WCHAR (&dst)[N], const WCHAR* src) { return wcscat_s(dst, N, src); }

namespace zp {

// UTF-16 <-> UTF-8; unpaired surrogates and bad bytes become U+FFFD.
ZP_EXPORT std::string Utf16ToUtf8(std::u16string_view text);
ZP_EXPORT std::u16string Utf8ToUtf16(std::string_view text);
// A path for the operating system: UTF-8 with '\\' turned into '/'. Empty for a null path.
// U+DC80..U+DCFF standing alone become the bytes 0x80..0xFF (see PathFromNative).
ZP_EXPORT std::string NativePath(const WCHAR* path);
// A name from the operating system in UTF-16: valid UTF-8 decoded, every other byte b kept as
// U+DC00 + b, so that NativePath gives the same bytes back.
ZP_EXPORT std::u16string PathFromNative(std::string_view native);

}  // namespace zp
