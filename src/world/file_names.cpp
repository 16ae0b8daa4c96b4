#include "world/file_names.h"

namespace ambiora {
namespace {

// What a name may never hold: NUL, and on Windows the colon, which names a drive ("C:\\x",
// "C:x", both outside the folder) or another stream of a file ("cave.env:hidden").
bool has_forbidden_character(std::string_view name) {
#ifdef _WIN32
  if (name.find(':') != std::string_view::npos) return true;
#endif
  return name.find('\0') != std::string_view::npos;
}

}  // namespace

bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos && !has_forbidden_character(name);
}

bool stays_inside_folder(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
  if (has_forbidden_character(path)) return false;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find_first_of("/\\", start);
    if (path.substr(start, end == std::string_view::npos ? end : end - start) == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// Letter case counts: "None" is an ordinary name here.
bool leads_nowhere(std::string_view name) {
  return name.empty() || name == ".." || name == "none";
}

}  // namespace ambiora
