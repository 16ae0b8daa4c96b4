// Ambiora's online screens with the real HTTPS client, in real time, pointed at a local service
// through its settings file (ServiceHost, CABundle, ProgramId), certificate checks on: the real
// ambiora-service (catalogue, a multi-megabyte download, run reports), and the scripted server
// for the answers a service should never give (404, a stall, redirects, a host that never
// answers).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "../small_disk.h"
#include "../speech_cues.h"
#include "app/context.h"
#include "app/driver.h"
#include "local_server.h"
#include "nginx_server.h"
#include "online/download_screen.h"
#include "online/size_text.h"
#include "online/spoken_figures.h"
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
  // The fixed seed gives the same noise on each run. It must not be zero, since this generator
  // would then produce zeros only.
  uint64_t x = 88172645463325252ull;
  for (uint8_t& b : noise) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    b = uint8_t(x);
  }
  EXPECT_TRUE(writer.add("noise.wav", noise));
  EXPECT_TRUE(writer.close());
  return read_file(file);
}

// Message and prompt are heard as one text, and said compares whole texts, so an expected message
// has to include the prompt.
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
    // A program that waits for a key nobody presses ends after a while, so that a test whose
    // cue never comes fails instead of hanging.
    window_.idle_close_ms = 20'000;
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
  // Keys pressed at the same moment: the screen answers them all from one look at its state.
  void chord(std::initializer_list<int> codes) { window_.chord(codes); }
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

// Cues that choose the catalogue's entry at position (1 and on) from the main menu.
std::vector<Cue> choose(Program& p, const std::string& title, int position) {
  return {{"Main Menu", 1, 0,
           [&p] {
             p.taps({keys::G, keys::Enter});
           }},
          {title, 1, 0, [&p, position] {
             for (int i = 0; i < position; ++i) p.taps({keys::Down});
             p.taps({keys::Enter});
           }}};
}

// Two starts of the program share one service and one settings folder. The first replaces an older
// package by download and hears a run count of 1; the second hears 2, which shows that the service
// kept the count between the starts.
TEST(ProgramOnline, CatalogueDownloadAndRunReportsFromTheService) {
  const fs::path folder = temp_folder();
  std::optional<testing::TestCa> ca = testing::TestCa::make(folder / "ca");
  ASSERT_TRUE(ca) << "make_test_ca.sh failed";
  // About 6 MiB of noise that can't be packed, so the transfer really is several megabytes long.
  const std::string castle = make_package(folder / "packages" / "castle.env", 6 << 20);
  const std::string tiny = make_package(folder / "packages" / "tiny.env", 100);
  std::string error;
  auto service = testing::ServiceProcess::start_in(folder, &*ca, error);
  ASSERT_TRUE(service) << error;
  const std::string host = "127.0.0.1:" + std::to_string(service->port());
  // The total comes from the real lengths of the two package files, since a package is larger than
  // the noise put into it.
  const std::string title = "Downloads list containing 2 Items, totaling " +
                            size_text(int64_t(castle.size() + tiny.size())) +
                            ". Select an environment To get.";
  {
    Program p(folder, host, ca->ca_pem());
    // An existing file under the same name shows that the download replaces it.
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
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both multi-megabyte strings on a
    // mismatch.
    EXPECT_TRUE(read_file(p.env("castle.env")) == castle);
    EXPECT_FALSE(fs::exists(p.env("castle.env.part")));
    // An ASSERT, because back() on an empty list is undefined.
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
  // The service is stopped before its folder goes, as its database and packages lie in there.
  service.reset();
  fs::remove_all(folder);
}

class ScriptedServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new fs::path(temp_folder());
    big_ = new std::string(make_package(*folder_ / "files" / "big.env", 3 << 20));
    // Served 32 KiB every 50 ms: about three seconds.
    slow_ = new std::string(make_package(*folder_ / "files" / "slowpkg.env", 2 << 20));
    server_ = new testing::LocalServer(*folder_ / "files");
  }

  // Has the server list these packages (name, size) and gives the catalogue menu's title.
  static std::string list(const std::vector<std::pair<std::string, int64_t>>& packages) {
    std::string catalogue;
    int64_t total = 0;
    for (const auto& [name, size] : packages) {
      catalogue += name + ".env++" + std::to_string(size) + "\\";
      total += size;
    }
    write_file(*folder_ / "files" / "envslist.txt", catalogue);
    return "Downloads list containing " + std::to_string(packages.size()) + " Items, totaling " +
           size_text(total) + ". Select an environment To get.";
  }

  static void TearDownTestSuite() {
    delete server_;
    fs::remove_all(*folder_);
    delete folder_;
    delete big_;
    delete slow_;
  }
  static std::string host_of(const std::string& url) {
    return url.substr(std::string("https://").size());
  }

  static inline fs::path* folder_ = nullptr;
  static inline std::string* big_ = nullptr;
  static inline std::string* slow_ = nullptr;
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
  const std::string title = list(
      {{"missing", 10}, {"stall", 1048576}, {"insecure", 5}, {"moved", int64_t(big_->size())}});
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
      EXPECT_TRUE(read_file(p.env(c.name + ".env")) == "an older package") << c.name;
  }
}

