// Arbitrary bytes walked front to back with ArchiveReader: every entry extracted (or
// skipped when it claims more than a sane output), as kelvo-archive does, and the layout
// check the saver makes at start-up (headers only, a few problems at most). The bytes are
// also a Unicode name field on their own: a decoded name must be valid UTF-8 and encode
// back to itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/archive.h"
#include "media/rar_names.h"

namespace {

constexpr int kMaxEntries = 4096;
constexpr uint32_t kMaxOutput = 64u << 20;  // larger claims are decoded without output
constexpr size_t kMaxNameField = 0xFFFF;     // what a header's 16-bit size allows

void CheckNameDecoder(const uint8_t* data, size_t size) {
  using namespace kelvo::media;
  std::string name;
  if (!DecodeUnicodeName({data, size < kMaxNameField ? size : kMaxNameField}, &name, nullptr)) {
    if (!name.empty()) std::abort();  // a refused field gives no name
    return;
  }
  std::u16string wide;
  if (name.empty() || !Utf8ToUtf16(name, &wide) || wide.size() > kMaxUnicodeNameUnits) std::abort();
  // Against a narrow name of question marks, as RAR on Windows writes it.
  const std::string narrow(wide.size(), '?');
  std::vector<uint8_t> field(narrow.begin(), narrow.end());
  field.push_back(0);
  const std::vector<uint8_t> encoded = EncodeUnicodeName(narrow, wide);
  field.insert(field.end(), encoded.begin(), encoded.end());
  std::string again;
  if (!DecodeUnicodeName(field, &again, nullptr) || again != name) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  CheckNameDecoder(data, size);
  TArchiveBlock block;
  block.data = size > 0 ? data : nullptr;
  block.size = static_cast<uint32_t>(size);

  if (kelvo::media::CheckArchiveLayout(block).size() > 8) std::abort();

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
