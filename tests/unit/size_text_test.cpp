#include "online/size_text.h"

#include <gtest/gtest.h>

namespace ambiora {
namespace {

TEST(SizeText, FollowsTheUnitSteps) {
  struct Case {
    int64_t bytes;
    const char* text;
  };
  const Case cases[] = {
      {0, "0.00 B"},
      {10, "10.00 B"},
      {1023, "1023.00 B"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {2058, "2.01 KB"},
      // Below a mebibyte by one byte: still kilobytes, written as they round.
      {1048575, "1024.00 KB"},
      {1048576, "1.00 MB"},
      {int64_t(5) << 30, "5.00 GB"},
      {int64_t(1023) << 30, "1023.00 GB"},
      {int64_t(1) << 40, ""},
      {int64_t(1) << 62, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(size_text(c.bytes), c.text) << c.bytes;
}

TEST(SizeText, WorksInSinglePrecision) {
  // In double precision these would read "1024.00 MB" and "1024.00 GB".
  EXPECT_EQ(size_text((int64_t(1) << 30) - 1), "1.00 GB");
  EXPECT_EQ(size_text((int64_t(1) << 40) - 1), "");
}

}  // namespace
}  // namespace ambiora
