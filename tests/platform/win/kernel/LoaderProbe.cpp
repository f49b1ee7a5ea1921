// A loadable test library: reports which build it is and loads its sibling by a bare name, so the
// loader's search in the calling module's own folder can be seen.
#include "windows.h"

extern "C" {

ZP_EXPORT int ProbeValue() { return ZP_PROBE_VALUE; }

// Loads "zp_loader_sibling.dll" from this library's code and returns the sibling's value, or -1.
ZP_EXPORT int ProbeLoadSibling() {
    HMODULE sibling = LoadLibraryW(u"zp_loader_sibling.dll");
    if (!sibling) return -1;
    using SiblingFn = int (*)();
    auto fn = reinterpret_cast<SiblingFn>(reinterpret_cast<void*>(GetProcAddress(sibling, "SiblingValue")));
    int value = fn ? fn() : -1;
    FreeLibrary(sibling);
    return value;
}

}  // extern "C"
