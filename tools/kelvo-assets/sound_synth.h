#pragma once
// A small synthesis kit for the generated sounds: noise of any spectrum that repeats
// exactly over its length (drawn in the frequency domain, so loops need no crossfade),
// smooth random curves that wrap, envelopes placed round a loop, a band-pass for one-shot
// sounds and level helpers. Everything is seeded; nothing reads a clock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kelvo::assets::synth {

using Signal = std::vector<float>;

// Gain of a band from lo to hi Hz with Butterworth-like skirts of the given order; either
// edge may be 0 to leave that side open.
double BandGain(double hz, double lo, double hi, int order);

// Two independent signals of n samples (a power of two) of Gaussian noise whose amplitude
// spectrum follows gain(hz) and which repeat exactly every n samples; each at an RMS of 1.
std::array<Signal, 2> PeriodicNoisePair(size_t n, int rate, uint64_t seed,
                                        const std::function<double(double)>& gain);

// n samples of a smooth random curve in 0..1 through `knots` random values spaced evenly
// round a loop of n samples: the last sample leads smoothly into the first.
Signal PeriodicCurve(size_t n, int knots, uint64_t seed);

// Adds shape(t) (t in seconds from the start, shape zero outside 0..length) to env from
// sample `start` on, wrapping past the end back to the beginning.
void AddWrapped(Signal& env, int rate, double start_seconds, double length_seconds,
                const std::function<double(double)>& shape, double gain);

// The envelope of a swell or a slap: a raised-cosine rise over `rise` seconds, then an
// exponential fall with time constant `fall` that tapers to exactly 0 at `length`.
double RiseFall(double t, double rise, double fall, double length);

// An RBJ band-pass biquad (0 dB at the centre), run over a signal from silence.
class BandPass {
 public:
  BandPass(double centre_hz, double q, int rate);
  float Step(float x);

 private:
  double b0_, b2_, a1_, a2_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// RBJ biquads (low-pass, high-pass, band-pass with 0 dB at the centre), run from silence.
class Biquad {
 public:
  static Biquad LowPass(double hz, double q, int rate);
  static Biquad HighPass(double hz, double q, int rate);
  static Biquad BandPass(double hz, double q, int rate);
  float Step(float x);
  // The whole signal through the filter, in place.
  void Run(Signal& s);

 private:
  Biquad(double b0, double b1, double b2, double a0, double a1, double a2);
  double b0_, b1_, b2_, a1_, a2_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Adds `part` into `mix` from sample `at` on; with `wrap`, past the end back round to the
// start (for loops), otherwise whatever falls outside is dropped.
void AddAt(Signal& mix, const Signal& part, long at, float gain, bool wrap);

// Raised-cosine fades over the first or last `samples` samples.
void FadeIn(Signal& s, size_t samples);
void FadeOut(Signal& s, size_t samples);

float Peak(const Signal& s);
double Rms(const Signal& s);
void Scale(Signal& s, float gain);

// knee * tanh(x / knee): leaves small values alone and rounds off the rare noise peaks,
// so a bed of noise can sit louder under the same peak. Memoryless, so loops stay loops.
float SoftLimit(float x, float knee);

}  // namespace kelvo::assets::synth
