// The process-wide state of the class library: the run-time class list, the extension libraries
// in the resource search chain, and the application's instance and resource handles.
#pragma once

#include <mutex>
#include <vector>
#include "afx.h"

class CDynLinkLibrary;

namespace zp::afx {

// The loaded object (program or shared library) that holds an address; null when unknown.
const void* ModuleBaseOf(const void* address);

class ModuleState {
public:
    static ModuleState& Get();

    void AddClass(CRuntimeClass* pClass);
    void RemoveClass(CRuntimeClass* pClass);
    // Searches the program and the class library, then the registered libraries, newest first.
    CRuntimeClass* FindClass(const char* name);

    void AddLibrary(CDynLinkLibrary* pLibrary);
    void RemoveLibrary(CDynLinkLibrary* pLibrary);
    // Libraries registered for a module, newest first.
    std::vector<CDynLinkLibrary*> Libraries();

    HINSTANCE InstanceHandle();
    void SetInstanceHandle(HINSTANCE h);
    HINSTANCE ResourceHandle();
    void SetResourceHandle(HINSTANCE h);

private:
    ModuleState() = default;
    struct ClassEntry {
        CRuntimeClass* cls;
        const void* module;
    };
    std::mutex m_lock;
    std::vector<ClassEntry> m_classes;
    std::vector<CDynLinkLibrary*> m_libraries;  // newest first
    HINSTANCE m_hInstance = nullptr;
    HINSTANCE m_hResource = nullptr;
};

}  // namespace zp::afx
