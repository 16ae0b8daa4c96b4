/*
 * Checks how a fault becomes the text a user sees, first function by function and then with
 * programs that really fault. The first tests feed tables of cases to the functions that describe,
 * format, parse and classify a fault. The later ones, built off Windows, run programs that lie
 * beside the test binary with a variable set that selects the print mode. There run_fault builds
 * the command for the fault trigger, run_printing runs it through the shell and gathers both
 * output streams and the exit code, and each test skips itself when a program is not there.
 */
#include "ui/fault_report.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../fault/marked_line.h"

namespace fs = std::filesystem;

namespace {

// The signals and their codes are POSIX's; on Windows faults arrive as exceptions.
#ifndef _WIN32
TEST(FaultDescription, NamesEveryFaultKind) {
  struct Case {
    int signal_number, code;
    // Passed apart from the signal because the signal alone cannot tell: SIGSEGV with SEGV_MAPERR
    // reads "Invalid memory access" when this is false and "Stack overflow" when it is true.
    bool overflow;
    const char* description;
  };
  // SI_USER and SI_TKILL mark a signal that was sent rather than raised by an instruction, so even
  // SIGFPE then gets the unknown text. A breakpoint may arrive with TRAP_BRKPT or SI_KERNEL, and
  // both must read the same.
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

#endif

TEST(FaultReport, ShowsThePositionOnlyWhenKnown) {
  struct Case {
    const char* module;
    long line;
    const char* report;
  };
  // A line of -1 means unknown and drops the "Line:" part, while 0 and -20 are printed as they
  // are. The blank line before the description stays in each case, so a report with no position at
  // all begins with a newline.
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
    // The string is built from the returned length and the next check compares that length with
    // strlen, so a count that included the terminator would fail.
    EXPECT_EQ(std::string(buffer, length), c.report);
    EXPECT_EQ(length, std::strlen(buffer));
  }
}

TEST(FaultReport, IsCutToFitItsBuffer) {
  // Ten bytes hold nine characters and the terminator: "File: " takes six, which leaves "a_l" of
  // the module name. The length returned is what was written, not what the full report would need.
  char buffer[10];
  const size_t length = ambiora::format_fault_report(buffer, sizeof buffer, "a_long_module_name",
                                                     123, "Invalid memory access");
  EXPECT_EQ(length, 9u);
  EXPECT_STREQ(buffer, "File: a_l");
}

TEST(FaultReport, FormatsAddressesInHex) {
  struct Case {
    std::uintptr_t value;
    size_t capacity;
    const char* text;
  };
  // The capacity counts the terminator: with 5, "0x1a2b" is cut to the four characters "0x1a". The
  // largest value has two hex digits per byte of the pointer type, hence the choice by its size.
  const Case cases[] = {
      {0, 24, "0x0"},
      {0x1a2b, 24, "0x1a2b"},
      {0x55d4c0de1000, 24, "0x55d4c0de1000"},
      {UINTPTR_MAX, 24, sizeof(std::uintptr_t) == 8 ? "0xffffffffffffffff" : "0xffffffff"},
      {0x1a2b, 5, "0x1a"},
  };
  for (const Case& c : cases) {
    char buffer[24];
    const size_t length = ambiora::format_hex_address(buffer, c.capacity, c.value);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(length, std::strlen(c.text));
  }
}

TEST(FaultReport, ReadsTheSourcePositionAddr2lineGives) {
  struct Case {
    const char* output;
    bool found;
    const char* file;
    long line;
  };
  // The folder is dropped and a trailing discriminator is ignored. addr2line writes ? or 0 for a
  // line it does not know, so such a position is refused even when the file name is there.
  const Case cases[] = {
      {"/home/me/ambiora/tests/fault/fault_trigger.cpp:21\n", true, "fault_trigger.cpp", 21},
      {"/src/game.cpp:314 (discriminator 2)\n", true, "game.cpp", 314},
      {"game.cpp:7", true, "game.cpp", 7},
      {"??:0\n", false, "", 0},
      {"??:?\n", false, "", 0},
      {"/src/game.cpp:?\n", false, "", 0},
      {"/src/game.cpp:0\n", false, "", 0},
      {"", false, "", 0},
      {"addr2line: 'x': No such file\n", false, "", 0},
  };
  for (const Case& c : cases) {
    // Refused rows expect these starting values back, so storing "game.cpp" before finding that
    // its line is "?" would fail.
    std::string file;
    long line = 0;
    EXPECT_EQ(ambiora::parse_source_position(c.output, file, line), c.found) << c.output;
    EXPECT_EQ(file, c.file) << c.output;
    EXPECT_EQ(line, c.line) << c.output;
  }
}

TEST(FaultReport, WindowTextSurroundsTheReport) {
  EXPECT_EQ(ambiora::fault_window_text("\nStack overflow"),
            "A runtime error occured.\n\nStack overflow\nWould you like To copy this To the "
            "clipboard?");
}

TEST(StackOverflow, IsAFaultAtTheStackLimitOrJustBelowTheStackPointer) {
  // The arguments are the faulting address, the two ends of the stack and the stack pointer; here
  // the stack is 8 MiB.
  const std::uintptr_t low = 0x7f0000000000, high = low + 8 * 1024 * 1024;
  const std::uintptr_t sp = low + 0x100;
  // With a stack pointer of 0 the limits alone decide: 8 bytes and 512 KiB below the low end count
  // as overflow, 4 MiB below does not.
  EXPECT_TRUE(ambiora::is_stack_overflow_address(low - 8, low, high, 0));
  EXPECT_TRUE(ambiora::is_stack_overflow_address(low - 512 * 1024, low, high, 0));
  EXPECT_TRUE(ambiora::is_stack_overflow_address(sp - 8, 0, 0, sp));  // another thread
  EXPECT_FALSE(ambiora::is_stack_overflow_address(0, low, high, sp));
  EXPECT_FALSE(ambiora::is_stack_overflow_address(0x10, low, high, 0x7ffd00000000));
  EXPECT_FALSE(ambiora::is_stack_overflow_address(low - 4 * 1024 * 1024, low, high, 0));
  // An address inside the stack, 64 bytes under its top and almost 4 MiB above the stack pointer,
  // is an ordinary bad access.
  EXPECT_FALSE(ambiora::is_stack_overflow_address(high - 64, low, high, high - 4 * 1024 * 1024));
}

// Real faults, reported through the helper program in its print mode (a POSIX signal handler
// and the helper it starts).
#ifndef _WIN32
struct FaultRun {
  int exit_code = -1;
  std::string out, err;
};

fs::path program_folder() {
  // readlink adds no terminator; the zeroed array and the byte held back supply it.
  char self[PATH_MAX] = {};
  EXPECT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  return fs::path(self).parent_path();
}

FaultRun run_printing(const std::string& program_and_arguments) {
  // popen hands back standard output alone, so standard error goes through a file, with the
  // process id in its name to keep test processes running side by side apart.
  const fs::path err_file = fs::temp_directory_path() / ("fault_err_" + std::to_string(getpid()));
  const std::string command =
      "AMBIORA_FAULT_REPORT_PRINT=1 " + program_and_arguments + " 2>'" + err_file.string() + "'";
  FaultRun run;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[256];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
  // Waits for the command to end, so the error file is complete when it is read below.
  const int status = pclose(pipe);
  // A death by signal is given as the shell gives it, 128 plus the signal: SIGSEGV, 11, becomes
  // 139. It comes out the same whether the shell or the program itself was killed.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream in(err_file);
  run.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  fs::remove(err_file);
  return run;
}

FaultRun run_fault(const std::string& how, const std::string& helper = "") {
  return run_printing("'" + (program_folder() / "fault_trigger").string() + "' " + how +
                      (helper.empty() ? "" : " '" + helper + "'"));
}

bool fault_programs_built() {
  return fs::exists(program_folder() / "fault_trigger") &&
         fs::exists(program_folder() / ambiora::kFaultHelperName);
}

TEST(RealFault, IsReportedAndEndsWithExitCodeZero) {
  if (!fault_programs_built()) GTEST_SKIP() << "fault_trigger or the helper is not built";
  struct Case {
    const char* how;
    const char* description;
    bool position;  // the report names the marked statement of the fault trigger
  };
#if defined(__x86_64__)
  constexpr bool kPositionKnown = true;
#else
  constexpr bool kPositionKnown = false;
#endif
  const Case cases[] = {
#if defined(__x86_64__) || defined(__i386__)  // other processors divide by zero silently
    {"divide", "Division by zero ", kPositionKnown},
#endif
    {"null", "Invalid memory access", kPositionKnown},
    {"illegal", "Illegal instruction", kPositionKnown},
    {"stack", "Stack overflow", false},
    {"trap", "Debugger breakpoint reached", false},
    {"abort", "Unknown error code", false},
  };
  for (const Case& c : cases) {
    const FaultRun run = run_fault(c.how);
    ambiora::testing_support::expect_fault_report(run.out, c.how, c.description, c.position);
    EXPECT_EQ(run.exit_code, ambiora::kFaultExitCode) << c.how;
  }
}

TEST(RealFault, HelperKeepsTheReportWithoutAPositionItCanResolve) {
  if (!fault_programs_built()) GTEST_SKIP() << "fault_trigger or the helper is not built";
  const std::string helper = "'" + (program_folder() / ambiora::kFaultHelperName).string() + "'";
  const std::string trigger = "'" + (program_folder() / "fault_trigger").string() + "'";
  const std::string report = " '\nInvalid memory access'";  // the newline is quoted as is
  // Each entry brings its own leading space, so the empty one adds no argument. The words after
  // the report are the program, the address and the load base.
  const std::string arguments[] = {
      "",                                  // no position given
      " " + trigger + " 0x0 0x0",          // an address outside the program
      " /nonexistent/program 0x1000 0x0",  // no program to read
      " " + trigger + " 0x1000 0x2000",    // an address below the load base
      " " + trigger + " not-hex 0x0",      // unreadable numbers
  };
  for (const std::string& more : arguments) {
    const FaultRun run = run_printing(helper + report + more);
    EXPECT_EQ(run.out, "\nInvalid memory access") << more;
    EXPECT_EQ(run.exit_code, 0) << more;
  }
}

TEST(RealFault, WithoutItsHelperTheReportGoesToStandardError) {
  if (!fault_programs_built()) GTEST_SKIP() << "fault_trigger is not built";
  // A helper path that cannot be started forces the fallback: standard output stays empty, and the
  // text on standard error has the heading but neither a position nor the clipboard question.
  const FaultRun run = run_fault("null", "/nonexistent/helper");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "A runtime error occured.\n\nInvalid memory access\n");
  EXPECT_EQ(run.exit_code, ambiora::kFaultExitCode);
}

#endif

}  // namespace
