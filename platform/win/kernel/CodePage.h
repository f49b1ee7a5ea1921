// Conversions between UTF-16 and the code pages this layer supports (UTF-8 natively, others by iconv).
#pragma once

#include "windef.h"

namespace zp::kernel {

// CP_ACP/CP_OEMCP/CP_THREAD_ACP resolved to the code page of the settings; others unchanged.
UINT ResolveCodePage(UINT codePage);
// True for UTF-8 and for code pages that iconv can convert (CP949, CP1252, ...).
bool IsConvertibleCodePage(UINT codePage);

}  // namespace zp::kernel
