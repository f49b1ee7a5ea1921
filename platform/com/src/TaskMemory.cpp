// The task allocator: memory handed between components (names, media types) across interfaces.
#include <cstdlib>

#include "combaseapi.h"

STDAPI_(LPVOID) CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }

STDAPI_(LPVOID) CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
    if (cb == 0) {
        std::free(pv);
        return nullptr;
    }
    return std::realloc(pv, cb);
}

STDAPI_(void) CoTaskMemFree(LPVOID pv) { std::free(pv); }
