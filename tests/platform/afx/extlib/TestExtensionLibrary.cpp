// A tiny extension library: one run-time class with dynamic creation and one resource, registered
// when the library is loaded and unregistered when it is unloaded.
#include <afxdllx.h>

#include "BmpBytes.h"
#include "TestExtensionLibrary.h"

class CExtProbeWnd : public CWnd {
    DECLARE_DYNCREATE(CExtProbeWnd)
public:
    int m_nMagic = kExtProbeMagic;
};
IMPLEMENT_DYNCREATE(CExtProbeWnd, CWnd)

static AFX_EXTENSION_MODULE ExtProbeDLL = {};

extern "C" int APIENTRY DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID)
{
    if (dwReason == DLL_PROCESS_ATTACH) {
        if (!AfxInitExtensionModule(ExtProbeDLL, hInstance))
            return 0;
        new CDynLinkLibrary(ExtProbeDLL);
        static const char kData[] = "extension resource";
        zp::RegisterResource(ExtProbeDLL.hModule, RT_RCDATA, MAKEINTRESOURCEW(kExtProbeResourceId), kData,
                             sizeof kData);
        // One magenta pixel: the application loads it by id as one of its own bitmaps.
        auto bmp = afxtest::MakeBitmapResource(1, 1, {0xFF00FF});
        zp::RegisterResource(ExtProbeDLL.hModule, RT_BITMAP, MAKEINTRESOURCEW(kExtProbeBitmapId), bmp.data(),
                             bmp.size());
    } else if (dwReason == DLL_PROCESS_DETACH) {
        zp::UnregisterResources(ExtProbeDLL.hModule);
        AfxTermExtensionModule(ExtProbeDLL);
    }
    return 1;
}
AFX_DLLMAIN_ENTRY(DllMain)

// Lets the test compare what it finds with what the library holds.
extern "C" ZP_EXPORT CRuntimeClass* ExtProbeClass() { return RUNTIME_CLASS(CExtProbeWnd); }
extern "C" ZP_EXPORT HMODULE ExtProbeModule() { return ExtProbeDLL.hModule; }
