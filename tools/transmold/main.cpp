// transmold: ports an old-format environment definition file (columns separated by single
// spaces) to the current tab-separated format, keeping a backup of the old file.
#include <cstdio>
#include <cstring>
#include <string>

#include "conversion.h"
#include "dialogs.h"
#include "file_access.h"
#include "porting.h"

namespace {

// Adjacent literals merge into one string, so each line carries its own \n. The exit statuses
// listed at its end must stay in step with the returns in main.
constexpr const char* kHelp =
    "transmold: ports an environment definition file of the old format, whose columns are\n"
    "separated by single spaces, to the current format, whose columns are separated by TABs.\n"
    "\n"
    "usage: transmold [FILE]\n"
    "\n"
    "FILE is the definition file to port, for example content/cave/environment.txt (the\n"
    "arguments are joined by spaces, so a path with spaces needs no quotes). Without FILE a\n"
    "file dialog asks for it, starting in the content folder beside transmold.\n"
    "\n"
    "The old file is first copied to FILE.bak (an older backup is replaced); then FILE is\n"
    "rewritten with TABs between its columns and CR LF line ends, as Ambiora reads it. A\n"
    "message box says where the backup is, and a second one warns that the port is a\n"
    "guess: old text columns could hold spaces, so a space is taken as a column break\n"
    "wherever a number, a random(...) form or a sound file name (.wav, .ogg, .flac) stands\n"
    "beside it, and as part of a text elsewhere. Go over the ported file, and run\n"
    "ambiora-check on its folder.\n"
    "\n"
    "  -h, --help  this text\n"
    "\n"
    "Exit status: 0 ported (or the dialog was cancelled), 1 the file could not be read or\n"
    "written.\n";

// The folder that holds the environments' sources when the porter sits next to the program.
std::string content_folder_beside_program() {
  // program_folder ends in a separator, so "/opt/x/" gives "/opt/x/content/". When the folder is
  // unknown the result is "content/", relative to the current directory.
  return transmold::program_folder() + "content/";
}

}  // namespace

int main(int argc, char** argv) {
  using transmold::BoxIcon;
  // Help is recognized only as the sole argument; with more words, "--help" becomes part of the
  // joined path. It returns before any Dialogs object is made.
  if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  // Taken before the Dialogs constructor, which receives argc and argv by reference and so could
  // change them.
  std::string path = transmold::program_argument_line(argc, argv);
  transmold::Dialogs dialogs(argc, argv);
  if (path.empty()) {
    const auto chosen =
        dialogs.choose_file("locate the file you wish to port", content_folder_beside_program());
    // No choice ends with status 0, as the help text says. That covers a cancelled dialog and also
    // print-only mode on Windows, where choose_file always returns nothing.
    if (!chosen) return 0;
    path = *chosen;
  }
  if (path.empty()) return 0;

  // port_file does all the file work and shows nothing; each outcome is turned into a message and
  // an exit status here. The failure cases return at once, so only kPorted reaches the two
  // messages below.
  switch (transmold::port_file(path)) {
    case transmold::PortOutcome::kCannotRead:
      dialogs.show_message("error", "can't read file", BoxIcon::kError);
      return 1;
    case transmold::PortOutcome::kCannotBackUp:
      // The promise in this text holds because port_file writes the backup and reads it back
      // before it touches the file itself.
      dialogs.show_message("error",
                           "can't write the backup " + transmold::backup_path_for(path) +
                               ", the file was not changed",
                           BoxIcon::kError);
      return 1;
    // Covers a read-only file as well as a failed replacement. By now the backup has been written
    // and verified, and it stays.
    case transmold::PortOutcome::kCannotWrite:
      dialogs.show_message("error", "can't write to file", BoxIcon::kError);
      return 1;
    case transmold::PortOutcome::kPorted:
      break;
  }
  // backup_path_for is the same function port_file uses, so the name shown matches the file
  // written: "environment.txt" gives "environment.txt.bak".
  dialogs.show_message("Done!",
                       "The environment has been ported. A backup of the environment has been "
                       "created in " +
                           transmold::backup_path_for(path),
                       BoxIcon::kInformation);
  // Shown after every successful port, whatever the file held, since the conversion has to guess
  // which spaces were column breaks. It doesn't affect the exit status.
  dialogs.show_message("Warning!",
                       "This porter is not bullet-proof because of the nature of the old "
                       "environment format. It's strongly recommended to go over the ported "
                       "environment, and make sure everything got ported correctly.",
                       BoxIcon::kWarning);
  return 0;
}
