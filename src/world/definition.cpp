/*
 * Splits a definition line at its TABs and turns the columns into numbers or text, drawing a value
 * where a column holds the random form. DefinitionLine reads a column on request; with a
 * LineReport attached, the same read also records how the column was used and notes text that does
 * not read as written. Once a layout has been read, count_columns can compare the line's column
 * count with what was recorded, so it has to come after the reads. The number rule is shared by
 * the plain and the noted reading, which keeps their values alike.
 */
#include "world/definition.h"

#include <algorithm>
#include <limits>

namespace ambiora {

namespace {

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // 99 is above every base, so a character that is no digit ends the number just as a digit too
  // large for the base does.
  return 99;
}

// How a number column reads: its value, and whether the text was a clean number.
struct NumberScan {
  int64_t value = 0;
  size_t end = 0;          // where reading stopped
  bool digits = false;     // at least one digit was read
  bool saturated = false;  // the digits went past the 64-bit range
};

// One reading of the integer rule; with kDetailed it also says how the text read. Inlined: the
// loader's plain reading must not pay for the details.
template <bool kDetailed>
[[gnu::always_inline]] inline NumberScan scan_number(std::string_view text) {
  NumberScan scan;
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  // One sign at most is taken, and it stands before the base mark: "-$10" is -16, while "$-10"
  // reads as 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  unsigned base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i < text.size() && text[i] == '%') {
    base = 2;
    ++i;
  }
  // The magnitude saturates one past INT64_MAX so that "-9223372036854775808" stays exact.
  constexpr uint64_t kLimit = uint64_t(std::numeric_limits<int64_t>::max()) + 1;
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int d = digit_value(text[i]);
    if (d >= int(base)) break;
    if constexpr (kDetailed) scan.digits = true;
    // Tested before multiplying, so the product cannot overflow. After 922337203685477580 the
    // digit 8 still fits and gives exactly kLimit, while a 9 saturates. Once at kLimit, any
    // further digit, even 0, lands here again and the value stays put.
    if (magnitude > (kLimit - unsigned(d)) / base) {
      magnitude = kLimit;
      if constexpr (kDetailed) scan.saturated = true;
    } else {
      magnitude = magnitude * base + unsigned(d);
    }
  }
  if constexpr (kDetailed) {
    scan.end = i;
    // A magnitude of exactly kLimit passes the test in the loop but fits only a negative number,
    // so a positive one counts as saturated here.
    if (!negative) scan.saturated = scan.saturated || magnitude == kLimit;
  }
  if (negative)
    scan.value = magnitude == kLimit ? std::numeric_limits<int64_t>::min() : -int64_t(magnitude);
  else
    scan.value = magnitude >= kLimit ? std::numeric_limits<int64_t>::max() : int64_t(magnitude);
  return scan;
}

bool only_blanks(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

// A number that reads exactly as written (trailing blanks aside).
bool clean_number(std::string_view text) {
  const NumberScan scan = scan_number<true>(text);
  return scan.digits && !scan.saturated && only_blanks(text.substr(scan.end));
}

// What a report notes about a number column as written, or "" when it reads as written.
std::string number_note(std::string_view field) {
  const NumberScan scan = scan_number<true>(field);
  const std::string value = std::to_string(scan.value);
  // Checked before saturation, so a column with both troubles gets this note alone. "12 m" is
  // noted and read as 12; an empty column has no digits and is read as 0.
  if (!scan.digits || !only_blanks(field.substr(scan.end)))
    return in_quotes(field) + " is not a number; read as " + value;
  if (scan.saturated) return in_quotes(field) + " is beyond the 64-bit range; read as " + value;
  return {};
}

// What a report notes about a random form, or "" when it is random(a,b) with two numbers.
std::string random_note(std::string_view field) {
  std::string_view inner = field.substr(7);
  bool closed = false;
  while (!inner.empty() && inner.back() == ')') {
    inner.remove_suffix(1);
    closed = true;
  }
  const size_t comma = inner.find(',');
  const bool well_formed = closed && comma != std::string_view::npos &&
                           inner.find(',', comma + 1) == std::string_view::npos &&
                           clean_number(inner.substr(0, comma)) &&
                           clean_number(inner.substr(comma + 1));
  if (well_formed) return {};
  // Uses the loader's own bounds, so the note gives the range really drawn from: "random(3)" has
  // bounds 3 and 0 and is noted as 0 to 3.
  const RandomBounds bounds = random_bounds(field);
  return in_quotes(field) + " is not of the form random(a,b); it draws from " +
         std::to_string(std::min(bounds.a, bounds.b)) + " to " +
         std::to_string(std::max(bounds.a, bounds.b));
}

}  // namespace

int64_t parse_int(std::string_view text) {
  return scan_number<false>(text).value;
}

bool is_random_form(std::string_view field) {
  constexpr std::string_view kPrefix = "random(";
  if (field.size() < kPrefix.size()) return false;
  for (size_t i = 0; i < kPrefix.size(); ++i) {
    char c = field[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != kPrefix[i]) return false;
  }
  return true;
}

