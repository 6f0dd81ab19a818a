/*
 * Walks a RAR archive held in memory, header by header, and unpacks entries from it. ArchiveReader
 * is the core: its constructor passes the marker and main header, NextHeader parses a file header
 * into current_ and marks it pending, and Decode unpacks that entry once and checks its CRC-32.
 * The free functions build on it with a fresh reader per call. ExtractFile and StoredFileSize ask
 * the override files first, then look the name up in the archive. In a solid archive entries must
 * be decoded in order, because they share one unpacker. CheckArchiveLayout makes its own walk and
 * collects phrases instead of stopping silently.
 */
#include "media/archive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "media/crc32.h"
#include "media/log.h"
#include "media/media_source.h"
#include "media/rar20_unpack.h"
#include "media/rar_format.h"
#include "media/rar_names.h"

namespace kelvo::media {
namespace {

using namespace rar;  // NOLINT: the format's own constants
// Caps how much of the 8-bit name is taken, whatever length the header claims.
constexpr size_t kMaxStoredName = 259;
// Larger than the cap on stored names, so a requested name of more than 259 characters matches no
// entry.
constexpr size_t kMaxComparedName = 512;

// RAR 2.0 emits at most a few hundred bytes per coded bit; anything claiming far more
// output than that is damaged, and allocating for it would only waste memory.
constexpr uint64_t kMaxExpansion = 4096;
// Leaves room for tiny entries: with 10 packed bytes present, up to 10 * 4096 + 65536 = 106496
// bytes of output are accepted.
constexpr uint64_t kExpansionSlack = 65536;

// Put together byte by byte, so header fields can be read at odd addresses and on a host of either
// byte order: 34 12 gives 0x1234.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A header's checksum: the low half of the CRC-32 of everything after the field.
bool HeaderCrcOk(const uint8_t* header, uint32_t size) {
  // The size must be at least 2, or the subtraction wraps; both callers pass at least a full fixed
  // header.
  return uint16_t(Crc32(header + 2, size - 2)) == Le16(header);
}

// What a failed extraction tells: a cut entry reads as a checksum failure, but its real
// trouble is the missing data.
std::string DescribeFailure(const ArchiveEntryInfo& e, ExtractStatus status) {
  if ((e.flags & kEntryHasData) && e.dataAvailable < e.packedSize) {
    return "cut short (" + std::to_string(e.dataAvailable) + " of " + std::to_string(e.packedSize) +
           " packed bytes are there)";
  }
  if (status == ExtractStatus::kBadVersion) {
    return "unpack version " + std::to_string(e.unpackVersion) +
           ", not one of RAR 1.3 to 2.0, cannot be unpacked";
  }
  return ExtractStatusText(status);
}

void ReportFailure(const ArchiveEntryInfo& e, ExtractStatus status) {
  TLog::Instance().Problem("archive entry %s: %s", e.DisplayName().c_str(),
                           DescribeFailure(e, status).c_str());
}

// The range must lie inside the block, with end not below start. The text stops at the first NUL,
// so what follows the 8-bit name in the field is left out.
std::string Quoted(const uint8_t* data, uint32_t start, uint32_t end) {
  const auto* text = reinterpret_cast<const char*>(data + start);
  return EightBitNameAsUtf8(
      std::string(text, strnlen(text, std::min<size_t>(end - start, kMaxStoredName))));
}

}  // namespace

std::vector<std::string> CheckArchiveLayout(const TArchiveBlock& block) {
  // A damaged archive can fail every header after the first bad one: a few say enough.
  constexpr size_t kMaxProblems = 8;
  std::vector<std::string> problems;
  // A null block is treated as an empty one and gives no problems, whatever its size field says.
  const uint8_t* d = block.data;
  const uint32_t size = d != nullptr ? block.size : 0;
  if (size == 0) return problems;
  if (size < sizeof(kMarker) || std::memcmp(d, kMarker, sizeof(kMarker)) != 0) {
    problems.push_back("has no RAR marker at its start");
    return problems;
  }
  // Kept in 64 bits: a header size plus a packed size near 4 GiB would wrap a 32-bit position and
  // send the walk backwards.
  uint64_t pos = sizeof(kMarker);
  if (size - pos < kMainHeaderSize) {
    problems.push_back("ends inside its main header");
    return problems;
  }
  const uint16_t mainSize = Le16(d + pos + 5);
  // A main header with a comment inside is checksummed in ways that differ between
  // versions; only the plain one is checked.
  if (mainSize == kMainHeaderSize && !HeaderCrcOk(d + pos, kMainHeaderSize)) {
    problems.push_back("main header fails its checksum");
  }
  // A main header that claims less than its fixed size still moves the walk past the fixed part,
  // as the reader does.
  pos += std::max<uint16_t>(mainSize, kMainHeaderSize);
  // The limit is tested once per block, and one file block can add two phrases (checksum and cut
  // data), so the list can reach nine.
  while (pos < size && problems.size() < kMaxProblems) {
    const std::string where = " at byte " + std::to_string(pos);
    if (size - pos < 7) {
      problems.push_back("ends inside a block header" + where);
      break;
    }
    const uint8_t* h = d + pos;
    const uint8_t type = h[2];
    const uint16_t flags = Le16(h + 3);
    const uint16_t headerSize = Le16(h + 5);
    if (type == kTypeEnd || type == kTypeSubBlock) break;  // where the reader stops too
    if (headerSize < 7 || (type == kTypeFile && headerSize < kFileHeaderSize)) {
      problems.push_back("has a block header of " + std::to_string(headerSize) + " bytes" + where +
                         ": nothing after it can be read");
      break;
    }
    // From here on the whole header is known to be present, so the name and checksum reads below
    // stay inside the block, and size - pos - headerSize cannot wrap.
    if (size - pos < headerSize) {
      problems.push_back("ends inside a block header" + where);
      break;
    }
    const uint32_t added = (flags & kEntryHasData) ? Le32(h + 7) : 0;
    if (type == kTypeFile) {
      const uint16_t nameSize = Le16(h + 26);
      // A name size larger than the header has room for is cut at the header's end.
      const uint32_t nameEnd = std::min<uint32_t>(headerSize, kFileHeaderSize + nameSize);
      const std::string name = Quoted(d, uint32_t(pos) + kFileHeaderSize, uint32_t(pos) + nameEnd);
      // A bad checksum is only noted: the walk goes on by the header's own sizes, which may still
      // lead to the next block.
      if (!HeaderCrcOk(h, headerSize)) {
        problems.push_back("header of entry " + name + where + " fails its checksum");
      }
      if (uint64_t(size) - pos - headerSize < added) {
        problems.push_back("ends inside the data of entry " + name + " (" +
                           std::to_string(uint64_t(size) - pos - headerSize) + " of " +
                           std::to_string(added) + " packed bytes are there)");
        break;
      }
    }
    pos += uint64_t(headerSize) + added;
  }
  return problems;
}

std::string ArchiveEntryInfo::DisplayName() const {
  return unicodeName.empty() ? EightBitNameAsUtf8(name) : unicodeName;
}

const char* ExtractStatusText(ExtractStatus status) {
  switch (status) {
    case ExtractStatus::kOk:
      return "ok";
    case ExtractStatus::kBadVersion:
      return "unsupported unpack version (only RAR 1.3 to 2.0 entries can be read)";
    case ExtractStatus::kBadChecksum:
      return "checksum mismatch (damaged, encrypted or pre-2.0 packed data)";
    case ExtractStatus::kOutOfMemory:
      return "out of memory";
    case ExtractStatus::kDamaged:
      return "damaged entry header (impossible sizes)";
  }
  // Reached only by a value outside the enumeration.
  return "unknown error";
}

// Changes ASCII letters only, without regard to the locale; bytes above 127 pass unchanged.
// "Data\cfg\text.txt" becomes "DATA_CFG_TEXT.TXT". Null gives an empty string.
std::string NormalizeArchiveName(const char* name) {
  std::string out;
  if (name == nullptr) return out;
  for (size_t i = 0; i < kMaxComparedName && name[i] != '\0'; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '\\' || c == '/') {
      out += '_';
    } else if (c >= 'a' && c <= 'z') {
      out += char(c - 'a' + 'A');
    } else {
      out += char(c);
    }
  }
  return out;
}

