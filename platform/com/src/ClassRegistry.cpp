// The class registry: a map from CLSID to factory, guarded by one mutex; factories run unlocked
// so a class may create others while it is being built.
#include "zp/com/ClassRegistry.h"

#include <algorithm>
#include <mutex>

namespace zp::com {
namespace {

// Keeps the factories that CreateInstance uses to build objects by CLSID. RegisterClassEntry holds
// one entry per CLSID, and FindClass and EnumClasses hand out copies taken under the lock.
// CreateInstance therefore calls a factory on its own copy, with the lock released. A
// ClassRegistration ties an entry to an object's lifetime, adding it in the constructor and
// removing it by CLSID in the destructor.
struct Registry {
    std::mutex lock;
    std::vector<ClassEntry> entries;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // outlives static objects that unregister late
    return *registry;
}

constexpr DWORD kServerContexts =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

}  // namespace

bool RegisterClassEntry(ClassEntry entry) {
    if (IsEqualGUID(entry.clsid, GUID_NULL) || !entry.factory) return false;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = std::find_if(r.entries.begin(), r.entries.end(),
                           [&](const ClassEntry& e) { return IsEqualGUID(e.clsid, entry.clsid); });
    // A second registration of a CLSID overwrites the first in place, so it keeps the earlier
    // position in the vector, which EnumClasses uses to order equal merits.
    if (it != r.entries.end())
        *it = std::move(entry);
    else
        r.entries.push_back(std::move(entry));
    return true;
}

bool RegisterClassFactory(REFCLSID clsid, DWORD context, Factory factory, std::u16string name, REFGUID category,
                          DWORD merit) {
    ClassEntry e;
    e.clsid = clsid;
    e.context = context;
    e.factory = std::move(factory);
    e.name = std::move(name);
    e.category = category;
    e.merit = merit;
    return RegisterClassEntry(std::move(e));
}

std::optional<ClassEntry> UnregisterClassFactory(REFCLSID clsid) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = std::find_if(r.entries.begin(), r.entries.end(),
                           [&](const ClassEntry& e) { return IsEqualGUID(e.clsid, clsid); });
    if (it == r.entries.end()) return std::nullopt;
    // Moved out before the erase, so the caller receives the whole entry and can pass it to
    // RegisterClassEntry again.
    ClassEntry removed = std::move(*it);
    r.entries.erase(it);
    return removed;
}

std::optional<ClassEntry> FindClass(REFCLSID clsid) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (const ClassEntry& e : r.entries)
        if (IsEqualGUID(e.clsid, clsid)) return e;
    return std::nullopt;
}

std::vector<ClassEntry> EnumClasses(REFGUID category) {
    std::vector<ClassEntry> out;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> guard(r.lock);
        for (const ClassEntry& e : r.entries)
            if (IsEqualGUID(e.category, category)) out.push_back(e);
    }
    // The sort works on the copies after the lock is gone. Higher merit comes first, and being
    // stable it leaves equal merits in registry order.
    std::stable_sort(out.begin(), out.end(), [](const ClassEntry& a, const ClassEntry& b) { return a.merit > b.merit; });
    return out;
}

HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if ((context & kServerContexts) == 0) return E_INVALIDARG;
    std::optional<ClassEntry> entry = FindClass(clsid);
    // The class must share a server context with the request: an entry for CLSCTX_INPROC_SERVER
    // (1) asked for with CLSCTX_LOCAL_SERVER (4) gives 1 & 4 = 0 and counts as not registered.
    if (!entry || (entry->context & context & kServerContexts) == 0) return REGDB_E_CLASSNOTREG;
    HRESULT hr = entry->factory(outer, riid, ppv);
    if (FAILED(hr)) *ppv = nullptr;
    return hr;
}

ClassRegistration::ClassRegistration(REFCLSID clsid, DWORD context, Factory factory, std::u16string name,
                                     REFGUID category, DWORD merit)
    : m_clsid(clsid) {
    RegisterClassFactory(clsid, context, std::move(factory), std::move(name), category, merit);
}

ClassRegistration::~ClassRegistration() { UnregisterClassFactory(m_clsid); }

}  // namespace zp::com
