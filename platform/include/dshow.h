// The media framework's umbrella header.
#pragma once

#include "windows.h"
#include "objbase.h"
#include "strmif.h"
#include "control.h"
#include "uuids.h"
#include "amvideo.h"
#include "mmreg.h"
#include "evcode.h"
#include "vfwmsgs.h"
#include "errors.h"
