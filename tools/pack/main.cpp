// ambiora-pack: makes, lists and unpacks packages (environments and sounds.dat) with the default
// package key. The build makes sounds.dat with it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

#include "package/package.h"
#include "platform/file_io.h"
#include "platform/program_arguments.h"
#include "world/file_names.h"

namespace {

constexpr const char* kUsage =
    "usage: ambiora-pack create [--force] OUT FILE...\n"
    "       ambiora-pack list PACKAGE\n"
    "       ambiora-pack extract PACKAGE NAME [OUT]\n"
    "       ambiora-pack --help\n";

constexpr const char* kHelp =
    "ambiora-pack: makes, lists and unpacks Ambiora packages (env/NAME.env, sounds.dat).\n"
    "\n"
    "  create OUT FILE...          writes the package OUT holding each FILE under its own\n"
    "                              name (no folder), in the order given; an OUT that\n"
    "                              exists is left alone unless --force is given, and is\n"
    "                              then replaced only once the new one is complete\n"
    "  list PACKAGE                one line per entry, in file order: name, size and stored\n"
    "                              (packed) size in bytes, separated by TABs\n"
    "  extract PACKAGE NAME [OUT]  writes the deciphered content of the entry NAME (letter\n"
    "                              case counts) to OUT, by default to NAME in the current\n"
    "                              folder; OUT \"-\" writes to standard output\n"
    "  -f, --force                 lets create replace an existing OUT (Ambiora's own\n"
    "                              sounds.dat, for one: keep a copy)\n"
    "  -h, --help                  this text\n"
    "\n"
    "Files of 16 bytes or less are never enciphered: readers take such entries as empty.\n"
    "A FILE or OUT that starts with \"-\" follows \"--\". Compile an environment's source\n"
    "folder with ambiora-compile (or from Ambiora's menu), which also writes its hash.\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read or written, 2 a wrong command line.\n";

// Inclusive bound: 16 bytes draw the warning, 17 do not. Both create and extract compare with it
// only to warn; the content is still handed on or written out.
constexpr uint64_t kLargestUnenciphered = 16;

// Returns the exit status, so a caller can report and leave in one statement. Unlike failure(), it
// adds the usage text, because here the command line itself is wrong.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "ambiora-pack: %s\n%s", message.c_str(), kUsage);
  return 2;
}

int failure(const std::string& message) {
  std::fprintf(stderr, "ambiora-pack: %s\n", message.c_str());
  return 1;
}

// args[0] is OUT and the rest are the files, packed in that order. The first file that fails ends
// the run with status 1, so writer.close() is reached only when each file was added.
int create(const std::vector<std::string>& args, bool force) {
  if (args.empty()) return usage_error("create needs OUT and at least one FILE");
  if (args.size() < 2) return usage_error("create needs at least one FILE after OUT");
  const std::string& out = args[0];
  std::error_code status_error;
  // symlink_status looks at OUT itself and does not follow a link, so even a link whose target is
  // gone counts as existing and needs --force.
  if (!force && std::filesystem::exists(
                    std::filesystem::symlink_status(ambiora::path_from_utf8(out), status_error)))
    return failure(out + " exists already and is left as it is; give --force to replace it");
  ambiora::PackageWriter writer(ambiora::PackageKey::defaults());
  if (!writer.create(out)) return failure("cannot create " + out);
  std::unordered_set<std::string> names;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::filesystem::path file = ambiora::path_from_utf8(args[i]);
    std::error_code ec;
    // This check does follow links: a link to a regular file is accepted, while a folder or a
    // missing path is refused. Passing ec keeps a failed query from throwing.
    if (!std::filesystem::is_regular_file(file, ec)) return failure(args[i] + " is not a file");
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) return failure("cannot open " + args[i]);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function instead of a vector. The whole file is held in memory until it has been
    // added.
    const std::vector<uint8_t> content((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
    if (in.bad()) return failure("cannot read " + args[i]);
    // Only the last part of the path becomes the entry name, so a/rain.wav and b/rain.wav both
    // turn into rain.wav and set off the duplicate warning below.
    const std::string name = ambiora::utf8_of(file.filename());
    if (content.size() <= kLargestUnenciphered)
      std::fprintf(stderr, "ambiora-pack: warning: %s has 16 bytes or less and reads as empty\n",
                   args[i].c_str());
    // insert() reports false in second when the name is already in the set. Names are compared
    // exactly, so Rain.wav and rain.wav draw no warning. A duplicate is still added to the
    // package.
    if (!names.insert(name).second)
      std::fprintf(stderr, "ambiora-pack: warning: two files are named %s; readers find only one\n",
                   name.c_str());
    if (!writer.add(name, content)) return failure("cannot add " + args[i]);
  }
  if (!writer.close()) return failure("cannot write " + out);
  return 0;
}

