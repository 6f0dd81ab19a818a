#pragma once
// DXT (S3TC) blocks: 16 texels in rows of four, as ARGB words (D3DCOLOR).

#include <cstdint>

#include "platform/gfx/types.h"

namespace kelvo::gfx {

void DecodeDxtBlock(Format format, const uint8_t* block, uint32_t texels[16]);
void EncodeDxtBlock(Format format, const uint32_t texels[16], uint8_t* block);
int DxtBlockBytes(Format format);  // 8 for DXT1, 16 for the others

}  // namespace kelvo::gfx
