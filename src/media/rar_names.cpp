/*
 * Converts an archive entry's name field to UTF-8 and builds the compact two-bit-operation form
 * for writing. DecodeUnicodeName splits the field at its first NUL: without one the bytes are
 * checked as UTF-8 and kept, otherwise DecodeCompact rebuilds UTF-16 from the part after the NUL,
 * borrowing bytes from the part before it, and Utf16ToUtf8 converts the result. EncodeUnicodeName
 * writes the same operations, so its flag order and count offset must stay in step with
 * DecodeCompact. The functions share no state; each works on its arguments and reports damage by
 * returning false.
 */
#include "media/rar_names.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kelvo::media {
namespace {

// The four operations of the compact encoding, two bits each, four to a flag byte (high
// bits first).
enum Op : unsigned {
  kLowByte = 0,      // one byte: the unit, high byte 0
  kWithHigh = 1,     // one byte: the low byte under the field's common high byte
  kWholeUnit = 2,    // two bytes: low, then high
  kFromNarrow = 3,   // a count (+2) of units taken from the 8-bit name at the same
                     // positions; with bit 0x80, a correction byte added to each, under the
                     // common high byte
};

bool IsHighSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Writes c without checking it, so callers must pass neither a surrogate nor a value above
// U+10FFFF. U+20AC takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes the compact form that follows the NUL.
bool DecodeCompact(std::span<const uint8_t> narrow, std::span<const uint8_t> enc,
                   std::u16string* wide, std::string* why) {
  auto fail = [why](const char* reason) {
    if (why != nullptr) *why = reason;
    return false;
  };
  if (enc.empty()) return fail("the Unicode part is empty");
  // The first byte is the high byte shared by kWithHigh and corrected copies: 0x04 here turns a
  // later 0x10 into U+0410.
  const char16_t high = static_cast<char16_t>(enc[0] << 8);
  size_t pos = 1;
  unsigned flags = 0;
  int ops_left = 0;
  // Only tests for n more bytes, without advancing. The loop condition already guarantees the
  // first byte of an operation, so just the longer ones ask.
  auto take = [&](size_t n) { return pos + n <= enc.size(); };
  while (pos < enc.size()) {
    if (ops_left == 0) {
      flags = enc[pos++];
      ops_left = 4;
      continue;  // a flag byte at the very end starts nothing
    }
    // Bits shifted above the low byte stay in flags, and the mask with 3 drops them.
    const unsigned op = (flags >> 6) & 3;
    flags <<= 2;
    --ops_left;
    switch (op) {
      case kLowByte:
        wide->push_back(enc[pos++]);
        break;
      case kWithHigh:
        wide->push_back(static_cast<char16_t>(high | enc[pos++]));
        break;
      case kWholeUnit:
        if (!take(2)) return fail("the Unicode part ends inside a character");
        wide->push_back(static_cast<char16_t>(enc[pos] | (enc[pos + 1] << 8)));
        pos += 2;
        break;
      case kFromNarrow: {
        const uint8_t length = enc[pos++];
        const bool corrected = (length & 0x80) != 0;
        uint8_t correction = 0;
        if (corrected) {
          if (!take(1)) return fail("the Unicode part ends inside a copy");
          correction = enc[pos++];
        }
        const size_t count = static_cast<size_t>(length & 0x7F) + 2;
        // The output length doubles as the position in the 8-bit name, so this test covers each
        // narrow[] read in the copy below. With 5 units written and a count of 4, the 8-bit name
        // needs at least 9 bytes.
        if (wide->size() + count > narrow.size()) {
          return fail("the Unicode part copies past the end of the 8-bit name");
        }
        for (size_t i = 0; i < count; ++i) {
          const uint8_t byte = narrow[wide->size()];
          // The sum is cut to a byte before the high byte joins it, so a carry never reaches the
          // high half: 0xF0 + 0x20 gives 0x10.
          wide->push_back(corrected ? static_cast<char16_t>(high | uint8_t(byte + correction))
                                    : static_cast<char16_t>(byte));
        }
        break;
      }
    }
    // Checked after each operation, so the string can pass the limit by one copy, 129 units at
    // most, before decoding stops.
    if (wide->size() > kMaxUnicodeNameUnits) return fail("the Unicode name is too long");
  }
  if (wide->empty()) return fail("the Unicode name is empty");
  if (std::find(wide->begin(), wide->end(), u'\0') != wide->end()) {
    return fail("the Unicode name holds a NUL");
  }
  return true;
}

}  // namespace

