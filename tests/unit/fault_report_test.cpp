#include "ui/fault_report.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(FaultDescription, NamesEveryFaultKind) {
  struct Case {
    int signal_number, code;
    bool overflow;
    const char* description;
  };
  const Case cases[] = {
      {SIGFPE, FPE_INTDIV, false, "Division by zero "},
      {SIGFPE, FPE_FLTDIV, false, "Division by zero (floating-point)"},
      {SIGFPE, FPE_INTOVF, false, "Integer overflow"},
      {SIGFPE, FPE_FLTOVF, false, "Floating-point overflow (exponent to great)"},
      {SIGFPE, FPE_FLTUND, false, "Floating-point underflow (exponent too small)"},
      {SIGFPE, FPE_FLTRES, false, "Inexact floating-point result"},
      {SIGFPE, FPE_FLTINV, false, "Invalid floating-point operation"},
      {SIGFPE, FPE_FLTSUB, false, "Array bounds exceeded"},
      {SIGFPE, SI_USER, false, "Unknown error code"},
      {SIGILL, ILL_PRVOPC, false, "Privileged instruction"},
      {SIGILL, ILL_PRVREG, false, "Privileged instruction"},
      {SIGILL, ILL_ILLOPN, false, "Illegal instruction"},
      {SIGTRAP, TRAP_BRKPT, false, "Debugger breakpoint reached"},
      {SIGTRAP, SI_KERNEL, false, "Debugger breakpoint reached"},
      {SIGTRAP, TRAP_TRACE, false, "Single step trap"},
      {SIGSEGV, SEGV_MAPERR, false, "Invalid memory access"},
      {SIGSEGV, SEGV_ACCERR, false, "Invalid memory access"},
      {SIGSEGV, SEGV_MAPERR, true, "Stack overflow"},
      {SIGBUS, BUS_ADRALN, false, "Misaligned data access"},
      {SIGBUS, BUS_ADRERR, false, "Memory page error"},
      {SIGBUS, BUS_OBJERR, false, "Memory page error"},
      {SIGABRT, SI_TKILL, false, "Unknown error code"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(ambiora::fault_description(c.signal_number, c.code, c.overflow), c.description)
        << "signal " << c.signal_number << " code " << c.code;
  }
}

TEST(FaultReport, ShowsThePositionOnlyWhenKnown) {
  struct Case {
    const char* module;
    long line;
    const char* report;
  };
  const Case cases[] = {
      {ambiora::kNoLineSupport, -1, "\nDivision by zero "},
      {"game.cpp", 42, "File: game.cpp\nLine: 42\n\nDivision by zero "},
      {ambiora::kNoLineSupport, 7, "Line: 7\n\nDivision by zero "},
      {"game.cpp", -1, "File: game.cpp\n\nDivision by zero "},
      {"a", -20, "File: a\nLine: -20\n\nDivision by zero "},
      {"a", 0, "File: a\nLine: 0\n\nDivision by zero "},
  };
  for (const Case& c : cases) {
    char buffer[256];
    const size_t length =
        ambiora::format_fault_report(buffer, sizeof buffer, c.module, c.line, "Division by zero ");
    EXPECT_EQ(std::string(buffer, length), c.report);
    EXPECT_EQ(length, std::strlen(buffer));
  }
}

TEST(FaultReport, IsCutToFitItsBuffer) {
  char buffer[10];
  const size_t length = ambiora::format_fault_report(buffer, sizeof buffer, "a_long_module_name",
                                                     123, "Invalid memory access");
  EXPECT_EQ(length, 9u);
  EXPECT_STREQ(buffer, "File: a_l");
}

TEST(FaultReport, WindowTextSurroundsTheReport) {
  EXPECT_EQ(ambiora::fault_window_text("\nStack overflow"),
            "A runtime error occured.\n\nStack overflow\nWould you like To copy this To the "
            "clipboard?");
}

TEST(StackOverflow, IsAFaultAtTheStackLimitOrJustBelowTheStackPointer) {
  const std::uintptr_t low = 0x7f0000000000, high = low + 8 * 1024 * 1024;
  const std::uintptr_t sp = low + 0x100;
  EXPECT_TRUE(ambiora::is_stack_overflow_address(low - 8, low, high, 0));
  EXPECT_TRUE(ambiora::is_stack_overflow_address(low - 512 * 1024, low, high, 0));
  EXPECT_TRUE(ambiora::is_stack_overflow_address(sp - 8, 0, 0, sp));  // another thread
  EXPECT_FALSE(ambiora::is_stack_overflow_address(0, low, high, sp));
  EXPECT_FALSE(ambiora::is_stack_overflow_address(0x10, low, high, 0x7ffd00000000));
  EXPECT_FALSE(ambiora::is_stack_overflow_address(low - 4 * 1024 * 1024, low, high, 0));
  EXPECT_FALSE(ambiora::is_stack_overflow_address(high - 64, low, high, high - 4 * 1024 * 1024));
}

// Real faults, reported through the helper program in its print mode.
struct FaultRun {
  int exit_code = -1;
  std::string out, err;
};

fs::path program_folder() {
  char self[PATH_MAX] = {};
  EXPECT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  return fs::path(self).parent_path();
}

FaultRun run_fault(const std::string& how, const std::string& helper = "") {
  const fs::path folder = program_folder();
  const fs::path err_file = fs::temp_directory_path() / ("fault_err_" + std::to_string(getpid()));
  std::string command = "AMBIORA_FAULT_REPORT_PRINT=1 '" + (folder / "fault_trigger").string() +
                        "' " + how + (helper.empty() ? "" : " '" + helper + "'") + " 2>'" +
                        err_file.string() + "'";
  FaultRun run;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[256];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
  const int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream in(err_file);
  run.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  fs::remove(err_file);
  return run;
}

bool fault_programs_built() {
  return fs::exists(program_folder() / "fault_trigger") &&
         fs::exists(program_folder() / ambiora::kFaultHelperName);
}

TEST(RealFault, IsReportedAndEndsWithExitCodeZero) {
  if (!fault_programs_built()) GTEST_SKIP() << "fault_trigger or the helper is not built";
  struct Case {
    const char* how;
    const char* report;
  };
  const Case cases[] = {
#if defined(__x86_64__) || defined(__i386__)  // other processors divide by zero silently
    {"divide", "\nDivision by zero "},
#endif
    {"null", "\nInvalid memory access"},
    {"stack", "\nStack overflow"},
    {"illegal", "\nIllegal instruction"},
    {"trap", "\nDebugger breakpoint reached"},
    {"abort", "\nUnknown error code"},
  };
  for (const Case& c : cases) {
    const FaultRun run = run_fault(c.how);
    EXPECT_EQ(run.out, c.report) << c.how;
    EXPECT_EQ(run.exit_code, ambiora::kFaultExitCode) << c.how;
  }
}

TEST(RealFault, WithoutItsHelperTheReportGoesToStandardError) {
  if (!fault_programs_built()) GTEST_SKIP() << "fault_trigger is not built";
  const FaultRun run = run_fault("null", "/nonexistent/helper");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "A runtime error occured.\n\nInvalid memory access\n");
  EXPECT_EQ(run.exit_code, ambiora::kFaultExitCode);
}

}  // namespace
