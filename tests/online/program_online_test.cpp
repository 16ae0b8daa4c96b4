// Ambiora's online screens with the real HTTPS client, in real time, pointed at a local service
// through its settings file (ServiceHost, CABundle, ProgramId), certificate checks on: the real
// ambiora-service (catalogue, a multi-megabyte download, run reports), and the scripted server
// for the answers a service should never give (404, a stall, redirects, a host that never
// answers).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "../speech_cues.h"
#include "app/context.h"
#include "app/driver.h"
#include "local_server.h"
#include "online/size_text.h"
#include "paced_window.h"
#include "package/package.h"
#include "platform/http/curl_http.h"
#include "service_process.h"

namespace ambiora {
namespace {

namespace fs = std::filesystem;
using Said = std::vector<std::string>;
using testing::Cue;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

fs::path temp_folder() {
  std::string pattern = (fs::temp_directory_path() / "ambiora-program-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  return pattern;
}

// A package whose definition says 2D, with an entry of size bytes that do not pack.
std::string make_package(const fs::path& file, size_t size) {
  fs::create_directories(file.parent_path());
  PackageWriter writer(PackageKey::defaults());
  EXPECT_TRUE(writer.create(file.string()));
  const std::string definition = "mode\t2d\r\nmaxx\t5\r\n";
  EXPECT_TRUE(writer.add("environment.txt",
                         {reinterpret_cast<const uint8_t*>(definition.data()), definition.size()}));
  std::vector<uint8_t> noise(size);
  uint64_t x = 88172645463325252ull;
  for (uint8_t& b : noise) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    b = uint8_t(x);
  }
  EXPECT_TRUE(writer.add("noise.wav", noise));
  EXPECT_TRUE(writer.close());
  return read_file(file);
}

std::string with_enter(std::string_view message) {
  return std::string(message) + "; Press enter to continue.";
}

// One start of Ambiora in folder/work, its settings in folder/config, with the real client.
class Program {
 public:
  Program(const fs::path& folder, const std::string& host, const fs::path& ca_bundle)
      : window_(clock_),
        audio_(clock_),
        shell_(clock_),
        platform_{clock_, window_, reader_, audio_, shell_, http, braille_},
        ctx(platform_, AppConfig{}) {
    ctx.work_dir = folder / "work";
    ctx.program_folder = ctx.work_dir;
    ctx.data_folder = folder / "config";
    fs::create_directories(ctx.work_dir);
    write_file(ctx.data_folder / "ambiora.ini", "\xEF\xBB\xBF\r\nServiceHost = " + host +
                                                    "\r\nCABundle = " + ca_bundle.string() +
                                                    "\r\nProgramId = OnlineTest1\r\n");
    // Short enough for a test; the settings file adds the CA bundle.
    HttpOptions options;
    options.connect_timeout_ms = 3000;
    options.low_speed_time_ms = 2000;
    options.time_limit_ms = 4000;
    http.set_options(options);
  }

