// A program that embeds no resources links and finds nothing.

#include <gtest/gtest.h>

#include "media/archive.h"
#include "platform/sys/resource.h"

namespace {

TEST(ResourceNoneTest, NothingIsFound) {
  EXPECT_TRUE(kelvo::sys::FindResource("MEDIADATA", 455).empty());
  EXPECT_TRUE(kelvo::sys::FindResource("", 0).empty());

  TArchiveBlock block = LoadArchive(455);
  EXPECT_EQ(block.data, nullptr);
  EXPECT_EQ(block.size, 0u);
  EXPECT_EQ(block.position, 0u);
}

}  // namespace
