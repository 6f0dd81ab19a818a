/*
 * Creates the headless context for rendering tests and writes the frame of a failed test to disk.
 * Saving is best effort: its own errors go to stderr and never change the result of the test.
 */
#include "platform/gfx/render_fixture.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/gfx/pin_gl_driver.h"

namespace kelvo::gfx::testing {

void RenderTest::SetUp() {
  std::string error;
  context_ = CreateHeadlessGlContext(&error);
  ASSERT_NE(context_, nullptr) << error;
  PinGlDriver();
}

void RenderTest::SaveIfFailed(const Image& image, const std::string& tag) const {
  // Looks at the whole test so far, so an earlier failure also causes a later frame to be saved.
  if (!HasFailure()) return;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  if (!tag.empty()) name += "-" + tag;
  for (char& c : name) {
    // A slash would be taken as a directory that does not exist.
    if (c == '/') c = '_';  // parameterised test names
  }
  const std::filesystem::path dir = std::filesystem::path(KELVO_BINARY_DIR) / "test-output" / "gfx";
  // With the error code this does not throw; if the directory cannot be made, the write below
  // fails and reports it.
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
