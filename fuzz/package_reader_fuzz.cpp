// The input as a package file: open it, list it, read every entry and look names up.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "package/package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The package is read from a file that lives only in memory, so no run leaves one behind.
  static const int fd = memfd_create("ambiora-package-fuzz", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  for (size_t put = 0; put < size;) {
    const ssize_t n = pwrite(fd, data + put, size - put, off_t(put));
    if (n <= 0) return 0;
    put += size_t(n);
  }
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
