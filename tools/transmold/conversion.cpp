/*
 * Turns space-separated definition lines into tab-separated ones by guessing which spaces belong
 * to a text. convert_text cuts a file into lines and hands each to append_converted_line, which
 * convert_line also uses for a single line. There a space becomes a tab when a column beside it is
 * plainly a value, and stays a space between two words. Nothing is kept from one line to the next,
 * so lines convert independently.
 */
#include "conversion.h"

#include <cstddef>

namespace transmold {
namespace {

// Looks at the characters only, not at whether they form a number: "-1.5", "1-2" and "" all pass.
// The empty case matters for doubled spaces in append_converted_line.
bool is_number_column(std::string_view column) {
  for (char c : column) {
    if (c != '-' && c != '.' && (c < '0' || c > '9')) return false;
  }
  return true;
}

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Lowers only text, so lower_case has to be given in lower case already or it can never match.
bool equals_lowered(std::string_view text, std::string_view lower_case) {
  if (text.size() != lower_case.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(text[i]) != lower_case[i]) return false;
  }
  return true;
}

// Takes what lies between the first and the second dot: "wind.WAV" and "wind.wav.old" count as
// sounds, "wind.old.wav" does not.
bool is_sound_column(std::string_view column) {
  const size_t first_dot = column.find('.');
  if (first_dot == std::string_view::npos) return false;
  std::string_view extension = column.substr(first_dot + 1);
  extension = extension.substr(0, extension.find('.'));
  return equals_lowered(extension, "wav") || equals_lowered(extension, "ogg") ||
         equals_lowered(extension, "flac");
}

bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Appends to out instead of returning a string, so convert_text can build a whole file in one
// buffer. Lines with no space, one space or more are treated separately.
void append_converted_line(std::string_view line, std::string& out) {
  size_t spaces = 0;
  for (char c : line) spaces += (c == ' ') ? 1 : 0;
  if (spaces == 0) {
    out += line;
    return;
  }
  // A single space can only part the keyword from its one column, so it becomes a tab without a
  // look at either side, even after a keyword that starts with a digit.
  if (spaces == 1) {
    const size_t at = line.find(' ');
    out += line.substr(0, at);
    out += '\t';
    out += line.substr(at + 1);
    return;
  }
  const size_t first_space = line.find(' ');
  // An empty keyword counts as a letter: only a keyword that starts with a digit or a symbol
  // marks a line this porter leaves alone.
  if (first_space > 0 && !is_ascii_letter(line[0])) {
    out += line;
    return;
  }
  out += line.substr(0, first_space);
  out += '\t';
  // Walk the columns c1..cn, deciding the separator after each from it and the next one.
  size_t start = first_space + 1;
  size_t end = line.find(' ', start);
  // With at least two spaces in the line, end is a real position here and the loop below runs at
  // least once.
  std::string_view column = line.substr(start, end - start);
  bool column_is_value = is_value_column(column);
  while (end != std::string_view::npos) {
    const size_t next_start = end + 1;
    const size_t next_end = line.find(' ', next_start);
    const std::string_view next =
        line.substr(next_start, next_end == std::string_view::npos ? std::string_view::npos
                                                                   : next_end - next_start);
    const bool next_is_value = is_value_column(next);
    out += column;
    // "object old tree 5 7" keeps the space in "old tree", as neither word is a value, and gets
    // tabs around 5. A doubled space makes an empty column, which counts as a value, so both
    // spaces become tabs.
    out += (next_is_value || column_is_value) ? '\t' : ' ';
    column = next;
    column_is_value = next_is_value;
    end = next_end;
  }
  // The loop writes a column only once it knows the next one, so the last is still due here.
  out += column;
}

}  // namespace

bool is_value_column(std::string_view column) {
  return is_number_column(column) || column.starts_with("random(") || is_sound_column(column);
}

std::string convert_line(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  append_converted_line(line, out);
  return out;
}

std::string convert_text(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::string out;
  // The extra sixteenth leaves room for the CRs added to LF-only text; it is only a guess, and the
  // string grows if it falls short.
  out.reserve(text.size() + text.size() / 16);
  size_t start = 0;
  bool first = true;
  // A line end after the last line does not start another line; an empty text is one line.
  while (first || start < text.size()) {
    const size_t line_feed = text.find('\n', start);
    const bool has_line_end = line_feed != std::string_view::npos;
    size_t end = has_line_end ? line_feed : text.size();
    const size_t next = has_line_end ? line_feed + 1 : text.size();
    // Removes one CR, and only before a line feed. Any other CR stays in the line as content.
    if (has_line_end && end > start && text[end - 1] == '\r') --end;  // CR LF
    // Written before every line but the first, so "a\n\n", which is the two lines "a" and "",
    // comes out as "a" and one CR LF.
    if (!first) out += "\r\n";
    append_converted_line(text.substr(start, end - start), out);
    first = false;
    start = next;
  }
  return out;
}

// Lets a path with spaces be typed without quotes: the arguments "my" and "map.txt" become "my
// map.txt". argv[0] is left out.
std::string join_arguments(int argc, const char* const* argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    joined += argv[i];
    joined += ' ';
  }
  const size_t first = joined.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  const size_t last = joined.find_last_not_of(' ');
  return joined.substr(first, last - first + 1);
}

}  // namespace transmold
