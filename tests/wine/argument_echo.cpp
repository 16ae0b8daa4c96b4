// argument_echo OUT [ARGS...]: writes every argument after OUT, as the C runtime split the
// command line, to the file OUT in UTF-8, each followed by a NUL. The tests of starting programs
// read it back.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 64;
  std::string out;
  for (int i = 2; i < argc; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string word(size_t(size > 0 ? size : 1), '\0');  // the terminator is the separator
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, word.data(), size, nullptr, nullptr);
    out += word;
  }
  FILE* file = _wfopen(argv[1], L"wb");
  if (!file) return 1;
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  return std::fclose(file) == 0 && written ? 0 : 1;
}
