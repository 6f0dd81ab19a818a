#include "platform/gfx/render_fixture.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace kelvo::gfx::testing {
namespace {

// EGL unloads the GL driver when its display is terminated; what the driver keeps for the
// whole process (compiled shader code among it) then looks leaked to LeakSanitizer, with no
// library left to name. Keeping the driver's libraries loaded keeps that memory reachable.
void KeepGlDriverLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        const bool driver = name.find("_dri.so") != std::string::npos ||
                            name.find("libLLVM") != std::string::npos ||
                            name.find("libgallium") != std::string::npos;
        // The handle is never closed on purpose: that is what keeps the library in place.
        if (driver) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

}  // namespace

void RenderTest::SetUp() {
  std::string error;
  context_ = CreateHeadlessGlContext(&error);
  ASSERT_NE(context_, nullptr) << error;
  KeepGlDriverLoaded();
}

void RenderTest::SaveIfFailed(const Image& image, const std::string& tag) const {
  if (!HasFailure()) return;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  if (!tag.empty()) name += "-" + tag;
  for (char& c : name) {
    if (c == '/') c = '_';  // parameterised test names
  }
  const std::filesystem::path dir = std::filesystem::path(KELVO_BINARY_DIR) / "test-output" / "gfx";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::string path = (dir / (name + ".png")).string();
  std::string error;
  if (WritePng(path, image, &error)) {
    std::fprintf(stderr, "frame saved to %s\n", path.c_str());
  } else {
    std::fprintf(stderr, "could not save the frame: %s\n", error.c_str());
  }
}

}  // namespace kelvo::gfx::testing
