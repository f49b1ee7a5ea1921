// One peaking-equaliser band: a biquad per channel with coefficients computed on parameter change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zp::dmo {

struct ParamEqCoefficients {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;  // normalised so that a0 = 1
};

class ParamEqBiquad {
public:
    // Centre frequencies are kept below this fraction of the sample rate so the band stays stable.
    static constexpr double kMaxCentreOfRate = 0.45;

    // Peaking EQ from the audio EQ cookbook; bandwidth in semitones (12 = one octave).
    static ParamEqCoefficients Design(double centreHz, double bandwidthSemitones, double gainDb, double sampleRate);

    // The filter's gain magnitude at a frequency, from its transfer function.
    static double MagnitudeAt(const ParamEqCoefficients& c, double frequencyHz, double sampleRate);

    // Sets the stream layout; allocates the per-channel state and clears it.
    void SetFormat(uint32_t sampleRate, uint32_t channels);
    // Recomputes the coefficients; the state is kept so a change does not click.
    void SetParameters(double centreHz, double bandwidthSemitones, double gainDb);
    void Reset();

    uint32_t SampleRate() const { return m_nSampleRate; }
    uint32_t Channels() const { return m_nChannels; }
    const ParamEqCoefficients& Coefficients() const { return m_coeffs; }
    bool IsIdentity() const { return m_bIdentity; }

    // Filters interleaved frames in place. No allocation happens here.
    void Process(int16_t* samples, size_t frames);
    void Process(float* samples, size_t frames);

    struct State {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;  // direct form I: the last two inputs and outputs
    };

private:
    void Redesign();

    uint32_t m_nSampleRate = 44100;
    uint32_t m_nChannels = 0;
    double m_dCentre = 8000, m_dBandwidth = 12, m_dGain = 0;
    ParamEqCoefficients m_coeffs;
    bool m_bIdentity = true;
    std::vector<State> m_state;
};

}  // namespace zp::dmo
