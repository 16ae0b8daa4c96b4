// transmold: ports an old-format environment definition file (columns separated by single
// spaces) to the current tab-separated format, keeping a backup of the old file.
#include <string>

#include "conversion.h"
#include "dialogs.h"
#include "file_access.h"
#include "porting.h"

namespace {

// The folder that holds the environments' sources when the porter sits next to the program.
std::string content_folder_beside_program() {
  return transmold::program_folder() + "content/";
}

}  // namespace

int main(int argc, char** argv) {
  using transmold::BoxIcon;
  std::string path = transmold::program_argument_line(argc, argv);
  transmold::Dialogs dialogs(argc, argv);
  if (path.empty()) {
    const auto chosen =
        dialogs.choose_file("locate the file you wish to port", content_folder_beside_program());
    if (!chosen) return 0;
    path = *chosen;
  }
  if (path.empty()) return 0;

  switch (transmold::port_file(path)) {
    case transmold::PortOutcome::kCannotRead:
      dialogs.show_message("error", "can't read file", BoxIcon::kError);
      return 1;
    case transmold::PortOutcome::kCannotBackUp:
      dialogs.show_message("error",
                           "can't write the backup " + transmold::backup_path_for(path) +
                               ", the file was not changed",
                           BoxIcon::kError);
      return 1;
    case transmold::PortOutcome::kCannotWrite:
      dialogs.show_message("error", "can't write to file", BoxIcon::kError);
      return 1;
    case transmold::PortOutcome::kPorted:
      break;
  }
  dialogs.show_message("Done!",
                       "The environment has been ported. A backup of the environment has been "
                       "created in " +
                           transmold::backup_path_for(path),
                       BoxIcon::kInformation);
  dialogs.show_message("Warning!",
                       "This porter is not bullet-proof because of the nature of the old "
                       "environment format. It's strongly recommended to go over the ported "
                       "environment, and make sure everything got ported correctly.",
                       BoxIcon::kWarning);
  return 0;
}
