#pragma once
// The report of fatal faults. A fault nothing else handles (invalid memory access, division by
// zero, stack overflow...) ends the program with a message window that says what happened and
// offers to copy the report to the clipboard. The signal handler itself only builds the text in
// a preallocated buffer and starts the helper program (ambiora-fault-report) that shows the
// window; it waits for the helper and then ends the process.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ambiora {

// The module name of a report when the build keeps no source position.
inline constexpr const char* kNoLineSupport = "OnError line support disabled";
// The helper program, looked for next to the program when no other path is given.
inline constexpr const char* kFaultHelperName = "ambiora-fault-report";
// The exit code after a reported fault.
inline constexpr int kFaultExitCode = 0;

// Installs the handlers (on an alternate signal stack, so a stack overflow is reported too) for
// the calling thread's process. helper_program_path may be null: then the helper next to the
// running program is used. Call it once, early, from the main thread.
void install_fault_report(const char* helper_program_path);

#ifndef _WIN32
// The description of a fault from its signal number and si_code; stack_overflow tells a
// SIGSEGV on the stack's guard region from any other invalid access. Async-signal-safe.
const char* fault_description(int signal_number, int code, bool stack_overflow);
#endif

// Whether a SIGSEGV at fault_address is a stack overflow, given the stack bounds of the thread
// [stack_low, stack_high) (both 0 when unknown) and its stack pointer at the fault.
bool is_stack_overflow_address(std::uintptr_t fault_address, std::uintptr_t stack_low,
                               std::uintptr_t stack_high, std::uintptr_t stack_pointer);

// Writes the report into buffer (always NUL-terminated, cut to fit) and returns its length:
// "File: " module LF when the module is known, "Line: " line LF when the line is not -1, then
// LF and the description. Async-signal-safe.
size_t format_fault_report(char* buffer, size_t capacity, const char* module, long line,
                           const char* description);

// Writes value as "0x" and lowercase hexadecimal digits into buffer (always NUL-terminated, cut
// to fit) and returns its length. Async-signal-safe.
size_t format_hex_address(char* buffer, size_t capacity, std::uintptr_t value);

// The source position addr2line prints for an address ("path:line", perhaps followed by
// " (discriminator N)"): the base name of the file and the line. False when the output names no
// position ("??:0", "??:?") or cannot be read.
inline bool parse_source_position(std::string_view output, std::string& file, long& line) {
  output = output.substr(0, output.find('\n'));
  const size_t note = output.find(" (");
  if (note != std::string_view::npos) output = output.substr(0, note);
  while (!output.empty() && (output.back() == ' ' || output.back() == '\r'))
    output.remove_suffix(1);
  const size_t colon = output.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == output.size()) return false;
  const std::string_view path = output.substr(0, colon);
  const std::string_view digits = output.substr(colon + 1);
  long number = 0;
  for (const char digit : digits) {
    if (digit < '0' || digit > '9' || number > 100000000) return false;
    number = number * 10 + (digit - '0');
  }
  if (number <= 0) return false;
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "??") return false;
  file.assign(name);
  line = number;
  return true;
}

// The text of the message window around a report.
inline std::string fault_window_text(std::string_view report) {
  std::string text = "A runtime error occured.\n";
  text += report;
  text += "\nWould you like To copy this To the clipboard?";
  return text;
}

}  // namespace ambiora