TEST_F(ScriptedServiceTest, APackageCutShortOrEmptyNeverReplacesTheOlderOne) {
  struct Case {
    std::string name;
    std::string reason;
  };
  const Case cases[] = {
      // 4096 bytes fewer than announced.
      {"short", "the connection was lost"},
      // Announced and sent whole, but only half of the package.
      {"half", std::string(kPackageCutShort)},
      // No size of its own, half of what the HEAD announced.
      {"nolength", "the connection was lost"},
      {"magic", std::string(kPackageEmpty)},
  };
  std::vector<std::pair<std::string, int64_t>> packages;
  for (const Case& c : cases) packages.push_back({c.name, int64_t(big_->size())});
  const std::string title = list(packages);
  int position = 0;
  for (const Case& c : cases) {
    ++position;
    Program p(*folder_ / ("cut-" + c.name), host_of(server_->url("")), server_->ca_bundle());
    write_file(p.env(c.name + ".env"), "an older package");
    const std::string outcome = with_enter("The download of " + c.name + " failed: " + c.reason);
    std::vector<Cue> cues = choose(p, title, position);
    cues.push_back({outcome, 1, 0, [&] { p.taps({keys::Enter, keys::Escape}); }});
    p.follow(std::move(cues));
    EXPECT_EQ(p.run(), 0);
    EXPECT_TRUE(p.said(outcome)) << c.name << "; heard " << p.spoken().back();
    EXPECT_TRUE(read_file(p.env(c.name + ".env")) == "an older package") << c.name;
    EXPECT_EQ(std::distance(fs::directory_iterator(p.env("")), {}), 1) << c.name;
  }
}

TEST_F(ScriptedServiceTest, OntoAFullDiskTheReasonIsSaidAndTheOlderPackageStays) {
  Program p(*folder_ / "full", host_of(server_->url("")), server_->ca_bundle());
  // env/ is a disk of 256 KiB with 64 KiB free: the 3 MiB package runs out part of the way.
  testing::SmallDisk disk(p.env(""), 256 << 10);
  if (!disk.unavailable().empty()) GTEST_SKIP() << disk.unavailable();
  write_file(p.env("big.env"), "an older package");
  ASSERT_TRUE(disk.fill(64 << 10));
  const std::string outcome =
      with_enter("The download of big failed: the file cannot be written (the disk is full)");
  std::vector<Cue> cues = choose(p, list({{"big", int64_t(big_->size())}}), 1);
  cues.push_back({outcome, 1, 0, [&] { p.taps({keys::Enter, keys::Escape}); }});
  p.follow(std::move(cues));
  EXPECT_EQ(p.run(), 0);
  EXPECT_TRUE(p.said(outcome)) << p.spoken().back();
  EXPECT_FALSE(p.said(with_enter("File downloaded")));
  EXPECT_EQ(read_file(p.env("big.env")), "an older package");
  // The part file went with the failure: the room it took is free again.
  Said left;
  for (const auto& entry : fs::directory_iterator(p.env("")))
    left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (Said{"big.env", "filler"}));
  EXPECT_GE(disk.free_bytes(), size_t(60 << 10));
}

