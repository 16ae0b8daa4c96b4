// Real faults on Windows, reported through the helper program in its print mode: the unhandled-
// exception filter hands over to the reporter, the reporter starts the helper, the helper reads
// the program's line table.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../fault/marked_line.h"
#include "platform/process_runner.h"
#include "platform/win32/command_line.h"
#include "platform/win32/wide.h"
#include "ui/fault_report.h"

namespace ambiora {
namespace {

namespace fs = std::filesystem;

struct FaultRun {
  DWORD exit_code = 0xffffffff;
  std::string out, err;
};

std::string read_all(HANDLE pipe) {
  std::string text;
  char buffer[512];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  return text;
}

// Runs the program with its standard output and error caught, the helper in its print mode.
FaultRun run_printing(const std::vector<std::wstring>& words) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write;
  EXPECT_TRUE(CreatePipe(&out_read, &out_write, &inheritable, 0));
  EXPECT_TRUE(CreatePipe(&err_read, &err_write, &inheritable, 0));
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  std::wstring line = command_line(words);
  SetEnvironmentVariableW(L"AMBIORA_FAULT_REPORT_PRINT", L"1");
  PROCESS_INFORMATION info{};
  const bool started = CreateProcessW(words[0].c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &info);
  SetEnvironmentVariableW(L"AMBIORA_FAULT_REPORT_PRINT", nullptr);
  CloseHandle(out_write);
  CloseHandle(err_write);
  FaultRun run;
  EXPECT_TRUE(started) << utf8_from_wide(line);
  if (started) {
    run.out = read_all(out_read);
    run.err = read_all(err_read);
    WaitForSingleObject(info.hProcess, 60000);
    GetExitCodeProcess(info.hProcess, &run.exit_code);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
  }
  CloseHandle(out_read);
  CloseHandle(err_read);
  return run;
}

fs::path trigger() {
  return executable_dir() / "fault_trigger.exe";
}
fs::path helper() {
  return executable_dir() / (std::string(kFaultHelperName) + ".exe");
}

FaultRun run_fault(const std::string& how, const std::wstring& helper_path = L"") {
  std::vector<std::wstring> words{trigger().native(), wide_from_utf8(how)};
  if (!helper_path.empty()) words.push_back(helper_path);
  return run_printing(words);
}

bool fault_programs_built() {
  return fs::exists(trigger()) && fs::exists(helper());
}

// wine unwinds a stack overflow on the stack that overflowed, and has no room left for any
// handler; Windows keeps the room the program asks for with SetThreadStackGuarantee.
bool under_wine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

TEST(RealFault, IsReportedWithItsSourceLineAndEndsWithExitCodeZero) {
  if (!fault_programs_built()) GTEST_SKIP() << "fault_trigger or the helper is not built";
  struct Case {
    const char* how;
    const char* description;
    bool position;  // the report names the marked statement of the fault trigger
  };
  std::vector<Case> cases = {
      {"divide", "Division by zero ", true},
      {"null", "Invalid memory access", true},
      {"illegal", "Illegal instruction", true},
      {"trap", "Debugger breakpoint reached", false},  // the break is inside the system
      {"abort", "Unknown error code", false},          // no fault address at all
  };
  if (!under_wine()) cases.push_back({"stack", "Stack overflow", false});
  for (const Case& c : cases) {
    const FaultRun run = run_fault(c.how);
    testing_support::expect_fault_report(run.out, c.how, c.description, c.position);
    EXPECT_EQ(run.exit_code, DWORD(kFaultExitCode)) << c.how;
  }
}

TEST(RealFault, HelperKeepsTheReportWithoutAPositionItCanResolve) {
  if (!fault_programs_built()) GTEST_SKIP() << "fault_trigger or the helper is not built";
  const std::wstring report = L"\nInvalid memory access";
  const std::vector<std::vector<std::wstring>> more = {
      {},                                           // no position given
      {trigger().native(), L"0x0", L"0x0"},         // an address outside the program
      {L"C:\\nonexistent.exe", L"0x1000", L"0x0"},  // no program to read
      {trigger().native(), L"0x1000", L"0x2000"},   // an address below the load base
      {trigger().native(), L"not-hex", L"0x0"},     // unreadable numbers
  };
  for (const auto& rest : more) {
    std::vector<std::wstring> words{helper().native(), report};
    words.insert(words.end(), rest.begin(), rest.end());
    const FaultRun run = run_printing(words);
    EXPECT_EQ(run.out, "\nInvalid memory access") << utf8_from_wide(command_line(words));
    EXPECT_EQ(run.exit_code, 0u);
  }
}

TEST(RealFault, WithoutItsHelperTheReportGoesToStandardError) {
  if (!fault_programs_built()) GTEST_SKIP() << "fault_trigger is not built";
  const FaultRun run = run_fault("null", L"C:\\nonexistent\\helper.exe");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "A runtime error occured.\n\nInvalid memory access\n");
  EXPECT_EQ(run.exit_code, DWORD(kFaultExitCode));
}

}  // namespace
}  // namespace ambiora
