// "Get environments" (the catalogue menu, the download loop with its beep and keys), the upload
// page and the run report, against the scripted HTTP twin in virtual time.
#include <gtest/gtest.h>

#include <algorithm>

#include "../speech_cues.h"
#include "app/settings.h"
#include "load_fixture.h"
#include "online/download_screen.h"
#include "online/run_report.h"
#include "online/service_screens.h"

namespace ambiora {
namespace {

namespace fs = std::filesystem;
using testing::Harness;
using testing::read_file;
using testing::write_file;
using Said = std::vector<std::string>;

constexpr std::string_view kHost = "127.0.0.1:8443";
constexpr std::string_view kPressEnter = "; Press enter to continue.";

std::string url(std::string_view path) {
  return "https://" + std::string(kHost) + std::string(path);
}

std::string with_enter(std::string_view message) {
  return std::string(message) + std::string(kPressEnter);
}

// A body of size bytes laid out as a package: the magic, then one stored entry named "x" that
// fills the rest.
std::string package_like(size_t size) {
  const uint64_t stored = size - 4 - 18 - 1;
  std::string body = "2zlp";
  for (int field = 0; field < 2; ++field)
    for (int i = 0; i < 8; ++i) body += char(stored >> (8 * i));
  body += std::string("\x01\x00x", 3);
  for (size_t i = body.size(); i < size; ++i) body += char('a' + i % 23);
  return body;
}

// A real package whose definition says 2D, with a stored entry that makes it filler bytes long.
std::string real_package(Harness& h, size_t filler) {
  fs::path file = h.dir / "made.env";
  PackageWriter writer(h.ctx.config.package_key);
  EXPECT_TRUE(writer.create(file.string()));
  std::string definition = "mode\t2d\r\nmaxx\t5\r\n";
  EXPECT_TRUE(writer.add(
      "environment.txt",
      std::span(reinterpret_cast<const uint8_t*>(definition.data()), definition.size())));
  std::vector<uint8_t> noise(filler);
  uint32_t x = 7;
  for (uint8_t& b : noise) b = uint8_t((x = x * 1103515245 + 12345) >> 16);
  EXPECT_TRUE(writer.add("noise.wav", noise));
  EXPECT_TRUE(writer.close());
  std::string bytes = read_file(file);
  fs::remove(file);
  return bytes;
}

// The program pointed at the scripted service, with the interface sounds the online screens play
// and an env folder.
struct Online : Harness {
  Online() {
    ctx.config.service_host = kHost;
    testing::interface_sounds(
        *this, {"menuclick3.ogg", "menuenter2.ogg", "menuclick.ogg", "menuenter3.ogg", "online.ogg",
                "offline.ogg", "dlprogress.ogg"});
    fs::create_directories(dir / "env");
  }

  fs::path package() const { return dir / "env" / "castle.env"; }
  // What a download of castle has in env/ besides the package: its part file and its claim.
  Said work_files() const {
    Said names;
    for (const auto& entry : fs::directory_iterator(dir / "env")) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("castle.env.")) names.push_back(name);
    }
    return names;
  }

  // The catalogue lists castle.env, which answers as given.
  void serve_castle(ScriptedAnswer answer) {
    hp.http.answer(url("/envslist.php"),
                   {.body = "castle.env++" + std::to_string(answer.body.size()) + "\\"});
    hp.http.answer(url("/official/castle.env"), std::move(answer));
  }

  // From the main menu: "Get environments", then the first entry.
  void choose_castle() {
    for (int code : {keys::G, keys::Enter, keys::Down, keys::Enter}) window().tap(code);
  }

  // Names of the online screens' sounds, in the order they started.
  Said online_sounds() {
    Said names;
    for (const auto& voice : audio().started)
      if (voice.name != "menuclick3.ogg" && voice.name != "menuenter2.ogg")
        names.push_back(voice.name);
    return names;
  }

  std::vector<HeadlessAudio::VoiceInfo> beeps() {
    std::vector<HeadlessAudio::VoiceInfo> found;
    for (const auto& voice : audio().started)
      if (voice.name == "dlprogress.ogg") found.push_back(voice);
    return found;
  }
};

