// The band's filtering against a plain direct-form biquad written here: every channel count the
// effect takes, both sample formats, and the calls cut into blocks of every awkward length, so
// that the state carried from one call (and one internal chunk) to the next is checked too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "zp/dmo/ParamEqBiquad.h"

namespace {

using zp::dmo::ParamEqBiquad;
using zp::dmo::ParamEqCoefficients;

// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2], per channel, in doubles.
template <class Sample>
std::vector<double> Reference(const ParamEqCoefficients& c, const std::vector<Sample>& in, int channels) {
    std::vector<double> out(in.size());
    for (int ch = 0; ch < channels; ++ch) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (size_t i = static_cast<size_t>(ch); i < in.size(); i += static_cast<size_t>(channels)) {
            const double x = in[i];
            const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            out[i] = y;
        }
    }
    return out;
}

template <class Sample>
std::vector<Sample> Noise(size_t count, double amplitude) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> dist(-amplitude, amplitude);
    std::vector<Sample> v(count);
    for (auto& s : v) s = static_cast<Sample>(dist(gen));
    return v;
}

struct BlockCase {
    int channels;
    size_t block;  // frames per Process call
};

const BlockCase kCases[] = {{1, 1}, {1, 3}, {1, 256}, {1, 257}, {1, 4800}, {2, 1}, {2, 2}, {2, 3},
                            {2, 255}, {2, 256}, {2, 257}, {2, 513}, {2, 4800}};

template <class Sample>
std::vector<Sample> RunInBlocks(ParamEqBiquad& band, std::vector<Sample> data, int channels, size_t block) {
    const size_t frames = data.size() / static_cast<size_t>(channels);
    for (size_t done = 0; done < frames; done += block)
        band.Process(data.data() + done * static_cast<size_t>(channels), std::min(block, frames - done));
    return data;
}

TEST(ParamEqBlocks, SixteenBitOutputIsTheRoundedSaturatedReference) {
    for (const BlockCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, blocks of " << c.block);
        ParamEqBiquad band;
        band.SetFormat(48000, static_cast<uint32_t>(c.channels));
        band.SetParameters(125.0, 12.0, 15.0);
        // A tone in the boosted band under some noise: the boost drives its peaks past full scale.
        auto in = Noise<int16_t>(static_cast<size_t>(c.channels) * 12011, 4000.0);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<int16_t>(in[i] + 12000.0 * std::sin(2 * 3.141592653589793 * 125.0 *
                                                                     double(i / static_cast<size_t>(c.channels)) / 48000.0));
        const auto want = Reference(band.Coefficients(), in, c.channels);
        const auto got = RunInBlocks(band, in, c.channels, c.block);
        int saturated = 0;
        for (size_t i = 0; i < in.size(); ++i) {
            const double clamped = std::clamp(want[i], -32768.0, 32767.0);
            if (clamped != want[i]) ++saturated;
            ASSERT_LE(std::fabs(got[i] - clamped), 1.0) << "sample " << i << " wanted " << want[i];
        }
        EXPECT_GT(saturated, 0);  // the saturating path was taken
    }
}

TEST(ParamEqBlocks, FloatOutputFollowsTheReference) {
    for (const BlockCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, blocks of " << c.block);
        ParamEqBiquad band;
        band.SetFormat(44100, static_cast<uint32_t>(c.channels));
        band.SetParameters(3000.0, 6.0, -9.0);
        const auto in = Noise<float>(static_cast<size_t>(c.channels) * 9001, 0.9);
        const auto want = Reference(band.Coefficients(), in, c.channels);
        const auto got = RunInBlocks(band, in, c.channels, c.block);
        double worst = 0;
        for (size_t i = 0; i < in.size(); ++i) worst = std::max(worst, std::fabs(got[i] - want[i]));
        EXPECT_LT(worst, 1e-5);
        EXPECT_NE(in, got);  // the band did change the signal
    }
}

// A change of parameters between calls keeps the state: the output goes on from where the old
// band left it, as the reference with the coefficients switched at the same sample does.
TEST(ParamEqBlocks, ParameterChangeKeepsTheState) {
    ParamEqBiquad band;
    band.SetFormat(48000, 2);
    band.SetParameters(500.0, 12.0, 6.0);
    auto data = Noise<float>(2 * 2000, 0.5);
    const ParamEqCoefficients first = band.Coefficients();
    band.Process(data.data(), 1001);
    band.SetParameters(500.0, 12.0, -6.0);
    const ParamEqCoefficients second = band.Coefficients();
    band.Process(data.data() + 2 * 1001, 999);

    const auto in = Noise<float>(2 * 2000, 0.5);
    for (int ch = 0; ch < 2; ++ch) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0, worst = 0;
        for (size_t f = 0; f < 2000; ++f) {
            const ParamEqCoefficients& c = f < 1001 ? first : second;
            const double x = in[2 * f + static_cast<size_t>(ch)];
            const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            worst = std::max(worst, std::fabs(y - data[2 * f + static_cast<size_t>(ch)]));
        }
        EXPECT_LT(worst, 1e-5) << "channel " << ch;
    }
}

}  // namespace
