#pragma once
// The text rules of definition files: CR LF lines, TAB fields, whole numbers with "$" and "%",
// and the random form that any field may hold.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

// One line split into its TAB-separated columns. Only the first columns are kept (no layout
// uses more); the TAB count covers the whole line.
class DefinitionLine {
 public:
  static constexpr size_t kMaxColumns = 24;

  DefinitionLine(std::string_view line, const DrawRandom& draw);

  // Column 1, as written.
  std::string_view key() const { return columns_[0]; }
  size_t tabs() const { return tabs_; }
  // Column n (1-based), as written; "" when missing.
  std::string_view raw(size_t n) const;
  // Column n as a number or text; the random form draws anew at every read.
  int64_t number(size_t n) const;
  std::string text(size_t n) const;

 private:
  std::array<std::string_view, kMaxColumns> columns_{};
  size_t tabs_ = 0;
  const DrawRandom& draw_;
};

}  // namespace ambiora
