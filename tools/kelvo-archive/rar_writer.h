#pragma once
// Writes RAR archives in the 1.5-4 block layout with RAR 2.0 packed or stored entries:
// marker, main header, one file header plus data per entry, end block.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rar20_pack.h"

namespace kelvo::rarpack {

inline constexpr uint8_t kMethodStore = 0x30;
inline constexpr uint8_t kMethodNormal = 0x33;
inline constexpr uint32_t kAttrFile = 0x20;
// Longer names would be cut short by the archive reader.
inline constexpr size_t kMaxNameBytes = 258;

// Where archive bytes go.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Write(std::span<const uint8_t> bytes) = 0;
};

class VectorSink : public ByteSink {
 public:
  bool Write(std::span<const uint8_t> bytes) override {
    data.insert(data.end(), bytes.begin(), bytes.end());
    return true;
  }
  std::vector<uint8_t> data;
};

struct WriterOptions {
  bool solid = false;
  bool store = false;  // store every entry, no compression
  PackerOptions packer;
};

// What became of one entry.
struct EntryResult {
  bool ok = false;
  std::string error;  // reason when !ok
  uint32_t packedSize = 0;
  uint8_t method = kMethodStore;
};

class RarWriter {
 public:
  RarWriter(ByteSink& sink, const WriterOptions& options);

  // Marker and main header.
  bool Begin();
  // Packs (or stores) and writes one entry. `name` uses "\" separators. An entry that does
  // not fit the format (4 GiB or more, bad name) fails without writing anything.
  EntryResult Add(std::string_view name, std::span<const uint8_t> data, uint32_t dosTime,
                  uint32_t attributes = kAttrFile);
  // Writes an entry packed elsewhere by a Rar20Packer without solid continuation (empty
  // `packed`: store), so entries can be packed in parallel. Not for solid archives.
  EntryResult AddPacked(std::string_view name, std::span<const uint8_t> data,
                        std::span<const uint8_t> packed, uint32_t dosTime,
                        uint32_t attributes = kAttrFile);
  // End-of-archive block.
  bool Finish();

  uint64_t BytesWritten() const { return written_; }

 private:
  bool Put(std::span<const uint8_t> bytes);
  EntryResult Check(std::string_view name, std::span<const uint8_t> data) const;
  // Stores the entry instead when `packed` is empty or not smaller than the data.
  EntryResult Write(std::string_view name, std::span<const uint8_t> data,
                    std::span<const uint8_t> packed, bool continues, uint32_t dosTime,
                    uint32_t attributes);

  ByteSink& sink_;
  WriterOptions options_;
  std::unique_ptr<Rar20Packer> packer_;  // made when first needed
  bool havePacked_ = false;  // the last entry was packed: the next one continues its state
  uint64_t written_ = 0;
};

// MS-DOS date and time (date in the high half), clamped to 1980-01-01 .. 2107-12-31.
// utc: broken down in UTC, else in local time.
uint32_t DosTime(int64_t unixSeconds, bool utc);

}  // namespace kelvo::rarpack
