#pragma once
// RenderTest: a GoogleTest fixture holding a headless GL context. A machine without
// OpenGL 4.5 fails the test with the reason; it never skips. SaveIfFailed keeps the frame
// of a failing test as a PNG under the build tree for a human to look at.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gfx/gl_context.h"
#include "platform/gfx/image.h"

namespace kelvo::gfx::testing {

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override { context_.reset(); }

  // Writes <build>/test-output/gfx/<suite>.<test>[-<tag>].png when the test has failed.
  void SaveIfFailed(const Image& image, const std::string& tag = "") const;

  std::unique_ptr<GlContext> context_;
};

}  // namespace kelvo::gfx::testing
