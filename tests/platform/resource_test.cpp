/*
 * Checks lookup of embedded blobs by type and id: bytes and sizes must match exactly, and a blob
 * that is missing must be told apart from one with no content.
 */
#include "platform/sys/resource.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kelvo::sys::FindResource;
using kelvo::sys::ResourceBlob;

// Takes the length from the blob, so NUL bytes inside it do not cut the string short.
std::string Bytes(const ResourceBlob& blob) {
  return std::string(reinterpret_cast<const char*>(blob.data), blob.size);
}

TEST(ResourceTest, FindsBlobByTypeAndIdWithExactBytes) {
  ResourceBlob blob = FindResource("TESTBLOB", 7);
  ASSERT_FALSE(blob.empty());
  const char expected[] = "Kelvo\0\1\2\xff resource blob\n";
  // The size drops only the literal's own terminator and keeps the NUL in the middle.
  EXPECT_EQ(Bytes(blob), std::string(expected, sizeof expected - 1));
  EXPECT_EQ(blob.data[blob.size], 0) << "a NUL follows every blob";

  EXPECT_EQ(Bytes(FindResource("TESTBLOB", 8)), "second");
  EXPECT_EQ(Bytes(FindResource("OTHERTYPE", 7)), "second");
  EXPECT_EQ(Bytes(FindResource("testblob", 7)), Bytes(blob)) << "types ignore case";
}

TEST(ResourceTest, WrongTypeOrIdFindsNothing) {
  // Near misses: an id that exists only under the other type, a negated id, and type names one
  // letter too short or too long.
  struct Case {
    const char* type;
    int id;
  } cases[] = {{"TESTBLOB", 10}, {"TESTBLOB", -7}, {"OTHERTYPE", 8},  {"TESTBLO", 7},
               {"TESTBLOBS", 7}, {"", 7},          {"MEDIADATA", 455}};
  for (const Case& c : cases) {
    ResourceBlob blob = FindResource(c.type, c.id);
    EXPECT_TRUE(blob.empty()) << c.type << " " << c.id;
    EXPECT_EQ(blob.size, 0u) << c.type << " " << c.id;
  }
}

TEST(ResourceTest, EmptyFileIsPresentWithSizeZero) {
  ResourceBlob blob = FindResource("TESTBLOB", 9);
  // empty() means not found, so a blob of size zero must still answer false.
  EXPECT_FALSE(blob.empty());
  EXPECT_EQ(blob.size, 0u);
}

}  // namespace
