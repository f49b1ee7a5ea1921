// Load-time registration of the library with the class library's extension-module chain, so that
// the application finds its run-time classes and resources; it ends when the library is unloaded.
// Nothing else runs at load time, apart from making sure the in-house filters' library is loaded.
#include <afxdllx.h>

#include "ZorbelFiltersLib.h"

namespace {
AFX_EXTENSION_MODULE g_ZorbelPlayerViewerDLL = {};
}

extern "C" int APIENTRY ZorbelDllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        if (!AfxInitExtensionModule(g_ZorbelPlayerViewerDLL, hInstance)) return 0;
        new CDynLinkLibrary(g_ZorbelPlayerViewerDLL);
        RegisterZorbelFilters();
    } else if (dwReason == DLL_PROCESS_DETACH) {
        AfxTermExtensionModule(g_ZorbelPlayerViewerDLL);
    }
    return 1;
}
AFX_DLLMAIN_ENTRY(ZorbelDllMain)
