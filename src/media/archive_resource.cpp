// LoadArchive: the media archive as the executable's embedded resource.

#include <cstdint>
#include <limits>

#include "media/archive.h"
#include "media/media_source.h"
#include "platform/sys/resource.h"

TArchiveBlock LoadArchive(int id) {
  TArchiveBlock block;
  const std::vector<uint8_t>& replacement = kelvo::media::OverrideArchive();
  if (!replacement.empty()) {
    block.data = replacement.data();
    block.size = static_cast<uint32_t>(replacement.size());
    return block;
  }
  kelvo::sys::ResourceBlob blob = kelvo::sys::FindResource("MEDIADATA", id);
  // The block's size is 32-bit; a larger blob cannot be an archive the reader handles.
  if (blob.empty() || blob.size == 0 || blob.size > std::numeric_limits<uint32_t>::max()) {
    return block;
  }
  block.data = blob.data;
  block.size = static_cast<uint32_t>(blob.size);
  return block;
}
