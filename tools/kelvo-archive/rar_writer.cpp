/*
 * Builds the archive one block at a time: each header is assembled as little-endian bytes, sealed
 * with its checksum and handed to the sink, with an entry's data right behind it. Begin must come
 * first and Finish last, with the entries in between. Both ways of adding an entry run the same
 * checks and end in the same write routine, which decides between packed and stored data. In a
 * solid archive, whether the last entry ended up packed decides if the next one continues its
 * stream.
 */
#include "rar_writer.h"

#include <algorithm>
#include <ctime>

#include "media/archive.h"
#include "media/crc32.h"
#include "media/rar_format.h"
#include "media/rar_names.h"

namespace kelvo::rarpack {
namespace {

using namespace kelvo::media::rar;  // NOLINT: the format's own constants
constexpr uint16_t kFileHasData = kelvo::media::kEntryHasData;
constexpr uint16_t kFileSolid = kelvo::media::kEntrySolid;
constexpr uint16_t kFileDict1M = 0x0080;
constexpr uint16_t kEndFlags = 0x4000;
constexpr uint8_t kHostWindows = 2;
constexpr uint8_t kUnpackVersion = 20;
constexpr uint64_t kMaxArchive = 0xFFFFFFFFu;  // readers hold the size in 32 bits

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}

void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// Fills in HEAD_CRC: the low half of the CRC-32 of everything after it.
void SealHeader(std::vector<uint8_t>& h) {
  // The first two bytes are the checksum's own place, so this must run after the last field is in;
  // a byte changed later would no longer match the checksum.
  uint32_t crc = kelvo::media::Crc32(h.data() + 2, h.size() - 2);
  h[0] = static_cast<uint8_t>(crc);
  h[1] = static_cast<uint8_t>(crc >> 8);
}

// The header's name: the UTF-8 name itself (which unar and Unix RAR read as it is) and,
// for a name beyond ASCII, a NUL and the Unicode name that RAR software on Windows shows.
std::vector<uint8_t> NameField(std::string_view name) {
  std::vector<uint8_t> field(name.begin(), name.end());
  const bool ascii = std::all_of(name.begin(), name.end(),
                                 [](char c) { return static_cast<uint8_t>(c) < 0x80; });
  std::u16string wide;
  // A name that does not convert stays as plain bytes. Write tells the two cases apart by the
  // field's length, so only the Unicode form may make it longer than the name.
  if (ascii || !kelvo::media::Utf8ToUtf16(name, &wide)) return field;
  field.push_back(0);
  const std::vector<uint8_t> encoded = kelvo::media::EncodeUnicodeName(name, wide);
  field.insert(field.end(), encoded.begin(), encoded.end());
  return field;
}

// These 7 bytes open each block: checksum still zero, type, flags, size. `size` covers the whole
// header, these bytes included, but not the data behind it.
std::vector<uint8_t> BlockStart(uint8_t type, uint16_t flags, uint16_t size) {
  std::vector<uint8_t> h = {0, 0, type};
  Put16(h, flags);
  Put16(h, size);
  return h;
}

}  // namespace

RarWriter::RarWriter(ByteSink& sink, const WriterOptions& options)
    : sink_(sink), options_(options) {}

bool RarWriter::Put(std::span<const uint8_t> bytes) {
  written_ += bytes.size();
  return sink_.Write(bytes);
}

bool RarWriter::Begin() {
  // 13 bytes: the 7 common ones, then 2 and 4 zero bytes.
  std::vector<uint8_t> h = BlockStart(kTypeMain, options_.solid ? kMainSolid : 0, 13);
  Put16(h, 0);
  Put32(h, 0);
  SealHeader(h);
  return Put(kMarker) && Put(h);
}

EntryResult RarWriter::Add(std::string_view name, std::span<const uint8_t> data, uint32_t dosTime,
                           uint32_t attributes) {
  EntryResult r = Check(name, data);
  if (!r.error.empty()) return r;
  bool continues = options_.solid && havePacked_;
  std::vector<uint8_t> packed;
  // Empty data skips the packer and leaves `packed` empty, which Write takes as a request to
  // store.
  if (!options_.store && !data.empty()) {
    if (!packer_) {
      PackerOptions packerOptions = options_.packer;
      packerOptions.solid = options_.solid;
      packer_ = std::make_unique<Rar20Packer>(packerOptions);
    }
    packed = packer_->Pack(data, continues);
  }
  return Write(name, data, packed, continues, dosTime, attributes);
}

EntryResult RarWriter::AddPacked(std::string_view name, std::span<const uint8_t> data,
                                 std::span<const uint8_t> packed, uint32_t dosTime,
                                 uint32_t attributes) {
  EntryResult r = Check(name, data);
  if (!r.error.empty()) return r;
  if (options_.solid) {
    r.error = "entries of a solid archive must be packed in order by the writer";
    return r;
  }
  return Write(name, data, options_.store ? std::span<const uint8_t>() : packed, false, dosTime,
               attributes);
}

