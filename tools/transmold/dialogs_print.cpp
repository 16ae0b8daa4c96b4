/*
 * Writes the one-line text forms that replace dialogs when the environment asks for no windows,
 * and decides whether it does. The query also sets up standard output on Windows, so it has to run
 * before the first line is printed.
 */
#include "dialogs_print.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace transmold {
namespace {

const char* icon_name(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::kError:
      return "error";
    case BoxIcon::kInformation:
      return "information";
    case BoxIcon::kWarning:
      return "warning";
  }
  return "error";
}

}  // namespace

// Only the exact value "1" counts; unset, empty or "true" leaves windows on.
bool dialogs_print_only() {
  const char* no_gui = std::getenv("TRANSMOLD_NO_GUI");
  const bool print_only = no_gui && std::strcmp(no_gui, "1") == 0;
#ifdef _WIN32
  // The lines are for scripts: they end in LF on every system.
  if (print_only) _setmode(_fileno(stdout), _O_BINARY);
#endif
  return print_only;
}

void print_message(const std::string& caption, const std::string& text, BoxIcon icon) {
  // Nothing is escaped: a "|" or line break inside the text appears as it is.
  std::printf("%s|%s|%s\n", caption.c_str(), text.c_str(), icon_name(icon));
  // Flushed at once, so a script reading through a pipe gets the line without waiting for the
  // program to end.
  std::fflush(stdout);
}

void print_file_dialog(const std::string& title, const std::string& start_folder) {
  std::printf("dialog|%s|%s|%s\n", title.c_str(), kFilterName, start_folder.c_str());
  std::fflush(stdout);
}

}  // namespace transmold
