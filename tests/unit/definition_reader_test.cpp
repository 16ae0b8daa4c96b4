/*
 * Checks how definition text is read, from single values up to whole lines, using plain strings
 * and no context. Numbers and random bounds are parsed first, then text is cut into lines, and
 * last a DefinitionLine joins these rules with a draw function supplied by the caller.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "world/definition.h"

namespace ambiora {
namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Leading blanks and one sign are accepted, then $ selects hexadecimal and % binary. Reading stops
// at the first character that is no digit of that base, so %102 reads binary 10 and gives 2.
// Without digits the result is 0, and values out of range stop at kMin or kMax.
TEST(DefinitionReader, IntegerRule) {
  struct Case {
    const char* text;
    int64_t value;
  } cases[] = {
      {"", 0},
      {"abc", 0},
      {"42", 42},
      {"  \t-17x", -17},
      {"+8", 8},
      {" 12 34", 12},
      {"$ff", 255},
      {"$FFzz", 255},
      {"-$10", -16},
      {"%1011", 11},
      {"%102", 2},
      {"$", 0},
      {"- 5", 0},
      {"9223372036854775807", kMax},
      {"9223372036854775808", kMax},
      {"99999999999999999999999", kMax},
      {"-9223372036854775808", kMin},
      {"-99999999999999999999999", kMin},
      {"$FFFFFFFFFFFFFFFFFF", kMax},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_int(c.text), c.value) << '"' << c.text << '"';
}

TEST(DefinitionReader, RandomFormBounds) {
  EXPECT_TRUE(is_random_form("RaNdOm(1,3)"));
  EXPECT_FALSE(is_random_form("random"));
  EXPECT_FALSE(is_random_form(" random(1,2)"));
  struct Case {
    const char* text;
    // Bounds are kept in the order written, so 9,2 is not swapped here, and a missing or
    // unreadable bound is 0.
    int64_t a, b;
  } cases[] = {
      {"random(1,3)", 1, 3},
      {"random(9,2))))", 9, 2},
      {"random(5)", 5, 0},
      {"random(4,x)", 4, 0},
      {"random(1,2,3)", 1, 2},
      {"random(,7)", 0, 7},
      {"random(-9223372036854775808,9223372036854775807)", kMin, kMax},
  };
  for (const Case& c : cases) {
    const RandomBounds r = random_bounds(c.text);
    EXPECT_EQ(r.a, c.a) << c.text;
    EXPECT_EQ(r.b, c.b) << c.text;
  }
}

TEST(DefinitionReader, OnlyCrLfEndsALine) {
  std::vector<std::string> lines;
  for_each_line("a\tb\r\nc\nd\r\n\r\ne", [&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_EQ(lines, (std::vector<std::string>{"a\tb", "c\nd", "", "e"}));
  lines.clear();
  for_each_line("", [&](std::string_view l) { lines.emplace_back(l); });
  // Empty text still yields one empty line.
  EXPECT_EQ(lines.size(), 1u);
}

TEST(DefinitionReader, ColumnsAndTabCount) {
  int draws = 0;
  const DrawRandom draw = [&](int64_t a, int64_t b) {
    ++draws;
    // A sum in place of a random number makes the result predictable: random(2,5) reads as 7.
    return a + b;
  };
  const DefinitionLine line("Key\t12\tSome File.ogg\t\trandom(2,5)", draw);
  EXPECT_EQ(line.key(), "Key");
  EXPECT_EQ(line.tabs(), 4u);
  EXPECT_EQ(line.number(2), 12);
  EXPECT_EQ(line.text(3), "Some File.ogg");
  EXPECT_EQ(line.text(4), "");
  EXPECT_EQ(line.number(5), 7);
  EXPECT_EQ(line.text(5), "7");
  EXPECT_EQ(draws, 2);  // every read draws anew
  // Columns count from 1, the key being the first; reading past the last one gives empty text or
  // 0.
  EXPECT_EQ(line.text(9), "");
  EXPECT_EQ(line.number(99), 0);

  // A line of many tabs keeps only the first columns but counts every tab.
  const std::string wide = "x" + std::string(100000, '\t');
  const DefinitionLine big(wide, draw);
  EXPECT_EQ(big.tabs(), 100000u);
  EXPECT_EQ(big.text(20), "");
}

}  // namespace
}  // namespace ambiora
