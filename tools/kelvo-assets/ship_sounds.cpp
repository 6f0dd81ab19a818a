// The ship's sounds, synthesised here: cannon shots near and far, the splashes of the balls,
// and the timbers and rigging of a ship working in the swell as a seamless loop. Each is
// built from layers of filtered, shaped noise and resonances, and levelled by its EBU R 128
// loudness under a true-peak ceiling, so the mix is set by numbers rather than by ear.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "generator.h"
#include "loudness.h"
#include "ogg_vorbis.h"
#include "raster.h"
#include "sound_synth.h"

namespace kelvo::assets {

namespace {

using synth::Biquad;
using synth::Signal;

constexpr int kRate = kSoundRate;
constexpr double kPi = std::numbers::pi;
constexpr float kQuality = 0.3f;

size_t Frames(double seconds) {
  return static_cast<size_t>(std::lround(seconds * kRate));
}

Signal WhiteNoise(size_t n, Rng& rng) {
  Signal s(n);
  for (float& v : s) v = rng.Range(-1, 1);
  return s;
}

// Through two identical stages: steeper skirts.
void LowPass(Signal& s, double hz) {
  Biquad a = Biquad::LowPass(hz, 0.707, kRate), b = Biquad::LowPass(hz, 0.707, kRate);
  a.Run(s);
  b.Run(s);
}

void HighPass(Signal& s, double hz) {
  Biquad a = Biquad::HighPass(hz, 0.707, kRate), b = Biquad::HighPass(hz, 0.707, kRate);
  a.Run(s);
  b.Run(s);
}

// A quick exponential rise and an exponential fall; 0 before t = 0.
double AttackDecay(double t, double attack, double fall) {
  if (t < 0) return 0;
  return (1.0 - std::exp(-t / attack)) * std::exp(-t / fall);
}

void Envelope(Signal& s, double start, const auto& shape) {
  for (size_t i = 0; i < s.size(); ++i) s[i] *= static_cast<float>(shape(static_cast<double>(i) / kRate - start));
}

// Levels a sound by its loudness under a true-peak ceiling; the figures go to the table in
// docs/sound.md.
// Rounds off the sharpest peaks (memoryless, tanh) after bringing the RMS of the first
// `window` seconds from `from` to `rms`: a shot is heard loud and blunt rather than as a
// spike that leaves the rest of it quiet under the peak ceiling.
void Tame(Signal& s, double from, double window, double rms, float knee) {
  const size_t a = std::min(s.size(), Frames(from)), b = std::min(s.size(), Frames(from + window));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += static_cast<double>(s[i]) * s[i];
  const double level = std::sqrt(sum / static_cast<double>(std::max<size_t>(1, b - a)));
  if (!(level > 0)) return;
  const float gain = static_cast<float>(rms / level);
  for (float& v : s) v = synth::SoftLimit(v * gain, knee);
}

std::vector<float> Level(const Signal& s, double target_lufs, double ceiling_dbtp) {
  Loudness loudness;
  if (!MeasureLoudness(s, 1, kRate, &loudness)) return {};
  Signal out = s;
  synth::Scale(out, static_cast<float>(LevelGain(loudness, target_lufs, ceiling_dbtp)));
  return out;
}

// ---- cannon shots -------------------------------------------------------------------------

struct Gun {
  uint64_t seed;
  double thump_hz;  // the pitch the blast's body settles to
  double body;      // time constant of the blast, seconds
  double roll;      // time constant of the rolling echo
  bool distant;     // heard from a few miles off: no crack, a dull thud and a long roll
};

// The gun itself over its first second: the crack of the shock, the blast of burning
// powder, the deep thump of the air thrown out of the barrel and a rumble of gas.
Signal Blast(const Gun& gun, Rng& rng) {
  const size_t n = Frames(2.0);
  Signal crack = WhiteNoise(n, rng);
  HighPass(crack, 1800);
  Envelope(crack, 0, [](double t) { return AttackDecay(t, 0.0002, 0.004); });
  Signal blast = WhiteNoise(n, rng);
  LowPass(blast, 900);
  Envelope(blast, 0, [&](double t) { return AttackDecay(t, 0.0015, gun.body); });
  Signal gas = WhiteNoise(n, rng);
  LowPass(gas, 140);
  LowPass(gas, 140);
  Envelope(gas, 0, [](double t) { return AttackDecay(t, 0.004, 0.45); });

  Signal out(n, 0.0f);
  double phase = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The pressure wave: a sharp push and a longer, shallower pull.
    double shock = 0;
    if (t < 0.0025) {
      shock = std::sin(kPi * t / 0.0025);
    } else if (t < 0.0085) {
      shock = -0.45 * std::sin(kPi * (t - 0.0025) / 0.006);
    }
    phase += 2 * kPi * gun.thump_hz * (1.0 + 1.4 * std::exp(-t / 0.06)) / kRate;
    const double thump = std::sin(phase) * AttackDecay(t, 0.003, 0.3);
    const double near = gun.distant ? 0.0 : 1.0;
    out[i] = static_cast<float>(near * (0.8 * shock + 0.9 * crack[i]) + 1.1 * blast[i] +
                                0.9 * thump + 5.0 * gas[i]);
  }
  // Long gone by the end, but ended without a step all the same.
  synth::FadeOut(out, Frames(0.6));
  return out;
}

// A copy of the blast as it comes back from further off: duller the later it is, and
// smeared over a few tens of milliseconds by the rough water and shore it came from.
Signal Echo(const Signal& dry, int index, Rng& rng) {
  Signal dull = dry;
  LowPass(dull, 1500.0 / (1.0 + 0.8 * index));
  Signal out(dull.size() + Frames(0.08), 0.0f);
  for (int tap = 0; tap < 6; ++tap) {
    synth::AddAt(out, dull, static_cast<long>(Frames(rng.Range(0, 0.07))), rng.Range(0.25f, 0.6f),
                 false);
  }
  return out;
}

Signal CannonShot(const Gun& gun) {
  Rng rng(gun.seed);
  const double length = gun.distant ? 5.5 : 4.6;
  const size_t n = Frames(length);
  // 10 ms of silence first: the codec smears a sharp attack a little back in time.
  const long lead = static_cast<long>(Frames(0.01));
  Signal dry = Blast(gun, rng);
  if (gun.distant) {
    LowPass(dry, 350);
    LowPass(dry, 500);
  }
  Signal out(n, 0.0f);
  const long start = lead + (gun.distant ? static_cast<long>(Frames(0.03)) : 0);
  synth::AddAt(out, dry, start, 1.0f, false);

  // Echoes off the water, a shore, the hulls of other ships: later and fainter.
  constexpr std::array<std::array<double, 2>, 7> kEchoes = {
      {{0.23, 0.30}, {0.55, 0.24}, {0.96, 0.19}, {1.45, 0.14}, {2.1, 0.1}, {2.8, 0.07}, {3.5, 0.04}}};
  for (size_t k = 0; k < kEchoes.size(); ++k) {
    const double delay = kEchoes[k][0] * rng.Range(0.9f, 1.1f);
    const double gain = kEchoes[k][1] * (gun.distant ? 1.4 : 1.0);
    synth::AddAt(out, Echo(dry, static_cast<int>(k), rng), start + static_cast<long>(Frames(delay)),
                 static_cast<float>(gain), false);
  }

  // The roll: the whole bay answering, swelling just after the shot and dying away in
  // uneven waves, like distant thunder.
  Signal roll = WhiteNoise(n, rng);
  Signal upper = WhiteNoise(n, rng);
  LowPass(roll, 200);
  LowPass(roll, 260);
  HighPass(upper, 200);
  LowPass(upper, gun.distant ? 380 : 600);
  const Signal wobble = synth::PeriodicCurve(n, static_cast<int>(length * 5), rng.Next());
  const double rise = gun.distant ? 0.6 : 0.35;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate - static_cast<double>(start) / kRate - 0.1;
    if (t <= 0) {
      roll[i] = 0;
      continue;
    }
    const double env = (0.5 - 0.5 * std::cos(kPi * std::min(1.0, t / rise))) *
                       std::exp(-std::max(0.0, t - rise) / gun.roll) * (0.45 + 0.55 * wobble[i]);
    roll[i] = static_cast<float>(env * (4.0 * roll[i] + 0.5 * upper[i]));
  }
  synth::AddAt(out, roll, 0, gun.distant ? 0.7f : 0.45f, false);
  Tame(out, 0.01, 0.5, 0.3, 0.5f);
  synth::FadeOut(out, Frames(0.5));
  return out;
}

