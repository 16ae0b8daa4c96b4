/*
 * Starts real child processes through ProcessRunner and judges them by what they leave behind: an
 * exit seen by polling, or a file created in a temporary folder. Each spawn yields an optional
 * process id, which ends_soon polls until the runner reports the process ended. The last test
 * checks WallClock against a short sleep.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/process_runner.h"
#include "platform/wall_clock.h"

namespace ambiora {
namespace {

namespace fs = std::filesystem;

// Polls until the process has ended (or about five seconds passed); true when it ended.
bool ends_soon(ProcessRunner& runner, ProcessId pid) {
  for (int i = 0; i < 500; ++i) {
    if (!runner.running(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The process id and clock count keep folder names apart between runs and tests. Removal in the
// destructor also covers a failed ASSERT, which returns early from the test.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() /
           ("ambiora-posix-" + std::to_string(::getpid()) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

TEST(ProcessRunner, RunsFromPathAndReapsOnce) {
  ProcessRunner runner("");
  auto pid = runner.spawn("sleep", {"0.3"});
  ASSERT_TRUE(pid.has_value());
  // Holds only while the 0.3 second sleep outlasts the gap between spawn and this check.
  EXPECT_TRUE(runner.running(*pid));
  EXPECT_TRUE(ends_soon(runner, *pid));
  EXPECT_FALSE(runner.running(*pid));  // reaped: stays ended
}

TEST(ProcessRunner, ArgumentsAreNeverReadByAShell) {
  TempDir dir;
  ProcessRunner runner("");
  // One argument full of shell syntax reaches touch unchanged, as one file name.
  fs::path odd = dir.path / "a; b $(id) `id` * 'c' \"d\" > e";
  auto pid = runner.spawn("touch", {odd.string()});
  ASSERT_TRUE(pid.has_value());
  ASSERT_TRUE(ends_soon(runner, *pid));
  EXPECT_TRUE(fs::exists(odd));
  // A shell would have split the text at the semicolon, so exactly one entry shows it stayed
  // whole.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(ProcessRunner, BareNameIsFoundBesideTheProgramFirst) {
  TempDir dir;
  fs::path script = dir.path / "sleep";  // shadows the system's sleep
  {
    // The inner scope flushes and closes the script before it is spawned; Linux refuses to execute
    // a file still open for writing.
    std::ofstream out(script);
    out << "#!/bin/sh\ntouch \"$1\"\n";
  }
  // A file made by ofstream has no execute permission.
  fs::permissions(script, fs::perms::owner_all);
  fs::path marker = dir.path / "ran";
  ProcessRunner runner(dir.path);
  auto pid = runner.spawn("sleep", {marker.string()});
  ASSERT_TRUE(pid.has_value());
  ASSERT_TRUE(ends_soon(runner, *pid));
  EXPECT_TRUE(fs::exists(marker));
}

TEST(ProcessRunner, MissingProgramGivesNothing) {
  TempDir dir;
  ProcessRunner runner(dir.path);
  EXPECT_FALSE(runner.spawn("ambiora-no-such-program", {}).has_value());
  EXPECT_FALSE(runner.spawn((dir.path / "missing").string(), {}).has_value());
  EXPECT_FALSE(runner.spawn("", {}).has_value());
  EXPECT_FALSE(runner.running(999999));  // never started here
}

TEST(WallClock, StartsNearZeroAndNeverGoesBack) {
  WallClock clock;
  int64_t first = clock.now_ms();
  EXPECT_GE(first, 0);
  EXPECT_LT(first, 1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // sleep_for waits at least the time asked, so a first reading of 2 needs 7 or more here.
  EXPECT_GE(clock.now_ms(), first + 5);
}

}  // namespace
}  // namespace ambiora
