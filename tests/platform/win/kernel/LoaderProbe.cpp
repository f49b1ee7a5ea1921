// A loadable test library: reports which build it is, loads its sibling by a bare name (so the
// loader's search in the calling module's own folder can be seen), and registers a bitmap resource
// of its own while it is loaded, as an extension library does.
#include "windows.h"
#include "zp/Resources.h"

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

namespace {

constexpr WORD kProbeBitmapId = 500;

// Registers the library's resources when it is loaded and drops them when it is unloaded.
struct ProbeResources {
    ProbeResources() {
        static const char bytes[] = "probe bitmap";
        zp::RegisterResource(Module(), RT_BITMAP, MAKEINTRESOURCEW(kProbeBitmapId), bytes, sizeof bytes - 1);
    }
    ~ProbeResources() { zp::UnregisterResources(Module()); }
    static HMODULE Module() { return zp::ModuleFromAddress(reinterpret_cast<const void*>(&ProbeValue)); }
};

const ProbeResources g_resources;

}  // namespace