TEST_F(ScriptedServiceTest, ALinkWherePartFilesGoLeadsNowhere) {
  // Links in env/ under the names part files had, one dangling, one to a file elsewhere, and a
  // package that is itself a link to a file elsewhere.
  const fs::path folder = *folder_ / "links";
  const fs::path outside = folder / "outside";
  write_file(outside / "kept.txt", "a file of the user's");
  const std::string title = list({{"missing", 10}, {"moved", int64_t(big_->size())}});
  for (int position : {1, 2}) {
    Program p(folder, host_of(server_->url("")), server_->ca_bundle());
    fs::create_directories(p.env(""));
    std::error_code ec;
    for (const char* name : {"missing.env.part", "moved.env.part", "moved.env"})
      fs::remove(p.env(name), ec);
    fs::create_symlink(outside / "created.txt", p.env("missing.env.part"));
    fs::create_symlink(outside / "kept.txt", p.env("moved.env.part"));
    fs::create_symlink(outside / "kept.txt", p.env("moved.env"));
    const std::string outcome = position == 1
                                    ? "The download of missing failed: the server answered 404"
                                    : "File downloaded";
    std::vector<Cue> cues = choose(p, title, position);
    cues.push_back({with_enter(outcome), 1, 0, [&] { p.taps({keys::Enter, keys::Escape}); }});
    p.follow(std::move(cues));
    EXPECT_EQ(p.run(), 0);
    EXPECT_TRUE(p.said(with_enter(outcome))) << outcome;
  }
  EXPECT_FALSE(fs::exists(outside / "created.txt"));
  EXPECT_EQ(read_file(outside / "kept.txt"), "a file of the user's");
  // The package took the place of the link, not of the file behind it.
  EXPECT_FALSE(fs::is_symlink(folder / "work" / "env" / "moved.env"));
  EXPECT_TRUE(read_file(folder / "work" / "env" / "moved.env") == *big_);
}

TEST_F(ScriptedServiceTest, ASizeInLowerCaseHeadersIsASize) {
  // "content-length", as every HTTP/2 answer has it.
  const std::string title = list({{"lower", int64_t(big_->size())}});
  Program p(*folder_ / "lower", host_of(server_->url("")), server_->ca_bundle());
  std::vector<Cue> cues = choose(p, title, 1);
  // Half a second in, the megabytes remaining; a second after that, Escape.
  cues.push_back({std::string(kDownloading), 1, 500, [&] { p.taps({keys::Digit1 + 1}); }});
  cues.push_back({std::string(kDownloading), 1, 1000, [&] { p.taps({keys::Escape}); }});
  cues.push_back({"Main Menu", 2, 0, [&] { p.taps({keys::Escape}); }});
  p.follow(std::move(cues));
  EXPECT_EQ(p.run(), 0);
  Said remaining;
  for (const std::string& said : p.spoken())
    if (said.starts_with("Remaining: ")) remaining.push_back(said);
  ASSERT_EQ(remaining.size(), 1u);
  EXPECT_NE(remaining[0], "Remaining: unknown");
}

