// The process-wide COM class registry: libraries register the classes they serve when they load;
// CoCreateInstance looks them up here. Tests unregister a class to make it missing.
#pragma once

#include <functional>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "objbase.h"

namespace zp::com {

// Creates one object and returns the interface asked for (an outer unknown asks for aggregation,
// which most classes refuse with CLASS_E_NOAGGREGATION).
using Factory = std::function<HRESULT(IUnknown* outer, REFIID riid, void** ppv)>;

struct ClassEntry {
    CLSID clsid = GUID_NULL;
    DWORD context = CLSCTX_INPROC_SERVER;  // the contexts the class is served in
    Factory factory;
    std::u16string name;
    GUID category = GUID_NULL;             // e.g. the filter category a graph searches
    DWORD merit = 0;                       // higher merit is tried first within a category
};

// Adds or replaces the class. Returns false for a null CLSID or an empty factory.
bool RegisterClassFactory(REFCLSID clsid, DWORD context, Factory factory, std::u16string name,
                          REFGUID category = GUID_NULL, DWORD merit = 0);
bool RegisterClassEntry(ClassEntry entry);
// Removes the class and hands back what was registered, so a test can restore it.
std::optional<ClassEntry> UnregisterClassFactory(REFCLSID clsid);
std::optional<ClassEntry> FindClass(REFCLSID clsid);
// Classes of a category, highest merit first.
std::vector<ClassEntry> EnumClasses(REFGUID category);

// Creates an object of a registered class without the apartment check of CoCreateInstance; the
// graph uses it from streaming and worker threads.
HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);

// True when the calling thread has initialised COM.
bool IsThreadInitialized();

// Registers a class for the lifetime of a static object of the library that serves it.
class ClassRegistration {
public:
    ClassRegistration(REFCLSID clsid, DWORD context, Factory factory, std::u16string name,
                      REFGUID category = GUID_NULL, DWORD merit = 0);
    ~ClassRegistration();
    ClassRegistration(const ClassRegistration&) = delete;
    ClassRegistration& operator=(const ClassRegistration&) = delete;

private:
    CLSID m_clsid;
};

// Helper for factories: creates T with new, hands out riid and drops the creation reference.
template <class T, class... Args>
HRESULT CreateObject(IUnknown* outer, REFIID riid, void** ppv, Args&&... args) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    T* obj = new (std::nothrow) T(std::forward<Args>(args)...);
    if (!obj) return E_OUTOFMEMORY;
    obj->AddRef();
    HRESULT hr = obj->QueryInterface(riid, ppv);
    obj->Release();
    return hr;
}

}  // namespace zp::com
