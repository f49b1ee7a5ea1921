// Window classes: registration by name or atom, lookup, removal and class data.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "UserState.h"
#include "winerror.h"

namespace zp::win {

namespace {

// Folds only the 26 ASCII capitals; other characters, accented letters included, come back
// unchanged and so must match exactly.
char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; }

// Case-insensitive comparison of a stored name with a null-terminated string, done in one pass
// without measuring b first.
bool SameName(const std::u16string& a, LPCWSTR b) {
    size_t n = 0;
    // The size test comes before a[n] is read, so a longer b ends the loop with a mismatch: "Edit"
    // against "EDITX" fails at n = 4.
    for (; b[n]; ++n)
        if (n >= a.size() || Lower(a[n]) != Lower(b[n])) return false;
    // Catches b being only a prefix: "Edit" against "edi" leaves the loop with n = 3 while the
    // size is 4.
    return n == a.size();
}

}  // namespace

// Finds a class by name or atom; classes of any module match, the caller's module first.
std::shared_ptr<WndClass> FindClassLocked(LPCWSTR name, HINSTANCE instance) {
    // A null name would otherwise count as an integer atom of 0. Callers here hold S().mutex
    // across the call, because the class list is walked without locking.
    if (!name) return nullptr;
    std::shared_ptr<WndClass> any;
    for (auto& c : S().classes) {
        // A value that fits in 16 bits is an atom carried in the pointer itself and must not be
        // dereferenced; anything else is read as a string.
        bool match = IS_INTRESOURCE(name) ? c->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name))
                                          : SameName(c->name, name);
        if (!match) continue;
        if (c->instance == instance) return c;
        // Remembers the first match from another module but keeps scanning, since a later entry
        // may belong to the caller's instance.
        if (!any) any = c;
    }
    return any;
}

