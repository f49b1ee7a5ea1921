// Registration of the in-house filters' classes. The library registers them when it is loaded;
// a program that links it calls this once to make sure the library is loaded (and to register
// again any class a test removed).
#pragma once

#include <windef.h>

ZP_EXPORT void RegisterZorbelFilters();
