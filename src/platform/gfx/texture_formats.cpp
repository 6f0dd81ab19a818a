/*
 * Translates each surface format into what GL needs to allocate its storage, upload its pixels and
 * sample it. One switch in GlFormatOf picks the GL constants, and Make joins them with one of a
 * few shared swizzles. Several formats share storage and differ just in upload order or swizzle.
 * No state is kept, so storage and uploads agree as long as both ask for the same format.
 */
#include "platform/gfx/texture_formats.h"

namespace kelvo::gfx {
namespace {

constexpr GLint kRgba[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
// For formats whose top bits are unused: whatever was uploaded there, alpha reads 1.
constexpr GLint kRgb1[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ONE};
constexpr GLint kLum[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
// The two-channel storage keeps luminance in red and alpha in green.
constexpr GLint kLumAlpha[4] = {GL_RED, GL_RED, GL_RED, GL_GREEN};
// The single stored channel is alpha; colour reads as black.
constexpr GLint kAlphaOnly[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
constexpr GLint kRed111[4] = {GL_RED, GL_ONE, GL_ONE, GL_ONE};

// Taking the swizzle as a reference to an array of four makes any other length a compile error.
GlFormat Make(GLenum internal, GLenum format, GLenum type, const GLint (&swizzle)[4]) {
  GlFormat f;
  f.internal = internal;
  f.format = format;
  f.type = type;
  for (int i = 0; i < 4; ++i) f.swizzle[i] = swizzle[i];
  return f;
}

}  // namespace

// Returns false and leaves *out as it was for Unknown or a value outside the enum.
bool GlFormatOf(Format f, GlFormat* out) {
  switch (f) {
    // Direct3D's 32-bit ARGB words are bytes B, G, R, A in memory.
    case Format::A8R8G8B8:
      *out = Make(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, kRgba);
      return true;
    case Format::X8R8G8B8:
      *out = Make(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, kRgb1);
      return true;
    case Format::A8B8G8R8:
      *out = Make(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kRgba);
      return true;
    case Format::X8B8G8R8:
      *out = Make(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kRgb1);
      return true;
    case Format::R8G8B8:
      *out = Make(GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, kRgb1);
      return true;
    case Format::R5G6B5:
      *out = Make(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, kRgb1);
      return true;
    // The REV types count components from the lowest bit, so with GL_BGRA blue takes bits 0 to 4
    // and the spare bit is bit 15.
    case Format::X1R5G5B5:
      *out = Make(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, kRgb1);
      return true;
    case Format::A1R5G5B5:
      *out = Make(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, kRgba);
      return true;
    case Format::A4R4G4B4:
      *out = Make(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, kRgba);
      return true;
    case Format::A8:
      *out = Make(GL_R8, GL_RED, GL_UNSIGNED_BYTE, kAlphaOnly);
      return true;
    case Format::L8:
      *out = Make(GL_R8, GL_RED, GL_UNSIGNED_BYTE, kLum);
      return true;
    // Luminance in the low byte, alpha in the high one.
    case Format::A8L8:
      *out = Make(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, kLumAlpha);
      return true;
    case Format::L16:
      *out = Make(GL_R16, GL_RED, GL_UNSIGNED_SHORT, kLum);
      return true;
    // Despite the name, red comes first in memory.
    case Format::A16B16G16R16:
      *out = Make(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, kRgba);
      return true;
    case Format::R16F:
      *out = Make(GL_R16F, GL_RED, GL_HALF_FLOAT, kRed111);
      return true;
    case Format::A16B16G16R16F:
      *out = Make(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, kRgba);
      return true;
    case Format::R32F:
      *out = Make(GL_R32F, GL_RED, GL_FLOAT, kRed111);
      return true;
    case Format::A32B32G32R32F:
      *out = Make(GL_RGBA32F, GL_RGBA, GL_FLOAT, kRgba);
      return true;
    // The RGBA variant keeps DXT1's transparent texels; the RGB one would make them opaque.
    // Compressed uploads pass the internal format, so layout and type stay 0.
    case Format::DXT1:
      *out = Make(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, kRgba);
      return true;
    // The premultiplied variants decode the same way; only their meaning differs.
    case Format::DXT2:
    case Format::DXT3:
      *out = Make(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, kRgba);
      return true;
    case Format::DXT4:
    case Format::DXT5:
      *out = Make(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, kRgba);
      return true;
    // InitTexture does not apply the swizzle of depth formats.
    case Format::D16:
      *out = Make(GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, kRgba);
      return true;
    case Format::D24S8:
      *out = Make(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, kRgba);
      return true;
    case Format::Unknown:
      break;
  }
  return false;
}

}  // namespace kelvo::gfx
