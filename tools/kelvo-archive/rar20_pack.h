#pragma once
// RAR 2.0 compressor (unpack version 20, LZ mode; never multimedia): LZ77 over a 1 MiB
// window, parsed optimally (or lazily, faster) with the decoder's repeat-distance and
// short-distance symbols, and per-block Huffman tables. Entries of a solid archive share
// the window, the distance ring and the tables; no match crosses an entry boundary and
// every entry ends on a byte boundary.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kelvo::rarpack {

struct PackerOptions {
  uint32_t searchDepth = 24;        // match-finder tree nodes visited per position
  uint32_t niceLength = 48;         // optimal parse: a match this long is taken at once
  uint32_t lazyLength = 64;         // lazy parse: a match this long is taken at once
  uint32_t blockTokens = 1u << 15;  // literals and matches per Huffman block
  bool solid = false;               // later entries may continue this one's stream
  bool optimal = true;              // cheapest parse by dynamic programming, else lazy matching
};

class Rar20Packer {
 public:
  explicit Rar20Packer(const PackerOptions& options = {});
  ~Rar20Packer();
  Rar20Packer(const Rar20Packer&) = delete;
  Rar20Packer& operator=(const Rar20Packer&) = delete;

  // Packs one entry. continueSolid keeps the window, distances and tables of the previous
  // Pack call (the stream then starts with symbol 269); otherwise the stream starts with
  // a table and refers to nothing before the entry.
  std::vector<uint8_t> Pack(std::span<const uint8_t> data, bool continueSolid);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kelvo::rarpack
