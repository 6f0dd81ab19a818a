#pragma once
// The media archive: a RAR archive (1.5/2.x block layout) held in memory, read entry by
// entry. Entries are stored or packed with the RAR 2.0 method (LZ and multimedia), solid
// or not. This reader never writes archives, never touches files and never reads outside
// the block it is given; failures are reported by return value, never thrown.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The archive as the reader sees it. data == nullptr and size == 0 stand for a missing
// resource.
struct TArchiveBlock {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t position = 0;
};

// One element of the list built by ListEntries, in archive order.
struct TArchiveEntry {
  char* name = nullptr;  // NUL-terminated copy of the stored name ("\" separators)
  uint16_t nameSize = 0;
  uint32_t packedSize = 0;
  uint32_t unpackedSize = 0;
  uint8_t hostSystem = 0;
  uint32_t fileChecksum = 0;
  uint32_t fileTime = 0;  // MS-DOS date and time
  uint8_t unpackVersion = 0;
  uint8_t method = 0;
  uint32_t attributes = 0;
  uint16_t flags = 0;  // block flags (directory, solid continuation, encryption)
  TArchiveEntry* next = nullptr;
};

// Finds the embedded resource of type "MEDIADATA" with the given id; empty block if absent.
TArchiveBlock LoadArchive(int id);

// Extracts the named entry. On success returns 1 and *data is a new buffer of exactly
// *size bytes (the entry's unpacked size), released by the caller with std::free. On
// failure returns 0 with *data == nullptr and *size == 0. Names compare ignoring case, with
// "/", "\" and "_" alike. The block itself is not changed. Decryption is not supported: an
// encrypted entry fails its checksum whatever the password.
int ExtractFile(uint8_t** data, uint32_t* size, const char* name, const TArchiveBlock& block,
                const char* password);

// The size ExtractFile would allocate for the name (a data folder's file counts first, as
// there), read from the headers alone: callers judge it before anything is unpacked.
// Returns 0 when nothing of that name is there.
int StoredFileSize(const char* name, const TArchiveBlock& block, uint64_t* size);

// Builds the chain of file entries up to the first sub-block or the end; returns its length.
int ListEntries(const TArchiveBlock& block, TArchiveEntry** first);
void FreeEntries(TArchiveEntry* first);

namespace kelvo::media {

// Block flags of a file entry.
inline constexpr uint16_t kEntryHasData = 0x8000;
inline constexpr uint16_t kEntrySolid = 0x0010;
inline constexpr uint16_t kEntryEncrypted = 0x0004;
inline constexpr uint16_t kEntryDictMask = 0x00E0;
inline constexpr uint16_t kEntryDirectory = 0x00E0;

struct ArchiveEntryInfo {
  std::string name;  // stored 8-bit name up to its first NUL (what look-ups compare)
  // With header flag 0x200: the Unicode name as UTF-8, or empty with the reason in
  // unicodeNameProblem when the field is damaged.
  std::string unicodeName;
  std::string unicodeNameProblem;
  uint16_t flags = 0;
  uint16_t nameSize = 0;
  uint32_t packedSize = 0;
  uint32_t unpackedSize = 0;
  uint8_t hostSystem = 0;
  uint32_t crc = 0;
  uint32_t fileTime = 0;
  uint8_t unpackVersion = 0;
  uint8_t method = 0;
  uint32_t attributes = 0;
  uint32_t dataOffset = 0;     // offset of the entry's data in the block
  uint32_t dataAvailable = 0;  // packed bytes actually present in the block

  // The name to show and write: the Unicode name when there is a good one, else the
  // 8-bit name as UTF-8.
  std::string DisplayName() const;
  bool IsDirectory() const { return (flags & kEntryDictMask) == kEntryDirectory; }
  bool IsEncrypted() const { return (flags & kEntryEncrypted) != 0; }
  bool ContinuesSolid() const { return (flags & kEntrySolid) != 0; }
};

enum class ExtractStatus {
  kOk,
  kBadVersion,    // unpack version outside 13..20
  kBadChecksum,   // CRC-32 mismatch (also corrupt, encrypted or pre-2.0 packed data)
  kOutOfMemory,   // allocation failed
  kDamaged,       // sizes no real entry can have (e.g. far more output than packed input allows)
};

const char* ExtractStatusText(ExtractStatus status);

// What is wrong with the archive's layout, read from its block headers alone (nothing is
// unpacked): no marker, a header that fails its checksum, a block header of an impossible
// size, or an end inside a header or an entry's data. Each phrase follows "the archive";
// empty for a sound archive (and for an empty block: no archive at all).
std::vector<std::string> CheckArchiveLayout(const TArchiveBlock& block);

// Uppercases and maps "\" and "/" to "_" (at most 512 characters), as names are compared.
std::string NormalizeArchiveName(const char* name);

class Rar20Unpacker;

// Reads an archive front to back: one pass, one decompression window for the whole walk,
// which is what extracting many entries (or any entry of a solid archive) needs.
class ArchiveReader {
 public:
  explicit ArchiveReader(const TArchiveBlock& block);
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  bool HasMarker() const { return hasMarker_; }
  bool HeaderOk() const { return headerOk_; }  // false: truncated before the main header
  bool Solid() const { return solid_; }

  // Moves to the next file entry. In a solid archive an entry left unread is decoded first,
  // since later entries depend on it. False at the end of the scan, or when that decoding
  // failed (then LastStatus() says why).
  bool Next(ArchiveEntryInfo& entry);
  // Moves to the next file entry's header without decoding anything (listing).
  bool NextHeader(ArchiveEntryInfo& entry);

  // Unpacks the current entry into out (exactly its unpacked size) and checks its CRC-32.
  ExtractStatus Extract(std::vector<uint8_t>& out);
  // Same, into a caller buffer of at least the unpacked size.
  ExtractStatus ExtractTo(uint8_t* out);
  // Decodes the current entry without output (keeps a solid stream's state right).
  ExtractStatus Skip();

  ExtractStatus LastStatus() const { return lastStatus_; }
  // Whether the current entry can be decoded at all (version, plausible sizes); cheap.
  ExtractStatus Validate() const;

 private:
  ExtractStatus Decode(uint8_t* out);
  bool Read(void* dst, uint32_t n);

  TArchiveBlock block_;
  bool hasMarker_ = false;
  bool headerOk_ = false;
  bool solid_ = false;
  bool ended_ = false;
  bool pending_ = false;  // current entry not yet decoded
  ArchiveEntryInfo current_;
  ExtractStatus lastStatus_ = ExtractStatus::kOk;
  std::unique_ptr<Rar20Unpacker> unpacker_;
};

}  // namespace kelvo::media
