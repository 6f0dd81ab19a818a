// The GlContext of an SDL window. GL calls go through epoxy, which follows whichever
// context SDL made current (GLX or EGL underneath).
#include "platform/gfx/sdl_context.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include "platform/gfx/gl_context_internal.h"

namespace kelvo::gfx {
namespace {

// The window is borrowed and the SDL context is owned. Construction only stores the window;
// context_ stays null until Create gets one, and Create must succeed before the other calls mean
// anything.
class SdlContext final : public GlContext {
 public:
  explicit SdlContext(SDL_Window* window) : window_(window) {}
  ~SdlContext() override {
    if (context_ == nullptr) return;
    // Unbinds only when this context is the current one, so destroying it leaves another context
    // that is current undisturbed.
    if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
  }

  bool Create(std::string* error);
  bool MakeCurrent() override { return SDL_GL_MakeCurrent(window_, context_) == 0; }
  bool HasWindow() const override { return true; }
  bool SwapBuffers() override {
    SDL_GL_SwapWindow(window_);
    return true;
  }
  void GetDrawableSize(int* width, int* height) const override {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
  }

 private:
  SDL_Window* window_;
  SDL_GLContext context_ = nullptr;
};

bool SdlContext::Create(std::string* error) {
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_OPENGL) == 0) {
    *error = "the window was not made with SDL_WINDOW_OPENGL";
    return false;
  }
  // SDL keeps these attributes globally and reads them inside SDL_GL_CreateContext, so they must
  // be set before that call. They also stay set for contexts made later.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kGlContextMajor);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kGlContextMinor);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  context_ = SDL_GL_CreateContext(window_);
  if (context_ == nullptr) {
    *error = std::string("SDL_GL_CreateContext(OpenGL 4.5 core) failed: ") + SDL_GetError();
    return false;
  }
  // GL calls, including those behind ApplyGlConventions, need a current context. On a failure from
  // here on, context_ stays set and the destructor deletes it.
  if (!MakeCurrent()) {
    *error = std::string("SDL_GL_MakeCurrent failed: ") + SDL_GetError();
    return false;
  }
  // Vertical sync where offered; a driver that refuses it still presents.
  if (SDL_GL_SetSwapInterval(1) != 0) SDL_GL_SetSwapInterval(0);
  return ApplyGlConventions(&info_, error);
}

}  // namespace

std::unique_ptr<GlContext> CreateSdlGlContext(SDL_Window* window, std::string* error) {
  // This text survives only when window is null. Create writes through its error pointer
  // unchecked, so it gets this local string and the caller's error may be null.
  std::string why = "no window";
  auto context = window ? std::make_unique<SdlContext>(window) : nullptr;
  if (context == nullptr || !context->Create(&why)) {
    if (error) *error = "window OpenGL context: " + why;
    return nullptr;
  }
  return context;
}

}  // namespace kelvo::gfx
