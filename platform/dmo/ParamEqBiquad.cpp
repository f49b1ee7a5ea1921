#include "zp/dmo/ParamEqBiquad.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// Rounds to nearest and saturates without branches; the offset keeps the truncating conversion
// on positive values.
inline void Store(int16_t* p, double y) {
#if defined(__SSE2__)
    const __m128d c = _mm_min_sd(_mm_max_sd(_mm_set_sd(y), _mm_set_sd(-32768.0)), _mm_set_sd(32767.0));
    *p = static_cast<int16_t>(_mm_cvttsd_si32(_mm_add_sd(c, _mm_set_sd(32768.5))) - 32768);
#else
    const double c = y > 32767.0 ? 32767.0 : (y < -32768.0 ? -32768.0 : y);
    *p = static_cast<int16_t>(static_cast<int>(c + 32768.5) - 32768);
#endif
}
inline void Store(float* p, double y) { *p = static_cast<float>(y); }

// One channel's recursion, two samples per step. With u the feed-forward part
// (b0 x[n] + b1 x[n-1] + b2 x[n-2]), the output is y[n] = u[n] - a1 y[n-1] - a2 y[n-2], and
// substituting it into the next one gives
//   y[n+1] = u[n+1] - a1 u[n] + (a1^2 - a2) y[n-1] + a1 a2 y[n-2],
// so both outputs of a step come from the same two earlier outputs: the chain from one step to
// the next is one multiply and two adds for two samples instead of two multiplies and two adds.
struct Channel {
    double x1, x2, y1, y2;

    explicit Channel(const ParamEqBiquad::State& s) : x1(s.x1), x2(s.x2), y1(s.y1), y2(s.y2) {}
    ParamEqBiquad::State Saved() const { return {x1, x2, Flush(y1), Flush(y2)}; }

    // Two samples x0, x1n in, y0, y1n out.
    // The outputs may be the inputs' own places: both inputs are read before either is written.
    inline void Pair(const ParamEqCoefficients& c, double p11, double p12, double x0, double xn, double& out0,
                     double& outn) {
        const double u0 = c.b0 * x0 + c.b1 * x1 + c.b2 * x2;
        const double un = c.b0 * xn + c.b1 * x0 + c.b2 * x1;
        const double y0 = (u0 - c.a2 * y2) - c.a1 * y1;
        const double yn = ((un - c.a1 * u0) + p12 * y2) + p11 * y1;
        x2 = x0, x1 = xn, y2 = y0, y1 = yn;
        out0 = y0;
        outn = yn;
    }
    inline double One(const ParamEqCoefficients& c, double x) {
        const double y = (c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a2 * y2) - c.a1 * y1;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// Stereo frames as two-lane vectors of doubles, one vector per frame.
typedef double Lanes __attribute__((vector_size(16)));

inline void LoadFrames(const float* p, Lanes* buf, size_t n) {
    for (size_t i = 0; i < n; ++i) buf[i] = Lanes{p[2 * i], p[2 * i + 1]};
}
inline void StoreFrames(float* p, const Lanes* buf, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        p[2 * i] = static_cast<float>(buf[i][0]);
        p[2 * i + 1] = static_cast<float>(buf[i][1]);
    }
}

#if defined(__SSE2__)
// Sixteen-bit frames two at a time: sign-extended to 32 bits, then converted.
inline void LoadFrames(const int16_t* p, Lanes* buf, size_t n) {
    size_t i = 0;
    for (; i + 1 < n; i += 2) {
        const __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 2 * i));
        const __m128i wide = _mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16);
        buf[i] = reinterpret_cast<Lanes>(_mm_cvtepi32_pd(wide));
        buf[i + 1] = reinterpret_cast<Lanes>(_mm_cvtepi32_pd(_mm_shuffle_epi32(wide, 0x4E)));
    }
    if (i < n) buf[i] = Lanes{ToDouble(p[2 * i]), ToDouble(p[2 * i + 1])};
}
// Saturated and rounded exactly as Store does, two frames at a time.
inline void StoreFrames(int16_t* p, const Lanes* buf, size_t n) {
    const __m128d lo = _mm_set1_pd(-32768.0), hi = _mm_set1_pd(32767.0), half = _mm_set1_pd(32768.5);
    const __m128i offset = _mm_set1_epi32(32768);
    size_t i = 0;
    for (; i + 1 < n; i += 2) {
        const __m128d a = _mm_min_pd(_mm_max_pd(reinterpret_cast<__m128d>(buf[i]), lo), hi);
        const __m128d b = _mm_min_pd(_mm_max_pd(reinterpret_cast<__m128d>(buf[i + 1]), lo), hi);
        const __m128i ia = _mm_sub_epi32(_mm_cvttpd_epi32(_mm_add_pd(a, half)), offset);
        const __m128i ib = _mm_sub_epi32(_mm_cvttpd_epi32(_mm_add_pd(b, half)), offset);
        const __m128i both = _mm_unpacklo_epi64(ia, ib);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 2 * i), _mm_packs_epi32(both, both));
    }
    if (i < n) {
        Store(p + 2 * i, buf[i][0]);
        Store(p + 2 * i + 1, buf[i][1]);
    }
}
#else
inline void LoadFrames(const int16_t* p, Lanes* buf, size_t n) {
    for (size_t i = 0; i < n; ++i) buf[i] = Lanes{ToDouble(p[2 * i]), ToDouble(p[2 * i + 1])};
}
inline void StoreFrames(int16_t* p, const Lanes* buf, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        Store(p + 2 * i, buf[i][0]);
        Store(p + 2 * i + 1, buf[i][1]);
    }
}
#endif

