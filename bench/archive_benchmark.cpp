// Compression and decompression throughput of the RAR 2.0 packer and the archive reader,
// in memory, on generated inputs of three kinds.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "media/archive.h"
#include "rar20_pack.h"
#include "rar_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Whole words are added until there are at least n bytes, so the cut to n may split the last one.
// std::mt19937 gives the same sequence for the same seed, which keeps the input, and so the
// packing ratio, equal from run to run.
Bytes Text(size_t n, uint32_t seed) {
  static const char* const kWords[] = {
      "the",  "ship", "sails",   "under", "a",     "night",  "sky",   "and",    "waves", "roll",
      "over", "deck", "cannons", "fire",  "smoke", "drifts", "birds", "circle", "the",   "mast"};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    std::string w = kWords[rng() % std::size(kWords)];
    b.insert(b.end(), w.begin(), w.end());
    b.push_back(rng() % 12 == 0 ? '\n' : ' ');
  }
  b.resize(n);
  return b;
}

// Records of 16 bytes, four floats copied in the machine's own layout: two slow waves, a random
// multiple of 0.01 below 1, and a constant.
Bytes Records(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  for (uint32_t i = 0; b.size() < n; ++i) {
    float v[4] = {std::sin(i * 0.01f), std::cos(i * 0.01f), float(rng() % 100) * 0.01f, 1.0f};
    const uint8_t* p = reinterpret_cast<const uint8_t*>(v);
    b.insert(b.end(), p, p + sizeof v);
  }
  b.resize(n);
  return b;
}

Bytes Mixed(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  for (int part = 0; b.size() < n; ++part) {
    size_t len = 8192 + rng() % 65536;
    Bytes piece = part % 3 == 0 ? Text(len, rng()) : part % 3 == 1 ? Records(len, rng()) : Bytes{};
    // Random bytes fill only a quarter of the drawn length, so on average they make up about 0.25
    // / 2.25, or 11 percent, of the result.
    if (part % 3 == 2) {
      for (size_t i = 0; i < len / 4; ++i) piece.push_back(static_cast<uint8_t>(rng()));
    }
    b.insert(b.end(), piece.begin(), piece.end());
  }
  b.resize(n);
  return b;
}

const Bytes& Input(int kind) {
  constexpr size_t kSize = 8 << 20;
  // The first call builds all three inputs, whichever kind is asked for. Both benchmarks call this
  // before their timed loop, so generation is not measured.
  static const Bytes text = Text(kSize, 1);
  static const Bytes records = Records(kSize, 2);
  static const Bytes mixed = Mixed(kSize, 3);
  return kind == 0 ? text : kind == 1 ? records : mixed;
}

const char* KindName(int kind) {
  return kind == 0 ? "text" : kind == 1 ? "records" : "mixed";
}

void BM_Pack(benchmark::State& state) {
  const Bytes& in = Input(static_cast<int>(state.range(0)));
  size_t packed = 0;
  kelvo::rarpack::PackerOptions options;
  options.optimal = state.range(1) != 0;
  for (auto _ : state) {
    // A new packer each time, so no state carries over between iterations; its construction is
    // part of the measured time.
    kelvo::rarpack::Rar20Packer packer(options);
    Bytes out = packer.Pack(in, false);
    packed = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  // Packed size as a percentage of the input: 2 MiB from these 8 MiB would give 25, and smaller is
  // better.
  state.counters["ratio_pct"] = 100.0 * static_cast<double>(packed) / in.size();
  state.SetLabel(std::string(KindName(static_cast<int>(state.range(0)))) +
                 (options.optimal ? ", optimal parse" : ", lazy (--fast)"));
}
BENCHMARK(BM_Pack)->ArgsProduct({{0, 1, 2}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Extract(benchmark::State& state) {
  const Bytes& in = Input(static_cast<int>(state.range(0)));
  kelvo::rarpack::VectorSink sink;
  kelvo::rarpack::RarWriter writer(sink, {});
  writer.Begin();
  writer.Add("data.bin", in, 0);
  writer.Finish();
  // The block points into sink.data, so the sink must stay alive and unchanged while readers use
  // it.
  TArchiveBlock block{sink.data.data(), static_cast<uint32_t>(sink.data.size()), 0};
  std::vector<uint8_t> out;
  for (auto _ : state) {
    // Next moves a reader forward, so each iteration needs a fresh one to reach data.bin again.
    kelvo::media::ArchiveReader reader(block);
    kelvo::media::ArchiveEntryInfo entry;
    if (!reader.Next(entry) || reader.Extract(out) != kelvo::media::ExtractStatus::kOk) {
      state.SkipWithError("extraction failed");
      // SkipWithError does not leave the loop by itself.
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.SetLabel(KindName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_Extract)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