size_t count(const Harness& h, std::string_view text) {
  Said all = h.spoken();
  return size_t(std::count(all.begin(), all.end(), text));
}

void follow(Harness& h, std::vector<testing::Cue> cues) {
  testing::follow(
      h.window(), h.hp.clock, [&h] { return h.spoken(); }, std::move(cues));
}

void taps(Harness& h, std::initializer_list<int> codes) {
  for (int code : codes) h.window().tap(code);
}

// Presses the keys together now.
void chord(Harness& h, std::initializer_list<int> codes) {
  h.window().chord(codes);
}

TEST(GetEnvironments, MenuTitleItemsAndSounds) {
  Online h;
  // A name that would leave env/ is left out of the menu and of the total; text after the last
  // backslash is no entry.
  h.hp.http.answer(url("/envslist.php"),
                   {.body = "a.env++2048\\b.env++10\\../up.env++5\\c.env++7"});
  taps(h, {keys::G, keys::Enter, keys::Down, keys::Down, keys::Down, keys::Escape, keys::Escape});
  EXPECT_EQ(h.run(ToMainMenu{}), 0);

  Said said = h.spoken();
  auto title = std::find(said.begin(), said.end(),
                         "Downloads list containing 2 Items, totaling 2.01 KB. Select an "
                         "environment To get.");
  ASSERT_NE(title, said.end());
  EXPECT_EQ(Said(title + 1, said.end()),
            (Said{"a, size: 2.00 KB.", "b, size: 10.00 B.", "Main Menu"}));
  EXPECT_EQ(h.online_sounds(),
            (Said{"online.ogg", "menuclick.ogg", "menuclick.ogg", "offline.ogg"}));
  ASSERT_EQ(h.hp.http.requests.size(), 1u);
  EXPECT_EQ(h.hp.http.requests[0].method, "POST");
  EXPECT_EQ(h.hp.http.requests[0].url, url("/envslist.php"));
  EXPECT_EQ(h.hp.http.requests[0].body, "");
}

TEST(GetEnvironments, NoUsableCatalogueListsNothing) {
  const ScriptedAnswer answers[] = {
      {.failure = "the server cannot be reached"},
      {.status = 500, .body = "castle.env++10\\"},
      {.body = "castle.env++10"},
      {.body = "castle.env++9007199254740993\\"},  // a size beyond 2^53: refused whole
  };
  for (const ScriptedAnswer& answer : answers) {
    Online h;
    h.hp.http.answer(url("/envslist.php"), answer);
    taps(h, {keys::G, keys::Enter, keys::Enter, keys::Escape});
    EXPECT_EQ(h.run(ToMainMenu{}), 0);
    EXPECT_TRUE(h.said(with_enter("No environments To get."))) << answer.body;
    EXPECT_EQ(h.last_spoken(), "Main Menu");
    EXPECT_EQ(h.online_sounds(), Said{}) << answer.body;
  }
}

