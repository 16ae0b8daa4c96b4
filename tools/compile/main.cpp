// Packs an environment's source folder into a package, as the program's compile entry does;
// the build uses it for the demo environments.
#include <cstdio>

#include "package/compile.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ambiora-compile SOURCE_FOLDER OUT_PACKAGE\n");
    return 2;
  }
  const ambiora::CompileResult result =
      ambiora::compile_folder(argv[1], argv[2], ambiora::PackageKey::defaults(), [](bool) {});
  if (!result.written()) {
    std::fprintf(stderr, "ambiora-compile: %s\n",
                 ambiora::compile_failure_text(result, argv[1], argv[2]).c_str());
    return 1;
  }
  std::printf("%s: %lld files (%llu K) packed, %llu K\n", argv[2],
              static_cast<long long>(result.files),
              static_cast<unsigned long long>(result.total / 1024),
              static_cast<unsigned long long>(result.package_size / 1024));
  return 0;
}
