#pragma once
// The text rules of definition files: CR LF lines, TAB fields, whole numbers with "$" and "%",
// and the random form that any field may hold.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ambiora {

// Leading blanks and TABs, an optional sign, then decimal digits ("$": hexadecimal, "%": base 2)
// up to the first other character; 0 without digits. Values beyond 64 bits saturate.
int64_t parse_int(std::string_view text);

// True when the field starts with "random(" in any letter case.
bool is_random_form(std::string_view field);
struct RandomBounds {
  int64_t a = 0, b = 0;
};
// The two bounds of a random form (the second is 0 when missing).
RandomBounds random_bounds(std::string_view field);

// The password of an environment: column 2 of the first envpassword line (the key in any letter
// case) of its environment.txt; "" when it has none. Never spoken or shown.
std::string definition_password(std::string_view text);

// Draws a whole number between two bounds (either order, both included).
using DrawRandom = std::function<int64_t(int64_t, int64_t)>;

// Calls visit(line) for every line of text; only CR LF ends a line.
template <typename Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  size_t from = 0;
  for (;;) {
    const size_t end = text.find("\r\n", from);
    if (end == std::string_view::npos) {
      visit(text.substr(from));
      return;
    }
    visit(text.substr(from, end - from));
    from = end + 2;
  }
}

// What a column of a layout holds, as the reader says when it reads the column: its name in the
// layout, and whether it is a coordinate of the map or names a sound file.
enum class Axis : uint8_t { None, X, Y, Z };
enum class Bound : uint8_t { Point, Min, Max };  // a coordinate alone, or a box's low or high end
struct ColumnUse {
  const char* name = "value";
  Axis axis = Axis::None;
  Bound bound = Bound::Point;
  bool sound = false;
};

inline constexpr size_t kMaxColumns = 24;

// What the reading of one line noticed, for the authors' checker: the columns its layout read
// and notes on whatever the line loses (ignored columns, text read as a number, clamped values).
// The program reads without one.
struct LineReport {
  struct Note {
    size_t column = 1;
    std::string text;
  };
  struct Column {
    ColumnUse use;
    bool read = false, number = false, random = false;
    int64_t value = 0;  // a number column's value as read
  };

  std::vector<Note> notes;
  std::array<Column, kMaxColumns + 1> columns{};  // by column number; [0] is unused
  size_t last_read = 1;          // the highest column the layout read (1: the keyword alone)
  uint32_t endings = 0;          // bit n: the layout may also end after column n
  const char* mode = nullptr;    // "2D" or "3D" for lines whose layout follows the mode
  const char* layout = nullptr;  // the variant chosen, for keywords with several layouts
  bool judged = false;           // the line was noted as a whole; its columns are not counted

  void clear();
  void note(size_t column, std::string text);
  // The column whose use has this name (0 when none was read).
  size_t column_named(std::string_view name) const;
  // Notes too few or too many columns for the layout read (key: the keyword as the layouts
  // name it; columns: the line's column count).
  void count_columns(std::string_view key, size_t columns);
};

// A column's text for a message: quoted, its control characters named ("a line break"),
// long texts shortened.
std::string in_quotes(std::string_view text);

// One line split into its TAB-separated columns. Only the first columns are kept (no layout
// uses more); the TAB count covers the whole line.
class DefinitionLine {
 public:
  static constexpr size_t kMaxColumns = ambiora::kMaxColumns;

  DefinitionLine(std::string_view line, const DrawRandom& draw, LineReport* report = nullptr);

  // Column 1, as written.
  std::string_view key() const { return columns_[0]; }
  size_t tabs() const { return tabs_; }
  // Column n (1-based), as written; "" when missing.
  std::string_view raw(size_t n) const;
  // Column n as a number or text; the random form draws anew at every read. use says what the
  // column is to a report, when the line has one.
  int64_t number(size_t n, ColumnUse use = {}) const;
  std::string text(size_t n, ColumnUse use = {}) const;
  // The report of this reading, or nullptr (the program's loads).
  LineReport* report() const { return report_; }

 private:
  // The loader's reading stays as lean as it was; a report's reading notes what it reads.
  int64_t plain_number(size_t n) const;
  std::string plain_text(size_t n) const;
  [[gnu::noinline]] int64_t noted_number(size_t n, ColumnUse use) const;
  [[gnu::noinline]] std::string noted_text(size_t n, ColumnUse use) const;
  void record(size_t n, const ColumnUse& use, bool is_number, int64_t value) const;
  std::array<std::string_view, kMaxColumns> columns_{};
  size_t tabs_ = 0;
  const DrawRandom& draw_;
  LineReport* report_ = nullptr;
};

}  // namespace ambiora
