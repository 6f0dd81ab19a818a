#pragma once
// What every GlContext implementation shares: the version asked for and the conventions
// applied once the context is current.

#include <string>

#include "platform/gfx/gl_context.h"

namespace kelvo::gfx {

inline constexpr int kGlContextMajor = 4;
inline constexpr int kGlContextMinor = 5;

// For a context just made current: fills *info, checks for OpenGL 4.5 and sets Direct3D's
// top-left origin and 0..1 clip depth. False with *error set when the context falls short.
bool ApplyGlConventions(GlInfo* info, std::string* error);

}  // namespace kelvo::gfx
