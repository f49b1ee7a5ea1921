// The volume as a person hears it: a percentage whose loudness follows the number (the middle of
// the slider sounds about half as loud as the top), turned into the library's hundredths of a
// decibel. Loudness halves for about every 10 dB, so a share p of the full volume is
// 10 * log2(p) dB.
#pragma once

class CVolumeCurve {
public:
    // Steps of the keys and of one wheel notch, in percent.
    static constexpr int kKeyStep = 5;
    static constexpr int kWheelStep = 2;

    // 0..100 percent to -10000..0 hundredths of a decibel (0 % is silence).
    static long LevelFromPercent(int nPercent);
    // The percentage nearest to a level (-10000..0); 0 for silence.
    static int PercentFromLevel(long lLevel);
    // The level nPercentSteps steps of a percent away from lLevel, within 0..100 %.
    static long Step(long lLevel, int nPercentSteps);
};
