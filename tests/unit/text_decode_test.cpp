#include "package/text_decode.h"

#include <gtest/gtest.h>
#ifdef __linux__
#include <unistd.h>
#endif

#include <fstream>

namespace ambiora {
namespace {

// Both ways of decoding: from bytes that are kept, and from bytes given up to the decoder.
std::string decode(std::string_view raw) {
  const std::string copied =
      decode_text(std::span(reinterpret_cast<const uint8_t*>(raw.data()), raw.size()));
  const DecodedText in_place(EntryBytes(raw.begin(), raw.end()));
  EXPECT_EQ(in_place.view(), copied);
  return copied;
}

TEST(DecodeText, Cases) {
  struct Case {
    std::string_view raw;
    std::string_view text;
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      {"", ""},
      {"mode\t3d\r\n", "mode\t3d\r\n"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x8A", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x8A"},
      {"caf\xE9", "caf\xC3\xA9"},                                            // Windows-1252 é
      {"\x80 \x9F \xFF", "\xE2\x82\xAC \xC5\xB8 \xC3\xBF"},                  // €, Ÿ, ÿ
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // undefined ones
      {"a\0b"sv, "a"},                                                       // stops at zero
      {"\xC3\xA9\0\xE9"sv, "\xC3\xA9"},                  // the part before the zero decides
      {"\xC3\xA9\xE9", "\xC3\x83\xC2\xA9\xC3\xA9"},      // mixed: all of it is Windows-1252
      {"\xC0\x80", "\xC3\x80\xE2\x82\xAC"},              // overlong form is not UTF-8
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // surrogate is not UTF-8
      {"\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},              // cut-off sequence
      // Long plain runs are checked eight bytes at a time: what follows them still counts.
      {"platform\t1\t5\t0\tstone caf\xC3\xA9", "platform\t1\t5\t0\tstone caf\xC3\xA9"},
      {"platform\t1\t5\t0\tstone caf\xE9", "platform\t1\t5\t0\tstone caf\xC3\xA9"},
      {"sixteen plain by\xE9", "sixteen plain by\xC3\xA9"},
      {"sixteen plain byt\0\xE9"sv, "sixteen plain byt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.raw), c.text) << testing::PrintToString(std::string(c.raw));
  }
}

}  // namespace
}  // namespace ambiora

namespace ambiora {
namespace {

// Resident memory of this process in bytes, read from Linux's /proc.
#ifdef __linux__
size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * size_t(sysconf(_SC_PAGESIZE));
}

TEST(DecodedText, TheTextReadThroughGivesItsMemoryBack) {
  constexpr size_t kMiB = size_t(1) << 20;
  std::string line = "platform\t1\t5\t0\tstone\r\n";
  EntryBytes bytes;
  while (bytes.size() < 64 * kMiB) bytes.insert(bytes.end(), line.begin(), line.end());
  const std::string tail(reinterpret_cast<const char*>(bytes.data()) + 50 * kMiB,
                         bytes.size() - 50 * kMiB);
  DecodedText text(std::move(bytes));
  const size_t before = resident_bytes();
  text.release_before(48 * kMiB);
  EXPECT_LT(resident_bytes() + 40 * kMiB, before);
  EXPECT_EQ(text.view().substr(50 * kMiB), tail);
}
#endif

}  // namespace
}  // namespace ambiora
