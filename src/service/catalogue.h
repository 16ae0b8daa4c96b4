#pragma once
// The catalogue text: one entry per package in the packages folder, name "++" size in bytes, each
// ended by a backslash, in name order.
#include <filesystem>
#include <optional>
#include <string>

namespace ambiora {

// Lists the folder afresh, so that a package added or removed shows in the next answer. Only
// regular files with a package file name (package_names.h) are listed. nullopt when the folder
// cannot be read.
std::optional<std::string> build_catalogue(const std::filesystem::path& packages_dir);

}  // namespace ambiora
