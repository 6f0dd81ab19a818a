// Arbitrary bytes walked front to back with ArchiveReader: every entry extracted (or
// skipped when it claims more than a sane output), as kelvo-archive does.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/archive.h"

namespace {

constexpr int kMaxEntries = 4096;
constexpr uint32_t kMaxOutput = 64u << 20;  // larger claims are decoded without output

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  TArchiveBlock block;
  block.data = size > 0 ? data : nullptr;
  block.size = static_cast<uint32_t>(size);

  kelvo::media::ArchiveReader reader(block);
  kelvo::media::ArchiveEntryInfo entry;
  std::vector<uint8_t> out;
  for (int i = 0; i < kMaxEntries && reader.Next(entry); ++i) {
    if (entry.unpackedSize <= kMaxOutput) {
      if (reader.Extract(out) == kelvo::media::ExtractStatus::kOk &&
          out.size() != entry.unpackedSize) {
        std::abort();  // a good extraction gives exactly the unpacked size
      }
    } else {
      reader.Skip();
    }
  }
  return 0;
}
