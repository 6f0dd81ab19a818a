#pragma once
// Entry names beyond ASCII. RAR software on Windows stores a name twice: an 8-bit one in
// the OEM code page (with "?" where a character has no code) and, when header flag 0x200
// is set, after a NUL byte, the UTF-16 name in a compact encoding against the 8-bit one.
// Without the NUL, the flag marks a name that is UTF-8 itself. This decodes both to UTF-8
// and encodes the compact form for the packer; the saver's own look-ups use the 8-bit
// names and never need it. Nothing here reads outside the field it is given.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::media {

// Header flag: the name field carries a Unicode name.
inline constexpr uint16_t kEntryUnicodeName = 0x0200;
// Longest decoded name, in UTF-16 code units.
inline constexpr size_t kMaxUnicodeNameUnits = 1024;

// The UTF-8 name of a whole name field whose header has kEntryUnicodeName. False, with the
// reason in *why, when the field is damaged: the encoding ends inside an operation, copies
// past the 8-bit name, decodes to nothing, to a NUL, to a broken surrogate pair or to more
// than kMaxUnicodeNameUnits units, or (without the NUL) is not valid UTF-8.
bool DecodeUnicodeName(std::span<const uint8_t> field, std::string* utf8, std::string* why);

// The compact encoding of `wide` (without the leading 8-bit name and NUL) against the
// 8-bit name `narrow`. Decodes back to exactly `wide`.
std::vector<uint8_t> EncodeUnicodeName(std::string_view narrow, std::u16string_view wide);

// UTF-8 to UTF-16; false for text that is not valid UTF-8 (overlong forms, surrogates and
// values past U+10FFFF included).
bool Utf8ToUtf16(std::string_view utf8, std::u16string* out);
// UTF-16 to UTF-8; false for a broken surrogate pair.
bool Utf16ToUtf8(std::u16string_view wide, std::string* out);

// An 8-bit name as UTF-8: valid UTF-8 stays as it is; anything else is read as Latin-1,
// which keeps distinct names distinct.
std::string EightBitNameAsUtf8(std::string_view name);

}  // namespace kelvo::media
