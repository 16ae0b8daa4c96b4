/*
 * Checks the integer arithmetic behind download figures and the building of service addresses. The
 * figures differ in how they round, so the cases sit on or next to the halves where the rules
 * part.
 */
#include "online/spoken_figures.h"

#include <gtest/gtest.h>

#include "online/service_address.h"

namespace ambiora {
namespace {

// The two rules differ only on exact halves: 5/2 gives 3 away from zero but 2 to the even side,
// while 7/2 gives 4 both ways.
TEST(SpokenFigures, RoundingRules) {
  struct Case {
    int64_t numerator, denominator, away, even;
  };
  const Case cases[] = {
      {5, 2, 3, 2}, {7, 2, 4, 4}, {-5, 2, -3, -2}, {-7, 2, -4, -4}, {7, 3, 2, 2},    {8, 3, 3, 3},
      {1, 4, 0, 0}, {3, 4, 1, 1}, {0, 9, 0, 0},    {-1, 3, 0, 0},   {-2, 3, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(divide_rounding_half_away(c.numerator, c.denominator), c.away)
        << c.numerator << "/" << c.denominator;
    EXPECT_EQ(divide_rounding_half_even(c.numerator, c.denominator), c.even)
        << c.numerator << "/" << c.denominator;
  }
}

TEST(SpokenFigures, DownloadNumbers) {
  // 29 of 100 is 28.999... in floating point.
  EXPECT_EQ(progress_percent(29, 100), 29);
  EXPECT_EQ(progress_percent(2, 3), 66);
  EXPECT_EQ(progress_percent(150, 100), 100);
  EXPECT_EQ(progress_percent(5, 0), 0);
  // Just under one half, so it rounds down to 49. Multiplying the numerator by 100 in 64 bits
  // would overflow.
  EXPECT_EQ(progress_percent(int64_t(1) << 60, (int64_t(1) << 61) + 1), 49);

  // Halves go to the even number, unlike the megabytes and rates below, which round them away from
  // zero.
  EXPECT_EQ(spoken_percent(1, 8), 12);  // 12.5
  EXPECT_EQ(spoken_percent(3, 8), 38);  // 37.5
  EXPECT_EQ(spoken_percent(2, 3), 67);
  EXPECT_EQ(spoken_percent(7, 0), 0);

  constexpr int64_t kMiB = 1 << 20;
  EXPECT_EQ(spoken_megabytes(kMiB / 2 - 1), 0);
  EXPECT_EQ(spoken_megabytes(kMiB / 2), 1);
  EXPECT_EQ(spoken_megabytes(5 * kMiB / 2), 3);
  EXPECT_EQ(spoken_megabytes(-kMiB / 2), -1);  // more arrived than announced

  EXPECT_EQ(spoken_rate_kbps(1024, 1000), 1);
  EXPECT_EQ(spoken_rate_kbps(512, 1000), 1);  // 0.5
  EXPECT_EQ(spoken_rate_kbps(511, 1000), 0);
  // Bytes and milliseconds: 50 KiB in 20 ms is 2500 KiB per second.
  EXPECT_EQ(spoken_rate_kbps(50 * 1024, 20), 2500);
  EXPECT_EQ(spoken_rate_kbps(4096, 0), 0);
}

// Names are encoded byte by byte, so é becomes two escapes; the host and port stay as given.
TEST(ServiceAddress, HttpsOnTheConfiguredHostWithEncodedNames) {
  EXPECT_EQ(service_url("example.org", "/envslist.php"), "https://example.org/envslist.php");
  EXPECT_EQ(package_url("127.0.0.1:8443", "castle"), "https://127.0.0.1:8443/official/castle.env");
  EXPECT_EQ(package_url("h", "my world #2?x%"), "https://h/official/my%20world%20%232%3Fx%25.env");
  EXPECT_EQ(package_url("h", "caf\xC3\xA9"), "https://h/official/caf%C3%A9.env");
}

}  // namespace
}  // namespace ambiora
