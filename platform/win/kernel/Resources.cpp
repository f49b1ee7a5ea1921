// The resource registry: resources registered per module at run time and found by type and name.
// Registered bytes stay valid for the life of the process, so a locked pointer never dangles.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "CaseMap.h"
#include "Module.h"
#include "winbase.h"
#include "zp/Resources.h"

namespace zp::kernel {
namespace {

// A type or name: a number, or an upper-cased string ("#12" counts as the number 12).
struct Key {
    // Stays true unless MakeKey falls through to the text form, so a numeric key keeps an empty
    // text and a text key keeps id 0. The comparison can therefore check all three fields without
    // regard to the kind.
    bool isId = true;
    WORD id = 0;
    std::u16string text;
    bool operator==(const Key& other) const { return isId == other.isId && id == other.id && text == other.text; }
};

// Expects a freshly constructed key, since it sets only the fields that differ from the defaults.
// Null and the empty string are refused. Null is also what the number 0 looks like as a pointer,
// so id 0 can be given only as "#0".
bool MakeKey(LPCWSTR value, Key& key) {
    if (!value) return false;
    if (IS_INTRESOURCE(value)) {
        key.id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(value));
        return true;
    }
    if (value[0] == u'#' && value[1]) {
        unsigned long number = 0;
        const WCHAR* p = value + 1;
        // The bound inside the loop stops the number before it can overflow. "#65535" becomes an
        // id; "#70000" leaves the loop above 0xFFFF and "#12a" stops at the letter, so both end up
        // as text keys.
        for (; *p >= u'0' && *p <= u'9' && number <= 0xFFFF; ++p) number = number * 10 + (*p - u'0');
        if (!*p && number <= 0xFFFF) {
            key.id = static_cast<WORD>(number);
            return true;
        }
    }
    key.isId = false;
    // Folding at this point makes both registration and lookup ignore case: "Icon" and "ICON"
    // build equal keys.
    for (const WCHAR* p = value; *p; ++p) key.text.push_back(ToUpper(*p));
    return !key.text.empty();
}

struct Resource {
    HMODULE module;
    Key type;
    Key name;
    std::vector<unsigned char> data;
};

// The vector only grows, while byModule lists the indexes that can still be found. Replacing or
// dropping a resource touches byModule alone, which keeps old handles and byte pointers working.
struct Registry {
    std::mutex lock;
    std::vector<std::unique_ptr<Resource>> all;  // index + 1 is the HRSRC value's number
    std::map<HMODULE, std::vector<size_t>> byModule;
};

// Allocated once and never deleted, so the resource bytes outlive the destructors of static
// objects.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

constexpr ULONG_PTR kResourceBase = 0x52530000ULL << 16;  // keeps resource handles apart from others

// Index 0 becomes base + 0x10 and index 1 base + 0x20. Adding 1 keeps the bare base from being a
// handle, and the shift leaves the low four bits zero for FromHandle to check.
HRSRC ToHandle(size_t index) { return reinterpret_cast<HRSRC>(kResourceBase + ((index + 1) << 4)); }

// The caller must hold r.lock, because a registration on another thread may reallocate the vector.
// Returns null for a value that ToHandle could not have produced so far.
Resource* FromHandle(Registry& r, const void* handle) {
    auto value = reinterpret_cast<ULONG_PTR>(handle);
    if (value <= kResourceBase || (value & 0xF) != 0) return nullptr;
    // The checks above leave a distance of at least 0x10, so the subtraction of 1 cannot wrap. A
    // distance of 0x30 gives 3 - 1 = index 2.
    size_t index = ((value - kResourceBase) >> 4) - 1;
    if (index >= r.all.size()) return nullptr;
    return r.all[index].get();
}

HMODULE Resolve(HMODULE module) { return module ? module : ProgramModule(); }

}  // namespace

// Ends lookups for the module but frees no bytes; handles found earlier still load and lock. The
// module must already be resolved, as null is not translated at this level.
void DropModuleResources(HMODULE module) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    r.byModule.erase(module);
}

}  // namespace zp::kernel

namespace zp {

bool RegisterResource(HMODULE module, LPCWSTR type, LPCWSTR name, const void* data, size_t size) {
    using namespace zp::kernel;
    Key typeKey, nameKey;
    // The upper size limit lets SizeofResource return the length as a DWORD without loss. Null
    // data is accepted only together with size 0.
    if (!MakeKey(type, typeKey) || !MakeKey(name, nameKey) || (!data && size) || size > 0xFFFFFFFFu ||
        !IsModuleHandle(module))
        return false;
    auto resource = std::make_unique<Resource>();
    resource->module = Resolve(module);
    resource->type = typeKey;
    resource->name = nameKey;
    if (size) resource->data.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto& list = r.byModule[resource->module];
    for (auto it = list.begin(); it != list.end(); ++it) {
        const Resource& old = *r.all[*it];
        if (old.type == typeKey && old.name == nameKey) {
            // A module's list holds at most one entry per type and name, so the search can end at
            // the first match. It must end, too, because erasing invalidates the iterator.
            list.erase(it);  // the old bytes stay alive for whoever holds them
            break;
        }
    }
    r.all.push_back(std::move(resource));
    list.push_back(r.all.size() - 1);
    return true;
}

void UnregisterResources(HMODULE module) { zp::kernel::DropModuleResources(module ? module : zp::kernel::ProgramModule()); }

}  // namespace zp

using namespace zp::kernel;

extern "C" {

HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
    Key typeKey, nameKey;
    if (!MakeKey(lpType, typeKey) || !MakeKey(lpName, nameKey)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!IsModuleHandle(hModule)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    HMODULE module = Resolve(hModule);  // asks the loader: not under the registry lock
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.byModule.find(module);
    // Chooses the error for a failed search: a type never met in this module is reported
    // differently from a known type that lacks the name.
    bool typeSeen = false;
    if (it != r.byModule.end()) {
        for (size_t index : it->second) {
            const Resource& res = *r.all[index];
            if (!(res.type == typeKey)) continue;
            typeSeen = true;
            if (res.name == nameKey) return ToHandle(index);
        }
    }
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

// This form takes the type before the name, so the two swap places in the call.
HRSRC WINAPI FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD) {
    return FindResourceW(hModule, lpName, lpType);  // one language per resource
}

// The returned HGLOBAL is the HRSRC value itself, which LockResource decodes again. A null module
// skips the ownership check. For any other module Resolve returns its argument, so the loader is
// not asked while the lock is held.
HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    Resource* res = FromHandle(r, hResInfo);
    if (!res || (hModule && Resolve(hModule) != res->module)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return static_cast<HGLOBAL>(hResInfo);
}

LPVOID WINAPI LockResource(HGLOBAL hResData) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    Resource* res = FromHandle(r, hResData);
    if (!res) return nullptr;
    // An empty vector may return null from data(), which callers would read as failure; the shared
    // byte gives them a non-null pointer instead.
    static unsigned char empty = 0;
    return res->data.empty() ? &empty : res->data.data();
}

// An empty resource also yields 0, but then the last error is left as it was.
DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    Resource* res = FromHandle(r, hResInfo);
    if (!res || (hModule && Resolve(hModule) != res->module)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    return static_cast<DWORD>(res->data.size());
}

BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }  // resources stay loaded, as on current systems

}  // extern "C"
