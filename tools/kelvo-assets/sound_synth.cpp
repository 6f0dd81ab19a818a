/*
 * Makes the raw material for synthesised sound: seeded noise and curves that repeat exactly,
 * envelopes, resonant filters, and helpers that mix, fade and level a signal. The periodic noise
 * is shaped in the frequency domain and brought to time by the inverse FFT, while the filters work
 * sample by sample and carry their history from one call to the next. Randomness comes from
 * generators seeded by the caller, so equal arguments repeat the same signal. Most helpers change
 * the caller's signal in place, so the order in which they are applied shapes the result.
 */
#include "sound_synth.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "raster.h"

namespace kelvo::assets::synth {

namespace {

using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// Iterative radix-2 FFT in place, unscaled; sign -1 forward, +1 inverse.
void Fft(std::vector<Complex>& a, int sign) {
  // The length must be a power of two (or 0), since both the index reversal and the doubling
  // stages halve it evenly.
  const size_t n = a.size();
  // j counts in bit-reversed order by carrying from the top bit down: for n = 8 it runs 4, 2, 6, 1
  // as i runs 1 to 4. Swapping only when i < j exchanges each pair once; otherwise the second
  // visit would undo the first.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  // One table of twiddles for the last stage; earlier stages take every (n / len)-th.
  // Computed, not multiplied up, so they do not drift over 2^20 points.
  std::vector<Complex> w(n / 2);
  for (size_t k = 0; k < n / 2; ++k) {
    const double angle = sign * 2.0 * kPi * static_cast<double>(k) / static_cast<double>(n);
    w[k] = {std::cos(angle), std::sin(angle)};
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    // With n = 8 the strides are 4, 2 and 1, so the last stage reads the whole table.
    const size_t half = len / 2, stride = n / len;
    for (size_t i = 0; i < n; i += len) {
      for (size_t k = 0; k < half; ++k) {
        // Written out: std::complex's operator* checks for infinities on every call.
        const Complex u = a[i + k], b = a[i + k + half];
        const Complex t = w[k * stride];
        const Complex v(b.real() * t.real() - b.imag() * t.imag(),
                        b.real() * t.imag() + b.imag() * t.real());
        a[i + k] = u + v;
        a[i + k + half] = u - v;
      }
    }
  }
}

// A standard normal value (Box-Muller) from two uniforms.
double Gaussian(Rng& rng) {
  const double u1 = 1.0 - static_cast<double>(rng.Uniform());  // never 0
  const double u2 = static_cast<double>(rng.Uniform());
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
}

}  // namespace

// Each edge is down by 3 dB, and a limit of 0 or less switches that side off. With order 2, an
// octave below lo gives 1 / sqrt(1 + 16), about 0.24. The floor on hz keeps 0 Hz from dividing by
// zero.
double BandGain(double hz, double lo, double hi, int order) {
  double g = 1.0;
  if (lo > 0) g /= std::sqrt(1.0 + std::pow(lo / std::max(hz, 1e-9), 2.0 * order));
  if (hi > 0) g /= std::sqrt(1.0 + std::pow(hz / hi, 2.0 * order));
  return g;
}

// n must be a power of two for the transform. The gain sets only the spectrum's form, as the level
// is normalised at the end.
std::array<Signal, 2> PeriodicNoisePair(size_t n, int rate, uint64_t seed,
                                        const std::function<double(double)>& gain) {
  Rng rng(seed);
  // Two real signals in one transform: the first's spectrum A and the second's B, both
  // conjugate-symmetric, go in as A + iB; the real part comes out as the first signal and
  // the imaginary part as the second. Bins 1 .. n/2 - 1 only (no DC, no Nyquist term);
  // every bin is a whole number of cycles over n samples, hence the exact repeat.
  std::vector<Complex> spectrum(n);
  for (size_t k = 1; k < n / 2; ++k) {
    const double g = gain(static_cast<double>(k) * rate / static_cast<double>(n));
    const Complex a(Gaussian(rng) * g, Gaussian(rng) * g);
    const Complex b(Gaussian(rng) * g, Gaussian(rng) * g);
    const Complex i(0, 1);
    spectrum[k] = a + i * b;
    // Each half is conjugated on its own: the conjugate of the whole sum would turn +iB into -iB
    // and mix the two signals.
    spectrum[n - k] = std::conj(a) + i * std::conj(b);
  }
  Fft(spectrum, +1);
  std::array<Signal, 2> out{Signal(n), Signal(n)};
  for (size_t s = 0; s < 2; ++s) {
    const auto part = [&](size_t j) { return s == 0 ? spectrum[j].real() : spectrum[j].imag(); };
    double sum = 0;
    for (size_t j = 0; j < n; ++j) sum += part(j) * part(j);
    // Brings each signal to an RMS of 1 separately; a gain that is zero throughout gives silence
    // instead of a division by zero.
    const double scale = sum > 0 ? 1.0 / std::sqrt(sum / static_cast<double>(n)) : 0.0;
    for (size_t j = 0; j < n; ++j) out[s][j] = static_cast<float>(part(j) * scale);
  }
  return out;
}

// Needs at least one knot. Values stay within 0 to 1, and the last knot leads back to the first.
Signal PeriodicCurve(size_t n, int knots, uint64_t seed) {
  Rng rng(seed);
  std::vector<double> values(static_cast<size_t>(knots));
  for (double& v : values) v = rng.Uniform();
  const auto at = [&](long i) {
    const long k = static_cast<long>(values.size());
    // The second modulo handles the negative index: k - 1 is -1 in the first segment and must
    // reach the last knot.
    return values[static_cast<size_t>(((i % k) + k) % k)];
  };
  Signal out(n);
  const double spacing = static_cast<double>(n) / knots;
  for (size_t i = 0; i < n; ++i) {
    // With n = 1000 and 4 knots, sample 375 gives x = 1.5: halfway between knots 1 and 2.
    const double x = static_cast<double>(i) / spacing;
    const long k = static_cast<long>(std::floor(x));
    const double t = x - static_cast<double>(k);
    // Catmull-Rom through the neighbouring knots, clamped: it may overshoot a little.
    const double p0 = at(k - 1), p1 = at(k), p2 = at(k + 1), p3 = at(k + 2);
    const double v = p1 + 0.5 * t * (p2 - p0 +
                                     t * (2 * p0 - 5 * p1 + 4 * p2 - p3 +
                                          t * (3 * (p1 - p2) + p3 - p0)));
    out[i] = static_cast<float>(std::clamp(v, 0.0, 1.0));
  }
  return out;
}

void AddWrapped(Signal& env, int rate, double start_seconds, double length_seconds,
                const std::function<double(double)>& shape, double gain) {
  const long n = static_cast<long>(env.size());
  const long start = std::lround(start_seconds * rate);
  // Capped at one turn of the loop, so the shape never overlaps itself.
  const long length = std::min(n, std::lround(length_seconds * rate));
  for (long i = 0; i < length; ++i) {
    const long at = ((start + i) % n + n) % n;
    env[static_cast<size_t>(at)] +=
        static_cast<float>(gain * shape(static_cast<double>(i) / rate));
  }
}

double RiseFall(double t, double rise, double fall, double length) {
  if (t <= 0 || t >= length) return 0;
  // Both halves equal 1 at t = rise, so they join without a step. If length is no longer than
  // rise, the fall is never reached and its division by length - rise never runs.
  if (t < rise) return 0.5 - 0.5 * std::cos(kPi * t / rise);
  const double u = (t - rise) / (length - rise);
  return std::exp(-(t - rise) / fall) * (0.5 + 0.5 * std::cos(kPi * u));
}

// Gain is 1 at the centre, and a higher q narrows the band. The middle feed-forward coefficient is
// zero, so it is not stored.
BandPass::BandPass(double centre_hz, double q, int rate) {
  const double w = 2 * kPi * centre_hz / rate;
  const double alpha = std::sin(w) / (2 * q);
  const double a0 = 1 + alpha;
  b0_ = alpha / a0;
  b2_ = -alpha / a0;
  a1_ = -2 * std::cos(w) / a0;
  a2_ = (1 - alpha) / a0;
}

float BandPass::Step(float x) {
  const double y = b0_ * x + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  x2_ = x1_;
  x1_ = x;
  y2_ = y1_;
  y1_ = y;
  return static_cast<float>(y);
}

// Dividing by a0 here lets Step leave out that division.
Biquad::Biquad(double b0, double b1, double b2, double a0, double a1, double a2)
    : b0_(b0 / a0), b1_(b1 / a0), b2_(b2 / a0), a1_(a1 / a0), a2_(a2 / a0) {}

Biquad Biquad::LowPass(double hz, double q, int rate) {
  const double w = 2 * kPi * hz / rate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
  return Biquad((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad Biquad::HighPass(double hz, double q, int rate) {
  const double w = 2 * kPi * hz / rate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
  return Biquad((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad Biquad::BandPass(double hz, double q, int rate) {
  const double w = 2 * kPi * hz / rate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
  return Biquad(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

// The older history values must be overwritten first, or the previous sample would be lost.
float Biquad::Step(float x) {
  const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  x2_ = x1_;
  x1_ = x;
  y2_ = y1_;
  y1_ = y;
  return static_cast<float>(y);
}

// History is not reset, so a second signal through the same filter starts with the first one's
// ringing.
void Biquad::Run(Signal& s) {
  for (float& v : s) v = Step(v);
}

void AddAt(Signal& mix, const Signal& part, long at, float gain, bool wrap) {
  const long n = static_cast<long>(mix.size());
  if (n == 0) return;
  for (size_t i = 0; i < part.size(); ++i) {
    long k = at + static_cast<long>(i);
    if (wrap) {
      // The result is never negative, so a part may start before 0 or run past the end, even
      // several times round.
      k = (k % n + n) % n;
    } else if (k < 0 || k >= n) {
      continue;
    }
    mix[static_cast<size_t>(k)] += gain * part[i];
  }
}

void FadeIn(Signal& s, size_t samples) {
  samples = std::min(samples, s.size());
  // Starts at exactly 0 and stops just short of 1: four samples get about 0, 0.15, 0.5 and 0.85,
  // and the next is untouched.
  for (size_t i = 0; i < samples; ++i)
    s[i] *= static_cast<float>(0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / samples));
}

void FadeOut(Signal& s, size_t samples) {
  samples = std::min(samples, s.size());
  for (size_t i = 0; i < samples; ++i) {
    // The last sample lands on exactly 0.
    const double t = static_cast<double>(i) / static_cast<double>(samples - 1 + (samples == 1));
    s[s.size() - samples + i] *= static_cast<float>(0.5 + 0.5 * std::cos(kPi * t));
  }
}

float Peak(const Signal& s) {
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  return peak;
}

double Rms(const Signal& s) {
  double sum = 0;
  for (float v : s) sum += static_cast<double>(v) * v;
  return s.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(s.size()));
}

void Scale(Signal& s, float gain) {
  for (float& v : s) v *= gain;
}

float SoftLimit(float x, float knee) {
  // The knee is also the ceiling: with 0.5, an input of 0.5 gives about 0.38 and large ones
  // approach 0.5. Quiet samples pass almost unchanged. It must not be 0.
  return knee * std::tanh(x / knee);
}

}  // namespace kelvo::assets::synth
