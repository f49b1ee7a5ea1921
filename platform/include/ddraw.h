// The one DirectDraw record the media framework passes: overlay colour controls.
#pragma once

#include "windef.h"

// Carries overlay colour settings, with dwFlags combining DDCOLOR_ bits to name the fields that
// count; brightness with hue is 1 | 4 = 5.
typedef struct _DDCOLORCONTROL {
    DWORD dwSize;
    DWORD dwFlags;
    LONG lBrightness;
    LONG lContrast;
    LONG lHue;
    LONG lSaturation;
    LONG lSharpness;
    LONG lGamma;
    LONG lColorEnable;
    DWORD dwReserved1;
} DDCOLORCONTROL, *LPDDCOLORCONTROL;
// Ten fields of four bytes; LONG must stay 32 bits wide.
static_assert(sizeof(DDCOLORCONTROL) == 40, "DDCOLORCONTROL is 40 bytes");

#define DDCOLOR_BRIGHTNESS 0x00000001L
#define DDCOLOR_CONTRAST 0x00000002L
#define DDCOLOR_HUE 0x00000004L
#define DDCOLOR_SATURATION 0x00000008L
#define DDCOLOR_SHARPNESS 0x00000010L
#define DDCOLOR_GAMMA 0x00000020L
#define DDCOLOR_COLORENABLE 0x00000040L