EntryResult RarWriter::Check(std::string_view name, std::span<const uint8_t> data) const {
  // A pass leaves `error` empty but `ok` still false, so callers must test `error`.
  EntryResult r;
  if (name.empty() || name.size() > kMaxNameBytes) {
    r.error = "name is empty or longer than " + std::to_string(kMaxNameBytes) + " bytes";
  } else if (data.size() > 0xFFFFFFFFu) {
    r.error = "file is 4 GiB or larger, which RAR 2.0 cannot hold";
  }
  return r;
}

EntryResult RarWriter::Write(std::string_view name, std::span<const uint8_t> data,
                             std::span<const uint8_t> packed, bool continues, uint32_t dosTime,
                             uint32_t attributes) {
  EntryResult r;
  // A tie counts as no gain: 100 bytes packed to 100 are stored. The empty case covers empty files
  // and store mode.
  bool store = packed.empty() || packed.size() >= data.size();
  std::span<const uint8_t> body = store ? data : packed;
  const std::vector<uint8_t> nameField = NameField(name);
  const bool unicode = nameField.size() != name.size();
  // 32 is the 7 common bytes plus the 25 bytes of fixed fields below; a 10-byte name gives 42.
  uint32_t headSize = static_cast<uint32_t>(32 + nameField.size());
  // The extra 7 keep room for the end block, so Finish still fits. The sum is 64-bit and cannot
  // wrap.
  if (written_ + headSize + body.size() + 7 > kMaxArchive) {
    r.error = "archive would reach 4 GiB, which the reader cannot hold";
    return r;
  }
  // A packed entry after a stored one starts afresh: some readers cannot carry a solid
  // stream across a stored entry.
  havePacked_ = !store;

  uint16_t flags = kFileHasData | kFileDict1M | (continues && !store ? kFileSolid : 0) |
                   (unicode ? kelvo::media::kEntryUnicodeName : 0);
  std::vector<uint8_t> h = BlockStart(kTypeFile, flags, static_cast<uint16_t>(headSize));
  Put32(h, static_cast<uint32_t>(body.size()));
  Put32(h, static_cast<uint32_t>(data.size()));
  h.push_back(kHostWindows);
  // The checksum is of the unpacked data, even when the body is packed.
  Put32(h, kelvo::media::Crc32(data.data(), data.size()));
  Put32(h, dosTime);
  h.push_back(kUnpackVersion);
  r.method = store ? kMethodStore : kMethodNormal;
  h.push_back(r.method);
  Put16(h, static_cast<uint32_t>(nameField.size()));
  Put32(h, attributes);
  h.insert(h.end(), nameField.begin(), nameField.end());
  SealHeader(h);
  if (!Put(h) || !Put(body)) {
    r.error = "write failed";
    return r;
  }
  r.ok = true;
  r.packedSize = static_cast<uint32_t>(body.size());
  return r;
}

bool RarWriter::Finish() {
  std::vector<uint8_t> h = BlockStart(kTypeEnd, kEndFlags, 7);
  SealHeader(h);
  return Put(h);
}

uint32_t DosTime(int64_t unixSeconds, bool utc) {
  constexpr int64_t kMin = 315532800;   // 1980-01-01 00:00:00 UTC
  constexpr int64_t kMax = 4354819198;  // 2107-12-31 23:59:58 UTC
  int64_t t = unixSeconds < kMin ? kMin : (unixSeconds > kMax ? kMax : unixSeconds);
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  if ((utc ? gmtime_r(&tt, &tm) : localtime_r(&tt, &tm)) == nullptr) return 0x00210000;
  // Local time can still fall outside the DOS range near the limits.
  if (tm.tm_year < 80) return 0x00210000;   // 1980-01-01 00:00:00
  // The year since 1980 has 7 bits, so 207 - 80 = 127 is the last one that fits.
  if (tm.tm_year > 207) return 0xFF9FBF7D;  // 2107-12-31 23:59:58
  uint32_t date = (static_cast<uint32_t>(tm.tm_year - 80) << 9) |
                  (static_cast<uint32_t>(tm.tm_mon + 1) << 5) | static_cast<uint32_t>(tm.tm_mday);
  // Seconds are kept in steps of two: 13:45:31 becomes 13 << 11 | 45 << 5 | 15 = 0x6DAF, which
  // reads back as 13:45:30.
  uint32_t time = (static_cast<uint32_t>(tm.tm_hour) << 11) |
                  (static_cast<uint32_t>(tm.tm_min) << 5) | static_cast<uint32_t>(tm.tm_sec / 2);
  return (date << 16) | time;
}

}  // namespace kelvo::rarpack
