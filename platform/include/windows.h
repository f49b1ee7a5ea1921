// The system's umbrella header: what a Windows application includes to reach USER, GDI and the kernel.
#ifndef ZP_WINDOWS_H
#define ZP_WINDOWS_H

#include "windef.h"
#include "winerror.h"
#include "guiddef.h"
#include "winbase.h"
#include "wingdi.h"
#include "winuser.h"
#include "mmsystem.h"
#include "ole2.h"

#endif  // ZP_WINDOWS_H

// Every inclusion gives the system's short names again (see zp/SystemNamesOn.h).
#include "zp/SystemNamesOn.h"
