// ambiora-check: reads an environment's definition files as Ambiora loads them and prints one
// line for everything a line loses, in the form compilers use.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "objects/object_kinds.h"
#include "platform/file_io.h"
#include "platform/program_arguments.h"
#include "world/definition_check.h"

namespace {

// usage_error prints this after its message. kHelp spells out the same line in its own text, so a
// change to the command line has to be made in both.
constexpr const char* kUsage = "usage: ambiora-check [--env FOLDER] ENVIRONMENT...\n";

constexpr const char* kHelp =
    "ambiora-check: checks the definition files of an environment as Ambiora reads them.\n"
    "\n"
    "usage: ambiora-check [--env FOLDER] ENVIRONMENT...\n"
    "\n"
    "ENVIRONMENT is a source folder (content/NAME) or a package (env/NAME.env). The checker\n"
    "reads environment.txt, every map its travel points lead to and every other *.txt file\n"
    "(the environment menu can load any map) with the very reader Ambiora loads maps with,\n"
    "and prints one line for everything a line loses or gets wrong:\n"
    "\n"
    "  FILE:LINE:COLUMN: warning: TEXT\n"
    "\n"
    "LINE counts lines as editors do; COLUMN counts the TAB-separated columns of the line, the\n"
    "keyword being column 1. It reports unknown keywords (with the nearest known one), lines\n"
    "ignored in the map's mode or read before any mode line, too few or too many columns for\n"
    "a keyword (naming the layout it was read with), text in a number column, malformed\n"
    "random(a,b) forms, clamped and out-of-range numbers and codes, sounds that are not in the\n"
    "folder or only with another letter case (sounds are looked up exactly), objects and\n"
    "boxes outside the map or with a low end above the high end, a start position in a wall,\n"
    "travel points to maps or packages that do not exist or whose code does not match the\n"
    "target's password (neither is ever shown), a loadsound key not in lower case, and line\n"
    "ends without CR. Random forms are checked at their lower bound.\n"
    "\n"
    "It also names, once each with the lines that need them, the sounds a map plays without\n"
    "a line naming them that are not there: the footsteps, landings, jumps and bumps named\n"
    "after its tiles (grassstep1.ogg to grassstep5.ogg, grassland.ogg, grasshardland.ogg,\n"
    "grassjump.ogg, wall.ogg, with the extension setting) and the default jump, fall, sign\n"
    "and camera sounds; and a start with no floor under it or no zone around it, and a map\n"
    "that plays no sound at all. The guide authoring.md beside this program lists every\n"
    "keyword with its columns.\n"
    "\n"
    "Options:\n"
    "  --env FOLDER  where the packages of other environments are, for envtravelpoint lines\n"
    "                (default: the env folder beside content/ for a source folder\n"
    "                content/NAME, the package's own folder for a package)\n"
    "  -h, --help    this text\n"
    "\n"
    "Exit status: 0 nothing found, 1 warnings, 2 errors (a file that cannot be read, or a\n"
    "wrong command line).\n";

// Writes to standard error, apart from the findings on standard output, and returns 2 so that main
// can pass the result straight on as the exit status.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "ambiora-check: %s\n%s", message.c_str(), kUsage);
  return 2;
}

// Checks one environment; returns 0, 1 or 2 as the exit status would.
int check(const std::string& target, const std::string& env_option) {
  // The path as typed is kept beside the absolute one: messages use the first, the neighbouring
  // folders are worked out from the second.
  const std::filesystem::path given = ambiora::path_from_utf8(target);
  // Made absolute first, because "." or a bare name has no parents to climb to. A trailing slash
  // or "." leaves an empty filename, which the next line drops: "content/castle/" becomes
  // ".../content/castle".
  std::filesystem::path path = std::filesystem::absolute(given).lexically_normal();
  if (path.filename().empty()) path = path.parent_path();
  std::error_code ec;
  // With the error code this does not throw; a path that does not exist gives false and is handled
  // as a package.
  const bool is_folder = std::filesystem::is_directory(path, ec);
  ambiora::CheckPlace place;
  std::string error;
  std::unique_ptr<ambiora::EnvironmentFiles> files;
  if (is_folder) {
    place.package_name = path.filename().string() + ".env";
    place.env_folder = path.parent_path().parent_path() / "env";
    files = ambiora::folder_files(path, error);
  } else {
    place.package_name = path.filename().string();
    place.env_folder = path.parent_path();
    files = ambiora::package_files(path, place.key, error);
  }
  // Comes after both branches so that the option replaces either default. An empty value, as from
  // "--env=", counts as not given.
  if (!env_option.empty()) place.env_folder = ambiora::path_from_utf8(env_option);
  if (!files) {
    std::printf("%s: error: %s\n", target.c_str(), error.c_str());
    return 2;
  }
  // Findings name files as the user named the environment, so that editors open them.
  std::string where = given.generic_string();
  // For the current folder the prefix is emptied, so file names stand alone; otherwise it ends in
  // exactly one added slash if it had none: "content/castle" becomes "content/castle/".
  if (where == "." || where == "./") where.clear();
  if (!where.empty() && where.back() != '/') where += '/';
  int status = 0;
  for (const ambiora::Finding& finding :
       ambiora::check_environment(*files, place, ambiora::definition_keys())) {
    std::printf("%s\n", ambiora::compiler_line(finding, where).c_str());
    // Keeps the worst result so far: a warning after an error leaves the status at 2.
    status = std::max(status, finding.severity == ambiora::Severity::Error ? 2 : 1);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string env_option;
  std::vector<std::string> targets;
  bool options_done = false;
  ambiora::write_standard_streams_as_bytes();
  // The loop below starts at index 0, so it relies on this list leaving out the program's own
  // name, which would otherwise become a target.
  const std::vector<std::string> args = ambiora::program_arguments(argc, argv);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is a target, not an option, and after "--" so is a name such as "-odd".
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      targets.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "-h" || arg == "--help") {
      // Targets are checked only after the loop, so help given after them still prints just this
      // text.
      std::fputs(kHelp, stdout);
      return 0;
    } else if (arg == "--env") {
      if (i + 1 >= args.size()) return usage_error("--env needs a folder");
      // Takes the next word whatever it looks like, even "--help", and steps past it. When the
      // option is repeated, the last one counts.
      env_option = args[++i];
    } else if (arg.rfind("--env=", 0) == 0) {
      env_option = arg.substr(6);
    } else {
      return usage_error("unknown option \"" + arg + "\"");
    }
  }
  if (targets.empty()) return usage_error("no environment to check");
  int status = 0;
  // An error in one target does not stop the rest: results 1, 2 and 0 end as exit status 2.
  for (const std::string& target : targets) status = std::max(status, check(target, env_option));
  std::fflush(stdout);
  return status;
}
