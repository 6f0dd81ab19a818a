#pragma once
// The RAR 2.0 alphabets: main table symbols, base/extra-bit tables for lengths and
// distances, and the mapping from a value to its code.

#include <array>
#include <bit>
#include <cstdint>

namespace kelvo::rarpack {

inline constexpr int kMainSymbols = 298;
inline constexpr int kDistSymbols = 48;
inline constexpr int kRepLenSymbols = 28;
inline constexpr int kTableSize = kMainSymbols + kDistSymbols + kRepLenSymbols;  // 374
inline constexpr int kBitLenSymbols = 19;
inline constexpr int kMaxCodeBits = 15;

inline constexpr uint16_t kSymRepeatLast = 256;  // last length and distance again
inline constexpr uint16_t kSymRing = 257;        // 257..260: ring distance 1..4 back
inline constexpr uint16_t kSymShort = 261;       // 261..268: length 2, distance <= 256
inline constexpr uint16_t kSymNewTable = 269;
inline constexpr uint16_t kSymMatch = 270;  // 270..297: length code of a full match

inline constexpr uint32_t kWindowSize = 0x100000;
inline constexpr uint32_t kMaxDistance = kWindowSize - 1;

struct CodeTable28 {
  std::array<uint8_t, 28> bits{};
  std::array<uint16_t, 28> base{};
};

constexpr CodeTable28 MakeLengthTable() {
  CodeTable28 t;
  for (int i = 0; i < 28; ++i) t.bits[i] = static_cast<uint8_t>(i < 8 ? 0 : (i - 4) / 4);
  for (int i = 1; i < 28; ++i)
    t.base[i] = static_cast<uint16_t>(t.base[i - 1] + (1 << t.bits[i - 1]));
  return t;
}
inline constexpr CodeTable28 kLength = MakeLengthTable();

struct DistTable {
  std::array<uint8_t, kDistSymbols> bits{};
  std::array<uint32_t, kDistSymbols> base{};
};

constexpr DistTable MakeDistTable() {
  DistTable t;
  for (int i = 0; i < kDistSymbols; ++i) {
    int b = i / 2 - 1;
    t.bits[i] = static_cast<uint8_t>(b < 0 ? 0 : (b > 16 ? 16 : b));
  }
  for (int i = 1; i < kDistSymbols; ++i) t.base[i] = t.base[i - 1] + (1u << t.bits[i - 1]);
  return t;
}
inline constexpr DistTable kDist = MakeDistTable();

inline constexpr std::array<uint8_t, 8> kShortBits = {2, 2, 3, 4, 5, 6, 6, 6};
inline constexpr std::array<uint8_t, 8> kShortBase = {0, 4, 8, 16, 32, 64, 128, 192};

// Code of a length value 0..255 (a length minus its offset).
constexpr int LengthCode(uint32_t value) {
  if (value < 8) return static_cast<int>(value);
  int top = std::bit_width(value) - 1;  // 3..7
  return 8 + 4 * (top - 3) + static_cast<int>((value >> (top - 2)) & 3);
}

// Code of a distance minus one, 0..0xFFFFF.
constexpr int DistCode(uint32_t value) {
  if (value < 4) return static_cast<int>(value);
  if (value >= 0x40000) return 36 + static_cast<int>((value - 0x40000) >> 16);
  int top = std::bit_width(value) - 1;
  return 2 * top + static_cast<int>((value >> (top - 1)) & 1);
}

// Code of a short distance minus one, 0..255.
constexpr int ShortCode(uint32_t value) {
  if (value < 8) return static_cast<int>(value >> 2);
  if (value >= 192) return 7;
  return std::bit_width(value) - 2;  // 8..15 -> 2, 16..31 -> 3, ..., 128..191 -> 6
}

// The decoder lengthens matches by distance; these are the amounts it adds.
constexpr uint32_t MatchLengthBonus(uint32_t dist) {
  return (dist >= 0x2000 ? 1u : 0u) + (dist >= 0x40000 ? 1u : 0u);
}
constexpr uint32_t RingLengthBonus(uint32_t dist) {
  return (dist >= 0x101 ? 1u : 0u) + MatchLengthBonus(dist);
}

}  // namespace kelvo::rarpack
