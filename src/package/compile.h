#pragma once
// Builds env/<name>.env from the source folder content/<name>.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "package/package.h"
#include "platform/files.h"

namespace ambiora {

enum class CompileFailure {
  None,
  Busy,               // another program is writing the same package
  SourceUnreadable,   // the source folder cannot be entered (a symbolic link, for one)
  HashUnwritable,     // the hash file cannot be written into the source folder
  PackageUnwritable,  // the package cannot be written (a full disk, a read-only env folder)
};

struct CompileResult {
  CompileFailure failure = CompileFailure::None;
  FileStatus status;          // the system's reason for the failure
  int64_t files = 0;          // files packed
  uint64_t total = 0;         // their sizes added up
  uint64_t package_size = 0;  // size of the package file
  int64_t elapsed_ms = 0;
  // The package was written whole and is in place.
  bool written() const { return failure == CompileFailure::None; }
};

// The compile itself, without speech or menus: also used by the build for the demo packages.
// tick is called once per folder entry (event polling and the loading tick in the program).
// The source folder is entered only when it is a folder itself, not a link to one, and only
// the regular files directly in it are packed. A missing source folder gives a package with no
// entries. When anything cannot be written, the package already there stays as it was.
CompileResult compile_folder(const std::filesystem::path& source, const std::filesystem::path& out,
                             const PackageKey& key, const std::function<void(bool packed)>& tick);

// Why a compile failed, for people: "env/cave.env cannot be written (the disk is full)", with
// the folder and the package named as given.
std::string compile_failure_text(const CompileResult& result, std::string_view source_shown,
                                 std::string_view package_shown);

// Whether a file of env/ is what a download or a compile of a package leaves while it runs:
// its part file (the older fixed name included) or its claim.
bool is_package_work_file(std::string_view name);

}  // namespace ambiora