TEST(Download, BeepPanVolumeAndPitchFollowTheProgress) {
  Online h;
  // 2,000,000 bytes at 1000 a millisecond: t ms after the start the transfer stands at t / 20 %.
  h.serve_castle({.body = package_like(2'000'000), .bytes_per_ms = 1000});
  h.choose_castle();
  // Enter alone ends the message: the release of the Enter that chose the package was taken.
  follow(h, {{with_enter("File downloaded"), 1, 0, [&] { taps(h, {keys::Enter}); }},
             {"Main Menu", 2, 0, [&] { taps(h, {keys::Escape}); }}});
  EXPECT_EQ(h.run(ToMainMenu{}), 0);

  ASSERT_EQ(h.hp.http.requests.size(), 3u);
  EXPECT_EQ(h.hp.http.requests[1].method, "GET");
  EXPECT_EQ(h.hp.http.requests[1].url, url("/official/castle.env"));
  EXPECT_EQ(h.hp.http.requests[2].method, "HEAD");
  EXPECT_EQ(h.hp.http.requests[2].url, url("/official/castle.env"));
  const int64_t start = h.hp.http.requests[1].at_ms;
  const auto beeps = h.beeps();
  ASSERT_GE(beeps.size(), 7u);
  int64_t previous = start;
  for (const auto& beep : beeps) {
    const int64_t percent = (beep.started_at - start) / 20;
    EXPECT_EQ(beep.pan, percent - 70) << "at " << beep.started_at - start << " ms";
    EXPECT_EQ(beep.volume_mb, -2000);
    EXPECT_EQ(beep.frequency, 8000 * (percent + 35) / 100);
    // 20 to 85 ms plus 20000 / 128 for the 20000 bytes of each 20 ms poll, on the poll's beat.
    EXPECT_GE(beep.started_at - previous, 20 + 156);
    EXPECT_LE(beep.started_at - previous, 85 + 156 + 20);
    previous = beep.started_at;
  }
  EXPECT_LT(beeps.front().pan, -40);
  EXPECT_GT(beeps.back().pan, 10);

  EXPECT_TRUE(read_file(h.package()) == package_like(2'000'000));
  EXPECT_EQ(h.work_files(), Said{});
  Said said = h.spoken();
  auto downloading = std::find(said.begin(), said.end(), kDownloading);
  ASSERT_NE(downloading, said.end());
  EXPECT_EQ(Said(downloading + 1, said.end()), (Said{with_enter("File downloaded"), "Main Menu"}));
  EXPECT_EQ(h.online_sounds().back(), "offline.ogg");
}

TEST(Download, KeysSpeakPercentMegabytesRemainingAndRate) {
  Online h;
  // 20 MiB at 4096 bytes a millisecond: the poll at 640 ms has 2.5 MiB, 12.5 percent.
  h.serve_castle({.body = package_like(20 << 20), .bytes_per_ms = 4096});
  h.choose_castle();
  follow(h, {{std::string(kDownloading), 1, 649,
              [&] {
                chord(h, {keys::Space, keys::Digit1, keys::Digit1 + 1, keys::Digit1 + 2});
              }},
             {with_enter("File downloaded"), 1, 0, [&] { taps(h, {keys::Enter}); }},
             {"Main Menu", 2, 0, [&] { taps(h, {keys::Escape}); }}});
  EXPECT_EQ(h.run(ToMainMenu{}), 0);

  Said said = h.spoken();
  auto downloading = std::find(said.begin(), said.end(), kDownloading);
  ASSERT_NE(downloading, said.end());
  // Percent rounds halves to even, megabytes halves away from zero.
  EXPECT_EQ(Said(downloading + 1, said.end()),
            (Said{"12 percent.", "downloaded: 3 MB", "Remaining: 18 MB", "Transfer rate: 4000 KBPS",
                  with_enter("File downloaded"), "Main Menu"}));
  EXPECT_TRUE(read_file(h.package()) == package_like(20 << 20));
}

TEST(Download, UnknownSizeBeepsAtZeroSpeaksMegabytesAndEscapeCancels) {
  Online h;
  h.serve_castle({.body = package_like(20 << 20), .announce_length = false, .bytes_per_ms = 4096});
  h.choose_castle();
  follow(h, {{std::string(kDownloading), 1, 649,
              [&] {
                chord(h, {keys::Space, keys::Digit1 + 1, keys::Digit1 + 2});
              }},
             {"Transfer rate: 4000 KBPS", 1, 1500, [&] {
                taps(h, {keys::Escape, keys::Escape});
              }}});
  EXPECT_EQ(h.run(ToMainMenu{}), 0);

  Said said = h.spoken();
  auto downloading = std::find(said.begin(), said.end(), kDownloading);
  ASSERT_NE(downloading, said.end());
  EXPECT_EQ(Said(downloading + 1, said.end()), (Said{"downloaded: 3 MB", "Remaining: unknown",
                                                     "Transfer rate: 4000 KBPS", "Main Menu"}));
  const auto beeps = h.beeps();
  ASSERT_GE(beeps.size(), 2u);
  for (const auto& beep : beeps) {
    EXPECT_EQ(beep.pan, -70);
    EXPECT_EQ(beep.frequency, 8000 * 35 / 100);
  }
  EXPECT_EQ(h.work_files(), Said{});
  EXPECT_FALSE(fs::exists(h.package()));
}

