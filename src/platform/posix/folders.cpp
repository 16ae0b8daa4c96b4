/*
 * Finds the user's settings folder: XDG_CONFIG_HOME if not empty, else .config under HOME or the
 * current folder.
 */
#include "platform/folders.h"

#include <cstdlib>

namespace ambiora {

std::filesystem::path roaming_data_folder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config) return config;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".config";
}

}  // namespace ambiora