// ---- splashes -----------------------------------------------------------------------------

struct Drop {
  uint64_t seed;
  double size;  // 1 for a round shot; smaller balls splash shorter and higher
};

// A ball striking the water: the slap of the impact, the whoomp and bubble of the cavity it
// opens, the rush of the column collapsing and the spray raining back, drop by drop.
Signal Splash(const Drop& drop) {
  Rng rng(drop.seed);
  const size_t n = Frames(2.4);
  const double at = 0.01;
  Signal out(n, 0.0f);

  Signal slap = WhiteNoise(n, rng);
  HighPass(slap, 350);
  LowPass(slap, 5000);
  Envelope(slap, at, [](double t) { return AttackDecay(t, 0.0015, 0.05); });
  Signal whoomp = WhiteNoise(n, rng);
  LowPass(whoomp, 450 / drop.size);
  Envelope(whoomp, at, [&](double t) { return AttackDecay(t, 0.004, 0.16 * drop.size); });
  Signal rush = WhiteNoise(n, rng);
  HighPass(rush, 600);
  LowPass(rush, 3000);
  Envelope(rush, at + 0.2, [&](double t) { return synth::RiseFall(t, 0.15, 0.25 * drop.size, 1.0); });
  Signal hiss = WhiteNoise(n, rng);
  HighPass(hiss, 3000);
  Envelope(hiss, at + 0.3, [](double t) { return synth::RiseFall(t, 0.3, 0.4, 1.5); });
  for (size_t i = 0; i < n; ++i)
    out[i] = 1.4f * slap[i] + 2.6f * whoomp[i] + 0.3f * rush[i] + 0.05f * hiss[i];

  // The cavity's bubble: a pitch rising as it closes.
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate - at - 0.03;
    if (t < 0 || t > 0.4) continue;
    const double hz = 170 / drop.size * std::exp(std::min(t, 0.12) / 0.12 * std::log(460.0 / 170.0));
    const double phase = 2 * kPi * hz * t;
    out[i] += static_cast<float>(0.5 * AttackDecay(t, 0.003, 0.06) * std::sin(phase));
  }

  // The spray falling back: small drops, each a tiny bubble ringing a little up in pitch.
  const int count = static_cast<int>(90 * drop.size);
  for (int d = 0; d < count; ++d) {
    // Most fall in the first second, a few stragglers later.
    const double u = rng.Uniform();
    const double t0 = at + 0.3 + 1.4 * u * u;
    const double f0 = rng.Range(900, 3200) / std::sqrt(drop.size);
    const double tau = rng.Range(0.004f, 0.012f);
    const double amp = rng.Range(0.01f, 0.05f) * (1.0 - 0.7 * u);
    const size_t first = Frames(t0);
    double phase = 0;
    for (size_t i = 0; i < Frames(6 * tau) && first + i < n; ++i) {
      const double t = static_cast<double>(i) / kRate;
      phase += 2 * kPi * f0 * (1.0 + 0.4 * (1.0 - std::exp(-t / tau))) / kRate;
      out[first + i] += static_cast<float>(amp * AttackDecay(t, 0.0003, tau) * std::sin(phase));
    }
  }
  Tame(out, 0.01, 0.3, 0.25, 0.5f);
  synth::FadeOut(out, Frames(0.3));
  return out;
}

