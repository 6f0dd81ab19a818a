// Where the present pass puts the picture: the largest centred rectangle with its aspect.
#include <gtest/gtest.h>

#include "platform/gfx/present_pass.h"

namespace kelvo::gfx {
namespace {

TEST(FitRectTest, LargestCentredRectangleWithTheSourceAspect) {
  struct Case {
    int sw, sh, dw, dh;
    Rect want;
  };
  const Case cases[] = {
      {800, 600, 800, 600, {0, 0, 800, 600}},
      {800, 600, 1000, 600, {100, 0, 800, 600}},
      {800, 600, 800, 800, {0, 100, 800, 600}},
      {640, 480, 1366, 768, {171, 0, 1024, 768}},  // 1024 + 2 * 171 = 1366
      {1280, 720, 1024, 768, {0, 96, 1024, 576}},
      {4, 3, 5, 3, {0, 0, 4, 3}},        // the odd pixel goes to the right-hand bar
      {1, 1000, 10, 10, {4, 0, 1, 10}},  // never thinner than one pixel
      {0, 600, 800, 600, {}},
      {800, 600, 800, -1, {}},
  };
  for (const Case& c : cases) {
    const Rect r = FitRect(c.sw, c.sh, c.dw, c.dh);
    EXPECT_EQ(r.x, c.want.x) << c.sw << "x" << c.sh << " in " << c.dw << "x" << c.dh;
    EXPECT_EQ(r.y, c.want.y) << c.sw << "x" << c.sh << " in " << c.dw << "x" << c.dh;
    EXPECT_EQ(r.width, c.want.width) << c.sw << "x" << c.sh << " in " << c.dw << "x" << c.dh;
    EXPECT_EQ(r.height, c.want.height) << c.sw << "x" << c.sh << " in " << c.dw << "x" << c.dh;
  }
}

}  // namespace
}  // namespace kelvo::gfx