// Works on its own copy of the block, rewound to the start, so the caller's position neither
// matters nor moves.
ArchiveReader::ArchiveReader(const TArchiveBlock& block) : block_(block) {
  block_.position = 0;
  if (block_.data == nullptr) block_.size = 0;
  uint8_t marker[sizeof(kMarker)];
  if (Read(marker, sizeof(marker)) && std::memcmp(marker, kMarker, sizeof(kMarker)) == 0) {
    hasMarker_ = true;
    uint8_t main[kMainHeaderSize];
    // The one case that leaves headerOk_ false: the marker is there but the main header is cut
    // off.
    if (!Read(main, sizeof(main))) {
      ended_ = true;
      return;
    }
    solid_ = (Le16(main + 3) & kMainSolid) != 0;
    const uint16_t headerSize = Le16(main + 5);
    // Passes over whatever follows the fixed part. This may put the position beyond the end, which
    // Read then refuses.
    if (headerSize > kMainHeaderSize) block_.position += headerSize - kMainHeaderSize;
  }
  // Without the marker the block is still scanned; in practice nothing is found.
  headerOk_ = true;
}

// Defined here because the header only declares Rar20Unpacker, and destroying the unique_ptr needs
// the full type.
ArchiveReader::~ArchiveReader() = default;

// Reads n bytes at the position; fails without moving when they are not all there.
bool ArchiveReader::Read(void* dst, uint32_t n) {
  // The position is compared with the size before subtracting, as the unsigned difference would
  // otherwise wrap to a huge count. A request for zero bytes counts as a failure.
  if (n == 0 || block_.position > block_.size || block_.size - block_.position < n) return false;
  std::memcpy(dst, block_.data + block_.position, n);
  block_.position += n;
  return true;
}