// ---- timbers and rigging ------------------------------------------------------------------

// 2^20 frames, about 23.8 s, like the sea: three rolls of the ship of about 7.9 s each.
constexpr size_t kTimberFrames = size_t{1} << 20;
constexpr int kRolls = 3;

// Wood rubbing on wood sticks and slips: a train of small jolts whose rate swells and
// falls as the load comes on and off, each jolt ringing the beam's resonances.
struct Creak {
  double length;
  double rate_from, rate_peak;  // jolts per second
  std::array<double, 4> modes;  // Hz
};

Signal CreakSound(const Creak& c, Rng& rng) {
  const size_t n = Frames(c.length);
  Signal jolts(n, 0.0f);
  const Signal wander = synth::PeriodicCurve(n, 12, rng.Next());
  double phase = rng.Uniform();
  for (size_t i = 0; i < n; ++i) {
    const double u = static_cast<double>(i) / static_cast<double>(n);
    const double rate = (c.rate_from + (c.rate_peak - c.rate_from) * std::pow(std::sin(kPi * u), 1.5)) *
                        (0.85 + 0.3 * wander[i]);
    phase += rate / kRate;
    if (phase >= 1.0) {
      phase -= 1.0;
      jolts[i] = rng.Range(0.6f, 1.4f);
    }
  }
  Signal out(n, 0.0f);
  const std::array<double, 4> gains = {1.0, 0.7, 0.45, 0.25};
  for (size_t m = 0; m < c.modes.size(); ++m) {
    Biquad ring = Biquad::BandPass(c.modes[m] * rng.Range(0.97f, 1.03f), 14, kRate);
    for (size_t i = 0; i < n; ++i) out[i] += static_cast<float>(gains[m]) * ring.Step(jolts[i]);
  }
  // A little grit between the jolts.
  Signal grit = WhiteNoise(n, rng);
  HighPass(grit, 900);
  LowPass(grit, 3000);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double env = synth::RiseFall(t, 0.2 * c.length, 0.35 * c.length, c.length);
    out[i] = static_cast<float>(env * (out[i] + 0.04 * grit[i]));
  }
  // Heard through planking and across the deck: nothing much above a few kilohertz.
  LowPass(out, 3500);
  return out;
}

