// kelvo-music: the music's files from its rendering. The build compiles the notation to
// MIDI (abc2midi) and renders it with FluidSynth; this program checks the loop points
// against the MIDI, cuts the opening and the loop, levels them to a loudness and encodes
// them as Ogg Vorbis.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "loudness.h"
#include "midi_file.h"
#include "music_cut.h"
#include "ogg_vorbis.h"
#include "wav_file.h"

namespace {

using namespace kelvo;

// Cuts a rendered piece into an opening and a loop, brings both to one level and writes them as
// Ogg Vorbis. Arguments travel as a map from option to value, which main fills and Cut reads. Cut
// then works straight through: the MIDI gives the cut points, the rendering gives the samples, and
// the measured loudness gives the gain. No file is written before both inputs have been accepted
// and levelled. Failures end in Fail, which prints the message and returns 1 as the exit code.
constexpr const char* kUsage =
    "usage: kelvo-music cut --midi FILE --render FILE.wav --start-bars N --loop-bars N\n"
    "                       --loudness LUFS --ceiling DBTP --quality Q --crossfade SECONDS\n"
    "                       --fade-in SECONDS --start-out FILE.ogg --loop-out FILE.ogg\n"
    "Cuts the opening and the seamless loop out of a rendering of opening, loop and loop\n"
    "again, levels both by the loop's loudness (EBU R 128, keeping the true peak under the\n"
    "ceiling) and encodes them as Ogg Vorbis at the given quality (-0.1 to 1). The opening\n"
    "rises from silence over its first --fade-in seconds.\n";

// Replaces whatever the vector held, which lets Cut use one buffer for the MIDI and then for the
// rendering.
bool ReadBytes(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a write that fails only at this point, as on a full
  // disk, still shows in the stream's state below.
  out.close();
  return static_cast<bool>(out);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "kelvo-music: %s\n", message.c_str());
  return 1;
}

// A missing option and a malformed number both give false, which makes each option read through
// here a required one.
bool Number(const std::map<std::string, std::string>& args, const char* key, double* out) {
  auto it = args.find(key);
  if (it == args.end()) return false;
  char* end = nullptr;
  *out = std::strtod(it->second.c_str(), &end);
  return end != it->second.c_str() && *end == '\0' && std::isfinite(*out);
}

// The floor of 1e-12 keeps log10 away from zero, so silence reads as -240 dB and not as minus
// infinity. An amplitude of 0.5 gives about -6.02 dB.
double Db(double amplitude) { return 20.0 * std::log10(std::max(amplitude, 1e-12)); }

