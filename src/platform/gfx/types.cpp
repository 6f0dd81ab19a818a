/*
 * Answers questions about surface formats: bits per texel, row layout, alpha, and which uses and
 * resource types are allowed. The size functions build on FormatBits and IsCompressed, and texture
 * locking relies on them for its memory layout. CheckFormatSupport combines the same predicates
 * with the caller's word on S3TC support. The rest makes a linear gamma ramp and turns state enums
 * into names. Nothing here calls GL or keeps state.
 */
#include "platform/gfx/types.h"

#include <iterator>

namespace kelvo::gfx {

// For compressed formats this is an average: a DXT1 block holds 16 texels in 8 bytes, so 4 bits
// each, and the others take 16 bytes, so 8 bits. Zero marks an unknown format, which
// CheckFormatSupport relies on.
int FormatBits(Format f) {
  switch (f) {
    case Format::DXT1:
      return 4;
    case Format::A8:
    case Format::L8:
    case Format::DXT2:
    case Format::DXT3:
    case Format::DXT4:
    case Format::DXT5:
      return 8;
    case Format::R5G6B5:
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
    case Format::A4R4G4B4:
    case Format::A8L8:
    case Format::D16:
    case Format::L16:
    case Format::R16F:
      return 16;
    case Format::R8G8B8:
      return 24;
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
    case Format::A8B8G8R8:
    case Format::X8B8G8R8:
    case Format::D24S8:
    case Format::R32F:
      return 32;
    case Format::A16B16G16R16:
    case Format::A16B16G16R16F:
      return 64;
    case Format::A32B32G32R32F:
      return 128;
    case Format::Unknown:
      break;
  }
  return 0;
}

bool IsCompressed(Format f) {
  return f == Format::DXT1 || f == Format::DXT2 || f == Format::DXT3 || f == Format::DXT4 ||
         f == Format::DXT5;
}

bool IsDepthFormat(Format f) {
  return f == Format::D16 || f == Format::D24S8;
}

// DXT1 counts because its blocks can mark texels as transparent.
bool FormatHasAlpha(Format f) {
  switch (f) {
    case Format::A8R8G8B8:
    case Format::A8B8G8R8:
    case Format::A1R5G5B5:
    case Format::A4R4G4B4:
    case Format::A8:
    case Format::A8L8:
    case Format::A16B16G16R16:
    case Format::A16B16G16R16F:
    case Format::A32B32G32R32F:
    case Format::DXT1:
    case Format::DXT2:
    case Format::DXT3:
    case Format::DXT4:
    case Format::DXT5:
      return true;
    default:
      return false;
  }
}

// Bytes in one row of texels, or of blocks when compressed, without padding. A width of 10 takes 3
// blocks in DXT1, 3 * 8 = 24 bytes, and 10 * 2 = 20 bytes in R5G6B5.
int RowPitch(Format f, int width) {
  if (width < 1) width = 1;
  if (IsCompressed(f)) return ((width + 3) / 4) * (f == Format::DXT1 ? 8 : 16);
  return width * (FormatBits(f) / 8);
}

// Counts the rows that RowPitch measures, so the product of the two is the size of one slice. A
// compressed height of 6 gives 2 rows of blocks.
int RowCount(Format f, int height) {
  if (height < 1) height = 1;
  return IsCompressed(f) ? (height + 3) / 4 : height;
}

namespace {

// Besides depth and compressed formats, this leaves out A8 and R8G8B8.
bool RenderableColor(Format f) {
  switch (f) {
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
    case Format::A8B8G8R8:
    case Format::X8B8G8R8:
    case Format::R5G6B5:
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
    case Format::A4R4G4B4:
    case Format::L8:
    case Format::A8L8:
    case Format::L16:
    case Format::A16B16G16R16:
    case Format::R16F:
    case Format::A16B16G16R16F:
    case Format::R32F:
    case Format::A32B32G32R32F:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The order of tests matters: depth usage is settled first, so a request with both target flags is
// judged as depth.
Result CheckFormatSupport(uint32_t usage, ResourceType type, Format format, bool s3tc) {
  if (FormatBits(format) == 0) return kNotAvailable;
  if (usage & Usage::DepthStencil) {
    const bool kind_ok = type == ResourceType::Surface || type == ResourceType::Texture;
    return IsDepthFormat(format) && kind_ok ? kOk : kNotAvailable;
  }
  // Depth formats are accepted only together with the depth usage flag.
  if (IsDepthFormat(format)) return kNotAvailable;
  if (usage & Usage::RenderTarget) {
    const bool kind_ok = type == ResourceType::Surface || type == ResourceType::Texture ||
                         type == ResourceType::CubeTexture;
    return kind_ok && RenderableColor(format) ? kOk : kNotAvailable;
  }
  // Reached only without a target flag, since compressed formats are never renderable.
  if (IsCompressed(format) && !s3tc) return kNotAvailable;
  return kOk;
}

GammaRamp GammaRamp::Linear() {
  GammaRamp ramp;
  for (int i = 0; i < 256; ++i) {
    // The step of 256 puts the last entry at 255 * 256 = 65280, a little under the 16-bit maximum.
    const auto v = static_cast<uint16_t>(i * 256);
    ramp.red[i] = ramp.green[i] = ramp.blue[i] = v;
  }
  return ramp;
}

// The names are indexed by enum value, so they must follow the order of RS.
const char* RenderStateName(RS state) {
  static constexpr const char* kNames[] = {
      "ZEnable",        "ZWriteEnable",     "ZFunc",           "AlphaTestEnable",
      "AlphaRef",       "AlphaFunc",        "AlphaBlendEnable", "SrcBlend",
      "DestBlend",      "BlendOp",          "CullMode",        "ColorWriteEnable",
      "ClipPlaneEnable", "TextureFactor",   "FillMode",        "ScissorTestEnable",
      "StencilEnable",  "FogEnable",        "FogColor",        "FogTableMode",
      "FogVertexMode",  "FogStart",         "FogEnd",          "FogDensity",
      "DitherEnable",   "SpecularEnable",   "NormalizeNormals", "ShadeMode",
      "Lighting",       "Ambient"};
  // Catches a missing or extra name at compile time, but not two that are swapped.
  static_assert(std::size(kNames) == static_cast<size_t>(RS::kCount));
  // As an unsigned number a negative value becomes huge, so the single test below covers both
  // ends.
  const auto i = static_cast<size_t>(state);
  return i < std::size(kNames) ? kNames[i] : "?";
}

// Works like RenderStateName: the order must match SS, and a value out of range gives "?".
const char* SamplerStateName(SS state) {
  static constexpr const char* kNames[] = {"AddressU",  "AddressV",  "AddressW",
                                           "BorderColor", "MagFilter", "MinFilter",
                                           "MipFilter", "MaxAnisotropy", "MipLodBias",
                                           "MaxMipLevel"};
  static_assert(std::size(kNames) == static_cast<size_t>(SS::kCount));
  const auto i = static_cast<size_t>(state);
  return i < std::size(kNames) ? kNames[i] : "?";
}

// The order must match TSS.
const char* StageStateName(TSS state) {
  static constexpr const char* kNames[] = {"ColorOp",   "ColorArg1", "ColorArg2",    "AlphaOp",
                                           "AlphaArg1", "AlphaArg2", "TexCoordIndex"};
  static_assert(std::size(kNames) == static_cast<size_t>(TSS::kCount));
  const auto i = static_cast<size_t>(state);
  return i < std::size(kNames) ? kNames[i] : "?";
}

}  // namespace kelvo::gfx