// A block or a loose fitting knocking: a short wooden tock, sometimes twice.
Signal Knock(Rng& rng) {
  const size_t n = Frames(0.25);
  Signal out(n, 0.0f);
  const double hz = rng.Range(650, 1150);
  const int hits = rng.Uniform() < 0.5 ? 1 : 2;
  for (int h = 0; h < hits; ++h) {
    const double at = h * rng.Range(0.04f, 0.09f);
    const double force = h == 0 ? 1.0 : 0.6;
    const double tau = rng.Range(0.008f, 0.02f);
    for (size_t i = Frames(at); i < n; ++i) {
      const double t = static_cast<double>(i) / kRate - at;
      const double body = std::sin(2 * kPi * hz * t) + 0.4 * std::sin(2 * kPi * 2.7 * hz * t);
      out[i] += static_cast<float>(force * AttackDecay(t, 0.0004, tau) * body);
    }
  }
  LowPass(out, 4000);
  return out;
}

Signal Timbers() {
  Rng rng(4242);
  const double loop = static_cast<double>(kTimberFrames) / kRate;
  Signal out(kTimberFrames, 0.0f);
  const auto place = [&](const Signal& part, double at, double gain) {
    synth::AddAt(out, part, static_cast<long>(Frames(at)), static_cast<float>(gain), true);
  };
  // The hull and deck beams groan at each lean, one way and then the other.
  for (int lean = 0; lean < 2 * kRolls; ++lean) {
    const double at = (lean + 0.5) * loop / (2 * kRolls) + rng.Range(-0.4f, 0.4f);
    const int creaks = rng.Uniform() < 0.6 ? 1 : 2;
    for (int k = 0; k < creaks; ++k) {
      const Creak beam{rng.Range(0.5f, 1.3f), rng.Range(35, 60), rng.Range(90, 180),
                       {320, 610, 980, 1650}};
      place(CreakSound(beam, rng), at + k * rng.Range(0.3f, 0.8f), rng.Range(0.5f, 1.0f));
    }
  }
  // Ropes taking the strain: lower, slower groans.
  for (int k = 0; k < 2 * kRolls; ++k) {
    const double at = (k + 0.15) * loop / (2 * kRolls) + rng.Range(-0.5f, 0.5f);
    const Creak rope{rng.Range(0.9f, 1.8f), rng.Range(16, 24), rng.Range(28, 40), {180, 420, 760, 1300}};
    place(CreakSound(rope, rng), at, rng.Range(0.6f, 1.1f));
  }
  for (int k = 0; k < 9; ++k) place(Knock(rng), (k + rng.Range(0.1f, 0.9f)) * loop / 9, rng.Range(0.08f, 0.2f));

  // Wind through the rigging: a faint whistle on two notes over a soft breath, in gusts.
  const auto wind = synth::PeriodicNoisePair(kTimberFrames, kRate, 4343, [](double hz) {
    const auto bump = [&](double centre, double width) {
      const double x = std::log2(hz / centre) / width;
      return std::exp(-0.5 * x * x);
    };
    return bump(410, 0.05) + 0.7 * bump(655, 0.04) + 0.15 * synth::BandGain(hz, 200, 1200, 2);
  });
  const Signal gusts = synth::PeriodicCurve(kTimberFrames, 9, 4444);
  for (size_t i = 0; i < kTimberFrames; ++i)
    out[i] += static_cast<float>(0.02 * gusts[i] * gusts[i]) * wind[0][i];
  return out;
}

