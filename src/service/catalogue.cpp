#include "service/catalogue.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "service/package_names.h"

namespace ambiora {

std::optional<std::string> build_catalogue(const std::filesystem::path& packages_dir) {
  DIR* dir = ::opendir(packages_dir.c_str());
  if (!dir) return std::nullopt;
  const int dir_fd = ::dirfd(dir);
  std::vector<std::pair<std::string, uint64_t>> entries;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (!is_package_file_name(name)) continue;
    // Follows a symbolic link the operator placed, as the download does.
    struct stat st {};
    if (::fstatat(dir_fd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    entries.emplace_back(std::string(name), uint64_t(st.st_size));
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end());

  std::string text;
  for (const auto& [name, size] : entries) {
    text += name;
    text += "++";
    text += std::to_string(size);
    text += '\\';
  }
  return text;
}

}  // namespace ambiora