RandomBounds random_bounds(std::string_view field) {
  // Skips the 7 characters of "random(", so the field must have passed is_random_form; substr
  // throws on a shorter one.
  std::string_view inner = field.substr(7);
  while (!inner.empty() && inner.back() == ')') inner.remove_suffix(1);
  const size_t comma = inner.find(',');
  RandomBounds bounds;
  bounds.a = parse_int(inner.substr(0, comma));
  if (comma != std::string_view::npos) {
    std::string_view rest = inner.substr(comma + 1);
    // Anything after a second comma is dropped: "random(1,2,3)" gives 1 and 2.
    bounds.b = parse_int(rest.substr(0, rest.find(',')));
  }
  return bounds;
}

std::string definition_password(std::string_view text) {
  std::string password;
  bool found = false;
  for_each_line(text, [&](std::string_view line) {
    // for_each_line cannot be stopped early, so this flag makes later lines pass unread. It is set
    // even when the matching line has no TAB; the result then stays empty and a later line cannot
    // replace it.
    if (found) return;
    const size_t tab = line.find('\t');
    const std::string_view key = line.substr(0, tab);
    // The length is compared first, so only keys of 11 characters are copied and lowered.
    if (key.size() != 11) return;
    std::string lower(key);
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (lower != "envpassword") return;
    found = true;
    if (tab != std::string_view::npos) {
      const std::string_view rest = line.substr(tab + 1);
      password = rest.substr(0, rest.find('\t'));
    }
  });
  return password;
}

namespace {

// A run of one control character, named as it is read aloud: "a line break", "2 tabs".
std::string control_run(char c, size_t count) {
  std::string name;
  switch (c) {
    case '\n':
      name = "line break";
      break;
    case '\r':
      name = "carriage return";
      break;
    case '\t':
      name = "tab";
      break;
    case '\0':
      name = "zero byte";
      break;
    case 0x1B:
      name = "escape character";
      break;
    case 0x7F:
      name = "delete character";
      break;
    default:
      name = "control character";
      break;
  }
  // Characters without a name of their own also get their code, as in "2 control characters (1)".
  const bool numbered = name == "control character";
  std::string out = count == 1 ? (name[0] == 'e' ? "an " : "a ") + name
                               : std::to_string(count) + " " + name + "s";
  if (numbered) out += " (" + std::to_string(int(uint8_t(c))) + ")";
  return out;
}

bool is_control(char c) {
  // The cast matters where char is signed: the bytes of UTF-8 characters would be negative there
  // and count as control characters.
  return uint8_t(c) < 0x20 || c == 0x7F;
}

}  // namespace

std::string in_quotes(std::string_view text) {
  constexpr size_t kLongest = 60;
  std::string_view shown = text;
  bool cut = false;
  if (shown.size() > kLongest) {
    // Leaves room for the three dots, so a cut text shows at most 60 bytes within its quotes.
    size_t end = kLongest - 3;
    // Never cut inside a UTF-8 character.
    while (end > 0 && (uint8_t(shown[end]) & 0xC0) == 0x80) --end;
    shown = shown.substr(0, end);
    cut = true;
  }
  // Quoted runs of text, with the control characters between them named: "5", a line break,
  // "maxy". A screen reader or a terminal would otherwise swallow them or act on them.
  std::string out;
  size_t i = 0;
  bool last_quoted = false;
  // The second condition lets an empty text through once, so that it comes out as a pair of
  // quotes.
  while (i < shown.size() || out.empty()) {
    if (!out.empty()) out += ", ";
    size_t j = i;
    if (i < shown.size() && is_control(shown[i])) {
      while (j < shown.size() && shown[j] == shown[i]) ++j;
      out += control_run(shown[i], j - i);
      last_quoted = false;
    } else {
      while (j < shown.size() && !is_control(shown[j])) ++j;
      out += "\"" + std::string(shown.substr(i, j - i)) + (cut && j == shown.size() ? "..." : "") +
             "\"";
      last_quoted = true;
    }
    i = j;
  }
  // When the cut falls right after a control character there is no open quote to take the dots, so
  // they get quotes of their own.
  if (cut && !last_quoted) out += ", \"...\"";
  return out;
}

// Makes the report ready for another line; without it, notes and read columns of the previous line
// would carry over.
void LineReport::clear() {
  notes.clear();
  columns.fill({});
  last_read = 1;
  endings = 0;
  mode = nullptr;
  layout = nullptr;
  judged = false;
}

void LineReport::note(size_t column, std::string text) {
  notes.push_back({column, std::move(text)});
}

size_t LineReport::column_named(std::string_view name) const {
  // The search goes upwards, so the lowest column wins when two share a name. The second limit
  // keeps the index within the array.
  for (size_t n = 2; n <= last_read && n <= kMaxColumns; ++n)
    if (columns[n].read && columns[n].use.name == name) return n;
  return 0;
}