// ---- the files ----------------------------------------------------------------------------

struct Effect {
  const char* path;
  double lufs;     // the level it is made at
  double ceiling;  // its true peak at most, dBTP
};

constexpr Effect kCannon[] = {{"Data/Sound/cannon_1.ogg", -13, -3},
                              {"Data/Sound/cannon_2.ogg", -13, -3},
                              {"Data/Sound/cannon_3.ogg", -13, -3}};
constexpr Effect kDistant = {"Data/Sound/cannon_distant.ogg", -21, -6};
constexpr Effect kSplash[] = {{"Data/Sound/splash_1.ogg", -20, -4},
                              {"Data/Sound/splash_2.ogg", -20, -4},
                              {"Data/Sound/splash_3.ogg", -20, -4}};
constexpr Effect kTimbers = {"Data/Sound/ship_timbers.ogg", -24, -3};

constexpr Gun kGuns[] = {{101, 46, 0.11, 1.0, false}, {102, 41, 0.13, 1.15, false},
                         {103, 51, 0.10, 0.9, false}};
constexpr Gun kFarGun = {104, 40, 0.14, 1.6, true};
constexpr Drop kDrops[] = {{201, 1.0}, {202, 0.8}, {203, 1.2}};

std::vector<std::string> ShipSoundFiles() {
  std::vector<std::string> files;
  for (const Effect& e : kCannon) files.emplace_back(e.path);
  files.emplace_back(kDistant.path);
  for (const Effect& e : kSplash) files.emplace_back(e.path);
  files.emplace_back(kTimbers.path);
  return files;
}

bool Write(AssetContext& context, const Effect& e, const Signal& s) {
  return context.Write(e.path, EncodeOggVorbis(Level(s, e.lufs, e.ceiling), 1, kRate, kQuality));
}

bool RunShipSounds(AssetContext& context) {
  for (size_t k = 0; k < std::size(kCannon); ++k)
    if (!Write(context, kCannon[k], CannonShot(kGuns[k]))) return false;
  if (!Write(context, kDistant, CannonShot(kFarGun))) return false;
  for (size_t k = 0; k < std::size(kSplash); ++k)
    if (!Write(context, kSplash[k], Splash(kDrops[k]))) return false;
  return Write(context, kTimbers, Timbers());
}

}  // namespace

Generator ShipSoundsGenerator() {
  return {"ship-sounds",
          "cannon shots near and far, splashes, and the timbers and rigging as a loop (Ogg "
          "Vorbis, mono, 44.1 kHz)",
          ShipSoundFiles, RunShipSounds};
}

}  // namespace kelvo::assets