// Samples go through in chunks: read into one array of doubles per channel, filtered there
// (the recursion then runs on registers alone), and written back rounded and saturated.
constexpr size_t kChunk = 256;

template <class Sample>
void RunBiquad(const ParamEqCoefficients& c, std::vector<ParamEqBiquad::State>& state, Sample* samples, size_t frames,
               size_t channels) {
    const double p11 = c.a1 * c.a1 - c.a2, p12 = c.a1 * c.a2;
    if (channels == 2) {
        // Both channels at once, as the two lanes of one vector: each operation serves a frame.
        const Lanes b0 = {c.b0, c.b0}, b1 = {c.b1, c.b1}, b2 = {c.b2, c.b2}, a1 = {c.a1, c.a1}, a2 = {c.a2, c.a2};
        const Lanes q11 = {p11, p11}, q12 = {p12, p12};
        Lanes x1 = {state[0].x1, state[1].x1}, x2 = {state[0].x2, state[1].x2};
        Lanes y1 = {state[0].y1, state[1].y1}, y2 = {state[0].y2, state[1].y2};
        alignas(16) Lanes buf[kChunk];
        for (size_t done = 0; done < frames;) {
            const size_t n = std::min(kChunk, frames - done);
            Sample* p = samples + 2 * done;
            LoadFrames(p, buf, n);
            size_t i = 0;
            for (; i + 1 < n; i += 2) {
                const Lanes x0 = buf[i], xn = buf[i + 1];
                const Lanes u0 = b0 * x0 + b1 * x1 + b2 * x2;
                const Lanes un = b0 * xn + b1 * x0 + b2 * x1;
                const Lanes y0 = (u0 - a2 * y2) - a1 * y1;
                const Lanes yn = ((un - a1 * u0) + q12 * y2) + q11 * y1;
                x2 = x0, x1 = xn, y2 = y0, y1 = yn;
                buf[i] = y0;
                buf[i + 1] = yn;
            }
            if (i < n) {
                const Lanes x = buf[i];
                const Lanes y = (b0 * x + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
                x2 = x1, x1 = x, y2 = y1, y1 = y;
                buf[i] = y;
            }
            StoreFrames(p, buf, n);
            done += n;
        }
        state[0] = {x1[0], x2[0], Flush(y1[0]), Flush(y2[0])};
        state[1] = {x1[1], x2[1], Flush(y1[1]), Flush(y2[1])};
        return;
    }
    for (size_t ch = 0; ch < channels; ++ch) {
        Channel st(state[ch]);
        alignas(16) double b[kChunk];
        for (size_t done = 0; done < frames;) {
            const size_t n = std::min(kChunk, frames - done);
            Sample* p = samples + channels * done + ch;
            for (size_t i = 0; i < n; ++i) b[i] = ToDouble(p[channels * i]);
            size_t i = 0;
            for (; i + 1 < n; i += 2) st.Pair(c, p11, p12, b[i], b[i + 1], b[i], b[i + 1]);
            if (i < n) b[i] = st.One(c, b[i]);
            for (i = 0; i < n; ++i) Store(p + channels * i, b[i]);
            done += n;
        }
        state[ch] = st.Saved();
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
