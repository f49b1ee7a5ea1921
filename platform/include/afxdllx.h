// Extension libraries of the class library. A library that offers run-time classes and resources
// to the application registers itself when it is loaded and ends that when it is unloaded:
//
//     static AFX_EXTENSION_MODULE MyLibDLL = {};
//     extern "C" int APIENTRY DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID)
//     {
//         if (dwReason == DLL_PROCESS_ATTACH) {
//             if (!AfxInitExtensionModule(MyLibDLL, hInstance))
//                 return 0;
//             new CDynLinkLibrary(MyLibDLL);   // owned by the chain; freed by AfxTermExtensionModule
//         } else if (dwReason == DLL_PROCESS_DETACH) {
//             AfxTermExtensionModule(MyLibDLL);
//         }
//         return 1;
//     }
//     AFX_DLLMAIN_ENTRY(DllMain)
//
// Shared objects have no entry point, so AFX_DLLMAIN_ENTRY places a static object in the library
// whose constructor calls DllMain with DLL_PROCESS_ATTACH when the loader maps the library and whose
// destructor calls it with DLL_PROCESS_DETACH when it is unloaded (or the process ends).
#pragma once

#include "afxwin.h"
#include "zp/Resources.h"

#ifndef DLL_PROCESS_ATTACH
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3
#endif

struct AFX_EXTENSION_MODULE {
    BOOL bInitialized;
    HMODULE hModule;
    HMODULE hResource;
    CRuntimeClass* pFirstSharedClass;
    void* pFirstSharedFactory;
    const void* pModuleBase;  // the loaded object the module's classes live in
};

// Fills the record for the library that holds it; TRUE when it is ready (also when already done).
ZP_EXPORT BOOL AFXAPI AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE hModule);
// Ends the library's registration: its CDynLinkLibrary objects leave the chain and are freed, so
// its classes and resources are no longer found.
ZP_EXPORT void AFXAPI AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL bAll = FALSE);

// One library in the application's search chain for run-time classes and resources.
class ZP_EXPORT CDynLinkLibrary : public CCmdTarget {
    DECLARE_DYNAMIC(CDynLinkLibrary)
public:
    explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL bSystem = FALSE);
    CDynLinkLibrary(HINSTANCE hModule, HINSTANCE hResource);
    ~CDynLinkLibrary() override;

    HMODULE m_hModule;
    HMODULE m_hResource;
    BOOL m_bSystem;
    const void* m_pModuleBase;
};

#define AFX_DLLMAIN_ENTRY(fnDllMain)                                                       \
    namespace {                                                                           \
    struct AfxDllMainCaller_ {                                                            \
        HINSTANCE m_hInstance;                                                            \
        AfxDllMainCaller_() : m_hInstance(zp::ModuleFromAddress((const void*)&fnDllMain)) \
        {                                                                                 \
            fnDllMain(m_hInstance, DLL_PROCESS_ATTACH, nullptr);                          \
        }                                                                                 \
        ~AfxDllMainCaller_() { fnDllMain(m_hInstance, DLL_PROCESS_DETACH, nullptr); }     \
    } afxDllMainCaller_;                                                                  \
    }
