// Starting programs on Windows: one command line that the started program splits back into
// exactly the arguments it was given.
#include <windows.h>
// windows.h first: the shell's header builds on it.
#include <gtest/gtest.h>
#include <shellapi.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/process_runner.h"
#include "platform/win32/command_line.h"
#include "platform/win32/wide.h"

namespace ambiora {
namespace {

namespace fs = std::filesystem;

// Arguments that a careless command line would split, join or change.
const std::vector<std::wstring> kHardArguments = {
    L"",
    L"plain",
    L"two words",
    L"tab\there",
    L"a \"quoted\" word",
    L"\"",
    L"ends in a backslash\\",
    L"C:\\Program Files\\Ambiora\\",
    L"\\\\server\\share\\",
    L"backslashes before a quote\\\\\"",
    L"\\\"",
    L"line\nbreak",
    L"ünïcödé — €",
    L"%PATH% & | < > ^",
};

TEST(WindowsCommandLine, IsSplitBackIntoTheSameArguments) {
  std::vector<std::wstring> words{L"C:\\Program Files\\builder.exe"};
  words.insert(words.end(), kHardArguments.begin(), kHardArguments.end());
  const std::wstring line = command_line(words);
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(split, nullptr);
  std::vector<std::wstring> back(split, split + count);
  LocalFree(split);
  EXPECT_EQ(back, words) << utf8_from_wide(line);
}

// Polls until the process has ended (or about five seconds passed); true when it ended.
bool ends_soon(ProcessRunner& runner, ProcessId pid) {
  for (int i = 0; i < 500; ++i) {
    if (!runner.running(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

fs::path program_folder() {
  return executable_dir();
}

TEST(WindowsProcessRunner, AProgramThatRunsIsSeenRunningUntilItEnds) {
  // The command processor, asked to wait a moment: running while it waits, then reaped.
  ProcessRunner runner("");
  const auto pid = runner.spawn("cmd", {"/c", "ping -n 2 127.0.0.1 >nul"});
  ASSERT_TRUE(pid.has_value());
  EXPECT_TRUE(runner.running(*pid));
  EXPECT_TRUE(ends_soon(runner, *pid));
  EXPECT_FALSE(runner.running(*pid));
}

TEST(WindowsProcessRunner, MissingProgramGivesNothing) {
  ProcessRunner runner(program_folder());
  EXPECT_FALSE(runner.spawn("ambiora-no-such-program", {}).has_value());
  EXPECT_FALSE(runner.spawn((program_folder() / "missing.exe").string(), {}).has_value());
  EXPECT_FALSE(runner.spawn("", {}).has_value());
  EXPECT_FALSE(runner.running(999999));  // never started here
}

}  // namespace
}  // namespace ambiora