  Said spoken() const {
    Said texts;
    for (const auto& call : reader_.calls)
      if (call.kind == RecordingReader::Call::Output) texts.push_back(call.text);
    return texts;
  }
  bool said(std::string_view text) const {
    Said all = spoken();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  // The run count lines heard, in order.
  Said run_count_lines() const {
    Said lines;
    for (const std::string& text : spoken())
      if (text.starts_with("Ambiora has been ran")) lines.push_back(text);
    return lines;
  }
  void taps(std::initializer_list<int> codes) {
    for (int code : codes) window_.tap(code);
  }
  void follow(std::vector<Cue> cues) {
    testing::follow(
        window_, clock_, [this] { return spoken(); }, std::move(cues));
  }
  int64_t now() { return clock_.now_ms(); }
  int run() { return run_ambiora(ctx, ""); }
  fs::path env(std::string_view file) const { return ctx.work_dir / "env" / file; }

 private:
  VirtualClock clock_;
  testing::PacedWindow window_;
  RecordingReader reader_;
  HeadlessAudio audio_;
  ScriptedShell shell_;
  RecordingBraille braille_;

 public:
  CurlHttp http;

 private:
  Platform platform_;

 public:
  Context ctx;
};

TEST(ProgramOnline, CatalogueDownloadAndRunReportsFromTheService) {
  const fs::path folder = temp_folder();
  std::optional<testing::TestCa> ca = testing::TestCa::make(folder / "ca");
  ASSERT_TRUE(ca) << "make_test_ca.sh failed";
  const std::string castle = make_package(folder / "packages" / "castle.env", 6 << 20);
  const std::string tiny = make_package(folder / "packages" / "tiny.env", 100);
  std::string error;
  auto service = testing::ServiceProcess::start_in(folder, &*ca, error);
  ASSERT_TRUE(service) << error;
  const std::string host = "127.0.0.1:" + std::to_string(service->port());
  const std::string title = "Downloads list containing 2 Items, totaling " +
                            size_text(int64_t(castle.size() + tiny.size())) +
                            ". Select an environment To get.";
  {
    Program p(folder, host, ca->ca_pem());
    write_file(p.env("castle.env"), "an older castle");
    p.follow({{"Main Menu", 1, 0,
               [&] {
                 p.taps({keys::G, keys::Enter});
               }},
              {title, 1, 0,
               [&] {
                 p.taps({keys::Down, keys::Enter});
               }},
              {with_enter("File downloaded"), 1, 0, [&] { p.taps({keys::Enter}); }},
              {"Main Menu", 2, 0, [&] {
                 p.taps({keys::End, keys::Up, keys::Escape});
               }}});
    EXPECT_EQ(p.run(), 0);
    EXPECT_TRUE(p.said("castle, size: " + size_text(int64_t(castle.size())) + "."));
    EXPECT_TRUE(read_file(p.env("castle.env")) == castle);
    EXPECT_FALSE(fs::exists(p.env("castle.env.part")));
    ASSERT_FALSE(p.run_count_lines().empty());
    EXPECT_EQ(p.run_count_lines().back(), "Ambiora has been ran a total of 1 times!");
  }
  {
    // The next start counts the next run; the line is heard after a message, when the answer
    // has surely come.
    Program p(folder, host, ca->ca_pem());
    p.follow({{"Main Menu", 1, 0,
               [&] {
                 p.taps({keys::C, keys::Enter});
               }},
              {with_enter("No environments available to compile."), 1, 0,
               [&] { p.taps({keys::Enter}); }},
              {"Main Menu", 2, 0, [&] {
                 p.taps({keys::End, keys::Up, keys::Escape});
               }}});
    EXPECT_EQ(p.run(), 0);
    ASSERT_FALSE(p.run_count_lines().empty());
    EXPECT_EQ(p.run_count_lines().back(), "Ambiora has been ran a total of 2 times!");
  }
  service.reset();
  fs::remove_all(folder);
}

class ScriptedServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new fs::path(temp_folder());
    big_ = new std::string(make_package(*folder_ / "files" / "big.env", 3 << 20));
    write_file(*folder_ / "files" / "envslist.txt",
               "missing.env++10\\stall.env++1048576\\insecure.env++5\\moved.env++" +
                   std::to_string(big_->size()) + "\\");
    server_ = new testing::LocalServer(*folder_ / "files");
  }
  static void TearDownTestSuite() {
    delete server_;
    fs::remove_all(*folder_);
    delete folder_;
    delete big_;
  }
  static std::string host_of(const std::string& url) {
    return url.substr(std::string("https://").size());
  }

  static inline fs::path* folder_ = nullptr;
  static inline std::string* big_ = nullptr;
  static inline testing::LocalServer* server_ = nullptr;
};

TEST_F(ScriptedServiceTest, FailedTransfersAreSaidAndKeepTheOlderPackage) {
  struct Case {
    std::string name;
    std::string outcome;
  };
  const Case cases[] = {
      {"missing", with_enter("The download of missing failed: the server answered 404")},
      {"stall", with_enter("The download of stall failed: no data for 2 seconds")},
      {"insecure", with_enter("The download of insecure failed: only https addresses are allowed")},
      {"moved", with_enter("File downloaded")},
  };
  const std::string title = "Downloads list containing 4 Items, totaling " +
                            size_text(int64_t(10 + 1048576 + 5 + big_->size())) +
                            ". Select an environment To get.";
  int position = 0;
  for (const Case& c : cases) {
    ++position;
    const fs::path folder = *folder_ / c.name;
    Program p(folder, host_of(server_->url("")), server_->ca_bundle());
    write_file(p.env(c.name + ".env"), "an older package");
    p.follow({{"Main Menu", 1, 0,
               [&] {
                 p.taps({keys::G, keys::Enter});
               }},
              {title, 1, 0,
               [&] {
                 for (int i = 0; i < position; ++i) p.taps({keys::Down});
                 p.taps({keys::Enter});
               }},
              {c.outcome, 1, 0, [&] {
                 p.taps({keys::Enter, keys::Escape});
               }}});
    EXPECT_EQ(p.run(), 0);
    EXPECT_TRUE(p.said(c.outcome)) << c.name;
    EXPECT_FALSE(fs::exists(p.env(c.name + ".env.part"))) << c.name;
    if (c.name == "moved")
      EXPECT_TRUE(read_file(p.env("moved.env")) == *big_);
    else
      EXPECT_EQ(read_file(p.env(c.name + ".env")), "an older package") << c.name;
  }
}

TEST_F(ScriptedServiceTest, HostThatNeverAnswersDoesNotHoldUpTheMainMenu) {
  Program p(*folder_ / "silent", host_of(server_->silent_url("")), server_->ca_bundle());
  int64_t menu_at = -1;
  p.follow({{"Main Menu", 1, 0,
             [&] {
               menu_at = p.now();
               p.taps({keys::G, keys::Enter});
             }},
            {with_enter("No environments To get."), 1, 0, [&] {
               p.taps({keys::Enter, keys::End, keys::Up, keys::Escape});
             }}});
  const int64_t start = p.now();
  EXPECT_EQ(p.run(), 0);
  // The report's own limit is 4 s: the menu came without waiting for it.
  EXPECT_GE(menu_at, start);
  EXPECT_LT(menu_at - start, 3500);
  EXPECT_EQ(p.run_count_lines(), Said{"Ambiora has been ran a total of  times!"});
}

}  // namespace
}  // namespace ambiora