// Leaves an unread entry undecoded, so in a solid archive the caller must call Skip or an
// extraction before moving on if it wants later data. Once ended_ is set, further calls return
// false.
bool ArchiveReader::NextHeader(ArchiveEntryInfo& entry) {
  while (!ended_) {
    const uint32_t start = block_.position;
    uint8_t h[kFileHeaderSize];
    // Reads a full file header's length for each block type, so a shorter remainder at the end of
    // the block ends the scan. The next position is computed from start, not from the bytes read
    // here.
    if (!Read(h, sizeof(h))) break;
    const uint8_t type = h[2];
    const uint16_t flags = Le16(h + 3);
    const uint16_t headerSize = Le16(h + 5);
    const uint32_t packed = Le32(h + 7);
    // Seven bytes hold the checksum, type, flags and size fields; a smaller header size is
    // impossible and could keep the walk from advancing.
    if (type == kTypeSubBlock || headerSize < 7) break;
    // The packed size counts only when the flag says data follows: start 20, header 50 and packed
    // 1000 give 1070, or 70 without the flag.
    const uint64_t next =
        uint64_t(start) + headerSize + ((flags & kEntryHasData) ? packed : 0);
    if (next <= start) break;
    block_.position = next > block_.size ? block_.size : uint32_t(next);  // at the end reads fail
    if (type != kTypeFile) continue;

    // Callers reuse one object for the whole walk, so the Unicode name and its problem text from
    // the previous entry must be cleared.
    entry = ArchiveEntryInfo{};
    entry.flags = flags;
    entry.packedSize = packed;
    entry.unpackedSize = Le32(h + 11);
    entry.hostSystem = h[15];
    entry.crc = Le32(h + 16);
    entry.fileTime = Le32(h + 20);
    entry.unpackVersion = h[24];
    entry.method = h[25];
    entry.nameSize = Le16(h + 26);
    entry.attributes = Le32(h + 28);

    // The data is taken to follow the name directly; extra header fields are not supported.
    const uint64_t nameStart = uint64_t(start) + kFileHeaderSize;
    const uint64_t inBlock = nameStart < block_.size ? block_.size - nameStart : 0;
    // The smallest of the claimed length, the cap and the bytes present: a claim of 300 with
    // enough data gives 259.
    const size_t nameLen = size_t(std::min<uint64_t>({entry.nameSize, kMaxStoredName, inBlock}));
    // With no name bytes the pointer stays at the block's start, so none is formed beyond its end.
    const char* raw = reinterpret_cast<const char*>(block_.data) + (nameLen ? nameStart : 0);
    entry.name.assign(raw, strnlen(raw, nameLen));
    if (flags & kEntryUnicodeName) {
      // The decoder gets the whole name field, not the part cut at 259 bytes. If it fails, the
      // name is emptied so that DisplayName falls back to the 8-bit one.
      const size_t fieldLen = size_t(std::min<uint64_t>(entry.nameSize, inBlock));
      const std::span<const uint8_t> field(block_.data + (fieldLen ? nameStart : 0), fieldLen);
      if (!DecodeUnicodeName(field, &entry.unicodeName, &entry.unicodeNameProblem)) {
        entry.unicodeName.clear();
      }
    }

    // Uses the full claimed name size, not the shortened one, or the data would start too early.
    // The offset is held to the block's size, so the subtraction below cannot wrap: size 1000,
    // offset 900 and packed 300 leave 100 available.
    const uint64_t dataStart = nameStart + entry.nameSize;
    entry.dataOffset = dataStart < block_.size ? uint32_t(dataStart) : block_.size;
    entry.dataAvailable = (flags & kEntryHasData)
                              ? uint32_t(std::min<uint64_t>(packed, block_.size - entry.dataOffset))
                              : 0;
    // The reader keeps its own copy, so changes the caller makes to its entry do not affect
    // decoding.
    current_ = entry;
    pending_ = true;
    return true;
  }
  ended_ = true;
  pending_ = false;
  return false;
}

