// Resources of a module (bitmaps, cursors, raw data) registered at run time, since shared objects
// carry no resource section: the application or a library registers its own, and FindResourceW,
// LoadResource, LockResource and SizeofResource find them by module, type and name.
#pragma once

#include <cstddef>
#include "../windef.h"

namespace zp {

// Registers a copy of the bytes as the resource (type, name) of the module; a null module means the
// program. Names and types are MAKEINTRESOURCEW ids or strings (compared without case, "#12" = 12).
// A second registration of the same (type, name) replaces the first. False for a bad argument.
ZP_EXPORT bool RegisterResource(HMODULE module, LPCWSTR type, LPCWSTR name, const void* data, size_t size);
// Drops every resource of the module (a library does this when it is unloaded).
ZP_EXPORT void UnregisterResources(HMODULE module);

// The module that holds the code or data at the address: the program, or the shared library it is in.
// A library not loaded through LoadLibraryW still gets a handle of its own. Null for an unknown address.
ZP_EXPORT HMODULE ModuleFromAddress(const void* address);

}  // namespace zp
