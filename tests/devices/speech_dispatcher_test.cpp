// The speech-dispatcher backend against a daemon of the test's own: a private socket and
// configuration whose only output module appends every text it is given to a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libspeechd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "platform/speech/speech_dispatcher_reader.h"

namespace ambiora {
namespace {

using namespace std::chrono_literals;

// speech-dispatcher on a socket of its own. Its output module writes "said TEXT" to said.txt
// for every text it speaks, then (linger_s seconds later, unless it was cancelled by then)
// "done TEXT". The module puts the text in place of the first $DATA only, hence the variable.
class PrivateDaemon {
 public:
  explicit PrivateDaemon(int linger_s) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ambiora-speechd-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    dir_ = pattern;
    said_ = dir_ / "said.txt";
    std::filesystem::create_directories(dir_ / "conf" / "modules");
    std::filesystem::create_directories(dir_ / "home");
    std::filesystem::create_directories(dir_ / "log");
    std::ofstream(dir_ / "conf" / "speechd.conf")
        << "LogLevel 3\n"
        << "AddModule \"recorder\" \"sd_generic\" \"recorder.conf\"\n"
        << "DefaultModule recorder\n"
        << "AudioOutputMethod \"alsa\"\n";
    const std::string file = said_.string();
    std::ofstream(dir_ / "conf" / "modules" / "recorder.conf")
        << "GenericExecuteSynth \"t=\\'$DATA\\' && echo said $t >> " << file << " && sleep "
        << linger_s << " && echo done $t >> " << file << "\"\n"
        << "AddVoice \"en\" \"MALE1\" \"recorder\"\n"
        << "GenericLanguage \"en\" \"en\" \"utf-8\"\n";
    // The module must open an audio device even though it never plays: ALSA's null device,
    // through the daemon's own home folder.
    std::ofstream(dir_ / "home" / ".asoundrc") << "pcm.!default { type null }\n";
    socket_ = dir_ / "socket";
  }

  ~PrivateDaemon() {
    daemon_.stop();
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }

  // Starts the daemon and waits for its socket; the reason when it cannot.
  std::optional<std::string> start(const std::filesystem::path& program) {
    if (dir_.empty()) return "no temporary folder";
    std::vector<std::string> args = {program.string(),
                                     "--run-single",
                                     "--communication-method",
                                     "unix_socket",
                                     "--socket-path",
                                     socket_.string(),
                                     "--config-dir",
                                     (dir_ / "conf").string(),
                                     "--module-dir",
                                     AMBIORA_SPEECHD_MODULE_DIR,
                                     "--log-dir",
                                     (dir_ / "log").string(),
                                     "--pid-file",
                                     (dir_ / "pid").string(),
                                     "--timeout",
                                     "0"};
    std::vector<std::string> env = {"HOME=" + (dir_ / "home").string()};
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).substr(0, 5) != "HOME=") env.emplace_back(*e);
    // Its own group, so that it and its module end together; its chatter goes to a file.
    if (!daemon_.start(args, dir_ / "log" / "output.txt", env))
      return "cannot start " + program.string();
    for (int i = 0; i < 500; ++i) {
      if (std::filesystem::exists(socket_)) return std::nullopt;
      if (daemon_.ended())
        return "speech-dispatcher ended at start-up; see " + (dir_ / "log").string();
      std::this_thread::sleep_for(20ms);
    }
    return "speech-dispatcher made no socket";
  }

  std::string address() const { return "unix_socket:" + socket_.string(); }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::ifstream in(said_);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  bool has(const std::string& line) const {
    auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  // Waits up to timeout for the line to be written.
  bool wait_for(const std::string& line, std::chrono::milliseconds timeout = 10s) const {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (has(line)) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

 private:
  std::filesystem::path dir_, said_, socket_;
  devices::ChildProcess daemon_;
};

class SpeechDispatcherTest : public ::testing::Test {
 protected:
  // Starts a daemon whose module lingers linger_s seconds after each text, and points the
  // client library at it.
  void start(int linger_s) {
    std::optional<std::filesystem::path> program = devices::find_on_path("speech-dispatcher");
    if (!program) GTEST_SKIP() << "speech-dispatcher is not installed";
    if (!std::filesystem::exists(std::filesystem::path(AMBIORA_SPEECHD_MODULE_DIR) / "sd_generic"))
      GTEST_SKIP() << "speech-dispatcher has no generic output module";
    daemon.emplace(linger_s);
    std::optional<std::string> failed = daemon->start(*program);
    ASSERT_FALSE(failed) << *failed;
    ::setenv("SPEECHD_ADDRESS", daemon->address().c_str(), 1);
  }
  void TearDown() override { ::unsetenv("SPEECHD_ADDRESS"); }

  std::optional<PrivateDaemon> daemon;
};

TEST_F(SpeechDispatcherTest, FirstTextSaidWhileConnectingArrives) {
  start(0);
  SpeechDispatcherReader reader;
  reader.load();
  // Said at once, while the connection is still being made.
  reader.output("Main Menu", true);
  EXPECT_TRUE(daemon->wait_for("said Main Menu")) << "speech-dispatcher got nothing";
  EXPECT_TRUE(reader.connected());
}

TEST_F(SpeechDispatcherTest, TextsArriveInTheOrderTheyWereSaid) {
  start(0);
  SpeechDispatcherReader reader;
  reader.load();
  for (const char* text : {"one", "two", "three"}) {
    reader.output(text, true);
    ASSERT_TRUE(daemon->wait_for(std::string("said ") + text)) << text;
  }
  // Said in a burst, each interrupting the one before: the last one is always heard, and
  // whatever else gets through comes in order.
  for (const char* text : {"four", "five", "six", "seven"}) reader.output(text, true);
  ASSERT_TRUE(daemon->wait_for("said seven"));
  std::vector<std::string> heard;
  for (const std::string& line : daemon->lines())
    if (line.rfind("said ", 0) == 0) heard.push_back(line.substr(5));
  ASSERT_GE(heard.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(heard.begin(), heard.begin() + 3),
            (std::vector<std::string>{"one", "two", "three"}));
  const std::vector<std::string> order = {"one", "two", "three", "four", "five", "six", "seven"};
  auto rank = [&](const std::string& text) {
    return std::find(order.begin(), order.end(), text) - order.begin();
  };
  EXPECT_TRUE(std::is_sorted(
      heard.begin(), heard.end(),
      [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); }));
  EXPECT_EQ(heard.back(), "seven");
}

