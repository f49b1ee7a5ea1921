/*
 * Converts between percent and hundredths of a decibel with a base-2 logarithm and its inverse,
 * pinning both ends so that silence and full volume convert back exactly.
 */
#include "VolumeCurve.h"

#include <algorithm>
#include <cmath>

long CVolumeCurve::LevelFromPercent(int nPercent) {
    if (nPercent <= 0) return -10000;
    if (nPercent >= 100) return 0;
    // 50 % gives -1000 and 1 % about -6644.
    const double level = 1000.0 * std::log2(nPercent / 100.0);
    return std::max(-9999L, std::lround(level));
}

int CVolumeCurve::PercentFromLevel(long lLevel) {
    if (lLevel <= -10000) return 0;
    if (lLevel >= 0) return 100;
    // Never 0 for a level that still sounds: 0 % is kept for silence.
    return std::clamp(static_cast<int>(std::lround(100.0 * std::exp2(lLevel / 1000.0))), 1, 100);
}

// Steps from the rounded percentage: -1000 reads as 50 %, so +5 gives the level of 55 %.
long CVolumeCurve::Step(long lLevel, int nPercentSteps) {
    return LevelFromPercent(std::clamp(PercentFromLevel(lLevel) + nPercentSteps, 0, 100));
}
