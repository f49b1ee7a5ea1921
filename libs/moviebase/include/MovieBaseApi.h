// Export marker of the player base library.
#pragma once

#include <windef.h>

#define MOVIEBASE_API ZP_EXPORT
