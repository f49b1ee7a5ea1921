// The fixed tables of the spectrum: samples per frame by sample index, and the bar layout of each
// grid (bar step and width, height scale and rounding, peak fall, margins of the area).
#pragma once

#include <afx.h>

// Samples per frame N by sample index 0..3.
extern AFX_EXT_DATA const int g_nSampleCounts[4];
// Bar step and bar width in pixels by grid index 0..1.
extern AFX_EXT_DATA const int g_nBarGeometry[2][2];

struct SPECTRUM_LAYOUT {
    int nHeightMultiplier;  // pixels per unit of magnitude
    int nQuantum;           // drawn bar heights are multiples of this
    int nQuantumBias;       // added before rounding down to the quantum
    int nPeakFall;          // pixels a peak marker falls per frame
    int nMarginLeft, nMarginTop, nMarginRight, nMarginBottom;  // used only with margins on
};

// The drawing constants by grid index 0..1.
extern AFX_EXT_DATA const SPECTRUM_LAYOUT g_spectrumLayouts[2];

// The indices are written by the host from any int: a value outside the tables means the
// defaults (sample index 1, grid 0).
inline int VisualSampleIndex(int nSampleIndex) { return nSampleIndex >= 0 && nSampleIndex <= 3 ? nSampleIndex : 1; }
inline int VisualGridIndex(int nGridIndex) { return nGridIndex == 0 || nGridIndex == 1 ? nGridIndex : 0; }
