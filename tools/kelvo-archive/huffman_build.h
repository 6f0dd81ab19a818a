#pragma once
// Code lengths for canonical Huffman codes with a length limit, and the canonical codes
// themselves (shorter codes first, then symbol order; sent most significant bit first).

#include <cstdint>
#include <span>
#include <vector>

namespace kelvo::rarpack {

// Optimal code lengths (package-merge) no longer than maxBits; 0 for symbols of frequency
// 0. A single used symbol gets length 1. Requires 1 <= maxBits <= 30 and fewer than
// 2^maxBits used symbols.
std::vector<uint8_t> LimitedCodeLengths(std::span<const uint32_t> freqs, int maxBits);

// Canonical codes for the given lengths (0 = unused, code left 0).
std::vector<uint32_t> CanonicalCodes(std::span<const uint8_t> lengths);

}  // namespace kelvo::rarpack
