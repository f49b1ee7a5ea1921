// The class list and the library chain, shared by every module of the process.
#include "ModuleState.h"

#include <dlfcn.h>
#include <link.h>
#include <cstring>

#include "afxdllx.h"

namespace zp::afx {

// Keeps the registered classes and libraries of the process and answers lookups by name. AddClass
// tags each class with the loaded module containing its descriptor, identified by the loader's
// link map pointer, and FindClass compares those tags to search module by module. ModuleBaseOf
// supplies the tags and returns null for an address no module holds. One mutex guards both lists
// and the two cached handles; it is not recursive, so a method holding it must not call another
// that locks.
const void* ModuleBaseOf(const void* address)
{
    Dl_info info{};
    void* map = nullptr;
    if (!address || !dladdr1(address, &info, &map, RTLD_DL_LINKMAP) || !map)
        return nullptr;
    return map;
}

namespace {

const void* ProgramModule()
{
    static const void* program = [] {
        // A null name asks for the program itself, which stays loaded, so its link map remains
        // valid after dlclose.
        void* self = dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD);
        void* map = nullptr;
        if (self) {
            dlinfo(self, RTLD_DI_LINKMAP, &map);
            dlclose(self);
        }
        return static_cast<const void*>(map);
    }();
    return program;
}

const void* ClassLibraryModule()
{
    // CObject's descriptor is defined in the class library, so its address identifies that module.
    static const void* library = ModuleBaseOf(&CObject::classCObject);
    return library;
}

}  // namespace

ModuleState& ModuleState::Get()
{
    // Never destroyed: libraries and the program's statics may still use it while the process ends.
    static ModuleState* state = new ModuleState;
    return *state;
}

void ModuleState::AddClass(CRuntimeClass* pClass)
{
    if (!pClass)
        return;
    // Asked before locking, so the loader is not called while the mutex is held.
    const void* module = ModuleBaseOf(pClass);
    std::lock_guard<std::mutex> guard(m_lock);
    m_classes.push_back({pClass, module});
}

void ModuleState::RemoveClass(CRuntimeClass* pClass)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_classes.begin(); it != m_classes.end(); ++it)
        if (it->cls == pClass) {
            m_classes.erase(it);
            return;
        }
}

CRuntimeClass* ModuleState::FindClass(const char* name)
{
    if (!name)
        return nullptr;
    std::lock_guard<std::mutex> guard(m_lock);
    auto findIn = [&](const void* module) -> CRuntimeClass* {
        for (const auto& e : m_classes)
            if (e.module == module && std::strcmp(e.cls->m_lpszClassName, name) == 0)
                return e.cls;
        return nullptr;
    };
    // The order decides between equal names: a class in the program hides one of the same name in
    // the class library, which hides those in registered libraries.
    if (CRuntimeClass* c = findIn(ProgramModule()))
        return c;
    if (CRuntimeClass* c = findIn(ClassLibraryModule()))
        return c;
    for (CDynLinkLibrary* lib : m_libraries)
        if (CRuntimeClass* c = findIn(lib->m_pModuleBase))
            return c;
    return nullptr;
}

void ModuleState::AddLibrary(CDynLinkLibrary* pLibrary)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_libraries.insert(m_libraries.begin(), pLibrary);
}

void ModuleState::RemoveLibrary(CDynLinkLibrary* pLibrary)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::erase(m_libraries, pLibrary);
}

std::vector<CDynLinkLibrary*> ModuleState::Libraries()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Returns a copy, so the caller can walk it without the lock.
    return m_libraries;
}

HINSTANCE ModuleState::InstanceHandle()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_hInstance)
        m_hInstance = ::GetModuleHandleW(nullptr);
    return m_hInstance;
}

void ModuleState::SetInstanceHandle(HINSTANCE h)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_hInstance = h;
}

HINSTANCE ModuleState::ResourceHandle()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Reads m_hInstance directly because InstanceHandle would lock again. Once filled, this value
    // no longer follows later changes to the instance handle.
    if (!m_hResource)
        m_hResource = m_hInstance ? m_hInstance : ::GetModuleHandleW(nullptr);
    return m_hResource;
}

void ModuleState::SetResourceHandle(HINSTANCE h)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_hResource = h;
}

}  // namespace zp::afx