bool ArchiveReader::Next(ArchiveEntryInfo& entry) {
  // Without solid packing an unread entry is simply passed over. In a solid archive a failed
  // decode ends the walk, since later entries build on its output.
  if (pending_ && solid_) {
    lastStatus_ = Skip();
    if (lastStatus_ != ExtractStatus::kOk) {
      ended_ = true;
      return false;
    }
  }
  return NextHeader(entry);
}

ExtractStatus ArchiveReader::Extract(std::vector<uint8_t>& out) {
  out.clear();
  // Checked before allocating, because a damaged header may claim a huge size. Decode then fails
  // the same check, which returns the status and marks the entry as dealt with.
  if (pending_ && Validate() != ExtractStatus::kOk) return lastStatus_ = Decode(nullptr);
  try {
    out.assign(current_.unpackedSize, 0);
  } catch (const std::bad_alloc&) {
    out.clear();
    // The entry stays pending here, so in a solid archive Next still decodes it before moving on.
    return lastStatus_ = ExtractStatus::kOutOfMemory;
  }
  return ExtractTo(out.data());
}

ExtractStatus ArchiveReader::ExtractTo(uint8_t* out) { return lastStatus_ = Decode(out); }

// Without output there is nothing to checksum, so damaged data goes unnoticed here; only version,
// size and memory failures are returned.
ExtractStatus ArchiveReader::Skip() { return lastStatus_ = Decode(nullptr); }

ExtractStatus ArchiveReader::Validate() const {
  const ArchiveEntryInfo& e = current_;
  if (e.unpackVersion < 13 || e.unpackVersion > 20) return ExtractStatus::kBadVersion;
  // Judged by the bytes really present, not the claimed packed size.
  if (e.unpackedSize > uint64_t(e.dataAvailable) * kMaxExpansion + kExpansionSlack)
    return ExtractStatus::kDamaged;
  return ExtractStatus::kOk;
}

ExtractStatus ArchiveReader::Decode(uint8_t* out) {
  if (!pending_) return ExtractStatus::kOk;
  // Cleared before any check, so each entry is tried once, even if it fails. A second call returns
  // kOk and leaves out untouched.
  pending_ = false;
  const ArchiveEntryInfo& e = current_;
  if (const ExtractStatus s = Validate(); s != ExtractStatus::kOk) return s;

  const uint8_t* in = block_.data + e.dataOffset;
  // A stored entry bypasses the unpacker. The copy is held to the smallest size: packed 100,
  // unpacked 80 and 60 present copy 60 bytes, and the checksum then judges the buffer.
  if (e.method == kMethodStored) {
    if (out != nullptr)
      std::memcpy(out, in, std::min({e.packedSize, e.unpackedSize, e.dataAvailable}));
  } else if (e.unpackedSize > 0) {
    // Created at the first packed entry and kept for the reader's life, as solid entries continue
    // from earlier output.
    if (!unpacker_) unpacker_.reset(new (std::nothrow) Rar20Unpacker);
    if (!unpacker_ || !unpacker_->Init()) return ExtractStatus::kOutOfMemory;
    // Given the bytes present, not the claimed packed size, so that input stays inside the block.
    // Success is judged by the checksum below.
    unpacker_->Unpack(in, e.dataAvailable, out, e.unpackedSize, e.ContinuesSolid());
  }
  if (out != nullptr && Crc32(out, e.unpackedSize) != e.crc) return ExtractStatus::kBadChecksum;
  return ExtractStatus::kOk;
}

}  // namespace kelvo::media

using kelvo::media::ArchiveEntryInfo;
using kelvo::media::ArchiveReader;
using kelvo::media::ExtractStatus;

