#pragma once
// Porting one definition file in place: read it, keep a verified backup next to it, then
// replace it with the converted text. The original is never half-written: the new text goes to
// a temporary file in the same folder that is renamed over the original.
#include <string>

namespace transmold {

enum class PortOutcome {
  kPorted,
  kCannotRead,    // missing, unreadable or not a regular file; nothing was changed
  kCannotBackUp,  // the backup could not be written completely; the file was not changed
  kCannotWrite,   // the file could not be rewritten; it is unchanged and the backup stays
};

std::string backup_path_for(const std::string& path);

PortOutcome port_file(const std::string& path);

}  // namespace transmold
