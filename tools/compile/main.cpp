// Packs an environment's source folder into a package, as the program's compile entry does;
// the build uses it for the demo environments.
#include <cstdio>
#include <string>
#include <vector>

#include "package/compile.h"
#include "platform/file_io.h"
#include "platform/program_arguments.h"

namespace {

constexpr const char* kUsage = "usage: ambiora-compile SOURCE_FOLDER OUT_PACKAGE\n";

constexpr const char* kHelp =
    "ambiora-compile: packs an environment's source folder into a package, exactly as\n"
    "Ambiora's compile menu does.\n"
    "\n"
    "usage: ambiora-compile SOURCE_FOLDER OUT_PACKAGE\n"
    "\n"
    "  SOURCE_FOLDER  the environment's folder, content/NAME, holding environment.txt,\n"
    "                 any further maps and the sound files\n"
    "  OUT_PACKAGE    the package to write, env/NAME.env for Ambiora's load menu; an\n"
    "                 older one is replaced\n"
    "\n"
    "The compile first writes the digest of environment.txt into SOURCE_FOLDER/hash: in\n"
    "the game, the environment menu and the map builder open only where content/NAME\n"
    "holds that same environment.txt. Then every\n"
    "regular file directly in the folder is enciphered into the package under its own\n"
    "name; sub-folders, links and files of 16 bytes or less are left out. A line then\n"
    "says how many files were packed and how large the package is.\n"
    "\n"
    "The compile does not look at what the files say: run ambiora-check SOURCE_FOLDER\n"
    "first to hear what the definition files lose and which sounds are missing.\n"
    "\n"
    "  -h, --help     this text\n"
    "\n"
    "Exit status: 0 packed, 1 the package could not be created, 2 a wrong command line.\n";

}  // namespace

int main(int argc, char** argv) {
  // Comes before the first output, so that the help, the error lines and the closing summary are
  // all written in the same mode.
  ambiora::write_standard_streams_as_bytes();
  const std::vector<std::string> args = ambiora::program_arguments(argc, argv);
  // Help is recognised only as the sole argument. With two arguments a leading "-h" is taken as
  // the source folder, since no other option parsing takes place.
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (args.size() != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // The default key is the one ambiora-pack opens packages with, so its list and extract commands
  // can read the result. The callback takes a bool and does nothing: this tool prints no progress.
  const ambiora::CompileResult result =
      ambiora::compile_folder(ambiora::path_from_utf8(args[0]), ambiora::path_from_utf8(args[1]),
                              ambiora::PackageKey::defaults(), [](bool) {});
  // The failure text gets the two paths as the user typed them, not as converted filesystem paths.
  if (!result.written()) {
    std::fprintf(stderr, "ambiora-compile: %s\n",
                 ambiora::compile_failure_text(result, args[0], args[1]).c_str());
    return 1;
  }
  // Integer division rounds both sizes down to whole units of 1024 bytes: 1023 bytes print as 0 K
  // and 2047 as 1 K. The casts give printf exactly the types its format names, whatever types the
  // result's fields have.
  std::printf("%s: %lld files (%llu K) packed, %llu K\n", args[1].c_str(),
              static_cast<long long>(result.files),
              static_cast<unsigned long long>(result.total / 1024),
              static_cast<unsigned long long>(result.package_size / 1024));
  return 0;
}
