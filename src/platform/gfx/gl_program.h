#pragma once
// Compiling and linking GLSL programs, with the driver's message on failure. Needs a
// current GL context.

#include <string>

namespace kelvo::gfx {

// 0 with *error set ("vertex shader: ...", "fragment shader: ...", "link: ...") on failure.
unsigned LinkProgram(const std::string& vertex, const std::string& fragment, std::string* error);

}  // namespace kelvo::gfx
