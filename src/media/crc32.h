#pragma once
// CRC-32 as RAR and zip use it (reflected polynomial 0xEDB88320, all-ones start, inverted).

#include <cstddef>
#include <cstdint>

namespace kelvo::media {

// Continues a running CRC: Crc32(b, n2, Crc32(a, n1)) == Crc32 of a followed by b.
uint32_t Crc32(const void* data, size_t size, uint32_t crc = 0);

}  // namespace kelvo::media