TEST_F(ScriptedServiceTest, ACatalogueThatDoesNotComeSaysWhy) {
  struct Case {
    std::string name, host, reason;
  };
  const Case cases[] = {
      {"wrong name", host_of(server_->wrong_name_url("")),
       "The certificate is not valid for 127.0.0.1."},
      {"expired", host_of(server_->expired_url("")), "The server's certificate has expired."},
      {"too large", host_of(server_->url("")), "The catalogue is too large."},
  };
  // More than 16 MiB of entries.
  write_file(*folder_ / "files" / "envslist.txt", std::string((16 << 20) + 1, 'a') + "++1\\");
  for (const Case& c : cases) {
    Program p(*folder_ / ("catalogue " + c.name), c.host, server_->ca_bundle());
    const std::string message = with_enter("No environments To get. " + c.reason);
    p.follow({{"Main Menu", 1, 0,
               [&] {
                 p.taps({keys::G, keys::Enter});
               }},
              {message, 1, 0, [&] {
                 p.taps({keys::Enter, keys::Escape});
               }}});
    EXPECT_EQ(p.run(), 0);
    EXPECT_TRUE(p.said(message)) << c.name << "; heard " << p.spoken().back();
  }
}

TEST_F(ScriptedServiceTest, TheRateIsTheAverageOfAboutASecond) {
  // 16 KiB every 50 ms, while the screen polls every 20 ms.
  const std::string title = list({{"steady", 100 << 20}});
  Program p(*folder_ / "rate", host_of(server_->url("")), server_->ca_bundle());
  std::vector<Cue> cues = choose(p, title, 1);
  // Each cue's delay counts from the one before: at 1.5, 1.8 and 2.1 s, then Escape.
  for (int64_t after : {1500, 300, 300})
    cues.push_back({std::string(kDownloading), 1, after, [&] { p.taps({keys::Digit1 + 2}); }});
  cues.push_back({std::string(kDownloading), 1, 300, [&] { p.taps({keys::Escape}); }});
  cues.push_back({"Main Menu", 2, 0, [&] { p.taps({keys::Escape}); }});
  p.follow(std::move(cues));
  EXPECT_EQ(p.run(), 0);
  std::vector<int64_t> rates;
  for (const std::string& said : p.spoken())
    if (said.starts_with("Transfer rate: ")) rates.push_back(std::stoll(said.substr(15)));
  ASSERT_EQ(rates.size(), 3u);
  // About 320 KBPS each time, never the last poll's 0 or 800.
  for (int64_t rate : rates) {
    EXPECT_GE(rate, 200);
    EXPECT_LE(rate, 400);
  }
}

// Every text said, one by one (a pass joins those said together into one utterance).
class HeardTexts : public SpeechListener {
 public:
  void on_text(std::string_view text) override { texts.emplace_back(text); }
  // The first text that starts with prefix, without it; nullopt when none did.
  std::optional<std::string> after(std::string_view prefix) const {
    for (const std::string& text : texts)
      if (text.starts_with(prefix)) return text.substr(prefix.size());
    return std::nullopt;
  }
  Said texts;
};

// What the nginx below writes for each request: protocol, request line, status, and the size
// its answer announced ("-" for none).
constexpr std::string_view kProtocolLog =
    "  log_format protocols '$server_protocol \"$request\" $status $sent_http_content_length';\n";

// nginx as the service over HTTP/2, as a web server or a CDN in front of one would be: the
// catalogue is a file (a POST to a file is answered 405 unless made a GET), the packages are
// files paced at 3 MB/s, and streamed.env goes through a filter that drops its size, as a proxy
// that transforms answers does: only its HEAD says how large it is.
std::string http2_service(int port, const fs::path& files, const testing::TestCa& ca,
                          const fs::path& log) {
  const std::string f = files.string() + "/";
  return std::string(kProtocolLog) + "  access_log " + log.string() +
         " protocols;\n"
         "  default_type application/octet-stream;\n"
         "  server {\n"
         "    listen 127.0.0.1:" +
         std::to_string(port) +
         " ssl http2;\n"
         "    ssl_certificate " +
         ca.server_pem().string() +
         ";\n"
         "    ssl_certificate_key " +
         ca.server_key().string() +
         ";\n"
         "    location = /envslist.php { error_page 405 =200 /catalogue; return 405; }\n"
         "    location = /catalogue { internal; alias " +
         f +
         "envslist.txt; }\n"
         "    location /official/ {\n"
         "      alias " +
         f +
         ";\n"
         "      limit_rate 3m;\n"
         "      if ($request_method = GET) {\n"
         "        rewrite ^/official/(streamed\\.env)$ /streaming/$1 last;\n"
         "      }\n"
         "    }\n"
         "    location /streaming/ {\n"
         "      internal;\n"
         "      alias " +
         f +
         ";\n"
         "      limit_rate 3m;\n"
         "      sub_filter_types *;\n"
         "      sub_filter \"a text no package holds\" \"\";\n"
         "    }\n"
         "  }\n";
}

