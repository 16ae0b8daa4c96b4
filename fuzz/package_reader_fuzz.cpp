// The input as a package file: open it, list it, read every entry and look names up.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "package/package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/ambiora-package-fuzz-" + std::to_string(getpid()) + ".env";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  auto package = ambiora::Package::open(path, ambiora::PackageKey::defaults());
  if (package) {
    for (const auto& entry : package->entries()) {
      auto content = package->read(entry);
      if (content && entry.size > 16 && content->size() != entry.size) __builtin_trap();
      (void)ambiora::read_package_entry(*package, entry.name);
      if (!ambiora::package_has_entry(entry.name, *package)) __builtin_trap();
    }
  }
  return 0;
}
