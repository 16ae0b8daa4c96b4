// Small pure pieces of the game: the integer value of a typed text and saturating arithmetic.
#include <gtest/gtest.h>

#include "world/checked_math.h"
#include "world/definition.h"

namespace ambiora {
namespace {

TEST(GameText, IntegerValueOfATypedField) {
  struct Case {
    const char* text;
    int64_t value;
  };
  for (Case c :
       {Case{"4", 4}, Case{" \t-12x", -12}, Case{"+7", 7}, Case{"$1F", 31}, Case{"%101", 5},
        Case{"abc", 0}, Case{"", 0}, Case{" 5 6", 5}, Case{"99999999999999999999", kInt64Max},
        Case{"-99999999999999999999", kInt64Min}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_int(c.text), c.value);
  }
}

TEST(GameText, SaturatingArithmetic) {
  EXPECT_EQ(saturating_add(kInt64Max, 1), kInt64Max);
  EXPECT_EQ(saturating_sub(kInt64Min, 1), kInt64Min);
  EXPECT_EQ(saturating_mul(kInt64Max / 2, 24), kInt64Max);
  EXPECT_EQ(saturating_mul(-(kInt64Max / 2), 24), kInt64Min);
  EXPECT_EQ(saturating_mul(15, 24), 360);
}

}  // namespace
}  // namespace ambiora
