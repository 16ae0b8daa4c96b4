// The braille output against a BRLTTY of the test's own: its BrlAPI server on a socket and key
// of its own, and its Virtual driver, through which the test plays the braille display (it
// reads every text the display is given, and presses the display's keys).
#include "platform/braille/brlapi_display.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "platform/braille_window.h"

namespace ambiora {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kCells = 40;

// BRLTTY with the Virtual driver serving dir/display and its BrlAPI on a server of its own.
class PrivateBrltty {
 public:
  PrivateBrltty() {
    std::string pattern = (fs::temp_directory_path() / "ambiora-brltty-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    dir_ = pattern;
    // The key a client must show: only this test's clients get in.
    std::random_device random;
    std::ofstream key(dir_ / "key", std::ios::binary);
    for (int i = 0; i < 32; ++i) key.put(char(random()));
    key.close();
    // The local socket's folder, when it can be written there; otherwise TCP on the loopback.
    std::mt19937 pick(random());
    const bool local = ::access("/var/lib/BrlAPI", W_OK) == 0;
    for (int attempt = 0; attempt < 20 && host_.empty(); ++attempt) {
      const int n = 1000 + int(pick() % 20000);
      if (local && fs::exists("/var/lib/BrlAPI/" + std::to_string(n))) continue;
      host_ = (local ? ":" : "127.0.0.1:") + std::to_string(n);
    }
  }
  ~PrivateBrltty() {
    brltty_.stop();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Starts BRLTTY and connects to its display socket as the display; the reason when it cannot.
  std::optional<std::string> start(const fs::path& program) {
    if (dir_.empty()) return "no temporary folder";
    std::error_code ec;
    fs::remove(dir_ / "display", ec);
    const std::vector<std::string> args = {
        program.string(),
        "--no-daemon",
        "--standard-error",
        "--quiet",
        "--stay-privileged",
        "--configuration-file=/dev/null",
        "--preferences-file=" + (dir_ / "prefs").string(),
        "--updatable-directory=" + dir_.string(),
        "--writable-directory=" + dir_.string(),
        "--pid-file=" + (dir_ / "pid").string(),
        "--braille-driver=vr",
        "--braille-device=server:" + (dir_ / "display").string(),
        "--screen-driver=no",
        "--speech-driver=no",
        "--api-parameters=host=" + host_ + ",auth=keyfile:" + key_file()};
    if (!brltty_.start(args, dir_ / "brltty.log")) return "cannot start " + program.string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (dir_ / "display").string();
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    // The socket appears a moment before it is listened on: try until it takes the connection.
    for (int i = 0; i < 1000; ++i) {
      if (brltty_.ended()) return "brltty ended at start-up; see " + (dir_ / "brltty.log").string();
      display_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (::connect(display_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        send("cells " + std::to_string(kCells));
        return std::nullopt;
      }
      ::close(display_);
      display_ = -1;
      std::this_thread::sleep_for(10ms);
    }
    return "brltty's display socket takes no connection; see " + (dir_ / "brltty.log").string();
  }
  void stop() {
    if (display_ >= 0) ::close(display_);
    display_ = -1;
    brltty_.stop();
  }

  BrlapiDisplay::Settings settings() const {
    return {.host = host_, .auth = "keyfile:" + key_file(), .retry_ms = 100};
  }
  // A line for the driver: the display's size, or a key of the display.
  void send(const std::string& line) {
    const std::string out = line + "\n";
    [[maybe_unused]] ssize_t sent = ::write(display_, out.data(), out.size());
  }
  // Waits for the display to show exactly these cells (the text, then blanks); false after the
  // time.
  bool wait_shown(const std::string& text, std::chrono::milliseconds timeout = 10s) {
    const std::string wanted =
        "Visual \"" + text + std::string(size_t(kCells) - braille_length(text), ' ') + "\"";
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (std::find(shown_.begin(), shown_.end(), wanted) != shown_.end()) return true;
      read_lines(50);
    }
    return false;
  }
  const std::vector<std::string>& shown() const { return shown_; }

 private:
  std::string key_file() const { return (dir_ / "key").string(); }
  void read_lines(int wait_ms) {
    pollfd fd{display_, POLLIN, 0};
    if (::poll(&fd, 1, wait_ms) <= 0) return;
    char buffer[4096];
    const ssize_t got = ::read(display_, buffer, sizeof buffer);
    if (got <= 0) return;
    pending_.append(buffer, size_t(got));
    for (size_t end; (end = pending_.find('\n')) != std::string::npos; pending_.erase(0, end + 1)) {
      std::string line = pending_.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      shown_.push_back(line);
    }
  }

  fs::path dir_;
  std::string host_;
  devices::ChildProcess brltty_;
  int display_ = -1;
  std::string pending_;
  std::vector<std::string> shown_;
};

class BrailleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program = devices::find_on_path("brltty");
    if (!program)
      GTEST_SKIP() << "brltty is not installed (scripts/install-deps.sh installs it): the braille "
                      "output is not tested";
    if (auto failed = brltty.start(*program)) FAIL() << *failed;
  }
  std::optional<fs::path> program;
  PrivateBrltty brltty;
};

TEST_F(BrailleTest, SpokenTextsArriveAndTheDisplayFollowsTheLatest) {
  BrlapiDisplay display(brltty.settings());
  display.show("Main Menu");
  EXPECT_TRUE(brltty.wait_shown("Main Menu"));
  EXPECT_TRUE(display.connected());
  display.show("Load an environment");
  EXPECT_TRUE(brltty.wait_shown("Load an environment"));
  // Texts said in a burst: the display ends on the last one.
  for (int i = 0; i < 20; ++i) display.show("Item " + std::to_string(i));
  EXPECT_TRUE(brltty.wait_shown("Item 19"));
  // Not ASCII: the display is given characters, not bytes.
  display.show("Environment volume \u22126 dB");
  EXPECT_TRUE(brltty.wait_shown("Environment volume \u22126 dB"));
}

TEST_F(BrailleTest, TheDisplaysKeysMoveOverALongTextAndANewTextStartsAtItsBeginning) {
  BrlapiDisplay display(brltty.settings());
  const std::string first(kCells, 'a'), second(kCells, 'b'), third = "the end";
  display.show(first + second + third);
  ASSERT_TRUE(brltty.wait_shown(first));
  brltty.send("FwinRt");
  EXPECT_TRUE(brltty.wait_shown(second));
  brltty.send("FwinRt");
  EXPECT_TRUE(brltty.wait_shown(third));
  brltty.send("FwinLt");
  EXPECT_TRUE(brltty.wait_shown(second));
  display.show("Short");
  EXPECT_TRUE(brltty.wait_shown("Short"));
}

TEST_F(BrailleTest, ALaterBrlttyIsFoundAndReleaseGivesTheDisplayBack) {
  BrlapiDisplay display(brltty.settings());
  display.show("Before");
  ASSERT_TRUE(brltty.wait_shown("Before"));
  display.release();
  for (int i = 0; i < 200 && display.connected(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(display.connected());
  // Another program's text, then ours over it: while we hold the display the other's texts
  // wait; given back, the other's next text shows.
  {
    BrlapiDisplay other(brltty.settings());
    other.show("Other program");
    ASSERT_TRUE(brltty.wait_shown("Other program"));
    display.show("Ours again");
    ASSERT_TRUE(brltty.wait_shown("Ours again"));
    other.show("Waits");
    EXPECT_FALSE(brltty.wait_shown("Waits", 500ms));
    display.release();
    for (int i = 0; i < 200 && display.connected(); ++i) std::this_thread::sleep_for(10ms);
    other.show("Other again");
    EXPECT_TRUE(brltty.wait_shown("Other again")) << "given back";
  }

  // BRLTTY goes away and comes back: the display shows the latest text again.
  brltty.stop();
  display.show("While away");
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(display.connected());
  ASSERT_EQ(brltty.start(*program), std::nullopt);
  display.show("After restart");
  EXPECT_TRUE(brltty.wait_shown("After restart"));
}

// No BRLTTY at all: the display keeps trying in the background, and nothing is connected.
TEST(BrailleWithoutBrltty, NothingHappens) {
  BrlapiDisplay display({.host = "127.0.0.1:9", .auth = "none", .retry_ms = 50});
  for (int i = 0; i < 1000; ++i) display.show("Text " + std::to_string(i));
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(display.connected());
}

}  // namespace
}  // namespace ambiora