TEST(ProgramOnline, OverHttp2ThePackagesSizeAndProgressAreRight) {
  if (const std::string why = testing::NginxServer::unavailable(); !why.empty())
    GTEST_SKIP() << why;
  const fs::path folder = temp_folder();
  std::optional<testing::TestCa> ca = testing::TestCa::make(folder / "ca");
  ASSERT_TRUE(ca) << "make_test_ca.sh failed";
  const fs::path files = folder / "files";
  const std::string castle = make_package(files / "castle.env", 6 << 20);
  const std::string streamed = make_package(files / "streamed.env", (6 << 20) + 54321);
  write_file(files / "envslist.txt", "castle.env++" + std::to_string(castle.size()) +
                                         "\\streamed.env++" + std::to_string(streamed.size()) +
                                         "\\");
  const fs::path log = folder / "access.log";
  std::string error;
  auto nginx = testing::NginxServer::start(
      folder / "nginx", [&](int port) { return http2_service(port, files, *ca, log); }, error);
  ASSERT_TRUE(nginx) << error;
  const std::string host = "127.0.0.1:" + std::to_string(nginx->port());
  const std::string title = "Downloads list containing 2 Items, totaling " +
                            size_text(int64_t(castle.size() + streamed.size())) +
                            ". Select an environment To get.";

  struct Case {
    std::string name;
    const std::string& bytes;
  };
  const Case cases[] = {{"castle", castle}, {"streamed", streamed}};
  int position = 0;
  for (const Case& c : cases) {
    ++position;
    HeardTexts heard;
    Program p(folder / c.name, host, ca->ca_pem());
    p.ctx.speech.add_listener(heard);
    std::vector<Cue> cues = choose(p, title, position);
    // Well into the transfer: the percent, the megabytes that came and those to come.
    cues.push_back({std::string(kDownloading), 1, 700, [&] {
                      p.chord({keys::Space, keys::Digit1, keys::Digit1 + 1});
                    }});
    cues.push_back({with_enter("File downloaded"), 1, 0, [&] {
                      p.taps({keys::Enter, keys::Escape});
                    }});
    p.follow(std::move(cues));
    EXPECT_EQ(p.run(), 0);
    p.ctx.speech.remove_listener(heard);
    EXPECT_TRUE(p.said(c.name + ", size: " + size_text(int64_t(c.bytes.size())) + "."));
    EXPECT_TRUE(p.said(with_enter("File downloaded"))) << p.spoken().back();
    EXPECT_TRUE(read_file(p.env(c.name + ".env")) == c.bytes) << c.name;

    // The three figures of one moment agree with the package's real size: the bytes that the
    // percent allows (half a percent either way) give the megabytes said, rounded.
    const std::optional<std::string> arrived = heard.after("downloaded: ");
    const std::optional<std::string> remaining = heard.after("Remaining: ");
    std::optional<int64_t> said_percent;
    for (const std::string& text : heard.texts)
      if (text.ends_with(" percent.")) said_percent = std::stoll(text);
    ASSERT_TRUE(said_percent && arrived && remaining) << c.name;
    ASSERT_NE(*remaining, "unknown") << c.name;
    EXPECT_GT(*said_percent, 0) << c.name;
    EXPECT_LT(*said_percent, 100) << c.name;
    const int64_t total = int64_t(c.bytes.size());
    const int64_t least = (2 * *said_percent - 1) * total / 200;
    const int64_t most = (2 * *said_percent + 1) * total / 200;
    const int64_t arrived_mb = std::stoll(*arrived), remaining_mb = std::stoll(*remaining);
    EXPECT_GE(arrived_mb, spoken_megabytes(least)) << c.name;
    EXPECT_LE(arrived_mb, spoken_megabytes(most)) << c.name;
    EXPECT_GE(remaining_mb, spoken_megabytes(total - most)) << c.name;
    EXPECT_LE(remaining_mb, spoken_megabytes(total - least)) << c.name;
  }

  // All of it went over HTTP/2, and the streamed package's transfer announced no size.
  std::string requests = read_file(log);
  for (std::string_view rest = requests; !rest.empty();) {
    const std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    EXPECT_TRUE(line.starts_with("HTTP/2.0 ")) << line;
  }
  for (const std::string& line :
       {"\"POST /envslist.php HTTP/2.0\" 200 " +
            std::to_string(read_file(files / "envslist.txt").size()),
        "\"GET /official/castle.env HTTP/2.0\" 200 " + std::to_string(castle.size()),
        "\"HEAD /official/streamed.env HTTP/2.0\" 200 " + std::to_string(streamed.size()),
        std::string("\"GET /official/streamed.env HTTP/2.0\" 200 -")})
    EXPECT_NE(requests.find(line + "\n"), std::string::npos) << line << " in\n" << requests;
  nginx.reset();
  fs::remove_all(folder);
}

