// The headless GlContext over EGL. EGL comes from libEGL directly; epoxy is used for GL
// only, so its header goes first.
#include <epoxy/gl.h>
// clang-format off
#include <EGL/egl.h>
#include <EGL/eglext.h>
// clang-format on

#include <cstdio>
#include <string_view>

#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_context_internal.h"

namespace kelvo::gfx {
namespace {

// Matches whole words in a space-separated list: EGL_KHR_image is not found in
// "EGL_KHR_image_base", because the character after the match is neither a space nor the end. A
// null list, which eglQueryString returns on failure, has no extensions.
bool HasExtension(const char* list, std::string_view name) {
  if (list == nullptr) return false;
  std::string_view all(list);
  size_t pos = 0;
  while ((pos = all.find(name, pos)) != std::string_view::npos) {
    const size_t end = pos + name.size();
    const bool starts = pos == 0 || all[pos - 1] == ' ';
    const bool ends = end == all.size() || all[end] == ' ';
    if (starts && ends) return true;
    // A rejected match may be only part of a longer name, so the search goes on behind it.
    pos = end;
  }
  return false;
}

// eglGetError also resets the stored code, so this must run once, straight after the failing call
// and before any other EGL call.
std::string EglErrorText(const char* what) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
  return std::string(what) + " failed (EGL error " + code + ")";
}

// Surfaceless needs no display server at all; the default display may still work when
// the platform extension is missing (an older or different EGL).
EGLDisplay OpenDisplay() {
  // Asking without a display returns the client extensions, which can be read before any display
  // is opened.
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  // Both are needed: the base extension supplies eglGetPlatformDisplayEXT, the Mesa one the
  // platform value passed to it.
  if (HasExtension(client, "EGL_MESA_platform_surfaceless") &&
      HasExtension(client, "EGL_EXT_platform_base")) {
    auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display != nullptr) {
      EGLDisplay display =
          get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      if (display != EGL_NO_DISPLAY) return display;
    }
  }
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

const char* GlString(GLenum name) {
  const GLubyte* s = glGetString(name);
  // Building a std::string from null is undefined, so a failed query becomes an empty string.
  return s ? reinterpret_cast<const char*>(s) : "";
}

// Owns the EGL display connection and the context. Create may stop at any step, and the destructor
// then releases whatever had been made by that point.
class HeadlessContext final : public GlContext {
 public:
  ~HeadlessContext() override {
    if (display_ == EGL_NO_DISPLAY) return;
    // A context that is still current is only marked for deletion by eglDestroyContext, so it is
    // released from the thread first. eglTerminate comes after both, since they need an
    // initialised display.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    eglTerminate(display_);
    eglReleaseThread();
  }

  bool Create(std::string* error);
  bool MakeCurrent() override {
    // Binding a context with no surfaces is allowed only with EGL_KHR_surfaceless_context, which
    // is why ChooseConfig insists on it.
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
  }
  bool HasWindow() const override { return false; }

 private:
  bool ChooseConfig(std::string* error);

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig config_ = nullptr;
  EGLContext context_ = EGL_NO_CONTEXT;
};

bool HeadlessContext::ChooseConfig(std::string* error) {
  const char* extensions = eglQueryString(display_, EGL_EXTENSIONS);
  if (!HasExtension(extensions, "EGL_KHR_surfaceless_context")) {
    *error = "EGL lacks EGL_KHR_surfaceless_context";
    return false;
  }
  // Rendering goes to framebuffer objects only, so no config is needed where EGL allows it.
  if (HasExtension(extensions, "EGL_KHR_no_config_context")) {
    config_ = EGL_NO_CONFIG_KHR;
    return true;
  }
  const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLint count = 0;
  // eglChooseConfig can succeed and still match nothing, so the count is checked as well.
  if (eglChooseConfig(display_, attributes, &config_, 1, &count) != EGL_TRUE || count < 1) {
    *error = "EGL offers no OpenGL config";
    return false;
  }
  return true;
}

// The order matters: the display must be initialised before its extensions and configs are
// queried, and the context must be current before ApplyGlConventions makes GL calls.
bool HeadlessContext::Create(std::string* error) {
  display_ = OpenDisplay();
  if (display_ == EGL_NO_DISPLAY) {
    *error = "no EGL display";
    return false;
  }
  EGLint egl_major = 0, egl_minor = 0;
  if (eglInitialize(display_, &egl_major, &egl_minor) != EGL_TRUE) {
    *error = EglErrorText("eglInitialize");
    // The display was never initialised, so the destructor must find nothing to tear down.
    display_ = EGL_NO_DISPLAY;
    return false;
  }
  // The bound API is per-thread state and starts as OpenGL ES. eglCreateContext reads it, so
  // desktop OpenGL has to be chosen first.
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) {
    *error = EglErrorText("eglBindAPI(OpenGL)");
    return false;
  }
  if (!ChooseConfig(error)) return false;
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                               kGlContextMajor,
                               EGL_CONTEXT_MINOR_VERSION,
                               kGlContextMinor,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_NONE};
  context_ = eglCreateContext(display_, config_, EGL_NO_CONTEXT, attributes);
  if (context_ == EGL_NO_CONTEXT) {
    *error = EglErrorText("eglCreateContext(OpenGL 4.5 core)");
    return false;
  }
  if (!MakeCurrent()) {
    *error = EglErrorText("eglMakeCurrent");
    return false;
  }
  return ApplyGlConventions(&info_, error);
}

}  // namespace

// A case-sensitive substring search, since drivers add details around the name, as in "llvmpipe
// (LLVM ...)".
bool IsSoftwareRenderer(const std::string& renderer) {
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (renderer.find(name) != std::string::npos) return true;
  return false;
}

bool ApplyGlConventions(GlInfo* info, std::string* error) {
  info->vendor = GlString(GL_VENDOR);
  info->renderer = GlString(GL_RENDERER);
  info->version = GlString(GL_VERSION);
  glGetIntegerv(GL_MAJOR_VERSION, &info->major);
  glGetIntegerv(GL_MINOR_VERSION, &info->minor);
  // Major and minor combine into one number: 4.5 gives 45, so 4.6 (46) passes and 3.3 (33) is
  // refused.
  if (info->major * 10 + info->minor < kGlContextMajor * 10 + kGlContextMinor) {
    *error = "OpenGL " + info->version + " is older than 4.5";
    return false;
  }
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  // glGetError returns any error still recorded, so none may be pending from earlier calls on this
  // context.
  if (glGetError() != GL_NO_ERROR) {
    *error = "glClipControl was refused";
    return false;
  }
  return true;
}

std::unique_ptr<GlContext> CreateHeadlessGlContext(std::string* error) {
  // Create writes its reason without a null check, so it gets a local string and the caller may
  // pass a null error. On failure the unique_ptr destroys the half-made context.
  std::string why;
  auto context = std::make_unique<HeadlessContext>();
  if (!context->Create(&why)) {
    if (error) *error = "headless OpenGL context: " + why;
    return nullptr;
  }
  return context;
}

}  // namespace kelvo::gfx