TEST(Download, EscapeKeepsTheOlderPackageThenAnotherDownloadReplacesIt) {
  Online h;
  write_file(h.package(), std::string_view("the older package"));
  const std::string fresh = real_package(h, 60'000);
  h.serve_castle({.body = fresh, .bytes_per_ms = 100});
  h.choose_castle();
  bool part_while_running = false;
  std::string package_while_running;
  follow(h, {{std::string(kDownloading), 1, 200,
              [&] {
                part_while_running = h.work_files().size() == 2;
                package_while_running = read_file(h.package());
                taps(h, {keys::Escape});
              }},
             {"Main Menu", 2, 0, [&] { h.choose_castle(); }},
             {with_enter("File downloaded"), 1, 0,
              [&] {
                taps(h, {keys::Enter, keys::L, keys::Enter, keys::Down, keys::Escape});
              }},
             {"castle: 2D environment", 1, 0, [&] { taps(h, {keys::Escape}); }}});
  EXPECT_EQ(h.run(ToMainMenu{}), 0);

  EXPECT_TRUE(part_while_running);
  EXPECT_EQ(package_while_running, "the older package");
  // Escape cancels without a word.
  Said said = h.spoken();
  auto downloading = std::find(said.begin(), said.end(), kDownloading);
  ASSERT_NE(downloading, said.end());
  EXPECT_EQ(*(downloading + 1), "Main Menu");
  EXPECT_EQ(count(h, kDownloading), 2u);
  EXPECT_TRUE(read_file(h.package()) == fresh);
  EXPECT_EQ(h.work_files(), Said{});
  EXPECT_TRUE(h.said("castle: 2D environment"));
}

TEST(Download, ClosingTheWindowMidwayEndsTheProgramAndLeavesNoPartFile) {
  Online h;
  write_file(h.package(), std::string_view("the older package"));
  h.serve_castle({.body = package_like(100'000), .bytes_per_ms = 100});
  h.choose_castle();
  follow(h, {{std::string(kDownloading), 1, 300, [&] { h.window().request_close(); }}});
  EXPECT_EQ(h.run(ToMainMenu{}), 0);
  EXPECT_EQ(h.last_spoken(), kDownloading);
  EXPECT_EQ(read_file(h.package()), "the older package");
  EXPECT_EQ(h.work_files(), Said{});
}

TEST(Download, FailureIsSaidAndTheOlderPackageSurvives) {
  struct Case {
    ScriptedAnswer answer;
    std::string reason;
  };
  const std::string body = package_like(4000);
  const Case cases[] = {
      {{.status = 404, .body = "no such file"}, "the server answered 404"},
      {{.body = body, .bytes_per_ms = 100, .lose_after = 1000}, "the connection was lost"},
      {{.body = body, .bytes_per_ms = 100, .stall_after = 1000}, "no data for 30 seconds"},
      {{.body = "<html>Moved elsewhere</html>"}, std::string(kNotAPackage)},
      {{.failure = "the server cannot be reached"}, "the server cannot be reached"},
  };
  for (const Case& c : cases) {
    Online h;
    write_file(h.package(), std::string_view("the older package"));
    h.serve_castle(c.answer);
    h.choose_castle();
    const std::string message = with_enter("The download of castle failed: " + c.reason);
    follow(h, {{message, 1, 0, [&] { taps(h, {keys::Enter}); }},
               {"Main Menu", 2, 0, [&] { taps(h, {keys::Escape}); }}});
    EXPECT_EQ(h.run(ToMainMenu{}), 0);
    Said said = h.spoken();
    auto downloading = std::find(said.begin(), said.end(), kDownloading);
    ASSERT_NE(downloading, said.end()) << c.reason;
    EXPECT_EQ(Said(downloading + 1, said.end()), (Said{message, "Main Menu"}));
    EXPECT_EQ(read_file(h.package()), "the older package") << c.reason;
    EXPECT_EQ(h.work_files(), Said{}) << c.reason;
    EXPECT_EQ(h.online_sounds().back(), "offline.ogg");
  }
}

TEST(RunReport, AnswerLateAnswerAndNoneWithinTwoSeconds) {
  struct Case {
    const char* name;
    ScriptedAnswer answer;
    std::string first, later;  // the run count at the first and at a later main menu
  };
  const Case cases[] = {
      {"answer", {.body = "12", .delay_ms = 300}, "12", "12"},
      {"late answer", {.body = "34", .delay_ms = 5000}, "", "34"},
      {"never", {.delay_ms = 10'000'000}, "", ""},
      {"failure", {.failure = "the server cannot be reached", .delay_ms = 100}, "", ""},
      {"error page", {.status = 500, .body = "<html>Error</html>"}, "0", "0"},
  };
  for (const Case& c : cases) {
    Online h;
    h.ctx.config.program_id = "Abc123";
    h.hp.http.answer(url("/game_center.php"), c.answer);
    int64_t menu_at = -1;
    // The first main menu, then the load menu's message (env/ is empty) and the main menu again
    // 40 s later: each time the run count line is heard.
    follow(h, {{"Main Menu", 1, 0,
                [&] {
                  menu_at = h.ctx.now();
                  taps(h, {keys::End, keys::Up});
                }},
               {"Main Menu", 1, 40'000,
                [&] {
                  taps(h, {keys::L, keys::Enter, keys::Enter});
                }},
               {"Main Menu", 2, 0, [&] {
                  taps(h, {keys::End, keys::Up, keys::Escape});
                }}});
    EXPECT_EQ(run_ambiora(h.ctx, ""), 0);

    ASSERT_GE(h.hp.http.requests.size(), 1u);
    const auto& report = h.hp.http.requests[0];
    EXPECT_EQ(report.method, "POST");
    EXPECT_EQ(report.url, url("/game_center.php"));
    EXPECT_EQ(report.body, "gamename=Abc123");
    EXPECT_LE(menu_at - report.at_ms, kRunReportWaitMs) << c.name;
    Said lines;
    for (const std::string& text : h.spoken())
      if (text.starts_with("Ambiora has been ran")) lines.push_back(text);
    EXPECT_EQ(lines, (Said{"Ambiora has been ran a total of " + c.first + " times!",
                           "Ambiora has been ran a total of " + c.later + " times!"}))
        << c.name;
  }
}

TEST(NoService, EntriesSaySoNothingIsSentAndTheCaBundleReachesTheClient) {
  Harness h;
  ASSERT_TRUE(h.ctx.config.service_host.empty());
  write_file(h.ctx.data_folder / "ambiora.ini",
             std::string_view("\xEF\xBB\xBF\r\nCABundle = certs/ca.pem\r\n"));
  write_file(h.dir / "env" / "cut.env.part", std::string_view("left by a crash"));
  write_file(h.dir / "env" / "kept.env", std::string_view("a package"));
  const std::string message = with_enter(kNoServiceSet);
  follow(h, {{"Main Menu", 1, 0,
              [&] {
                taps(h, {keys::G, keys::Enter, keys::Enter});
              }},
             {"Main Menu", 2, 0,
              [&] {
                taps(h, {keys::U, keys::Enter, keys::Enter});
              }},
             {"Main Menu", 3, 0, [&] { taps(h, {keys::Escape}); }}});
  EXPECT_EQ(run_ambiora(h.ctx, ""), 0);

  Said said = h.spoken();
  EXPECT_EQ(std::count(said.begin(), said.end(), message), 2);
  EXPECT_TRUE(h.hp.http.requests.empty());
  EXPECT_TRUE(h.hp.shell.opened_urls.empty());
  EXPECT_EQ(h.hp.http.options().ca_bundle, "certs/ca.pem");
  EXPECT_FALSE(fs::exists(h.dir / "env" / "cut.env.part"));
  EXPECT_TRUE(fs::exists(h.dir / "env" / "kept.env"));
}

}  // namespace
}  // namespace ambiora
