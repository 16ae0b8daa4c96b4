// The process runner on every system: a program started with an argument array gets exactly
// those arguments (no shell, and on Windows the quoting its C runtime undoes), and is reaped.
#include "platform/process_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "../temp_folder.h"
#include "platform/file_io.h"

namespace ambiora {
namespace {

namespace fs = std::filesystem;

bool ends_soon(ProcessRunner& runner, ProcessId pid) {
  for (int i = 0; i < 1000; ++i) {
    if (!runner.running(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ProcessRunnerArguments, ArriveExactlyAsGiven) {
  const fs::path dir = testing_support::make_temp_folder("ambiora-spawn-");
  ASSERT_FALSE(dir.empty());
  const fs::path out = dir / "arguments.txt";
  const std::vector<std::string> given = {
      "plain",
      "two words",
      "",
      "a \"quoted\" word",
      "trailing\\",
      "spaced trailing \\",
      "back\\\\slash",
      "\\\"",
      "tab\there",
      "$HOME; rm -rf *",
      "caf\xC3\xA9 \xE6\xB4\x9E",
  };
  std::vector<std::string> args{utf8_of(out)};
  args.insert(args.end(), given.begin(), given.end());
  // A bare name is found beside the program first.
  ProcessRunner runner(AMBIORA_HELPER_DIR);
  const auto pid = runner.spawn("argument_echo", args);
  ASSERT_TRUE(pid.has_value());
  ASSERT_TRUE(ends_soon(runner, *pid));
  EXPECT_FALSE(runner.running(*pid));  // reaped once, unknown from then on
  std::ifstream in(out, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  std::string expected;
  for (const std::string& arg : given) expected += arg + "\n";
  EXPECT_EQ(text, expected);
  remove_tree(dir);
}

}  // namespace
}  // namespace ambiora
