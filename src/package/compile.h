#pragma once
// Builds env/<name>.env from the source folder content/<name>.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app/next.h"
#include "package/package.h"

namespace ambiora {

class Context;

struct CompileResult {
  bool created = false;       // the package file could be created
  int64_t files = 0;          // files packed
  uint64_t total = 0;         // their sizes added up
  uint64_t package_size = 0;  // size of the package file
  int64_t elapsed_ms = 0;
};

// The compile itself, without speech or menus: also used by the build for the demo packages.
// tick is called once per folder entry (event polling and the loading tick in the program).
CompileResult compile_folder(const std::filesystem::path& source, const std::filesystem::path& out,
                             const PackageKey& key, const std::function<void(bool packed)>& tick);
// What follows a compile run.
enum class AfterCompile {
  Report,  // say what was packed, then the main menu
  Reload,  // reset and load the fresh package at the player's place
};
Next compile_environment(Context& ctx, std::string_view name, AfterCompile after);

}  // namespace ambiora