TEST_F(SpeechDispatcherTest, SilenceCutsOffTheTextBeingSpoken) {
  start(2);
  SpeechDispatcherReader reader;
  reader.load();
  reader.output("a long sentence", true);
  ASSERT_TRUE(daemon->wait_for("said a long sentence"));
  auto begun = std::chrono::steady_clock::now();
  reader.silence();
  // The sentence would have finished 2 s after it began, had it not been cut off.
  std::this_thread::sleep_until(begun + 2500ms);
  EXPECT_FALSE(daemon->has("done a long sentence"));

  // The connection goes on; a text that is not cut off is finished.
  reader.output("next", true);
  ASSERT_TRUE(daemon->wait_for("said next"));
  EXPECT_TRUE(daemon->wait_for("done next", 5s));
}

TEST_F(SpeechDispatcherTest, ATextThatDoesNotInterruptIsSaidWholeAfterTheOneBefore) {
  start(1);
  SpeechDispatcherReader reader;
  reader.load();
  reader.output("You climb down the ladder", true);
  reader.output("Cellar", false);
  EXPECT_TRUE(daemon->wait_for("done You climb down the ladder", 10s));
  EXPECT_TRUE(daemon->wait_for("done Cellar", 10s));
  // And an interrupting one still cuts off what is being said.
  reader.output("a long sentence", true);
  ASSERT_TRUE(daemon->wait_for("said a long sentence"));
  reader.output("Main Menu", true);
  ASSERT_TRUE(daemon->wait_for("done Main Menu", 10s));
  EXPECT_FALSE(daemon->has("done a long sentence"));
}

// A screen reader speaks at message priority (as Orca does) the moment our window appears: our
// first words must not be cut off by its announcement, nor cut it off.
TEST_F(SpeechDispatcherTest, AScreenReadersAnnouncementDoesNotCutOffOurFirstWords) {
  start(1);
  SpeechDispatcherReader reader;
  reader.load();
  reader.output("Main Menu", true);
  ASSERT_TRUE(daemon->wait_for("said Main Menu"));
  SPDConnection* screen_reader =
      spd_open2("screen reader", "main", nullptr, SPD_MODE_THREADED, nullptr, 0, nullptr);
  ASSERT_NE(screen_reader, nullptr);
  spd_say(screen_reader, SPD_MESSAGE, "Ambiora frame");
  EXPECT_TRUE(daemon->wait_for("done Main Menu", 10s));
  EXPECT_TRUE(daemon->wait_for("done Ambiora frame", 10s));
  spd_close(screen_reader);
}

TEST(SpeechDispatcherUnreachable, SaysWhyOnceTheConnectionHasFailed) {
  ::setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/ambiora-no-speechd", 1);
  SpeechDispatcherReader reader;
  EXPECT_EQ(reader.unavailable_reason(), "");
  reader.load();
  reader.output("Main Menu", true);
  for (int i = 0; i < 500 && !reader.settled(); ++i) std::this_thread::sleep_for(10ms);
  ::unsetenv("SPEECHD_ADDRESS");
  ASSERT_TRUE(reader.settled());
  EXPECT_FALSE(reader.connected());
  EXPECT_EQ(reader.unavailable_reason().rfind("speech-dispatcher cannot be reached", 0), 0u)
      << reader.unavailable_reason();
}

}  // namespace
}  // namespace ambiora