// Runs body in a process of its own; what it returns is the process's exit status.
pid_t in_process(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  return pid;
}

int exit_status(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(ScriptedServiceTest, TwoProgramsInOneFolder) {
  // The first program downloads slowly; meanwhile a second one starts in the same folder and
  // tries to download the same package, then ends.
  const std::string title = list({{"slowpkg", int64_t(slow_->size())}});
  const fs::path folder = *folder_ / "two";
  const std::string busy =
      with_enter("The download of slowpkg failed: another program is writing env/slowpkg.env");
  auto program = [&](const std::string& outcome, const fs::path& heard) {
    return [&, outcome, heard] {
      Program p(folder, host_of(server_->url("")), server_->ca_bundle());
      std::vector<Cue> cues = choose(p, title, 1);
      cues.push_back({outcome, 1, 0, [&] { p.taps({keys::Enter, keys::Escape}); }});
      p.follow(std::move(cues));
      const int status = p.run();
      std::string said;
      for (const std::string& text : p.spoken()) said += text + "\n";
      write_file(heard, said);
      return status == 0 && p.said(outcome) ? 0 : 1;
    };
  };
  const pid_t first = in_process(program(with_enter("File downloaded"), folder / "first.txt"));
  ASSERT_GT(first, 0);
  // The first one's part file is there: the second one starts.
  bool writing = false;
  for (int i = 0; i < 1000 && !writing; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::error_code ec;
    for (fs::directory_iterator it(folder / "work" / "env", ec), end; !ec && it != end;
         it.increment(ec))
      writing = writing || it->path().filename().string().ends_with(".part");
  }
  ASSERT_TRUE(writing);
  const pid_t second = in_process(program(busy, folder / "second.txt"));
  ASSERT_GT(second, 0);
  EXPECT_EQ(exit_status(second), 0) << read_file(folder / "second.txt");
  EXPECT_EQ(exit_status(first), 0) << read_file(folder / "first.txt");
  EXPECT_TRUE(read_file(folder / "work" / "env" / "slowpkg.env") == *slow_);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "work" / "env"), {}), 1);
}

TEST_F(ScriptedServiceTest, HostThatNeverAnswersDoesNotHoldUpTheMainMenu) {
  Program p(*folder_ / "silent", host_of(server_->silent_url("")), server_->ca_bundle());
  int64_t menu_at = -1;
  p.follow({{"Main Menu", 1, 0,
             [&] {
               menu_at = p.now();
               p.taps({keys::G, keys::Enter});
             }},
            {with_enter("No environments To get. The service did not answer."), 1, 0, [&] {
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
