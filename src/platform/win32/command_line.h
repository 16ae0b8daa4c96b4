#pragma once
// Windows programs get one command line and split it into arguments themselves (the C
// runtime's splitter, CommandLineToArgvW): each argument is written so that they read it back
// exactly.
#include <string>
#include <string_view>
#include <vector>

namespace ambiora {

// Writes one argument, one character at a time through put: quoted when it holds a blank, a
// tab, a line break or a quote (or is empty), its quotes escaped, and backslashes doubled only
// where they stand before a quote. Allocates nothing itself.
template <typename Put>
void quote_argument(std::wstring_view arg, Put&& put) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\r\"") == std::wstring_view::npos) {
    for (wchar_t c : arg) put(c);
    return;
  }
  put(L'"');
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    for (; backslashes > 0; --backslashes) put(L'\\');
    put(c);
  }
  for (backslashes *= 2; backslashes > 0; --backslashes) put(L'\\');
  put(L'"');
}

// The command line of a program and its arguments.
inline std::wstring command_line(const std::vector<std::wstring>& words) {
  std::wstring line;
  for (const std::wstring& word : words) {
    if (!line.empty()) line += L' ';
    quote_argument(word, [&](wchar_t c) { line += c; });
  }
  return line;
}

}  // namespace ambiora
