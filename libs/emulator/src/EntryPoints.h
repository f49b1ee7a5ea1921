// Entry points of a library opened at run time, looked up by name into typed slots.
#pragma once

#include <dlfcn.h>

#include <initializer_list>

namespace zp::emu {

// Looks one entry point up in the first of `handles` that has it; false when none has.
template <typename Fn>
bool TakeEntry(std::initializer_list<void*> handles, const char* name, Fn& slot) {
    for (void* handle : handles)
        if (void* address = ::dlsym(handle, name)) {
            slot = reinterpret_cast<Fn>(address);
            return true;
        }
    return false;
}

}  // namespace zp::emu
