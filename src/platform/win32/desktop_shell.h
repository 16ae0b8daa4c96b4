#pragma once
// Desktop services on Win32: message boxes, the clipboard, web addresses in the default
// browser, and starting programs (through the process runner). Works without a main window
// too: pass no owner.
#include <windows.h>

#include <filesystem>

#include "platform/platform.h"
#include "platform/process_runner.h"

namespace ambiora {

class Win32Shell : public Shell {
 public:
  Win32Shell(HWND owner, std::filesystem::path program_dir);

  MessageAnswer message_box(std::string_view caption, std::string_view text, MessageIcon icon,
                            MessageButtons buttons) override;
  void set_clipboard(std::string_view text) override;
  bool open_url(std::string_view url) override;
  std::optional<ProcessId> spawn(const std::string& program,
                                 const std::vector<std::string>& args) override;
  bool running(ProcessId process) override;

 private:
  HWND owner_;
  ProcessRunner runner_;
};

}  // namespace ambiora