void LineReport::count_columns(std::string_view key, size_t count) {
  // With last_read 7 and bit 5 set in endings, 5 or 7 columns pass, while 6 are too few and 8 too
  // many. The shift stays in range because it is reached only for a count below last_read.
  if (judged || count == last_read || (count < last_read && (endings >> count & 1u))) return;
  std::string layout_text = "\"" + std::string(key) + "\"";
  if (mode || layout) {
    layout_text += " (";
    if (mode) layout_text += mode;
    if (mode && layout) layout_text += ", ";
    if (layout) layout_text += layout;
    layout_text += ")";
  }
  std::string read_as = std::string(key);
  for (size_t n = 2; n <= last_read && n <= kMaxColumns; ++n) {
    read_as += ' ';
    read_as += columns[n].use.name;
  }
  const std::string counted = ": " + std::to_string(count) + ", read as " + read_as;
  if (count > last_read) {
    // The note sits on the first column that nothing read: with last_read 7 and 9 columns, it
    // stands at 8 and names columns 8 to 9.
    const size_t first = last_read + 1;
    note(first, "too many columns for " + layout_text + counted +
                    (first == count ? "; column " + std::to_string(first) + " is ignored"
                                    : "; columns " + std::to_string(first) + " to " +
                                          std::to_string(count) + " are ignored"));
    return;
  }
  std::string missing;
  for (size_t n = count + 1; n <= last_read && n <= kMaxColumns; ++n) {
    if (!missing.empty()) missing += ", ";
    missing += columns[n].use.name;
    // These are the values a read of a missing column yields, since raw gives it an empty text.
    missing += columns[n].number ? " (read as 0)" : " (read as \"\")";
  }
  note(count + 1, "too few columns for " + layout_text + counted + "; missing: " + missing);
}

// The columns are views into line and draw is held by reference, so both must outlive this object;
// a lambda passed directly as draw becomes a temporary that is gone after the declaration.
DefinitionLine::DefinitionLine(std::string_view line, const DrawRandom& draw, LineReport* report)
    : draw_(draw), report_(report) {
  size_t from = 0, n = 0;
  for (;;) {
    const size_t tab = line.find('\t', from);
    // Columns past kMaxColumns are not stored, but their TABs still count. A trailing TAB adds an
    // empty last column.
    if (n < kMaxColumns) columns_[n] = line.substr(from, tab - from);
    if (tab == std::string_view::npos) break;
    ++n;
    from = tab + 1;
  }
  tabs_ = n;
}

std::string_view DefinitionLine::raw(size_t n) const {
  return n >= 1 && n <= kMaxColumns ? columns_[n - 1] : std::string_view{};
}

int64_t DefinitionLine::number(size_t n, ColumnUse use) const {
  if (report_) return noted_number(n, use);
  return plain_number(n);
}

std::string DefinitionLine::text(size_t n, ColumnUse use) const {
  if (report_) return noted_text(n, use);
  return plain_text(n);
}

int64_t DefinitionLine::plain_number(size_t n) const {
  const std::string_view field = raw(n);
  if (is_random_form(field)) {
    const RandomBounds bounds = random_bounds(field);
    return draw_(bounds.a, bounds.b);
  }
  return parse_int(field);
}

std::string DefinitionLine::plain_text(size_t n) const {
  const std::string_view field = raw(n);
  if (is_random_form(field)) {
    const RandomBounds bounds = random_bounds(field);
    return std::to_string(draw_(bounds.a, bounds.b));
  }
  return std::string(field);
}

int64_t DefinitionLine::noted_number(size_t n, ColumnUse use) const {
  // Read once and then recorded, because a second read of a random form could draw another value
  // than the one returned.
  const int64_t value = plain_number(n);
  record(n, use, true, value);
  return value;
}

std::string DefinitionLine::noted_text(size_t n, ColumnUse use) const {
  // Text columns record 0 as their value; the field's own text is what the caller gets.
  record(n, use, false, 0);
  return plain_text(n);
}

void DefinitionLine::record(size_t n, const ColumnUse& use, bool is_number, int64_t value) const {
  if (n < 1 || n > kMaxColumns) return;
  const std::string_view field = columns_[n - 1];
  LineReport::Column& column = report_->columns[n];
  // Taken before read is set below; afterwards a first reading could not be told from a repeated
  // one.
  const bool noted_before = column.read;
  column.use = use;
  column.read = true;
  column.number = is_number;
  column.random = is_random_form(field);
  column.value = value;
  // Reads may come out of column order, so a lower column must not pull the highest one back.
  report_->last_read = std::max(report_->last_read, n);
  // A column read twice (walktime) is noted once; a missing column is the count's business.
  if (noted_before || n > tabs_ + 1) return;
  // Plain text has nothing to lose in reading, so only random forms and number columns can get a
  // note here.
  std::string text = column.random ? random_note(field) : is_number ? number_note(field) : "";
  if (!text.empty()) report_->note(n, std::move(text));
}

}  // namespace ambiora
