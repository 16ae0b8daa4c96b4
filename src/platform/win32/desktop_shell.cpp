/*
 * Turns shell requests into Win32 calls, converting UTF-8 text to wide strings on the way. The
 * owner window given at construction serves the message boxes, the clipboard and the browser
 * launch alike. Starting programs and asking whether they still run goes to the process runner.
 */
#include "platform/win32/desktop_shell.h"

#include <shellapi.h>

#include "platform/win32/clipboard.h"
#include "platform/win32/wide.h"

namespace ambiora {
namespace {

UINT icon_flag(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error:
      return MB_ICONERROR;
    case MessageIcon::Warning:
      return MB_ICONWARNING;
    case MessageIcon::Information:
      break;
  }
  return MB_ICONINFORMATION;
}

// Only web addresses are handed to the shell: anything else could name a program to run.
bool is_web_address(std::string_view url) {
  return url.starts_with("https://") || url.starts_with("http://");
}

}  // namespace

Win32Shell::Win32Shell(HWND owner, std::filesystem::path program_dir)
    : owner_(owner), runner_(std::move(program_dir)) {}

MessageAnswer Win32Shell::message_box(std::string_view caption, std::string_view text,
                                      MessageIcon icon, MessageButtons buttons) {
  // With an owner, the box blocks that window; without one, MB_TASKMODAL disables the thread's
  // other top-level windows instead.
  const UINT type = icon_flag(icon) | (buttons == MessageButtons::YesNo ? MB_YESNO : MB_OK) |
                    MB_SETFOREGROUND | (owner_ ? MB_APPLMODAL : MB_TASKMODAL);
  switch (
      MessageBoxW(owner_, wide_from_utf8(text).c_str(), wide_from_utf8(caption).c_str(), type)) {
    case IDOK:
      return MessageAnswer::Ok;
    case IDYES:
      return MessageAnswer::Yes;
    case IDNO:
      return MessageAnswer::No;
    // MessageBoxW returns 0 when it fails, so a box that could not be shown counts as closed, not
    // as a Yes or No.
    default:
      return MessageAnswer::Closed;
  }
}

void Win32Shell::set_clipboard(std::string_view text) {
  put_on_clipboard(owner_, text);
}

bool Win32Shell::open_url(std::string_view url) {
  if (!is_web_address(url)) return false;
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(owner_, L"open", wide_from_utf8(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW's result is no real handle: values above 32 mean success, lower ones are error
  // codes.
  return result > 32;
}

std::optional<ProcessId> Win32Shell::spawn(const std::string& program,
                                           const std::vector<std::string>& args) {
  return runner_.spawn(program, args);
}

bool Win32Shell::running(ProcessId process) {
  return runner_.running(process);
}

}  // namespace ambiora
