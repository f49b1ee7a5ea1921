// Loaded modules: the program and shared libraries, each with a checked module handle.
#pragma once

#include <string>
#include "windef.h"

namespace zp::kernel {

// True when the handle names the program or a module the loader knows.
bool IsModuleHandle(HMODULE module);
// The handle that stands for the program (what GetModuleHandleW(NULL) returns).
HMODULE ProgramModule();
// The folder of the running program, as an absolute UTF-8 path.
std::string ProgramDirectory();

// Called when a module's last reference goes, so its resources go with it.
void DropModuleResources(HMODULE module);

}  // namespace zp::kernel
