// Per-thread COM initialisation and the creation entry points that require it.
#include <atomic>

#include "zp/com/ClassRegistry.h"
#include "zp/com/Unknown.h"

namespace {

// COM state of one thread: count holds the initialisations not yet undone, and model has meaning
// only while count is above zero.
struct ThreadApartment {
    int count = 0;
    DWORD model = 0;
};
thread_local ThreadApartment t_apartment;

// Other flags are ignored: a thread is either apartment-threaded (bit set) or multithreaded (0).
constexpr DWORD kModelMask = COINIT_APARTMENTTHREADED;

// The class object CoGetClassObject hands out: a thin IClassFactory over the registry's factory.
class RegistryClassFactory final : public IClassFactory, public zp::com::UnknownBase {
public:
    explicit RegistryClassFactory(zp::com::Factory factory) : m_factory(std::move(factory)) {}
    ZP_COM_REFCOUNT
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IClassFactory))
            return zp::com::GetInterface(static_cast<IClassFactory*>(this), ppv);
        return E_NOINTERFACE;
    }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // The outer unknown is passed on as it is; the class's own factory accepts or refuses
        // aggregation.
        HRESULT hr = m_factory(outer, riid, ppv);
        if (FAILED(hr)) *ppv = nullptr;
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    zp::com::Factory m_factory;
};

}  // namespace

namespace zp::com {
bool IsThreadInitialized() { return t_apartment.count > 0; }
}  // namespace zp::com

STDAPI CoInitializeEx(LPVOID, DWORD dwCoInit) {
    ThreadApartment& a = t_apartment;
    DWORD model = dwCoInit & kModelMask;
    // A refused call leaves the count alone, so it must not be paired with CoUninitialize.
    if (a.count > 0 && a.model != model) return RPC_E_CHANGED_MODE;
    a.model = model;
    return a.count++ == 0 ? S_OK : S_FALSE;
}

STDAPI CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

STDAPI_(void) CoUninitialize(void) {
    // A surplus call does nothing, which keeps the count from going negative and spoiling the next
    // initialisation.
    if (t_apartment.count > 0) --t_apartment.count;
}

STDAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!zp::com::IsThreadInitialized()) return CO_E_NOTINITIALIZED;
    return zp::com::CreateInstance(rclsid, pUnkOuter, dwClsContext, riid, ppv);
}

STDAPI CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID, REFIID riid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!zp::com::IsThreadInitialized()) return CO_E_NOTINITIALIZED;
    std::optional<zp::com::ClassEntry> entry = zp::com::FindClass(rclsid);
    constexpr DWORD servers = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
    // Class and caller must share a server kind: a class registered for CLSCTX_INPROC_SERVER but
    // asked for with CLSCTX_LOCAL_SERVER has no common bit and counts as not registered.
    if (!entry || (entry->context & dwClsContext & servers) == 0) return REGDB_E_CLASSNOTREG;
    // The class object holds its own copy of the factory, so it does not depend on the class
    // staying registered. If riid is refused, CreateObject's Release deletes it.
    return zp::com::CreateObject<RegistryClassFactory>(nullptr, riid, ppv, entry->factory);
}
