// Packs an environment's source folder into a package, as the program's compile entry does;
// the build uses it for the demo environments.
#include <cstdio>
#include <string>
#include <vector>

#include "package/compile.h"
#include "platform/file_io.h"
#include "platform/program_arguments.h"

int main(int argc, char** argv) {
  ambiora::write_standard_streams_as_bytes();
  const std::vector<std::string> args = ambiora::program_arguments(argc, argv);
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: ambiora-compile SOURCE_FOLDER OUT_PACKAGE\n");
    return 2;
  }
  const ambiora::CompileResult result =
      ambiora::compile_folder(ambiora::path_from_utf8(args[0]), ambiora::path_from_utf8(args[1]),
                              ambiora::PackageKey::defaults(), [](bool) {});
  if (!result.written()) {
    std::fprintf(stderr, "ambiora-compile: %s\n",
                 ambiora::compile_failure_text(result, args[0], args[1]).c_str());
    return 1;
  }
  std::printf("%s: %lld files (%llu K) packed, %llu K\n", args[1].c_str(),
              static_cast<long long>(result.files),
              static_cast<unsigned long long>(result.total / 1024),
              static_cast<unsigned long long>(result.package_size / 1024));
  return 0;
}
