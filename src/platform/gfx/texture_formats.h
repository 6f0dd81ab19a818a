#pragma once
// How each surface format lives in GL: the sized internal format, how its bytes are
// uploaded, and the swizzle that makes sampling answer as Direct3D does (luminance
// spread over red, green and blue; missing alpha reads 1).

#include <epoxy/gl.h>

#include "platform/gfx/types.h"

namespace kelvo::gfx {

struct GlFormat {
  GLenum internal = 0;
  GLenum format = 0;  // upload layout; 0 for compressed formats
  GLenum type = 0;
  GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};

// False for formats the layer cannot store.
bool GlFormatOf(Format f, GlFormat* out);

}  // namespace kelvo::gfx
