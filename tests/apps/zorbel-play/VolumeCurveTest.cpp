// The volume curve: percent of loudness to the library's hundredths of a decibel and back.
#include <gtest/gtest.h>

#include "VolumeCurve.h"

TEST(VolumeCurveTest, LoudnessHalvesWithThePercentage) {
    const struct {
        int percent;
        long level;
    } cases[] = {
        {100, 0}, {50, -1000}, {25, -2000}, {10, -3322}, {1, -6644}, {0, -10000}, {150, 0}, {-5, -10000},
    };
    for (const auto& c : cases) EXPECT_EQ(CVolumeCurve::LevelFromPercent(c.percent), c.level) << c.percent << " %";
}

TEST(VolumeCurveTest, EveryPercentageComesBackAndLevelsRiseWithIt) {
    long previous = -10001;
    for (int p = 0; p <= 100; ++p) {
        const long level = CVolumeCurve::LevelFromPercent(p);
        EXPECT_GT(level, previous) << p << " %";
        EXPECT_EQ(CVolumeCurve::PercentFromLevel(level), p) << "level " << level;
        previous = level;
    }
    // Levels between the steps: the nearest percentage, and only silence reads as 0 %.
    EXPECT_EQ(CVolumeCurve::PercentFromLevel(-9999), 1);
    EXPECT_EQ(CVolumeCurve::PercentFromLevel(-500), 71);
    EXPECT_EQ(CVolumeCurve::PercentFromLevel(-20000), 0);
    EXPECT_EQ(CVolumeCurve::PercentFromLevel(300), 100);
}

TEST(VolumeCurveTest, StepsStayWithinSilenceAndFullVolume) {
    EXPECT_EQ(CVolumeCurve::Step(0, CVolumeCurve::kKeyStep), 0);
    EXPECT_EQ(CVolumeCurve::Step(0, -CVolumeCurve::kKeyStep), CVolumeCurve::LevelFromPercent(95));
    EXPECT_EQ(CVolumeCurve::Step(CVolumeCurve::LevelFromPercent(3), -CVolumeCurve::kKeyStep), -10000);
    EXPECT_EQ(CVolumeCurve::Step(-10000, CVolumeCurve::kWheelStep), CVolumeCurve::LevelFromPercent(2));
    // A level set in decibels (the --volume option) steps from its nearest percentage.
    EXPECT_EQ(CVolumeCurve::Step(-500, CVolumeCurve::kKeyStep), CVolumeCurve::LevelFromPercent(76));
}
