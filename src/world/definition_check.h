#pragma once
// The authors' checker: reads every definition file an environment can reach, with the reader
// the program loads maps with, and says file, line and column of whatever a line loses: an
// unknown keyword, a column too few or too many, text where a number belongs, a sound that is
// not there, an object outside the map, a travel point that leads nowhere.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/package.h"

namespace ambiora {

class KeyTable;

enum class Severity { Warning, Error };

struct Finding {
  std::string file;   // the definition file, named as in the environment
  size_t line = 0;    // 0: the file as a whole
  size_t column = 0;  // the TAB-separated column, 1 = the keyword
  Severity severity = Severity::Warning;
  std::string text;
};

// The files of one environment: its source folder or its package, named as the package names
// them (no folders).
class EnvironmentFiles {
 public:
  struct File {
    std::string name;
    uint64_t size = 0;  // the content's size
  };
  virtual ~EnvironmentFiles() = default;
  // In package order (a folder: by name, as compiling packs it).
  const std::vector<File>& files() const { return files_; }
  // The text of a file, decoded as the loader decodes a map; nullopt when it cannot be read.
  virtual std::optional<std::string> read_text(const File& file) const = 0;
  // Where the files are, in messages: "folder" or "package".
  virtual std::string_view where() const = 0;

 protected:
  std::vector<File> files_;
};

// The files of a source folder as compiling packs them: every file directly in the folder.
// nullptr (and why in error) when the folder cannot be listed.
std::unique_ptr<EnvironmentFiles> folder_files(const std::filesystem::path& folder,
                                               std::string& error);
// The entries of a package; nullptr (and why in error) when it cannot be opened.
std::unique_ptr<EnvironmentFiles> package_files(const std::filesystem::path& package,
                                                const PackageKey& key, std::string& error);

// Where the environment stands among the others.
struct CheckPlace {
  std::string package_name;          // its own package in env/, e.g. "manor.env"
  std::filesystem::path env_folder;  // the folder of every environment's package
  PackageKey key = PackageKey::defaults();
};

// Checks environment.txt, every map a travel point leads to and every other definition file
// (*.txt) that the environment menu can load, reading them with the key table the program loads
// maps with (definition_keys(), objects/object_kinds.h). Findings come file by file, in line
// order.
std::vector<Finding> check_environment(const EnvironmentFiles& files, const CheckPlace& place,
                                       const KeyTable& keys);

// "FILE:LINE:COLUMN: warning: TEXT" (compilers' form), file prefixed by where.
std::string compiler_line(const Finding& finding, std::string_view where = "");
// "FILE line LINE column COLUMN: TEXT", for speech.
std::string spoken_line(const Finding& finding);

}  // namespace ambiora
