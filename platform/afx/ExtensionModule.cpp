// Extension libraries: registration in the search chain and resource lookup along it.
#include "afxdllx.h"

#include "ModuleState.h"

// Keeps extension libraries in a chain and looks resources up along it. AfxInitExtensionModule
// fills a module's state, from which a CDynLinkLibrary can then be built; its constructors add it
// to the chain held by ModuleState and its destructor takes it off. AfxFindResourceHandle searches
// the application's resources first and then the chain.
IMPLEMENT_DYNAMIC(CDynLinkLibrary, CCmdTarget)

BOOL AFXAPI AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE hModule)
{
    if (state.bInitialized)
        return TRUE;
    state.pModuleBase = zp::afx::ModuleBaseOf(&state);
    // On failure bInitialized is still FALSE, so a later call tries again from the start.
    if (!state.pModuleBase)
        return FALSE;
    // Without a handle from the caller, the module is found from the address of state, which must
    // therefore lie inside that module.
    state.hModule = hModule ? hModule : zp::ModuleFromAddress(&state);
    state.hResource = state.hModule;
    state.pFirstSharedClass = nullptr;
    state.pFirstSharedFactory = nullptr;
    state.bInitialized = TRUE;
    return TRUE;
}

void AFXAPI AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL bAll)
{
    if (!state.bInitialized)
        return;
    auto& ms = zp::afx::ModuleState::Get();
    for (CDynLinkLibrary* lib : ms.Libraries())
        if (bAll || lib->m_pModuleBase == state.pModuleBase)
            delete lib;  // the chain owns the libraries that DllMain created with new
    state.bInitialized = FALSE;
}

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL bSystem)
    : m_hModule(state.hModule), m_hResource(state.hResource), m_bSystem(bSystem), m_pModuleBase(state.pModuleBase)
{
    zp::afx::ModuleState::Get().AddLibrary(this);
}

// A library made this way has no module base, so AfxTermExtensionModule does not match it to an
// initialized module and deletes it just when bAll is set.
CDynLinkLibrary::CDynLinkLibrary(HINSTANCE hModule, HINSTANCE hResource)
    : m_hModule(hModule), m_hResource(hResource), m_bSystem(FALSE), m_pModuleBase(nullptr)
{
    zp::afx::ModuleState::Get().AddLibrary(this);
}

CDynLinkLibrary::~CDynLinkLibrary() { zp::afx::ModuleState::Get().RemoveLibrary(this); }

HINSTANCE AFXAPI AfxGetInstanceHandle() { return zp::afx::ModuleState::Get().InstanceHandle(); }
HINSTANCE AFXAPI AfxGetResourceHandle() { return zp::afx::ModuleState::Get().ResourceHandle(); }
void AFXAPI AfxSetResourceHandle(HINSTANCE hInstResource) { zp::afx::ModuleState::Get().SetResourceHandle(hInstResource); }

HINSTANCE AFXAPI AfxFindResourceHandle(LPCWSTR lpszName, LPCWSTR lpszType)
{
    HINSTANCE hApp = AfxGetResourceHandle();
    if (!lpszName || !lpszType)
        return hApp;
    if (::FindResourceW(hApp, lpszName, lpszType))
        return hApp;
    auto libs = zp::afx::ModuleState::Get().Libraries();
    // Libraries of the application's own first, then the class library's system libraries.
    for (int pass = 0; pass < 2; ++pass)
        for (CDynLinkLibrary* lib : libs)
            if ((lib->m_bSystem != 0) == (pass == 1) && lib->m_hResource &&
                ::FindResourceW(lib->m_hResource, lpszName, lpszType))
                return lib->m_hResource;
    // The application's handle is also the answer when nothing was found, so a result that is not
    // null does not prove that the resource exists.
    return hApp;
}
