#include "zp/dmo/ParamEqBiquad.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace zp::dmo {
namespace {

// State values this small are flushed to zero so silence never drifts into denormals.
constexpr double kDenormalFloor = 1e-25;

inline double Flush(double v) { return std::fabs(v) < kDenormalFloor ? 0.0 : v; }

}  // namespace

ParamEqCoefficients ParamEqBiquad::Design(double centreHz, double bandwidthSemitones, double gainDb,
                                          double sampleRate) {
    ParamEqCoefficients c;
    if (!(sampleRate > 0)) return c;
    const double f0 = std::clamp(centreHz, 1.0, sampleRate * kMaxCentreOfRate);
    const double octaves = std::max(bandwidthSemitones, 0.01) / 12.0;
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * std::numbers::pi * f0 / sampleRate;
    const double sinW0 = std::sin(w0), cosW0 = std::cos(w0);
    const double alpha = sinW0 * std::sinh(std::numbers::ln2 / 2.0 * octaves * w0 / sinW0);
    const double a0 = 1.0 + alpha / a;
    c.b0 = (1.0 + alpha * a) / a0;
    c.b1 = (-2.0 * cosW0) / a0;
    c.b2 = (1.0 - alpha * a) / a0;
    c.a1 = (-2.0 * cosW0) / a0;
    c.a2 = (1.0 - alpha / a) / a0;
    return c;
}

double ParamEqBiquad::MagnitudeAt(const ParamEqCoefficients& c, double frequencyHz, double sampleRate) {
    const double w = 2.0 * std::numbers::pi * frequencyHz / sampleRate;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
    const std::complex<double> num = c.b0 + c.b1 * z1 + c.b2 * z2;
    const std::complex<double> den = 1.0 + c.a1 * z1 + c.a2 * z2;
    return std::abs(num / den);
}

void ParamEqBiquad::SetFormat(uint32_t sampleRate, uint32_t channels) {
    m_nSampleRate = sampleRate;
    m_nChannels = channels;
    m_state.assign(channels, State{});
    Redesign();
}

void ParamEqBiquad::SetParameters(double centreHz, double bandwidthSemitones, double gainDb) {
    m_dCentre = centreHz;
    m_dBandwidth = bandwidthSemitones;
    m_dGain = gainDb;
    Redesign();
}

void ParamEqBiquad::Reset() { std::fill(m_state.begin(), m_state.end(), State{}); }

void ParamEqBiquad::Redesign() {
    m_coeffs = Design(m_dCentre, m_dBandwidth, m_dGain, m_nSampleRate);
    // At 0 dB the peaking filter is exactly the identity; skipping it keeps samples bit-exact.
    m_bIdentity = m_dGain == 0.0;
}

void ParamEqBiquad::Process(int16_t* samples, size_t frames) {
    if (m_bIdentity || m_nChannels == 0 || samples == nullptr) return;
    const ParamEqCoefficients c = m_coeffs;
    const size_t channels = m_nChannels;
    for (size_t ch = 0; ch < channels; ++ch) {
        double z1 = m_state[ch].z1, z2 = m_state[ch].z2;
        int16_t* p = samples + ch;
        for (size_t i = 0; i < frames; ++i, p += channels) {
            const double x = *p;
            const double y = c.b0 * x + z1;
            z1 = c.b1 * x - c.a1 * y + z2;
            z2 = c.b2 * x - c.a2 * y;
            const double r = std::nearbyint(y);
            *p = static_cast<int16_t>(r > 32767.0 ? 32767.0 : (r < -32768.0 ? -32768.0 : r));
        }
        m_state[ch].z1 = Flush(z1);
        m_state[ch].z2 = Flush(z2);
    }
}

void ParamEqBiquad::Process(float* samples, size_t frames) {
    if (m_bIdentity || m_nChannels == 0 || samples == nullptr) return;
    const ParamEqCoefficients c = m_coeffs;
    const size_t channels = m_nChannels;
    for (size_t ch = 0; ch < channels; ++ch) {
        double z1 = m_state[ch].z1, z2 = m_state[ch].z2;
        float* p = samples + ch;
        for (size_t i = 0; i < frames; ++i, p += channels) {
            const double x = *p;
            const double y = c.b0 * x + z1;
            z1 = c.b1 * x - c.a1 * y + z2;
            z2 = c.b2 * x - c.a2 * y;
            *p = static_cast<float>(y);
        }
        m_state[ch].z1 = Flush(z1);
        m_state[ch].z2 = Flush(z2);
    }
}

}  // namespace zp::dmo
