// ambiora-fault-report: shows the report of a fatal fault of Ambiora, which starts it from its
// signal handler with the report as the only argument, and copies the report to the clipboard
// when the user answers Yes. With AMBIORA_FAULT_REPORT_PRINT=1 the report is printed to
// standard output instead (tests).
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/fault_report.h"

namespace {

std::string clipboard_text;

void give_text(GtkClipboard*, GtkSelectionData* selection, guint, gpointer) {
  gtk_selection_data_set_text(selection, clipboard_text.c_str(),
                              static_cast<gint>(clipboard_text.size()));
}

// Another program took the clipboard: the copy is no longer ours to serve.
void clipboard_taken(GtkClipboard*, gpointer) {
  gtk_main_quit();
}

// Without a clipboard manager the text lives only as long as a program serves it, so a
// detached copy of this process keeps serving it until something else is copied.
void keep_serving_clipboard() {
  const pid_t child = fork();
  if (child != 0) _exit(0);  // the parent touches the display no more
  setsid();
  const int null_device = open("/dev/null", O_RDWR);
  if (null_device >= 0) {
    dup2(null_device, STDIN_FILENO);
    dup2(null_device, STDOUT_FILENO);
    dup2(null_device, STDERR_FILENO);
    if (null_device > STDERR_FILENO) close(null_device);
  }
  gtk_main();
  _exit(0);
}

void copy_to_clipboard(const std::string& report) {
  clipboard_text = report;
  GdkDisplay* display = gdk_display_get_default();
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);
  const bool owned = gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count),
                                                 give_text, clipboard_taken, nullptr);
  gtk_target_table_free(targets, count);
  if (!owned) return;
  if (gdk_display_supports_clipboard_persistence(display)) {
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    gtk_clipboard_store(clipboard);
    return;
  }
  gdk_display_sync(display);  // the server knows the new owner before the fault's program ends
  keep_serving_clipboard();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string report = argc > 1 ? argv[1] : "";
  const char* print = std::getenv("AMBIORA_FAULT_REPORT_PRINT");
  if (print && std::strcmp(print, "1") == 0) {
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    return 0;
  }
  const std::string text = ambiora::fault_window_text(report);
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return 0;
  }
  GtkWidget* window = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_YES_NO, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(window), "Vantor Runtime Error");
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(window), GTK_RESPONSE_YES);
  const gint answer = gtk_dialog_run(GTK_DIALOG(window));
  gtk_widget_destroy(window);
  while (gtk_events_pending()) gtk_main_iteration();
  if (answer == GTK_RESPONSE_YES) copy_to_clipboard(report);
  return 0;
}
