#pragma once
// Block-level constants of the RAR 1.5-2.x archive format, shared by the reader and the
// packer. Entry flags live in archive.h beside the entry they describe.

#include <cstdint>

namespace kelvo::media::rar {

inline constexpr uint8_t kMarker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
inline constexpr uint32_t kMainHeaderSize = 13;
inline constexpr uint32_t kFileHeaderSize = 32;  // without the name
inline constexpr uint8_t kTypeMain = 0x73;
inline constexpr uint8_t kTypeFile = 0x74;
inline constexpr uint8_t kTypeSubBlock = 0x77;
inline constexpr uint8_t kTypeEnd = 0x7B;
inline constexpr uint16_t kMainSolid = 0x0008;
inline constexpr uint8_t kMethodStored = 0x30;

}  // namespace kelvo::media::rar
