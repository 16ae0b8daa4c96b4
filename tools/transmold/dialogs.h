#pragma once
// The porter's only user interface: the open-file dialog and the message boxes. With the
// environment variable TRANSMOLD_NO_GUI=1 (tests, scripts) nothing is shown: every box is
// printed to standard output as one line "caption|text|icon" and the file dialog counts as
// cancelled after printing "dialog|title|filter|folder".
#include <optional>
#include <string>

namespace transmold {

enum class BoxIcon { kError, kInformation, kWarning };

class Dialogs {
 public:
  Dialogs(int& argc, char**& argv);

  // Waits until the user closes the box.
  void show_message(const std::string& caption, const std::string& text, BoxIcon icon);

  // The chosen file, or nothing when the dialog was cancelled.
  std::optional<std::string> choose_file(const std::string& title, const std::string& start_folder);

 private:
  bool print_only_ = false;
  bool have_display_ = false;
};

}  // namespace transmold
