#pragma once
// The source file and line of a code address, from the program's own line table: the DWARF
// line programs (.debug_line, and .debug_line_str for DWARF 5) that the compiler writes and the
// build keeps in the program file. The fault report's helper reads it on Windows, where no
// addr2line is at hand. Everything read is checked against the data: a damaged or cut file
// gives no position, never a wrong read.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ambiora {

struct SourcePosition {
  std::string file;  // the base name: "game_loop.cpp"
  long line = 0;
  bool operator==(const SourcePosition&) const = default;
};

// The position of address in the line programs of debug_line (version 2 to 5; line_strings is
// the .debug_line_str section that version 5 names its files in, empty when there is none).
std::optional<SourcePosition> position_in_line_programs(std::string_view debug_line,
                                                        std::string_view line_strings,
                                                        uint64_t address);

// The position of the code at offset from the start of the loaded program, read from the PE
// program file (its preferred image base plus offset is the address its line table uses).
std::optional<SourcePosition> position_in_program_file(const std::filesystem::path& program,
                                                       uint64_t offset);

}  // namespace ambiora
