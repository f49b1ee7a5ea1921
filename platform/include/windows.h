// The system's umbrella header: what a Windows application includes to reach USER, GDI and the kernel.
#pragma once

#include "windef.h"
#include "winerror.h"
#include "guiddef.h"
#include "winbase.h"
#include "wingdi.h"
#include "winuser.h"
#include "mmsystem.h"
#include "ole2.h"