// On failure *out keeps the units decoded before the bad sequence, so callers must not use it
// after false.
bool Utf8ToUtf16(std::string_view utf8, std::u16string* out) {
  out->clear();
  size_t i = 0;
  while (i < utf8.size()) {
    const auto b0 = static_cast<uint8_t>(utf8[i]);
    size_t extra = 0;
    char32_t c = 0;
    // The smallest value that needs this sequence length. C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    char32_t least = 0;
    if (b0 < 0x80) {
      c = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      extra = 1;
      c = b0 & 0x1F;
      least = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2;
      c = b0 & 0x0F;
      least = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3;
      c = b0 & 0x07;
      least = 0x10000;
    } else {
      return false;
    }
    // Since i is below the size, the subtraction cannot wrap, and the loop below stays inside the
    // text.
    if (extra > utf8.size() - 1 - i) return false;  // cut short
    for (size_t k = 1; k <= extra; ++k) {
      const auto b = static_cast<uint8_t>(utf8[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      c = (c << 6) | (b & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 here: the top ten bits 0x3D give D83D, the low ten 0x200 give DE00.
      c -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(c));
    }
    i += extra + 1;
  }
  return true;
}

bool Utf16ToUtf8(std::u16string_view wide, std::string* out) {
  out->clear();
  for (size_t i = 0; i < wide.size(); ++i) {
    const char16_t u = wide[i];
    if (IsHighSurrogate(u)) {
      // A high surrogate needs its low partner right behind it; the extra ++i below then consumes
      // both.
      if (i + 1 >= wide.size() || !IsLowSurrogate(wide[i + 1])) return false;
      AppendUtf8(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(wide[i + 1]) - 0xDC00), out);
      ++i;
    } else if (IsLowSurrogate(u)) {
      return false;
    } else {
      AppendUtf8(u, out);
    }
  }
  return true;
}

bool DecodeUnicodeName(std::span<const uint8_t> field, std::string* utf8, std::string* why) {
  utf8->clear();
  if (field.empty()) {
    if (why != nullptr) *why = "the name field is empty";
    return false;
  }
  const auto* nul = static_cast<const uint8_t*>(std::memchr(field.data(), 0, field.size()));
  if (nul == nullptr) {
    // No NUL: the name is UTF-8 itself.
    std::u16string check;
    const std::string_view text(reinterpret_cast<const char*>(field.data()), field.size());
    // The UTF-16 copy serves validation and the length limit, which counts units and not bytes;
    // the original bytes are what is returned.
    if (text.empty() || !Utf8ToUtf16(text, &check)) {
      if (why != nullptr) *why = "the UTF-8 name is not valid UTF-8";
      return false;
    }
    if (check.size() > kMaxUnicodeNameUnits) {
      if (why != nullptr) *why = "the Unicode name is too long";
      return false;
    }
    utf8->assign(text);
    return true;
  }
  const size_t narrow_size = static_cast<size_t>(nul - field.data());
  std::u16string wide;
  // A NUL at the very end leaves an empty second part, which DecodeCompact refuses.
  if (!DecodeCompact(field.first(narrow_size), field.subspan(narrow_size + 1), &wide, why)) {
    return false;
  }
  if (!Utf16ToUtf8(wide, utf8)) {
    if (why != nullptr) *why = "the Unicode name holds a broken surrogate pair";
    // The conversion may have written a prefix before it met the bad pair.
    utf8->clear();
    return false;
  }
  return true;
}

std::vector<uint8_t> EncodeUnicodeName(std::string_view narrow, std::u16string_view wide) {
  // The high byte most characters share saves a byte each.
  std::array<size_t, 256> counts{};
  for (char16_t u : wide) {
    // Units with high byte 0 are left out because kLowByte already stores them in one byte.
    if (u >> 8) ++counts[u >> 8];
  }
  const auto common = static_cast<uint8_t>(std::max_element(counts.begin(), counts.end()) -
                                           counts.begin());
  std::vector<uint8_t> out = {common};
  // An index, not a pointer, because push_back may move the buffer. Starting at four used
  // operations makes the first one open a flag byte.
  size_t flag_at = 0;
  int ops_in_flag = 4;
  auto op = [&](unsigned code) {
    if (ops_in_flag == 4) {
      flag_at = out.size();
      out.push_back(0);
      ops_in_flag = 0;
    }
    // Fills from the top: kFromNarrow followed by kWithHigh gives 0xC0 | 0x10 = 0xD0.
    out[flag_at] = static_cast<uint8_t>(out[flag_at] | (code << (6 - 2 * ops_in_flag)));
    ++ops_in_flag;
  };
  size_t i = 0;
  while (i < wide.size()) {
    // Units equal to the 8-bit name's bytes at the same positions: copied, up to 129 at once.
    size_t run = 0;
    while (i + run < wide.size() && i + run < narrow.size() && run < 129 &&
           wide[i + run] == static_cast<uint8_t>(narrow[i + run])) {
      ++run;
    }
    // A copy cannot express fewer than two units, and one matching unit costs no more as kLowByte.
    // The limit of 129 stores as 127, which leaves bit 0x80 clear, so no correction byte follows.
    if (run >= 2) {
      op(kFromNarrow);
      out.push_back(static_cast<uint8_t>(run - 2));
      i += run;
      continue;
    }
    const char16_t u = wide[i++];
    if ((u >> 8) == 0) {
      op(kLowByte);
      out.push_back(static_cast<uint8_t>(u));
    } else if ((u >> 8) == common) {
      op(kWithHigh);
      out.push_back(static_cast<uint8_t>(u));
    } else {
      op(kWholeUnit);
      out.push_back(static_cast<uint8_t>(u));
      out.push_back(static_cast<uint8_t>(u >> 8));
    }
  }
  return out;
}

std::string EightBitNameAsUtf8(std::string_view name) {
  std::u16string check;
  if (Utf8ToUtf16(name, &check)) return std::string(name);
  std::string out;
  // The cast keeps bytes from 0x80 up from turning negative where char is signed; 0xE9 becomes C3
  // A9.
  for (char c : name) AppendUtf8(static_cast<uint8_t>(c), &out);
  return out;
}

}  // namespace kelvo::media
