// Case mapping of single UTF-16 code units (Unicode simple case mapping, surrogates unchanged).
#pragma once

#include "windef.h"

namespace zp::kernel {

WCHAR ToLower(WCHAR c);
WCHAR ToUpper(WCHAR c);

}  // namespace zp::kernel
