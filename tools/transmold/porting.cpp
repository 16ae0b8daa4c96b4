#include "porting.h"

#include <string_view>

#include "conversion.h"
#include "file_access.h"

namespace transmold {

std::string backup_path_for(const std::string& path) {
  return path + ".bak";
}

PortOutcome port_file(const std::string& path) {
  std::string original;
  unsigned mode = 0644;
  if (!read_whole_file(path, original, mode)) return PortOutcome::kCannotRead;

  const std::string backup = backup_path_for(path);
  std::string written_backup;
  unsigned backup_mode = 0;
  if (!replace_file(resolved(backup), original, mode) ||
      !read_whole_file(backup, written_backup, backup_mode) || written_backup != original) {
    return PortOutcome::kCannotBackUp;
  }
  written_backup = std::string();  // free the copy before building the new text

  // A file its owner made read-only is not replaced behind their back.
  if (!is_writable(path)) return PortOutcome::kCannotWrite;
  const std::string converted = convert_text(original);
  if (!replace_file(resolved(path), converted, mode)) return PortOutcome::kCannotWrite;
  return PortOutcome::kPorted;
}

}  // namespace transmold