int ExtractFile(uint8_t** data, uint32_t* size, const char* name, const TArchiveBlock& block,
                const char* /*password: decryption is not supported*/) {
  if (data == nullptr || size == nullptr) return 0;
  *data = nullptr;
  *size = 0;
  if (name == nullptr) return 0;
  if (kelvo::media::ReadOverrideFile(name, data, size)) return 1;
  const std::string wanted = kelvo::media::NormalizeArchiveName(name);

  // Every look-up scans from the start, so in a solid archive a late entry costs the decoding of
  // all those before it.
  ArchiveReader reader(block);
  if (!reader.HeaderOk()) return 0;
  ArchiveEntryInfo entry;
  // The first entry with the name wins. Outside solid archives, entries that do not match cost
  // only a header read.
  while (reader.NextHeader(entry)) {
    const bool match = kelvo::media::NormalizeArchiveName(entry.name.c_str()) == wanted;
    if (!match) {
      // A solid stream needs every earlier entry decoded; any failure ends the scan.
      if (reader.Solid()) {
        if (const ExtractStatus s = reader.Skip(); s != ExtractStatus::kOk) {
          kelvo::media::ReportFailure(entry, s);
          return 0;
        }
      }
      continue;
    }
    // An entry that cannot be decoded fails before its buffer is allocated: a damaged
    // header may claim gigabytes.
    if (const ExtractStatus s = reader.Validate(); s != ExtractStatus::kOk) {
      kelvo::media::ReportFailure(entry, s);
      return 0;
    }
    // Exactly the entry's size; one byte more only so an empty entry still gets a buffer.
    auto* out = static_cast<uint8_t*>(std::calloc(entry.unpackedSize ? entry.unpackedSize : 1, 1));
    if (out == nullptr) {
      kelvo::media::ReportFailure(entry, ExtractStatus::kOutOfMemory);
      return 0;
    }
    // The caller's pointer and size are set only after this succeeds, so a failure leaves them
    // null and zero.
    if (const ExtractStatus s = reader.ExtractTo(out); s != ExtractStatus::kOk) {
      kelvo::media::ReportFailure(entry, s);
      std::free(out);
      return 0;
    }
    *data = out;
    *size = entry.unpackedSize;
    return 1;
  }
  return 0;
}

int StoredFileSize(const char* name, const TArchiveBlock& block, uint64_t* size) {
  if (name == nullptr || size == nullptr) return 0;
  if (kelvo::media::OverrideFileSize(name, size)) return 1;
  const std::string wanted = kelvo::media::NormalizeArchiveName(name);
  ArchiveReader reader(block);
  if (!reader.HeaderOk()) return 0;
  ArchiveEntryInfo entry;
  // Needs no Skip even in a solid archive, as sizes come from headers. The result is the header's
  // claim, which ExtractFile may still reject.
  while (reader.NextHeader(entry)) {
    if (kelvo::media::NormalizeArchiveName(entry.name.c_str()) != wanted) continue;
    *size = entry.unpackedSize;
    return 1;
  }
  return 0;
}

int ListEntries(const TArchiveBlock& block, TArchiveEntry** first) {
  if (first == nullptr) return 0;
  *first = nullptr;
  ArchiveReader reader(block);
  if (!reader.HeaderOk()) return 0;
  int count = 0;
  // Points at the link to fill next, first the caller's pointer and then each item's next, which
  // keeps archive order without a special first case.
  TArchiveEntry** tail = first;
  ArchiveEntryInfo e;
  while (reader.NextHeader(e)) {
    auto* item = new (std::nothrow) TArchiveEntry;
    char* name = new (std::nothrow) char[e.name.size() + 1];
    // Either allocation may have failed; deleting null does nothing. The list built so far stays
    // properly ended, and its length is returned.
    if (item == nullptr || name == nullptr) {
      delete item;
      delete[] name;
      break;
    }
    std::memcpy(name, e.name.c_str(), e.name.size() + 1);
    item->name = name;
    // The size claimed in the header, which can exceed the length of the copied name.
    item->nameSize = e.nameSize;
    item->packedSize = e.packedSize;
    item->unpackedSize = e.unpackedSize;
    item->hostSystem = e.hostSystem;
    item->fileChecksum = e.crc;
    item->fileTime = e.fileTime;
    item->unpackVersion = e.unpackVersion;
    item->method = e.method;
    item->attributes = e.attributes;
    item->flags = e.flags;
    *tail = item;
    tail = &item->next;
    ++count;
  }
  return count;
}

void FreeEntries(TArchiveEntry* first) {
  while (first != nullptr) {
    // The link is read before its item is deleted. The name needs delete[] to match its allocation
    // in ListEntries; a null list does nothing.
    TArchiveEntry* next = first->next;
    delete[] first->name;
    delete first;
    first = next;
  }
}
