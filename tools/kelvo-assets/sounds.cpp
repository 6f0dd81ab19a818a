// The sounds of the night sea, synthesised here: the sea heard from the ship as one
// seamless stereo loop, a bell buoy's ringing, the ship's bell and gulls, encoded as Ogg
// Vorbis.
// The loop's every layer repeats exactly over its length (periodic noise, curves and
// envelopes that wrap round), so the file can be looped as it is, with no crossfade.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "generator.h"
#include "ogg_vorbis.h"
#include "raster.h"
#include "sound_synth.h"

namespace kelvo::assets {

namespace {

using synth::Signal;

constexpr const char* kSeaPath = "Data/Sound/sea_ambience.ogg";
constexpr const char* kBellPath = "Data/Sound/bell_buoy.ogg";
constexpr const char* kShipBellPath = "Data/Sound/ship_bell.ogg";
constexpr const char* kGullPaths[] = {"Data/Sound/gull_1.ogg", "Data/Sound/gull_2.ogg",
                                      "Data/Sound/gull_3.ogg"};

constexpr int kRate = kSoundRate;
constexpr double kPi = std::numbers::pi;
// 2^20 frames, about 23.8 s: a power of two for the periodic noise's FFT.
constexpr size_t kSeaFrames = size_t{1} << 20;
constexpr size_t kBellFrames = 5 * kRate;
constexpr size_t kShipBellFrames = 6 * kRate;
constexpr size_t kGullFrames = kRate * 3 / 2;

// Noise is most of the loop and costs Vorbis the most bits: 0.2 keeps the sea near
// 280 KB; the short sounds can afford a little more.
constexpr float kSeaQuality = 0.2f;
constexpr float kShortQuality = 0.3f;

// -7 dBFS before encoding: the coding noise lifts the loudest crests of the sea by about
// 1 dB, to about -6 dBFS as played.
constexpr float kSeaPeak = 0.447f;
constexpr float kBellPeak = 0.708f;  // -3 dBFS
constexpr float kGullPeak = 0.5f;

// ---- the sea ----------------------------------------------------------------------------

struct Stereo {
  Signal left, right;
};

// Noise for a layer, correlated between the sides by about 0.4: the sea sounds wide
// without falling apart into two unrelated halves.
Stereo StereoNoise(uint64_t seed, const std::function<double(double)>& gain) {
  auto [left, other] = synth::PeriodicNoisePair(kSeaFrames, kRate, seed, gain);
  Signal right(kSeaFrames);
  for (size_t i = 0; i < kSeaFrames; ++i) right[i] = 0.4f * left[i] + 0.917f * other[i];
  return {std::move(left), std::move(right)};
}

// Adds noise times an envelope (one per side) at a level to the mix.
void AddLayer(Stereo& mix, const Stereo& noise, const Stereo& env, float level) {
  for (size_t i = 0; i < kSeaFrames; ++i) {
    mix.left[i] += level * noise.left[i] * env.left[i];
    mix.right[i] += level * noise.right[i] * env.right[i];
  }
}

// Equal-power gains for a pan from -1 (left) to 1 (right), 1 each in the middle.
std::array<double, 2> PanGains(double pan) {
  const double angle = (pan + 1.0) * kPi / 4.0;
  return {std::cos(angle) * std::numbers::sqrt2, std::sin(angle) * std::numbers::sqrt2};
}

// Events spread round the loop: `count` slots with the event somewhere in the middle of
// each, so gaps vary but never vanish.
std::vector<double> EventTimes(int count, double jitter, Rng& rng) {
  const double loop = static_cast<double>(kSeaFrames) / kRate;
  std::vector<double> times;
  for (int k = 0; k < count; ++k)
    times.push_back((k + 0.5 + rng.Range(-jitter, jitter)) * loop / count);
  return times;
}

double Pink(double hz) {
  return std::sqrt(400.0 / std::max(hz, 1.0));
}

std::vector<float> SeaAmbience() {
  const double loop = static_cast<double>(kSeaFrames) / kRate;
  Rng rng(2024);
  Stereo mix{Signal(kSeaFrames, 0.0f), Signal(kSeaFrames, 0.0f)};

  // The swell: slow rise and fall of the whole sea, a knot every 3 to 4 seconds.
  const Signal swell = synth::PeriodicCurve(kSeaFrames, 7, 11);

  // A low rumble of the open water under everything, following the swell.
  {
    Stereo env{Signal(kSeaFrames), Signal(kSeaFrames)};
    for (size_t i = 0; i < kSeaFrames; ++i) env.left[i] = env.right[i] = 0.3f + 0.7f * swell[i];
    AddLayer(mix, StereoNoise(100, [](double hz) { return synth::BandGain(hz, 35, 260, 2); }),
             env, 0.5f);
  }

  // Washes: a wave building and breaking somewhere off the side, its body of water then
  // the fizz of the foam running back, which rises later and lingers longer.
  {
    Stereo body{Signal(kSeaFrames, 0.0f), Signal(kSeaFrames, 0.0f)};
    Stereo fizz{Signal(kSeaFrames, 0.0f), Signal(kSeaFrames, 0.0f)};
    for (double start : EventTimes(7, 0.3, rng)) {
      const double rise = rng.Range(0.9f, 1.8f);
      const double fall = rng.Range(1.1f, 2.0f);
      const double length = rise + 4.5 * fall;
      const double gain = rng.Range(0.55f, 1.0f);
      const auto pan = PanGains(rng.Range(-0.4f, 0.4f));
      const double delay = 0.4 * rise;
      const auto wave = [=](double t) { return synth::RiseFall(t, rise, fall, length); };
      const auto foam = [=](double t) {
        return synth::RiseFall(t - delay, 0.7 * rise, 1.6 * fall, length);
      };
      synth::AddWrapped(body.left, kRate, start, length, wave, gain * pan[0]);
      synth::AddWrapped(body.right, kRate, start, length, wave, gain * pan[1]);
      synth::AddWrapped(fizz.left, kRate, start, length + delay, foam, gain * pan[0]);
      synth::AddWrapped(fizz.right, kRate, start, length + delay, foam, gain * pan[1]);
    }
    AddLayer(mix, StereoNoise(200, [](double hz) {
               return synth::BandGain(hz, 150, 2200, 2) * Pink(hz);
             }),
             body, 0.75f);
    AddLayer(mix, StereoNoise(300, [](double hz) { return synth::BandGain(hz, 1800, 9000, 2); }),
             fizz, 0.2f);
  }

  // Lapping against the hull: short slaps, a slosh over a soft low knock, more of them
  // and harder when the swell is up.
  {
    Stereo slosh{Signal(kSeaFrames, 0.0f), Signal(kSeaFrames, 0.0f)};
    for (double start : EventTimes(34, 0.4, rng)) {
      const double rise = rng.Range(0.015f, 0.05f);
      const double fall = rng.Range(0.08f, 0.2f);
      const double length = rise + 4.0 * fall;
      const size_t at = std::min(kSeaFrames - 1, static_cast<size_t>(start / loop * kSeaFrames));
      const double gain = rng.Range(0.3f, 1.0f) * (0.4 + 0.6 * swell[at]);
      const auto pan = PanGains(rng.Range(-0.7f, 0.7f));
      const auto slap = [=](double t) { return synth::RiseFall(t, rise, fall, length); };
      synth::AddWrapped(slosh.left, kRate, start, length, slap, gain * pan[0]);
      synth::AddWrapped(slosh.right, kRate, start, length, slap, gain * pan[1]);
    }
    AddLayer(mix, StereoNoise(400, [](double hz) { return synth::BandGain(hz, 280, 1300, 2); }),
             slosh, 0.3f);
    AddLayer(mix, StereoNoise(500, [](double hz) { return synth::BandGain(hz, 70, 220, 3); }),
             slosh, 0.22f);
  }

  // A soft low wind in slow gusts, with a breathier band on a gust pattern of its own.
  {
    const Signal gusts = synth::PeriodicCurve(kSeaFrames, 11, 21);
    const Signal breath = synth::PeriodicCurve(kSeaFrames, 9, 22);
    Stereo low{Signal(kSeaFrames), Signal(kSeaFrames)};
    Stereo high{Signal(kSeaFrames), Signal(kSeaFrames)};
    for (size_t i = 0; i < kSeaFrames; ++i) {
      low.left[i] = low.right[i] = 0.4f + 0.6f * gusts[i];
      high.left[i] = high.right[i] = breath[i] * breath[i];
    }
    AddLayer(mix, StereoNoise(600, [](double hz) {
               return synth::BandGain(hz, 120, 700, 2) * Pink(hz);
             }),
             low, 0.12f);
    AddLayer(mix, StereoNoise(700, [](double hz) { return synth::BandGain(hz, 400, 1600, 2); }),
             high, 0.06f);
  }

  // Rounding off the rarest noise peaks lets the sea sit at a steady level under its
  // peak; the curve has no memory, so the loop still repeats exactly.
  const double rms = std::sqrt(0.5 * (synth::Rms(mix.left) * synth::Rms(mix.left) +
                                      synth::Rms(mix.right) * synth::Rms(mix.right)));
  const float pre = static_cast<float>(0.115 / rms);
  float peak = 0;
  for (Signal* side : {&mix.left, &mix.right}) {
    for (float& v : *side) v = synth::SoftLimit(v * pre, 0.4f);
    peak = std::max(peak, synth::Peak(*side));
  }
  std::vector<float> out(kSeaFrames * 2);
  for (size_t i = 0; i < kSeaFrames; ++i) {
    out[2 * i] = mix.left[i] * kSeaPeak / peak;
    out[2 * i + 1] = mix.right[i] * kSeaPeak / peak;
  }
  return out;
}

// ---- the bell buoy ----------------------------------------------------------------------

// A bell's partials against its strike note: the hum an octave below, the prime, a minor
// third, the fifth, the nominal an octave up and the bright upper set. Lower partials ring
// longest. Amplitudes are for a strike at the lip.
struct Partial {
  double ratio, amplitude, t60;
};
constexpr std::array<Partial, 11> kBellPartials = {{
    {0.5, 0.35, 4.2},
    {1.0, 0.55, 3.2},
    {1.19, 0.45, 2.6},
    {1.5, 0.22, 2.0},
    {2.0, 0.60, 1.9},
    {2.5, 0.20, 1.4},
    {2.66, 0.30, 1.3},
    {3.01, 0.22, 1.1},
    {4.1, 0.12, 0.75},
    {5.4, 0.08, 0.5},
    {6.8, 0.05, 0.35},
}};
constexpr double kBellStrikeHz = 620;

struct Strike {
  double time, force;
};

// Strikes of a bell on the strike note `hz`: each partial a slowly beating pair with its own
// decay (t60 times decay_scale), over the clank of the clapper.
void RingBell(Signal& out, double hz_strike, double decay_scale, const std::vector<Strike>& strikes,
              Rng& rng) {
  const size_t frames = out.size();
  for (const Strike& strike : strikes) {
    const size_t first = static_cast<size_t>(strike.time * kRate);
    for (const Partial& p : kBellPartials) {
      // Where the clapper lands changes the mix of partials a little from strike to strike.
      const double amplitude = p.amplitude * strike.force * rng.Range(0.8f, 1.2f);
      const double hz = hz_strike * p.ratio;
      // Each partial is a close pair (the bell is never perfectly round): they beat slowly.
      const double beat = rng.Range(0.6f, 2.2f);
      const double phase_a = rng.Range(0, 2 * kPi), phase_b = rng.Range(0, 2 * kPi);
      // Higher partials start sharper; none starts from a step.
      const double attack = 0.0015 / std::sqrt(p.ratio);
      const double t60 = p.t60 * decay_scale;
      for (size_t i = first; i < frames; ++i) {
        const double t = static_cast<double>(i - first) / kRate;
        const double env = (1.0 - std::exp(-t / attack)) * std::exp(-6.9078 * t / t60);
        if (env < 1e-7 && t > 0.1) break;
        const double a = std::sin(2 * kPi * (hz - beat / 2) * t + phase_a);
        const double b = std::sin(2 * kPi * (hz + beat / 2) * t + phase_b);
        out[i] += static_cast<float>(amplitude * env * (0.55 * a + 0.45 * b));
      }
    }
    // The clank of iron on bronze: a few milliseconds of bright noise.
    synth::BandPass clank(hz_strike * 5.8, 1.5, kRate);
    for (size_t i = first; i < std::min(frames, first + kRate / 20); ++i) {
      const double t = static_cast<double>(i - first) / kRate;
      const double env = (1.0 - std::exp(-t / 0.0004)) * std::exp(-t / 0.004);
      out[i] += static_cast<float>(0.5 * strike.force * env) * clank.Step(rng.Range(-1, 1));
    }
  }
}

std::vector<float> BellBuoy() {
  Rng rng(7);
  Signal out(kBellFrames, 0.0f);
  // The buoy rocks and the clapper hits twice, the second time softer. The first strike
  // waits 30 ms: the codec smears a sharp attack a few milliseconds back in time, and the
  // file must still begin at silence.
  RingBell(out, kBellStrikeHz, 1.0, {{0.03, 1.0}, {1.65, 0.72}}, rng);
  // The rocking buoy swings the bell's mouth towards and away from the listener.
  for (size_t i = 0; i < kBellFrames; ++i)
    out[i] *= static_cast<float>(1.0 + 0.08 * std::sin(2 * kPi * 0.6 * i / kRate));
  synth::Scale(out, kBellPeak / synth::Peak(out));
  synth::FadeOut(out, kRate / 20);
  return out;
}

// The ship's bell striking four bells of the watch: two pairs, a small bright bell rung by
// its lanyard, so the strikes of a pair come quick and even.
std::vector<float> ShipBell() {
  Rng rng(8);
  Signal out(kShipBellFrames, 0.0f);
  RingBell(out, 1040, 0.75, {{0.03, 1.0}, {0.41, 0.9}, {1.45, 0.97}, {1.83, 0.88}}, rng);
  synth::Scale(out, kBellPeak / synth::Peak(out));
  synth::FadeOut(out, kRate / 20);
  return out;
}

// ---- the gull ---------------------------------------------------------------------------

struct Call {
  double start, length;
  double from_hz, top_hz, end_hz;  // the pitch climbs to top_hz, then falls ("kee-ow")
  double loudness;
};

// A gull as heard from the ship: its calls, and how far off it is (the air takes the top
// off, and the water sends back late, fainter copies).
struct GullCry {
  uint64_t seed;
  std::vector<Call> calls;
  double air_hz;  // the high frequencies left after the distance
  double echo;    // how loud the water's reflections are
};

// A distant gull: three "kee-ow" calls; a gull laughing, nearer, in short falling barks;
// a nearer one crying twice, long and high.
const GullCry kGulls[] = {
    {31,
     {{0.06, 0.42, 1300, 2150, 1000, 1.0},
      {0.58, 0.28, 1400, 2000, 1050, 0.85},
      {0.95, 0.26, 1350, 1900, 980, 0.7}},
     5000,
     1.0},
    {32,
     {{0.05, 0.13, 1250, 1550, 1150, 1.0},
      {0.22, 0.12, 1220, 1500, 1120, 0.95},
      {0.38, 0.12, 1200, 1480, 1100, 0.9},
      {0.54, 0.11, 1180, 1450, 1080, 0.85},
      {0.70, 0.11, 1150, 1420, 1050, 0.75},
      {0.87, 0.10, 1120, 1380, 1020, 0.6}},
     7000,
     0.6},
    {33,
     {{0.05, 0.55, 1450, 2350, 1100, 1.0}, {0.78, 0.5, 1400, 2250, 1050, 0.9}},
     7500,
     0.5},
};

double Bump(double hz, double centre, double width_octaves) {
  const double x = std::log2(hz / centre) / width_octaves;
  return std::exp(-0.5 * x * x);
}

// The throat's resonances: a strong nasal one near 2.3 kHz and brighter ones above, which
// fade as the call falls into its "ow".
double GullFormants(double hz, double brightness) {
  return 0.25 + Bump(hz, 2300, 0.35) + brightness * (0.6 * Bump(hz, 3900, 0.3) +
                                                     0.25 * Bump(hz, 6200, 0.3));
}

std::vector<float> Gull(const GullCry& cry) {
  Rng rng(cry.seed);
  Signal voice(kGullFrames, 0.0f);
  for (const Call& call : cry.calls) {
    const size_t first = static_cast<size_t>(call.start * kRate);
    const size_t frames = static_cast<size_t>(call.length * kRate);
    const Signal wobble = synth::PeriodicCurve(frames, 24, rng.Next());
    synth::BandPass breath(3000, 1.2, kRate);
    const double peak_at = 0.22;
    double phase = 0;
    for (size_t i = 0; i < frames && first + i < kGullFrames; ++i) {
      const double u = static_cast<double>(i) / static_cast<double>(frames);
      double hz, bright;
      if (u < peak_at) {
        const double s = u / peak_at;
        hz = call.from_hz + (call.top_hz - call.from_hz) * s * s * (3 - 2 * s);
        bright = 1.0;
      } else {
        const double s = (u - peak_at) / (1 - peak_at);
        hz = call.top_hz + (call.end_hz - call.top_hz) * std::pow(s, 0.8);
        bright = 1.0 - 0.6 * s;
      }
      hz *= 1.0 + 0.03 * (wobble[i] - 0.5);
      phase += 2 * kPi * hz / kRate;
      // A quick rise, a held cry, a tail that trails off.
      const double env = std::sin(kPi * std::min(1.0, u / 0.12) / 2) *
                         std::pow(1.0 - u, 0.6) * call.loudness;
      // The cry's rasp: the voice flutters in loudness many times a second.
      const double rasp = 1.0 - 0.35 * (0.5 + 0.5 * std::sin(2 * kPi * 38 * u * call.length));
      double sum = 0;
      for (int k = 1; k * hz < 12000; ++k)
        sum += GullFormants(k * hz, bright) / std::sqrt(k) * std::sin(k * phase);
      const double noise = breath.Step(rng.Range(-1, 1));
      voice[first + i] += static_cast<float>(env * (rasp * sum + 0.6 * noise));
    }
  }
  // Far away: the air takes the top off, and the water sends back late, fainter copies.
  Signal out(kGullFrames, 0.0f);
  const double smooth = 1.0 - std::exp(-2 * kPi * cry.air_hz / kRate);
  double low = 0;
  for (size_t i = 0; i < kGullFrames; ++i) {
    low += smooth * (voice[i] - low);
    out[i] = static_cast<float>(low);
  }
  const Signal direct = out;
  for (const auto& [delay_s, gain] : {std::pair{0.038, 0.22}, std::pair{0.083, 0.1}}) {
    const size_t delay = static_cast<size_t>(delay_s * kRate);
    for (size_t i = delay; i < kGullFrames; ++i)
      out[i] += static_cast<float>(gain * cry.echo) * direct[i - delay];
  }
  synth::Scale(out, kGullPeak / synth::Peak(out));
  synth::FadeIn(out, kRate / 200);
  synth::FadeOut(out, kRate / 20);
  return out;
}

std::vector<std::string> SoundFiles() {
  std::vector<std::string> files = {kSeaPath, kBellPath, kShipBellPath};
  files.insert(files.end(), std::begin(kGullPaths), std::end(kGullPaths));
  return files;
}

bool RunSounds(AssetContext& context) {
  if (!context.Write(kSeaPath, EncodeOggVorbis(SeaAmbience(), 2, kRate, kSeaQuality)) ||
      !context.Write(kBellPath, EncodeOggVorbis(BellBuoy(), 1, kRate, kShortQuality)) ||
      !context.Write(kShipBellPath, EncodeOggVorbis(ShipBell(), 1, kRate, kShortQuality))) {
    return false;
  }
  for (size_t k = 0; k < std::size(kGulls); ++k) {
    if (!context.Write(kGullPaths[k], EncodeOggVorbis(Gull(kGulls[k]), 1, kRate, kShortQuality)))
      return false;
  }
  return true;
}

}  // namespace

Generator SoundsGenerator() {
  return {"sounds",
          "the sea's stereo loop, a bell buoy, the ship's bell and three gulls (Ogg Vorbis, "
          "44.1 kHz)",
          SoundFiles, RunSounds};
}

}  // namespace kelvo::assets
