// ambiora-fault-report: shows the report of a fatal fault of Ambiora, which starts it from its
// signal handler with the report as the first argument, and copies the report to the clipboard
// when the user answers Yes. Three more arguments (the program, the program counter of the fault
// and the program's load base, both in hex) let it add the source file and line of the fault,
// found with addr2line in the program's debug line information. With AMBIORA_FAULT_REPORT_PRINT=1
// the report is printed to standard output instead (tests).
#include <fcntl.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/fault_report.h"

extern char** environ;

namespace {

std::string clipboard_text;

// How long addr2line may take before the report goes without the position.
constexpr auto kLookupTimeout = std::chrono::seconds(4);

bool parse_hex(const char* text, std::uintptr_t& value) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long number = std::strtoull(text, &end, 16);
  if (errno != 0 || *end != '\0') return false;
  value = static_cast<std::uintptr_t>(number);
  return true;
}

// The output of addr2line for offset in program, or "" when it could not be had in time.
std::string run_addr2line(const char* program, std::uintptr_t offset) {
  char address[32];
  std::snprintf(address, sizeof address, "0x%llx", static_cast<unsigned long long>(offset));
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char tool[] = "addr2line";
  char option[] = "-e";
  char* const arguments[] = {tool, option, const_cast<char*>(program), address, nullptr};
  pid_t child = -1;
  const int failed = posix_spawnp(&child, tool, &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  if (failed != 0) {
    close(pipe_ends[0]);
    return "";
  }
  std::string output;
  bool complete = false;
  const auto deadline = std::chrono::steady_clock::now() + kLookupTimeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd readable{pipe_ends[0], POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[512];
    const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      complete = got == 0;
      break;
    }
    output.append(buffer, static_cast<size_t>(got));
  }
  close(pipe_ends[0]);
  if (!complete) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return complete ? output : "";
}

// The report with the source position of the fault in front, when the arguments name one that
// the program's line information resolves; otherwise the report as given.
std::string report_with_position(const std::string& report, int argc, char** argv) {
  std::uintptr_t program_counter = 0, load_base = 0;
  if (argc < 5 || !*argv[2] || !parse_hex(argv[3], program_counter) ||
      !parse_hex(argv[4], load_base) || program_counter < load_base) {
    return report;
  }
  std::string file;
  long line = 0;
  if (!ambiora::parse_source_position(run_addr2line(argv[2], program_counter - load_base), file,
                                      line)) {
    return report;
  }
  return "File: " + file + "\nLine: " + std::to_string(line) + "\n" + report;
}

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
  const std::string report = report_with_position(argc > 1 ? argv[1] : "", argc, argv);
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
