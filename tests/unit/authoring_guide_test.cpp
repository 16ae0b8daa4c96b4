// The guide for authors against the reader: one line for every keyword the reader knows, none
// for a keyword it does not, and each keyword's columns as the reader reads them; and the
// reader's own texts about a line's columns read well.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "objects/object_kinds.h"
#include "world/apply_line.h"
#include "world/definition.h"
#include "world/world.h"

namespace ambiora {
namespace {

const DrawRandom kLowest = [](int64_t a, int64_t b) { return std::min(a, b); };

// Every keyword of a definition file: the reader's keys, and the password that travel points
// into the environment read.
constexpr std::string_view kPassword = "envpassword";
std::vector<std::string_view> every_keyword() {
  std::vector<std::string_view> keywords = definition_keys().keywords();
  keywords.push_back(kPassword);
  return keywords;
}

// The column names the reader reads for a keyword followed by this many columns of "1", and
// the columns after which the layout may end.
struct Reading {
  std::vector<std::string> names;
  uint32_t endings = 0;
  std::vector<std::string> notes;
};

Reading read_line(std::string_view keyword, MapMode mode, size_t columns) {
  World world;
  world.settings.mode = mode;
  std::string text(keyword);
  for (size_t i = 1; i < columns; ++i) text += "\t1";
  LineReport report;
  const DefinitionLine line(text, kLowest, &report);
  apply_world_line(definition_keys(), world, nullptr, line, StartPosition{});
  Reading r;
  for (size_t n = 2; n <= report.last_read && n <= kMaxColumns; ++n)
    if (report.columns[n].read) r.names.push_back(report.columns[n].use.name);
  r.endings = report.endings;
  for (const LineReport::Note& note : report.notes) r.notes.push_back(note.text);
  return r;
}

// The longest layout of a keyword, with the columns some shorter layout leaves out in
// brackets: "x1 x2 y1 y2 [deathsound loopsound]".
std::string layout_of(std::string_view keyword, MapMode mode) {
  // Read by travel points into the environment, not by the reader.
  if (keyword == kPassword) return "password";
  std::vector<Reading> readings;
  for (size_t columns = 1; columns <= kMaxColumns; ++columns)
    readings.push_back(read_line(keyword, mode, columns));
  const Reading* longest = &readings.front();
  for (const Reading& r : readings)
    if (r.names.size() > longest->names.size()) longest = &r;
  const std::vector<std::string>& all = longest->names;
  if (all.empty()) return "-";
  std::vector<bool> optional(all.size(), false);
  for (size_t k = 0; k < all.size(); ++k)
    if (longest->endings >> (k + 1) & 1u)  // may end after column k + 1: the rest is optional
      for (size_t m = k; m < all.size(); ++m) optional[m] = true;
  for (const Reading& r : readings) {
    // A shorter layout whose columns all appear in the longest one, in order.
    std::vector<bool> used(all.size(), false);
    size_t k = 0;
    bool within = true;
    for (const std::string& name : r.names) {
      while (k < all.size() && all[k] != name) ++k;
      if (k == all.size()) {
        within = false;
        break;
      }
      used[k++] = true;
    }
    if (!within) continue;
    for (size_t m = 0; m < all.size(); ++m) optional[m] = optional[m] || !used[m];
  }
  std::string out;
  for (size_t k = 0; k < all.size(); ++k) {
    if (k > 0) out += ' ';
    if (optional[k] && (k == 0 || !optional[k - 1])) out += '[';
    out += all[k];
    if (optional[k] && (k + 1 == all.size() || !optional[k + 1])) out += ']';
  }
  return out;
}

std::string guide_text() {
  std::ifstream in(AMBIORA_GUIDE, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The cells of the guide's keyword rows ("| `mode` | value | ... |"), by keyword, each row
// once.
std::map<std::string, std::vector<std::vector<std::string>>> keyword_rows(const std::string& text) {
  std::map<std::string, std::vector<std::vector<std::string>>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| `", 0) != 0) continue;
    std::vector<std::string> cells;
    size_t from = 1;
    for (size_t bar; (bar = line.find(" |", from)) != std::string::npos; from = bar + 2) {
      std::string cell = line.substr(from, bar - from);
      while (!cell.empty() && cell.front() == ' ') cell.erase(0, 1);
      cells.push_back(cell);
    }
    if (cells.empty() || cells[0].size() < 3 || cells[0].back() != '`') continue;
    const std::string keyword = cells[0].substr(1, cells[0].size() - 2);
    cells.erase(cells.begin());
    rows[keyword].push_back(cells);
  }
  return rows;
}

TEST(AuthoringGuide, HasALineForEveryKeywordWithItsColumns) {
  const std::string text = guide_text();
  ASSERT_FALSE(text.empty()) << "the guide " << AMBIORA_GUIDE << " cannot be read";
  auto rows = keyword_rows(text);
  std::string wanted;  // the rows the guide should have, to paste with a description
  for (const std::string_view keyword : every_keyword()) {
    const std::string name(keyword);
    const std::string two = layout_of(keyword, MapMode::TwoD);
    const std::string three = layout_of(keyword, MapMode::ThreeD);
    // Settings read the same in both modes (startz only in 3D): one columns cell. Object lines
    // have one for each mode.
    const bool one_layout = two == three || two == "-";
    std::string expected =
        "| `" + name + "` | " + (one_layout ? three : two + " | " + three) + " |";
    const auto found = rows.find(name);
    if (found == rows.end() || found->second.size() != 1) {
      ADD_FAILURE() << "the guide needs one line for \"" << name << "\", not "
                    << (found == rows.end() ? 0 : found->second.size());
      wanted += expected + " ... |\n";
      continue;
    }
    const std::vector<std::string>& cells = found->second.front();
    // A keyword read alike in both modes may stand in the object table with two cells.
    const size_t layout_cells = one_layout && cells.size() != 3 ? 1 : 2;
    if (one_layout && layout_cells == 2)
      expected = "| `" + name + "` | " + three + " | " + three + " |";
    std::string got;
    for (size_t i = 0; i < layout_cells && i < cells.size(); ++i) got += " | " + cells[i];
    const std::string got_row = "| `" + name + "`" + got + " |";
    if (cells.size() != layout_cells + 1 || got_row != expected) {
      ADD_FAILURE() << "the guide reads " << got_row << "\n  the reader reads " << expected;
      wanted += expected + " ... |\n";
    }
    rows.erase(found);
  }
  for (const auto& [name, cells] : rows)
    ADD_FAILURE() << "the guide has a line for \"" << name << "\", which is no keyword";
  if (!wanted.empty()) ADD_FAILURE() << "rows for the guide:\n" << wanted;
}

TEST(AuthoringGuide, TheReaderNamesEachLayoutWithoutDoubledWords) {
  // Too many columns for every keyword in both modes: the note spells out the layout read.
  for (const std::string_view keyword : every_keyword()) {
    for (const MapMode mode : {MapMode::TwoD, MapMode::ThreeD}) {
      for (const std::string& note : read_line(keyword, mode, kMaxColumns + 2).notes) {
        std::istringstream words(note);
        std::string before, word;
        while (words >> word) {
          // The word without the quotes and stops around it.
          while (!word.empty() && !std::isalnum(uint8_t(word.back()))) word.pop_back();
          while (!word.empty() && !std::isalnum(uint8_t(word.front()))) word.erase(0, 1);
          EXPECT_TRUE(word.empty() || word != before) << keyword << ": " << note;
          before = word;
        }
      }
    }
  }
}

}  // namespace
}  // namespace ambiora
