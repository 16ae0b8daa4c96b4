/*
 * Serves the program's requests for desktop services through GTK, GIO and a process runner. Text
 * for dialogs and the clipboard passes through valid_utf8 first, because GTK expects UTF-8. The
 * one runner both starts processes and answers whether they are running.
 */
#include "platform/gtk/gtk_shell.h"

#include <gio/gio.h>

#include "platform/gtk/utf8.h"

namespace ambiora {

namespace {

GtkMessageType message_type(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error:
      return GTK_MESSAGE_ERROR;
    case MessageIcon::Warning:
      return GTK_MESSAGE_WARNING;
    case MessageIcon::Information:
      break;
  }
  return GTK_MESSAGE_INFO;
}

}  // namespace

// The window is held as a plain pointer without a reference, so it must outlive the message boxes
// shown over it.
GtkShell::GtkShell(GtkWindow* parent, std::filesystem::path program_dir)
    : parent_(parent), runner_(std::move(program_dir)) {}

MessageAnswer GtkShell::message_box(std::string_view caption, std::string_view text,
                                    MessageIcon icon, MessageButtons buttons) {
  GtkButtonsType gtk_buttons =
      buttons == MessageButtons::YesNo ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK;
  // "%s": the text is shown as it is, never read as a format or as markup.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      message_type(icon), gtk_buttons, "%s", valid_utf8(text).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), valid_utf8(caption).c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  // Blocks in a nested main loop, so other event handlers of the program can run before it
  // returns.
  gint response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  // Lets the box vanish from the screen before the caller goes on. The limit of 100 keeps a steady
  // flow of events from holding it here.
  for (int i = 0; i < 100 && g_main_context_pending(nullptr); ++i)
    g_main_context_iteration(nullptr, FALSE);
  switch (response) {
    case GTK_RESPONSE_OK:
      return MessageAnswer::Ok;
    case GTK_RESPONSE_YES:
      return MessageAnswer::Yes;
    case GTK_RESPONSE_NO:
      return MessageAnswer::No;
    // Escape or the box's close button gives GTK_RESPONSE_DELETE_EVENT, which ends here.
    default:
      return MessageAnswer::Closed;
  }
}

void GtkShell::set_clipboard(std::string_view text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  std::string utf8 = valid_utf8(text);
  gtk_clipboard_set_text(clipboard, utf8.c_str(), static_cast<gint>(utf8.size()));
  // Hand the text to the clipboard manager (when there is one) so it outlives the process.
  gtk_clipboard_store(clipboard);
}

bool GtkShell::open_url(std::string_view url) {
  GError* error = nullptr;
  // A string_view need not end in a zero byte, which the C call requires.
  std::string uri(url);
  gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  // Set only on failure and owned by the caller of GIO; the reason is dropped and only false is
  // passed on.
  if (error) g_error_free(error);
  return ok;
}

std::optional<ProcessId> GtkShell::spawn(const std::string& program,
                                         const std::vector<std::string>& args) {
  return runner_.spawn(program, args);
}

bool GtkShell::running(ProcessId process) {
  return runner_.running(process);
}

}  // namespace ambiora
