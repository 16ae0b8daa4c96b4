/*
 * Supplies the program's arguments as UTF-8, split from the process's wide command line instead of
 * the parameters passed in, and stops newline translation on the output streams.
 */
#include "platform/program_arguments.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// windows.h first: the shell header builds on it.
#include <shellapi.h>

#include <cstdio>

#include "platform/win32/wide.h"

namespace ambiora {

std::vector<std::string> program_arguments(int, char**) {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  // Word 0 is the program itself; a failed split yields no arguments.
  for (int i = 1; words && i < count; ++i) arguments.push_back(utf8_from_wide(words[i]));
  LocalFree(words);
  return arguments;
}

void write_standard_streams_as_bytes() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace ambiora
