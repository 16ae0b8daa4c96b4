#include "world/definition.h"

#include <limits>

namespace ambiora {

namespace {

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

}  // namespace

int64_t parse_int(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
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
    if (magnitude > (kLimit - unsigned(d)) / base)
      magnitude = kLimit;
    else
      magnitude = magnitude * base + unsigned(d);
  }
  if (negative)
    return magnitude == kLimit ? std::numeric_limits<int64_t>::min() : -int64_t(magnitude);
  return magnitude >= kLimit ? std::numeric_limits<int64_t>::max() : int64_t(magnitude);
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
  std::string_view inner = field.substr(7);
  while (!inner.empty() && inner.back() == ')') inner.remove_suffix(1);
  const size_t comma = inner.find(',');
  RandomBounds bounds;
  bounds.a = parse_int(inner.substr(0, comma));
  if (comma != std::string_view::npos) {
    std::string_view rest = inner.substr(comma + 1);
    bounds.b = parse_int(rest.substr(0, rest.find(',')));
  }
  return bounds;
}

DefinitionLine::DefinitionLine(std::string_view line, const DrawRandom& draw) : draw_(draw) {
  size_t from = 0, n = 0;
  for (;;) {
    const size_t tab = line.find('\t', from);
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

int64_t DefinitionLine::number(size_t n) const {
  const std::string_view field = raw(n);
  if (is_random_form(field)) {
    const RandomBounds bounds = random_bounds(field);
    return draw_(bounds.a, bounds.b);
  }
  return parse_int(field);
}

std::string DefinitionLine::text(size_t n) const {
  const std::string_view field = raw(n);
  if (is_random_form(field)) {
    const RandomBounds bounds = random_bounds(field);
    return std::to_string(draw_(bounds.a, bounds.b));
  }
  return std::string(field);
}

}  // namespace ambiora
