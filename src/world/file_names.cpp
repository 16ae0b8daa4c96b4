/*
 * Judges names by their characters alone, without looking at the disk.
 */
#include "world/file_names.h"

namespace ambiora {

bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool stays_inside_folder(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
  if (path.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find_first_of("/\\", start);
    // Each part between slashes is compared whole: "a/../b" fails, "a..b" passes.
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
