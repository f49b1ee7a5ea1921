// A printer DC without a spooler: drawing goes to an in-memory page (A4 at 96 dots per inch), and
// GetDeviceCaps(TECHNOLOGY) reports DT_RASPRINTER, so code that asks whether it prints can tell.
#pragma once

#include <windows.h>

namespace zp {

// The same DC that CreateDCW(L"WINSPOOL", name, nullptr, nullptr) gives; delete it with DeleteDC.
// Null for a null or empty name.
ZP_EXPORT HDC CreatePrinterDC(LPCWSTR name);

}  // namespace zp
