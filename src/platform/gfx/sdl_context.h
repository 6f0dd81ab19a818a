#pragma once
// The window-backed GlContext: an OpenGL 4.5 core context on an SDL window, with the same
// conventions as the headless one. Its default framebuffer is what the window shows; the
// device still draws offscreen and the present pass copies the picture in.

#include <memory>
#include <string>

#include "platform/gfx/gl_context.h"

struct SDL_Window;

namespace kelvo::gfx {

// window must have been made with SDL_WINDOW_OPENGL and outlive the context. Swaps wait
// for vertical sync where the driver allows it. Null with *error set on failure (no
// window, no OpenGL 4.5 core).
std::unique_ptr<GlContext> CreateSdlGlContext(SDL_Window* window, std::string* error);

}  // namespace kelvo::gfx
