/*
 * Shows message boxes and an open-file dialog through GTK, or stands in for them when no window
 * can be used. The constructor picks the mode once, and both methods follow it: print-only mode
 * goes first and sends lines to standard output, a missing display sends text to standard error,
 * and otherwise a modal GTK dialog runs until it is answered. Each window is destroyed and the
 * pending events are handled before the method returns.
 */
#include "dialogs.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogs_print.h"

namespace transmold {
namespace {

GtkMessageType message_type(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::kError:
      return GTK_MESSAGE_ERROR;
    case BoxIcon::kInformation:
      return GTK_MESSAGE_INFO;
    case BoxIcon::kWarning:
      return GTK_MESSAGE_WARNING;
  }
  // Reached only for a value outside the enumerators; such a box is shown as an error.
  return GTK_MESSAGE_ERROR;
}

// Lets a closed window really disappear before the next one opens.
void drain_events() {
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace

// Takes argc and argv by reference because GTK removes the options it recognises from them, so the
// arguments are best read afterwards. In print-only mode GTK is never initialised and
// have_display_ stays false.
Dialogs::Dialogs(int& argc, char**& argv) {
  print_only_ = dialogs_print_only();
  if (!print_only_) have_display_ = gtk_init_check(&argc, &argv);
}

void Dialogs::show_message(const std::string& caption, const std::string& text, BoxIcon icon) {
  if (print_only_) {
    print_message(caption, text, icon);
    return;
  }
  if (!have_display_) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return;
  }
  // The text goes in through "%s", so a percent sign in a path or message is shown as it is and
  // not read as a format.
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, message_type(icon),
                                          GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  drain_events();
}

std::optional<std::string> Dialogs::choose_file(const std::string& title,
                                                const std::string& start_folder) {
  if (print_only_) {
    print_file_dialog(title, start_folder);
    return std::nullopt;
  }
  if (!have_display_) {
    std::fprintf(stderr, "transmold: no display to ask for the file; give its path instead\n");
    return std::nullopt;
  }
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                  GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, kFilterName);
  gtk_file_filter_add_pattern(filter, "*.txt");
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start_folder.c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);

  // Stays empty when the user cancels or closes the dialog, and also when GTK has no local file
  // name for the choice.
  std::optional<std::string> chosen;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      // Copies the name into the string before g_free releases GTK's buffer, which belongs to the
      // caller.
      chosen = name;
      g_free(name);
    }
  }
  gtk_widget_destroy(dialog);
  drain_events();
  return chosen;
}

}  // namespace transmold
