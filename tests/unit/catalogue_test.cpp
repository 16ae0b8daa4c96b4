/*
 * Feeds hand-written catalogue bodies to the parser and compares the names, sizes and total that
 * come out. An entry is a name, "++" and a size, ended by a backslash. A bad name or an oversized
 * number costs only its own entry, while a body over the byte limit is refused whole and marked
 * unusable.
 */
#include "online/catalogue.h"

#include <gtest/gtest.h>

#include <limits>

#include "online/package_name.h"
#include "online/size_text.h"

namespace ambiora {
namespace {

std::vector<std::pair<std::string, int64_t>> listed(const Catalogue& catalogue) {
  std::vector<std::pair<std::string, int64_t>> out;
  for (size_t i = 0; i < catalogue.size(); ++i) {
    const CatalogueEntry e = catalogue.entry(i);
    out.emplace_back(e.name, e.size);
  }
  return out;
}

using Listing = std::vector<std::pair<std::string, int64_t>>;

TEST(Catalogue, ReadsEntriesEndedByBackslashes) {
  Catalogue c = parse_catalogue("a.env++2048\\b.env++10\\");
  EXPECT_TRUE(c.usable);
  EXPECT_EQ(listed(c), (Listing{{"a", 2048}, {"b", 10}}));
  // 2048 + 10 = 2058 bytes, which is 2.0098 units of 1024.
  EXPECT_EQ(size_text(c.total()), "2.01 KB");
}

TEST(Catalogue, TextAfterTheLastBackslashIsNoEntry) {
  EXPECT_EQ(listed(parse_catalogue("a.env++1\\b.env++2")), (Listing{{"a", 1}}));
  EXPECT_TRUE(parse_catalogue("no backslash at all").empty());
  EXPECT_TRUE(parse_catalogue("").empty());
}

TEST(Catalogue, NamesLoseEveryEnvAndSizesReadAsDecimal) {
  Catalogue c = parse_catalogue(
      "x.env.env++5\\my.envy++7\\nosize.env\\word++abc\\unit++12kb\\sign++-5\\blank++ 3\\"
      "two++4++5\\");
  // A size is read up to its first non-digit after leading blanks, so "12kb" gives 12; without
  // digits, or with a minus sign, it is 0 and the entry stays.
  EXPECT_EQ(listed(c), (Listing{{"x", 5},
                                {"myy", 7},
                                {"nosize", 0},
                                {"word", 0},
                                {"unit", 12},
                                {"sign", 0},
                                {"blank", 3},
                                {"two", 4}}));
  EXPECT_EQ(c.total(), 5 + 7 + 12 + 3 + 4);
}

TEST(Catalogue, LeavesOutNamesThatCannotNameAFile) {
  Catalogue c = parse_catalogue(
      "../evil.env++100\\a/b.env++100\\up..env++100\\bell\x07.env++100\\\nline.env++100\\"
      ".env++100\\++100\\\\del\x7f++100\\good.env++1\\");
  // "up..env" passes because the name is judged after ".env" is removed, leaving "up."; a bare
  // ".env" leaves nothing and is dropped.
  EXPECT_EQ(listed(c), (Listing{{"up.", 100}, {"good", 1}}));
  EXPECT_EQ(c.total(), 101);
}

TEST(PackageName, RuleSharedWithTheService) {
  EXPECT_TRUE(is_acceptable_package_name("castle"));
  EXPECT_TRUE(is_acceptable_package_name("my world #2"));
  EXPECT_TRUE(is_acceptable_package_name("caf\xC3\xA9"));  // UTF-8 is fine
  // The explicit length 5 keeps the NUL inside the view, which would otherwise end at "nul".
  for (std::string_view bad : std::initializer_list<std::string_view>{
           "", "a/b", "a\\b", "..", "a..b", "tab\there", std::string_view("nul\0x", 5)})
    EXPECT_FALSE(is_acceptable_package_name(bad)) << bad;
}

TEST(Catalogue, AnEntryOfAnAbsurdSizeIsLeftOutAlone) {
  Catalogue c = parse_catalogue(
      "edge++9007199254740992\\big++9007199254740993\\huge++99999999999999999999999\\ok++1\\");
  EXPECT_TRUE(c.usable);
  // The largest size accepted is 2^53 = 9007199254740992; one more drops the entry.
  EXPECT_EQ(listed(c), (Listing{{"edge", int64_t(1) << 53}, {"ok", 1}}));
  EXPECT_EQ(c.total(), (int64_t(1) << 53) + 1);
}

TEST(Catalogue, NamesThatAreNotUtf8AreLeftOut) {
  Catalogue c = parse_catalogue(
      "caf\xC3\xA9++1\\latin\xE9++2\\cut\xC3++3\\over\xC0\xAF++4\\half\xED\xA0\x80++5\\"
      "far\xF4\x90\x80\x80++6\\emoji\xF0\x9F\x8E\xB5++7\\");
  // Dropped here are a lone lead byte, a cut sequence, an overlong form, a surrogate and a code
  // point above U+10FFFF.
  EXPECT_EQ(listed(c), (Listing{{"caf\xC3\xA9", 1}, {"emoji\xF0\x9F\x8E\xB5", 7}}));
  EXPECT_EQ(c.total(), 8);
}

TEST(Catalogue, RefusesABodyTooLargeWhole) {
  std::string body = "a++1\\";
  // The padding follows the last backslash, so it adds length up to the exact limit but no entry.
  body.resize(kMaxCatalogueBytes, ' ');
  EXPECT_TRUE(parse_catalogue(body).usable);
  body += ' ';
  Catalogue c = parse_catalogue(body);
  EXPECT_FALSE(c.usable);
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(c.total(), 0);
}

TEST(Catalogue, TotalStopsInsteadOfWrapping) {
  std::string body;
  for (int i = 0; i < 1100; ++i) body += "p" + std::to_string(i) + "++9007199254740992\\";
  Catalogue c = parse_catalogue(body);
  EXPECT_EQ(c.size(), 1100u);
  // 1024 entries of 2^53 already make 2^63, one past the largest int64_t, so 1100 pin the total
  // there, and its size text is empty.
  EXPECT_EQ(c.total(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(size_text(c.total()), "");
}

}  // namespace
}  // namespace ambiora
