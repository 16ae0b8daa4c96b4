// ambiora-fault-report.exe: shows the report of a fatal fault of Ambiora on Windows, which
// starts it from its unhandled-exception filter with the report as the first argument, and
// copies the report to the clipboard when the user answers Yes. Three more arguments (the
// program, the address of the fault and where the program was loaded, both in hex) let it add the
// source file and line of the fault, read from the program's own line table. With
// AMBIORA_FAULT_REPORT_PRINT=1 the report is written to standard output instead (tests).
#include <windows.h>
// windows.h first: the shell's header builds on it.
#include <shellapi.h>

#include <cerrno>
#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/clipboard.h"
#include "platform/win32/wide.h"
#include "ui/fault_report.h"
#include "ui/source_lines.h"

namespace {

std::vector<std::wstring> arguments() {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::wstring> out;
  for (int i = 0; words && i < count; ++i) out.emplace_back(words[i]);
  LocalFree(words);
  return out;
}

bool parse_hex(const std::wstring& text, std::uint64_t& value) {
  if (text.empty()) return false;
  wchar_t* end = nullptr;
  errno = 0;
  value = std::wcstoull(text.c_str(), &end, 16);
  return errno == 0 && end && *end == L'\0';
}

// The report with the source position of the fault in front, when the arguments name one that
// the program's line table resolves; otherwise the report as given.
std::string report_with_position(const std::vector<std::wstring>& args) {
  const std::string report = args.size() > 1 ? ambiora::utf8_from_wide(args[1]) : "";
  std::uint64_t address = 0, load_base = 0;
  if (args.size() < 5 || args[2].empty() || !parse_hex(args[3], address) ||
      !parse_hex(args[4], load_base) || address < load_base) {
    return report;
  }
  const auto position =
      ambiora::position_in_program_file(std::filesystem::path(args[2]), address - load_base);
  if (!position) return report;
  return "File: " + position->file + "\nLine: " + std::to_string(position->line) + "\n" + report;
}

bool print_mode() {
  wchar_t value[8] = {};
  const DWORD length = GetEnvironmentVariableW(L"AMBIORA_FAULT_REPORT_PRINT", value, 8);
  return length == 1 && value[0] == L'1';
}

// A window of this thread only to own the clipboard's data; it is never shown.
HWND clipboard_owner() {
  return CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

int main() {
  const std::string report = report_with_position(arguments());
  if (print_mode()) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), report.data(), DWORD(report.size()), &written,
              nullptr);
    return 0;
  }
  const std::wstring text = ambiora::wide_from_utf8(ambiora::fault_window_text(report));
  const int answer = MessageBoxW(
      nullptr, text.c_str(), L"Vantor Runtime Error",
      MB_YESNO | MB_ICONERROR | MB_DEFBUTTON1 | MB_SETFOREGROUND | MB_TOPMOST | MB_TASKMODAL);
  if (answer == IDYES) {
    const HWND owner = clipboard_owner();
    ambiora::put_on_clipboard(owner, report);
    if (owner) DestroyWindow(owner);
  }
  return 0;
}
