// The run-time library's version, from the same numbers as the header's macros.
#include "ZorbelVersion.h"

extern "C" unsigned int ZorbelGetVersion(void) { return ZORBEL_VERSION; }

extern "C" const char* ZorbelGetVersionString(void) { return ZORBEL_VERSION_STRING; }
