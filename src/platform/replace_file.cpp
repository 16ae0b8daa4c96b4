#include "platform/replace_file.h"

namespace ambiora {

bool commit_replacement(File file, const std::filesystem::path& temp,
                        const std::filesystem::path& target) {
  bool ok = file.is_open() && file.sync();
  if (!file.close()) ok = false;
  if (ok) ok = rename_replacing(temp, target);
  if (!ok) {
    remove_file(temp);
    return false;
  }
  // The rename is on the disk only once the folder is; the new content is there either way.
  sync_folder(target.parent_path());
  return true;
}

File create_replacement(const std::filesystem::path& temp) {
  if (!remove_file(temp)) return File();
  return File::create_new(temp);
}

bool replace_file(const std::filesystem::path& target, std::string_view bytes) {
  std::filesystem::path temp = target;
  temp += ".new";
  File file = create_replacement(temp);
  if (!file.is_open()) return false;
  if (!file.write_all({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()})) {
    file.close();
    remove_file(temp);
    return false;
  }
  return commit_replacement(std::move(file), temp, target);
}

}  // namespace ambiora