// Gives null for a missing path or a folder without trying to open it. list and extract both
// report null as "is not a package", so they must test it before use.
std::unique_ptr<ambiora::Package> open_package(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(ambiora::path_from_utf8(path), ec)) return nullptr;
  return ambiora::Package::open(path, ambiora::PackageKey::defaults());
}

int list(const std::vector<std::string>& args) {
  if (args.size() != 1)
    return usage_error(args.empty() ? "list needs a PACKAGE" : "list takes one PACKAGE");
  const auto package = open_package(args[0]);
  if (!package) return failure(args[0] + " is not a package");
  for (const ambiora::Package::Entry& e : package->entries())
    std::printf("%s\t%llu\t%llu\n", e.name.c_str(), static_cast<unsigned long long>(e.size),
                static_cast<unsigned long long>(e.stored));
  // Standard output may be buffered, so a full disk or a closed pipe can show up only at the
  // flush; its result therefore decides the exit status.
  return std::fflush(stdout) == 0 ? 0 : failure("cannot write the list");
}

// Checks the arguments, finds the entry and reads it completely before OUT is opened. Opening
// truncates OUT, so a wrong name or a damaged entry leaves an existing file there untouched.
int extract(const std::vector<std::string>& args) {
  if (args.size() < 2) return usage_error("extract needs a PACKAGE and the NAME of an entry");
  if (args.size() > 3) return usage_error("extract takes PACKAGE, NAME and at most one OUT");
  const std::string& name = args[1];
  std::string out = args.size() == 3 ? args[2] : name;
  // Without OUT the entry lands in the current folder, never elsewhere.
  if (args.size() == 2 && !ambiora::is_plain_file_name(name))
    return usage_error("give an OUT for the entry " + name);
  const auto package = open_package(args[0]);
  if (!package) return failure(args[0] + " is not a package");
  // Only an exact match is extracted. The search without regard to case serves the error message
  // alone: asking for Rain.wav where only rain.wav exists fails, but names rain.wav as a hint.
  const ambiora::Package::Entry* entry = package->find_exact(name);
  if (!entry) {
    std::string message = args[0] + " has no entry " + name;
    if (const ambiora::Package::Entry* other = package->find_nocase(name))
      message += " (but one named " + other->name + ")";
    return failure(message);
  }
  const auto content = package->read(*entry);
  if (!content) return failure("the entry " + name + " of " + args[0] + " is damaged");
  if (entry->size <= kLargestUnenciphered)
    std::fprintf(stderr, "ambiora-pack: warning: %s has 16 bytes or less and reads as empty\n",
                 name.c_str());
  // "-" stands for standard output here; a file really called "-" can be written by giving OUT as
  // ./- instead.
  if (out == "-") {
    if (std::fwrite(content->data(), 1, content->size(), stdout) != content->size() ||
        std::fflush(stdout) != 0)
      return failure("cannot write to standard output");
    return 0;
  }
  std::ofstream file(ambiora::path_from_utf8(out), std::ios::binary | std::ios::trunc);
  if (!file) return failure("cannot create " + out);
  file.write(reinterpret_cast<const char*>(content->data()), std::streamsize(content->size()));
  // Closing comes before the test because the last buffered bytes are written at this point; a
  // failure then sets the stream's state, which the next line checks.
  file.close();
  if (!file) return failure("cannot write " + out);
  return 0;
}

}  // namespace

// Options and operands may be mixed until "--": "create --force OUT FILE" and "create OUT FILE
// --force" mean the same. Operands are gathered first, and the command is chosen only when the
// whole line has been read.
int main(int argc, char** argv) {
  std::vector<std::string> operands;
  bool options_done = false, force = false;
  ambiora::write_standard_streams_as_bytes();
  for (const std::string& arg : ambiora::program_arguments(argc, argv)) {
    // A lone "-" counts as an operand, because extract accepts it as OUT. After "--" everything is
    // an operand, which is how a file called -x can be named.
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      operands.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "-f" || arg == "--force") {
      force = true;
    } else if (arg == "-h" || arg == "--help") {
      // Help takes effect as soon as it is met, so "create OUT FILE --help" packs nothing. An
      // unknown option further left is reported first.
      std::fputs(kHelp, stdout);
      std::fputs("\n", stdout);
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      return usage_error("unknown option \"" + arg + "\"");
    }
  }
  // Must come before front() and begin() + 1 below, which both need at least one operand.
  if (operands.empty()) return usage_error("no command");
  const std::string command = operands.front();
  const std::vector<std::string> args(operands.begin() + 1, operands.end());
  // Refused rather than ignored for other commands. As it is tested before the command names, an
  // unknown command given with --force gets this message too.
  if (force && command != "create") return usage_error("--force goes with create only");
  if (command == "create") return create(args, force);
  if (command == "list") return list(args);
  if (command == "extract") return extract(args);
  return usage_error("unknown command \"" + command + "\"");
}
