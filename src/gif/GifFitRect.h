// Where an animation of a given size is drawn in a client rectangle: scaled to fill it in one
// direction, keeping its aspect ratio, and centred; a small animation is enlarged.
#pragma once

#include <windows.h>

class CGifFitRect {
public:
    // The fitted rectangle; empty when either size is not positive.
    static RECT Compute(const RECT& rcClient, int nWidth, int nHeight);
};