// Shared by both register functions. Arguments are checked before the lock is taken, and the new
// class joins the list only once it is completely filled in.
static ATOM Register(const WNDCLASSEXW& wc) {
    // The integer test precedes the read of the first character, as an atom value is not a
    // readable address. Extra sizes from 0 to 40000 pass.
    if (!wc.lpszClassName || (!IS_INTRESOURCE(wc.lpszClassName) && !wc.lpszClassName[0]) ||
        IS_INTRESOURCE(wc.lpszClassName) || wc.cbClsExtra < 0 || wc.cbWndExtra < 0 ||
        wc.cbClsExtra > 40000 || wc.cbWndExtra > 40000) {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& s = S();
    std::lock_guard lock(s.mutex);
    // Uniqueness is per name and instance, so two modules may each register "Main", while "MAIN"
    // and "main" from one module collide.
    for (auto& c : s.classes)
        if (SameName(c->name, wc.lpszClassName) && c->instance == wc.hInstance) {
            SetError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    auto c = std::make_shared<WndClass>();
    c->name = wc.lpszClassName;
    c->atom = s.nextAtom++;
    c->style = wc.style;
    c->proc = wc.lpfnWndProc;
    c->cbClsExtra = wc.cbClsExtra;
    c->cbWndExtra = wc.cbWndExtra;
    c->instance = wc.hInstance;
    c->icon = wc.hIcon;
    c->iconSm = wc.hIconSm;
    c->cursor = wc.hCursor;
    c->background = wc.hbrBackground;
    // An integer resource id is not a string pointer, so only real strings are copied.
    if (wc.lpszMenuName && !IS_INTRESOURCE(wc.lpszMenuName)) c->menuName = wc.lpszMenuName;
    // Class extra bytes start out as zero, and the size of this buffer later bounds the offsets
    // accepted by the class long functions.
    c->extra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
    s.classes.push_back(c);
    return c->atom;
}

// The two name pointers lead into the WndClass's own strings, so they are valid only as long as
// that class exists and its names stay unchanged. cbSize is left as the caller had it.
static void Fill(const WndClass& c, WNDCLASSEXW& wc) {
    wc.style = c.style;
    wc.lpfnWndProc = c.proc;
    wc.cbClsExtra = c.cbClsExtra;
    wc.cbWndExtra = c.cbWndExtra;
    wc.hInstance = c.instance;
    wc.hIcon = c.icon;
    wc.hIconSm = c.iconSm;
    wc.hCursor = c.cursor;
    wc.hbrBackground = c.background;
    wc.lpszMenuName = c.menuName.empty() ? nullptr : c.menuName.c_str();
    wc.lpszClassName = c.name.c_str();
}

}  // namespace zp::win

using namespace zp::win;

extern "C" {

ATOM WINAPI RegisterClassW(const WNDCLASSW* lpWndClass) {
    if (!lpWndClass) {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Zero initialisation leaves hIconSm null, as the older structure has no small icon to copy.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = lpWndClass->style;
    wc.lpfnWndProc = lpWndClass->lpfnWndProc;
    wc.cbClsExtra = lpWndClass->cbClsExtra;
    wc.cbWndExtra = lpWndClass->cbWndExtra;
    wc.hInstance = lpWndClass->hInstance;
    wc.hIcon = lpWndClass->hIcon;
    wc.hCursor = lpWndClass->hCursor;
    wc.hbrBackground = lpWndClass->hbrBackground;
    wc.lpszMenuName = lpWndClass->lpszMenuName;
    wc.lpszClassName = lpWndClass->lpszClassName;
    return Register(wc);
}

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* lpwcx) {
    if (!lpwcx || lpwcx->cbSize != sizeof(WNDCLASSEXW)) {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Register(*lpwcx);
}

BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    auto c = FindClassLocked(lpClassName, hInstance);
    if (!c) {
        SetError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    // A class still in use by windows stays registered; the count has to drop to zero first.
    if (c->windows > 0) {
        SetError(1412);  // ERROR_CLASS_HAS_WINDOWS
        return FALSE;
    }
    // Compares shared pointers, so just this class object is removed, not others with the same
    // name.
    s.classes.erase(std::remove(s.classes.begin(), s.classes.end(), c), s.classes.end());
    return TRUE;
}

BOOL WINAPI GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx) {
    if (!lpwcx) return FALSE;
    auto& s = S();
    std::lock_guard lock(s.mutex);
    auto c = FindClassLocked(lpszClass, hInstance);
    if (!c) {
        SetError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    Fill(*c, *lpwcx);
    // The atom serves as the nonzero success value.
    return c->atom;
}

BOOL WINAPI GetClassInfoW(HINSTANCE hInstance, LPCWSTR lpClassName, LPWNDCLASSW lpWndClass) {
    if (!lpWndClass) return FALSE;
    // Goes through the extended query with a temporary, so lookup, locking and error codes come
    // from there; the caller's structure is untouched on failure.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    BOOL ok = GetClassInfoExW(hInstance, lpClassName, &wc);
    if (!ok) return FALSE;
    lpWndClass->style = wc.style;
    lpWndClass->lpfnWndProc = wc.lpfnWndProc;
    lpWndClass->cbClsExtra = wc.cbClsExtra;
    lpWndClass->cbWndExtra = wc.cbWndExtra;
    lpWndClass->hInstance = wc.hInstance;
    lpWndClass->hIcon = wc.hIcon;
    lpWndClass->hCursor = wc.hCursor;
    lpWndClass->hbrBackground = wc.hbrBackground;
    lpWndClass->lpszMenuName = wc.lpszMenuName;
    lpWndClass->lpszClassName = wc.lpszClassName;
    return ok;
}

int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
    std::lock_guard lock(S().mutex);
    Window* w = FindWindowLocked(hWnd);
    if (!w || !w->cls || !lpClassName || nMaxCount <= 0) {
        // An unknown window gives the handle error, while a bad buffer or a window without a class
        // gives the parameter error.
        SetError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // One slot is kept for the terminator: "Button" with nMaxCount 4 copies "But" and returns 3.
    int n = std::min<int>(static_cast<int>(w->cls->name.size()), nMaxCount - 1);
    std::copy_n(w->cls->name.begin(), n, lpClassName);
    lpClassName[n] = 0;
    return n;
}

ULONG_PTR WINAPI GetClassLongPtrW(HWND hWnd, int nIndex) {
    std::lock_guard lock(S().mutex);
    Window* w = FindWindowLocked(hWnd);
    if (!w || !w->cls) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    WndClass& c = *w->cls;
    switch (nIndex) {
    case GCL_STYLE: return c.style;
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HICONSM: return reinterpret_cast<ULONG_PTR>(c.iconSm);
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c.cbWndExtra);
    case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(c.cbClsExtra);
    case GCW_ATOM: return c.atom;
    default:
        // Predefined indexes are negative, so values from zero up are byte offsets into the extra
        // data. The whole value must fit: with 16 extra bytes and 8-byte pointers, offset 8 works
        // and 9 fails.
        if (nIndex >= 0 && static_cast<size_t>(nIndex) + sizeof(ULONG_PTR) <= c.extra.size()) {
            ULONG_PTR v;
            // Copying bytes allows offsets that are not aligned for a pointer-sized read.
            std::memcpy(&v, c.extra.data() + nIndex, sizeof(v));
            return v;
        }
        SetError(1413);  // ERROR_INVALID_INDEX
        return 0;
    }
}

// Returns the previous value. Zero can also be a genuine old value, so the result alone does not
// prove failure. Changes land in the shared class object and thus show up for other windows of
// that class.
ULONG_PTR WINAPI SetClassLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    std::lock_guard lock(S().mutex);
    Window* w = FindWindowLocked(hWnd);
    if (!w || !w->cls) {
        SetError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    WndClass& c = *w->cls;
    ULONG_PTR old = 0;
    // The C-style casts let one lambda handle both integer fields and handle fields, saving the
    // old value before overwriting it.
    auto swap = [&](auto& field) {
        old = (ULONG_PTR)(field);
        field = (std::remove_reference_t<decltype(field)>)(dwNewLong);
    };
    switch (nIndex) {
    case GCL_STYLE: swap(c.style); break;
    case GCLP_WNDPROC: old = reinterpret_cast<ULONG_PTR>(c.proc); c.proc = reinterpret_cast<WNDPROC>(dwNewLong); break;
    case GCLP_HCURSOR: swap(c.cursor); break;
    case GCLP_HICON: swap(c.icon); break;
    case GCLP_HICONSM: swap(c.iconSm); break;
    case GCLP_HBRBACKGROUND: swap(c.background); break;
    // Instance, atom and the two extra sizes can be read but not set; their negative indexes end
    // up here and are refused.
    default:
        if (nIndex >= 0 && static_cast<size_t>(nIndex) + sizeof(LONG_PTR) <= c.extra.size()) {
            std::memcpy(&old, c.extra.data() + nIndex, sizeof(old));
            std::memcpy(c.extra.data() + nIndex, &dwNewLong, sizeof(dwNewLong));
            return old;
        }
        SetError(1413);
        return 0;
    }
    return old;
}

// Keeps the low 32 bits of the result, so on 64-bit builds a pointer or handle loses its upper
// half.
DWORD WINAPI GetClassLongW(HWND hWnd, int nIndex) { return static_cast<DWORD>(GetClassLongPtrW(hWnd, nIndex)); }

DWORD WINAPI SetClassLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
    // The 32-bit argument is sign-extended to LONG_PTR, so -1 is stored in a pointer-sized slot
    // with all bits set.
    return static_cast<DWORD>(SetClassLongPtrW(hWnd, nIndex, dwNewLong));
}

}  // extern "C"
