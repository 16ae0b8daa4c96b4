// The input as an old-format definition file for the porter, and as its command line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string converted = transmold::convert_text(text);
  // Only separators change: a space becomes a tab or stays, line ends become CR LF.
  size_t kept = 0;
  for (char c : text) kept += c != ' ' && c != '\t' && c != '\r' && c != '\n';
  size_t out_kept = 0;
  for (char c : converted) out_kept += c != ' ' && c != '\t' && c != '\r' && c != '\n';
  if (text.starts_with("\xEF\xBB\xBF") ? out_kept + 3 < kept || out_kept > kept : out_kept != kept)
    std::abort();

  // The same bytes as words of a command line.
  std::vector<std::string> words;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\0') {
      words.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  (void)transmold::join_arguments(int(argv.size()), argv.data());
  return 0;
}