int Cut(const std::map<std::string, std::string>& args) {
  for (const char* key : {"--midi", "--render", "--start-out", "--loop-out"}) {
    if (!args.count(key)) return Fail(std::string(key) + " is missing\n" + kUsage);
  }
  double start_bars = 0, loop_bars = 0, lufs = 0, ceiling = 0, quality = 0, crossfade = 0;
  double fade_in = 0;
  // The upper bounds on the bar counts also keep the casts to int further down in range.
  if (!Number(args, "--start-bars", &start_bars) || !Number(args, "--loop-bars", &loop_bars) ||
      !Number(args, "--loudness", &lufs) || !Number(args, "--ceiling", &ceiling) ||
      !Number(args, "--quality", &quality) || !Number(args, "--crossfade", &crossfade) ||
      !Number(args, "--fade-in", &fade_in) || fade_in < 0 ||
      start_bars < 0 || loop_bars < 1 || start_bars > 10000 || loop_bars > 10000 ||
      quality < -0.1 || quality > 1 || crossfade <= 0 || lufs > 0 || ceiling > 0) {
    return Fail(std::string("a number is missing or out of range\n") + kUsage);
  }

  std::string error;
  std::vector<uint8_t> bytes;
  music::MidiFile midi;
  if (!ReadBytes(args.at("--midi"), &bytes)) return Fail("cannot read " + args.at("--midi"));
  if (!music::ParseMidi(bytes, &midi, &error)) return Fail(args.at("--midi") + ": " + error);
  music::FloatWav render;
  if (!ReadBytes(args.at("--render"), &bytes)) return Fail("cannot read " + args.at("--render"));
  if (!music::ReadFloatWav(bytes, &render, &error)) return Fail(args.at("--render") + ": " + error);
  if (render.channels > 2) return Fail("the rendering has more than two channels");

  music::PieceLayout layout;
  // The rendering has to be read before this, because its sample rate is needed to express the
  // layout in frames.
  if (!music::LayoutFromMidi(midi, static_cast<int>(start_bars), static_cast<int>(loop_bars),
                             render.rate, &layout, &error)) {
    return Fail(args.at("--midi") + ": " + error);
  }
  music::CutSettings settings;
  settings.crossfade_seconds = crossfade;
  settings.fade_in_seconds = fade_in;
  music::MusicParts parts;
  if (!music::CutParts(render, layout, settings, &parts, &error)) return Fail(error);

  assets::Loudness loop_level, start_level;
  // With no opening, its measurement is skipped and start_level must not be used; the later uses
  // repeat the same test.
  if (!assets::MeasureLoudness(parts.loop, render.channels, render.rate, &loop_level) ||
      (!parts.start.empty() &&
       !assets::MeasureLoudness(parts.start, render.channels, render.rate, &start_level))) {
    return Fail("the loudness meter refused the sound");
  }
  // Raising a nearly silent loop to the target would take an enormous gain: from -60 to -16 LUFS
  // is already 44 dB.
  if (loop_level.integrated_lufs < -60) return Fail("the loop is silent");
  // Both parts get the same gain, so their relative level stays as rendered where the opening runs
  // into the loop. The loop's loudness decides it, and the opening can only lower it when its own
  // peak would pass the ceiling. With a peak of -1 dBTP and a ceiling of -2, the limit is
  // 10^(-1/20), about 0.891.
  double gain = assets::LevelGain(loop_level, lufs, ceiling);
  if (!parts.start.empty())
    gain = std::min(gain, std::pow(10.0, (ceiling - start_level.true_peak_db) / 20.0));
  for (auto* part : {&parts.start, &parts.loop})
    for (float& v : *part) v *= static_cast<float>(gain);

  // Taken after the gain, so the figures describe the samples that get encoded. The seam compares
  // the loop's end with its own beginning, and the largest step inside gives the measure to judge
  // it by. Both are only printed; no value makes the run fail.
  const float inside = music::LargestStep(parts.loop, render.channels);
  const float seam = music::SeamStep(parts.loop, parts.loop, render.channels);
  std::printf("kelvo-music: opening %.3f s, loop %.3f s at %d Hz\n",
              static_cast<double>(layout.start_frames) / render.rate,
              static_cast<double>(layout.loop_frames) / render.rate, render.rate);
  std::printf("kelvo-music: loop %.1f LUFS, %.1f dBTP as rendered; gain %+.2f dB\n",
              loop_level.integrated_lufs, loop_level.true_peak_db, Db(gain));
  std::printf("kelvo-music: loop seam step %.5f (largest inside %.5f)\n", seam, inside);
  if (!parts.start.empty()) {
    std::printf("kelvo-music: opening %.1f LUFS, %.1f dBTP as rendered; into the loop %.5f\n",
                start_level.integrated_lufs, start_level.true_peak_db,
                music::SeamStep(parts.start, parts.loop, render.channels));
  }

  // An empty result from the encoder counts as a failure just like a failed write, so the caller's
  // "cannot write" can mean either.
  const auto encode = [&](const std::vector<float>& part, const std::string& path) {
    const std::vector<uint8_t> ogg =
        assets::EncodeOggVorbis(part, render.channels, render.rate, static_cast<float>(quality));
    if (ogg.empty() || !WriteBytes(path, ogg)) return false;
    std::printf("kelvo-music: wrote %s (%zu bytes)\n", path.c_str(), ogg.size());
    return true;
  };
  // The loop is written first. If the opening then fails, the loop's file stays on disk although
  // the exit code is 1.
  if (!encode(parts.loop, args.at("--loop-out"))) return Fail("cannot write " + args.at("--loop-out"));
  if (!parts.start.empty() && !encode(parts.start, args.at("--start-out")))
    return Fail("cannot write " + args.at("--start-out"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 2 || std::string(argv[1]) != "cut") return Fail(std::string("no command given\n") + kUsage);
  std::map<std::string, std::string> args;
  // Arguments come in pairs, so i moves by two, and an option without a value or a word without
  // leading dashes stops the run. A repeated option keeps its last value. Names are not compared
  // with a list: a misspelt one is stored, and Cut then reports the option it was meant to be as
  // missing.
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 >= argc || std::string(argv[i]).rfind("--", 0) != 0)
      return Fail(std::string("unexpected argument ") + argv[i] + "\n" + kUsage);
    args[argv[i]] = argv[i + 1];
  }
  return Cut(args);
}
