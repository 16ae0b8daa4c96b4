#include "ui/source_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace ambiora {
namespace {

// Little-endian bytes and LEB128 numbers, as DWARF writes them.
std::string bytes(uint64_t value, int size) {
  std::string out;
  for (int i = 0; i < size; ++i) out += char((value >> (8 * i)) & 0xff);
  return out;
}
std::string uleb(uint64_t value) {
  std::string out;
  do {
    unsigned char byte = value & 0x7f;
    value >>= 7;
    if (value) byte |= 0x80;
    out += char(byte);
  } while (value);
  return out;
}
std::string sleb(int64_t value) {
  std::string out;
  for (bool more = true; more;) {
    unsigned char byte = value & 0x7f;
    value >>= 7;
    more = !((value == 0 && !(byte & 0x40)) || (value == -1 && (byte & 0x40)));
    if (more) byte |= 0x80;
    out += char(byte);
  }
  return out;
}
std::string text(const std::string& s) {
  return s + '\0';
}

constexpr uint64_t kBase = 0x140001000;
constexpr int kOpcodeBase = 13;
constexpr int kLineBase = -5, kLineRange = 14;

// The fields after header_length that every version shares.
std::string common_fields(int version) {
  std::string out;
  out += char(1);  // minimum instruction length
  if (version >= 4) out += char(1);
  out += char(1);  // default is_stmt
  out += char(static_cast<int8_t>(kLineBase));
  out += char(kLineRange);
  out += char(kOpcodeBase);
  for (int length : {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1}) out += char(length);
  return out;
}

std::string set_address(uint64_t address) {
  return std::string(1, '\0') + uleb(9) + char(2) + bytes(address, 8);
}
std::string end_sequence() {
  return std::string(1, '\0') + uleb(1) + char(1);
}
// A special opcode: address and line forward together, and a row.
std::string special(int address_step, int line_step) {
  return std::string(1, char((line_step - kLineBase) + kLineRange * address_step + kOpcodeBase));
}

// Rows: kBase game.cpp 10, +4 game.cpp 12, +12 (via the file's second name) 5, sequence ends at
// +16. first_file and second_file are the file numbers the program uses for them.
std::string line_program(int first_file, int second_file) {
  std::string p = set_address(kBase);
  if (first_file != 1) p += char(4) + uleb(uint64_t(first_file));
  p += char(3) + sleb(9) + char(1);             // line 10, copy
  p += special(4, 2);                           // +4, line 12
  p += char(4) + uleb(uint64_t(second_file));   // the other file
  p += char(2) + uleb(8) + char(3) + sleb(-7);  // +8 more, line 5
  p += char(5) + uleb(7) + char(1);             // a column (skipped), copy
  p += char(2) + uleb(4) + end_sequence();      // the sequence ends at +16
  return p;
}

std::string unit(int version, const std::string& header_rest, const std::string& program) {
  std::string after_length = bytes(uint64_t(version), 2);
  if (version >= 5) after_length += std::string{char(8), char(0)};  // address, segment sizes
  after_length += bytes(header_rest.size(), 4) + header_rest + program;
  return bytes(after_length.size(), 4) + after_length;
}

std::string version4_unit() {
  std::string header = common_fields(4);
  header += text("/src") + text("");
  header += text("game.cpp") + uleb(1) + uleb(0) + uleb(0);
  header += text("world/menu.cpp") + uleb(1) + uleb(0) + uleb(0);
  header += text("");
  return unit(4, header, line_program(1, 2));
}

// Version 5 names its files in .debug_line_str, and counts them from 0.
const std::string kLineStrings = text("/src") + text("game.cpp") + text("world/menu.cpp");
std::string version5_unit() {
  std::string header = common_fields(5);
  header += char(1) + uleb(1) + uleb(0x1f);  // directories: a path in .debug_line_str
  header += uleb(1) + bytes(0, 4);
  // files: a path in .debug_line_str and a directory index
  header += char(2) + uleb(1) + uleb(0x1f) + uleb(2) + uleb(0x0f);
  header += uleb(2) + bytes(5, 4) + uleb(0) + bytes(14, 4) + uleb(0);
  return unit(5, header, line_program(0, 1));
}

struct Case {
  uint64_t address;
  std::optional<SourcePosition> position;
};
const Case kCases[] = {
    {kBase - 1, std::nullopt},
    {kBase, SourcePosition{"game.cpp", 10}},
    {kBase + 3, SourcePosition{"game.cpp", 10}},
    {kBase + 4, SourcePosition{"game.cpp", 12}},
    {kBase + 11, SourcePosition{"game.cpp", 12}},
    {kBase + 12, SourcePosition{"menu.cpp", 5}},
    {kBase + 15, SourcePosition{"menu.cpp", 5}},
    {kBase + 16, std::nullopt},  // past the end of the sequence
};

TEST(SourceLines, ReadsTheLineProgramsOfDwarfFourAndFive) {
  for (const auto& [name, debug_line, strings] :
       {std::tuple{"version 4", version4_unit(), std::string()},
        std::tuple{"version 5", version5_unit(), kLineStrings}}) {
    for (const Case& c : kCases) {
      EXPECT_EQ(position_in_line_programs(debug_line, strings, c.address), c.position)
          << name << " at +" << std::hex << c.address - kBase;
    }
  }
}

TEST(SourceLines, FindsTheUnitThatHoldsTheAddress) {
  // A second unit whose sequence starts where the first one's ends.
  std::string header =
      common_fields(4) + text("") + text("later.cpp") + uleb(0) + uleb(0) + uleb(0) + text("");
  std::string program =
      set_address(kBase + 16) + char(3) + sleb(99) + char(1) + char(2) + uleb(4) + end_sequence();
  const std::string both = version4_unit() + unit(4, header, program);
  EXPECT_EQ(position_in_line_programs(both, "", kBase + 12), (SourcePosition{"menu.cpp", 5}));
  EXPECT_EQ(position_in_line_programs(both, "", kBase + 17), (SourcePosition{"later.cpp", 100}));
  EXPECT_EQ(position_in_line_programs(both, "", kBase + 20), std::nullopt);
}

TEST(SourceLines, DamagedDataGivesNoPositionAndIsNeverReadPastItsEnd) {
  const std::string good = version5_unit();
  for (size_t length = 0; length < good.size(); ++length) {
    EXPECT_EQ(position_in_line_programs(good.substr(0, length), kLineStrings, kBase + 4),
              std::nullopt)
        << "cut to " << length;
  }
  // Any one byte changed: whatever comes out, nothing is read outside the data (the sanitizer
  // build checks) and a position names a file and a line.
  for (size_t at = 0; at < good.size(); ++at) {
    for (const char value : {'\0', '\x7f', '\xff'}) {
      std::string bad = good;
      bad[at] = value;
      const auto position = position_in_line_programs(bad, kLineStrings.substr(0, 20), kBase + 4);
      if (position) {
        EXPECT_GT(position->line, 0) << "byte " << at;
      }
    }
  }
  // File names at offsets past the end of .debug_line_str are no names.
  EXPECT_EQ(position_in_line_programs(good, "", kBase + 4), std::nullopt);
}

TEST(SourceLines, AFileThatIsNoWindowsProgramHasNoPositions) {
  EXPECT_EQ(position_in_program_file("/nonexistent/program.exe", 0x1000), std::nullopt);
  EXPECT_EQ(position_in_program_file(std::string(AMBIORA_TEST_DATA) + "/audio/tone.wav", 0x1000),
            std::nullopt);
}

#ifdef _WIN32
// This very function, found in the test program's own line table.
__attribute__((noinline)) int marked_function(int value) {
  return value * 3 + 1;  // the line the table names
}
constexpr long kMarkedLine = __LINE__ - 2;

TEST(SourceLines, NamesTheLineOfCodeInTheRunningProgram) {
  wchar_t self[MAX_PATH * 4] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH * 4), 0u);
  const auto base = reinterpret_cast<uint64_t>(GetModuleHandleW(nullptr));
  const auto code = reinterpret_cast<uint64_t>(&marked_function);
  EXPECT_EQ(marked_function(1), 4);
  const auto position = position_in_program_file(self, code - base);
  ASSERT_TRUE(position.has_value());
  EXPECT_EQ(position->file, "source_lines_test.cpp");
  EXPECT_GE(position->line, kMarkedLine - 1);  // the opening line or the statement
  EXPECT_LE(position->line, kMarkedLine);
}
#endif

}  // namespace
}  // namespace ambiora
