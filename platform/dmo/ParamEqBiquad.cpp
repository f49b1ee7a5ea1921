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

namespace {

inline double ToDouble(int16_t v) { return v; }
inline double ToDouble(float v) { return v; }
// Rounds to nearest and saturates; the offset keeps the truncating conversion on positive values.
inline void Store(int16_t* p, double y) {
    const double c = y > 32767.0 ? 32767.0 : (y < -32768.0 ? -32768.0 : y);
    *p = static_cast<int16_t>(static_cast<int>(c + 32768.5) - 32768);
}
inline void Store(float* p, double y) { *p = static_cast<float>(y); }

// Direct form I, with the one term that depends on the previous output added last: the
// recursion from one output to the next is then a single multiply and subtract. Stereo runs both
// channels in one pass so the two recursions overlap.
template <class Sample>
void RunBiquad(const ParamEqCoefficients& c, std::vector<ParamEqBiquad::State>& state, Sample* samples, size_t frames,
               size_t channels) {
    if (channels == 2) {
        ParamEqBiquad::State l = state[0], r = state[1];
        Sample* p = samples;
        for (size_t i = 0; i < frames; ++i, p += 2) {
            const double xl = ToDouble(p[0]), xr = ToDouble(p[1]);
            const double tl = c.b0 * xl + c.b1 * l.x1 + c.b2 * l.x2 - c.a2 * l.y2;
            const double tr = c.b0 * xr + c.b1 * r.x1 + c.b2 * r.x2 - c.a2 * r.y2;
            const double yl = tl - c.a1 * l.y1, yr = tr - c.a1 * r.y1;
            l.x2 = l.x1, l.x1 = xl, l.y2 = l.y1, l.y1 = yl;
            r.x2 = r.x1, r.x1 = xr, r.y2 = r.y1, r.y1 = yr;
            Store(p, yl);
            Store(p + 1, yr);
        }
        state[0] = {l.x1, l.x2, Flush(l.y1), Flush(l.y2)};
        state[1] = {r.x1, r.x2, Flush(r.y1), Flush(r.y2)};
        return;
    }
    for (size_t ch = 0; ch < channels; ++ch) {
        ParamEqBiquad::State st = state[ch];
        Sample* p = samples + ch;
        for (size_t i = 0; i < frames; ++i, p += channels) {
            const double x = ToDouble(*p);
            const double t = c.b0 * x + c.b1 * st.x1 + c.b2 * st.x2 - c.a2 * st.y2;
            const double y = t - c.a1 * st.y1;
            st.x2 = st.x1, st.x1 = x, st.y2 = st.y1, st.y1 = y;
            Store(p, y);
        }
        state[ch] = {st.x1, st.x2, Flush(st.y1), Flush(st.y2)};
    }
}

}  // namespace

void ParamEqBiquad::Process(int16_t* samples, size_t frames) {
    if (m_bIdentity || m_nChannels == 0 || samples == nullptr) return;
    RunBiquad(m_coeffs, m_state, samples, frames, m_nChannels);
}

void ParamEqBiquad::Process(float* samples, size_t frames) {
    if (m_bIdentity || m_nChannels == 0 || samples == nullptr) return;
    RunBiquad(m_coeffs, m_state, samples, frames, m_nChannels);
}

}  // namespace zp::dmo
