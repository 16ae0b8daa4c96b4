#pragma once
// Desktop services on GTK 3: message boxes, the clipboard, web addresses, and starting
// programs (through the POSIX runner). Works without a main window too (the fault-report
// helper process needs only message boxes and the clipboard): pass no parent.
#include <gtk/gtk.h>

#include <filesystem>

#include "platform/platform.h"
#include "platform/process_runner.h"

namespace ambiora {

class GtkShell : public Shell {
 public:
  // parent: the window that message boxes belong to, or nullptr. program_dir: where a bare
  // program name is looked for before the PATH.
  GtkShell(GtkWindow* parent, std::filesystem::path program_dir);

  MessageAnswer message_box(std::string_view caption, std::string_view text, MessageIcon icon,
                            MessageButtons buttons) override;
  void set_clipboard(std::string_view text) override;
  bool open_url(std::string_view url) override;
  std::optional<ProcessId> spawn(const std::string& program,
                                 const std::vector<std::string>& args) override;
  bool running(ProcessId process) override;

 private:
  GtkWindow* parent_;
  ProcessRunner runner_;
};

}  // namespace ambiora
