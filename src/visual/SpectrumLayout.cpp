#include "SpectrumLayout.h"

extern const int g_nSampleCounts[4] = {32, 64, 128, 256};

extern const int g_nBarGeometry[2][2] = {{9, 6}, {7, 5}};

extern const SPECTRUM_LAYOUT g_spectrumLayouts[2] = {
    {8, 7, 4, 2, 25, 16, 16, 22},  // grid 0: wide bars
    {5, 3, 2, 2, 6, 1, 5, 5},      // grid 1: narrow bars
};
