// "Get environments" (the catalogue menu, the download loop with its beep and keys), the upload
// page and the run report, against the scripted HTTP twin in virtual time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <algorithm>

#include "../speech_cues.h"
#include "app/settings.h"
#include "load_fixture.h"
#include "online/catalogue.h"
#include "online/download_screen.h"
#include "online/run_report.h"
#include "online/service_screens.h"
#include "platform/files.h"

namespace ambiora {
namespace {

namespace fs = std::filesystem;
using testing::Harness;
using testing::read_file;
using testing::write_file;
using Said = std::vector<std::string>;

// Runs the program's online screens from start to exit against scripted HTTP answers, then checks
// the spoken lines, the sounds, the requests sent and the files left on disk. A test first sets
// the answers, queues keys and registers cues through follow(), each of which acts once a given
// line has been heard; only then does it start the program. Most checks come after the run
// returns, from what the harness recorded. h.run(ToMainMenu{}) begins at the main menu, while
// run_ambiora also goes through start-up, with its run report and clean-up of leftover files.
constexpr std::string_view kHost = "127.0.0.1:8443";
constexpr std::string_view kPressEnter = "; Press enter to continue.";

std::string url(std::string_view path) {
  return "https://" + std::string(kHost) + std::string(path);
}

// Message screens speak their text and the prompt as one line, so comparisons with whole spoken
// lines need the exact suffix.
std::string with_enter(std::string_view message) {
  return std::string(message) + std::string(kPressEnter);
}

// A body of size bytes laid out as a package: the magic, then one stored entry named "x" that
// fills the rest.
std::string package_like(size_t size) {
  // Takes off the 4 bytes of magic, the 18 bytes of the entry's fixed fields and the 1 byte of its
  // name, so 4000 gives 3977. The size must be at least 23, or the unsigned subtraction wraps.
  const uint64_t stored = size - 4 - 18 - 1;
  std::string body = "2zlp";
  // Writes the same length twice as 8 bytes, lowest byte first: 3977 is 0x0F89 and goes out as 89
  // 0F followed by six zero bytes.
  for (int field = 0; field < 2; ++field)
    for (int i = 0; i < 8; ++i) body += char(stored >> (8 * i));
  // The explicit length of 3 is needed because the literal holds a zero byte, at which a plain
  // conversion from a C string would stop.
  body += std::string("\x01\x00x", 3);
  // The filler depends on the position alone, so a test can call this again with the same size to
  // get the bytes it expects on disk.
  for (size_t i = body.size(); i < size; ++i) body += char('a' + i % 23);
  return body;
}

// A real package whose definition says 2D, with a stored entry that makes it filler bytes long.
std::string real_package(Harness& h, size_t filler) {
  // Built outside env/ and removed once read, so the package never shows up among the environments
  // there.
  fs::path file = h.dir / "made.env";
  PackageWriter writer(h.ctx.config.package_key);
  EXPECT_TRUE(writer.create(file.string()));
  std::string definition = "mode\t2d\r\nmaxx\t5\r\n";
  EXPECT_TRUE(writer.add(
      "environment.txt",
      std::span(reinterpret_cast<const uint8_t*>(definition.data()), definition.size())));
  std::vector<uint8_t> noise(filler);
  // The fixed seed gives the same noise on every run. The upper bits are used because the low bits
  // of such a generator repeat after short cycles.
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
                "offline.ogg", "dlprogress.ogg", "load.ogg"});
    // work_files() iterates over this folder, and the iterator throws if it does not exist.
    fs::create_directories(dir / "env");
  }

  fs::path package() const { return dir / "env" / "castle.env"; }
  // What a download of castle has in env/ besides the package: its part file and its claim.
  Said work_files() const {
    Said names;
    for (const auto& entry : fs::directory_iterator(dir / "env")) {
      const std::string name = entry.path().filename().string();
      // The dot after "env" keeps castle.env itself out while its companions match. Directory
      // order is unspecified, so callers should compare only the number of names or an empty list.
      if (name.starts_with("castle.env.")) names.push_back(name);
    }
    return names;
  }

  // The catalogue lists castle.env, which answers as given.
  void serve_castle(ScriptedAnswer answer) {
    // The listed size is taken from the body before the answer is moved away below. A body of 4000
    // bytes is listed as castle.env++4000 and a closing backslash.
    hp.http.answer(url("/envslist.php"),
                   {.body = "castle.env++" + std::to_string(answer.body.size()) + "\\"});
    hp.http.answer(url("/official/castle.env"), std::move(answer));
  }

  // From the main menu: "Get environments", then the first entry.
  void choose_castle() {
    // The catalogue menu opens on its title with no entry selected, so one Down is needed to reach
    // the first entry.
    for (int code : {keys::G, keys::Enter, keys::Down, keys::Enter}) window().tap(code);
  }

  // Names of the online screens' sounds, in the order they started; the ticks of a wait apart.
  Said online_sounds() {
    Said names;
    for (const auto& voice : audio().started)
      if (voice.name != "menuclick3.ogg" && voice.name != "menuenter2.ogg" &&
          voice.name != "load.ogg")
        names.push_back(voice.name);
    return names;
  }

  // When the soft ticks of a wait started.
  std::vector<int64_t> ticks() {
    std::vector<int64_t> at;
    for (const auto& voice : audio().started)
      if (voice.name == "load.ogg") at.push_back(voice.started_at);
    return at;
  }

  std::vector<HeadlessAudio::VoiceInfo> beeps() {
    std::vector<HeadlessAudio::VoiceInfo> found;
    for (const auto& voice : audio().started)
      if (voice.name == "dlprogress.ogg") found.push_back(voice);
    return found;
  }
};

// Counts whole lines that equal the text, not lines that merely contain it.
size_t count(const Harness& h, std::string_view text) {
  Said all = h.spoken();
  return size_t(std::count(all.begin(), all.end(), text));
}

// A cue holds the line to wait for, which hearing of it counts (from the start of the run), a
// delay in milliseconds and the action. The speech source and the actions refer to the harness and
// to locals of the test, so those must outlive the run.
void follow(Harness& h, std::vector<testing::Cue> cues) {
  testing::follow(
      h.window(), h.hp.clock, [&h] { return h.spoken(); }, std::move(cues));
}

// The taps wait in order for whichever screen reads keys next, so one call can cross several
// menus.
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
  // The third Down finds the end of the list and neither speaks nor clicks, which is why two
  // clicks are expected below. The first Escape returns to the main menu and the second leaves the
  // program.
  taps(h, {keys::G, keys::Enter, keys::Down, keys::Down, keys::Down, keys::Escape, keys::Escape});
  EXPECT_EQ(h.run(ToMainMenu{}), 0);

  Said said = h.spoken();
  // The total is 2048 + 10 = 2058 bytes, and 2058 / 1024 is spoken as 2.01 KB.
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

TEST(GetEnvironments, NoUsableCatalogueListsNothingAndSaysWhy) {
  struct Case {
    ScriptedAnswer answer;
    std::string message;
  };
  // A failure's reason is spoken with a capital letter and a full stop. The delay of 10,000,000 ms
  // outlasts the program's own patience, and the body of backslashes is one byte over the limit.
  // In the last two cases the entry lacks its closing backslash, or has a size of 2^53 + 1, the
  // first whole number a double cannot hold; such entries are dropped without a reason being
  // given.
  const Case cases[] = {
      {{.failure = "the server cannot be reached"},
       "No environments To get. The server cannot be reached."},
      {{.failure = "the certificate is not valid for 127.0.0.1"},
       "No environments To get. The certificate is not valid for 127.0.0.1."},
      {{.delay_ms = 10'000'000}, "No environments To get. The service did not answer."},
      {{.body = std::string(kMaxCatalogueBytes + 1, '\\')},
       "No environments To get. The catalogue is too large."},
      {{.status = 500, .body = "castle.env++10\\"},
       "No environments To get. The server answered 500."},
      {{.body = "castle.env++10"}, "No environments To get."},
      {{.body = "castle.env++9007199254740993\\"}, "No environments To get."},
  };
  for (const Case& c : cases) {
    Online h;
    // The client's own limit for a body, as the real one has.
    HttpOptions options = h.hp.http.options();
    options.max_body_bytes = int64_t(kMaxCatalogueBytes);
    h.hp.http.set_options(options);
    h.hp.http.answer(url("/envslist.php"), c.answer);
    // Enter ends the message and Escape then leaves the main menu; without this cue the run would
    // have no key to end it.
    follow(h, {{with_enter(c.message), 1, 0, [&] { taps(h, {keys::Enter, keys::Escape}); }}});
    taps(h, {keys::G, keys::Enter});
    EXPECT_EQ(h.run(ToMainMenu{}), 0);
    EXPECT_TRUE(h.said(with_enter(c.message))) << c.message << "; heard " << h.last_spoken();
    EXPECT_EQ(h.last_spoken(), "Main Menu");
    // The catalogue menu never opened, so neither its opening nor its closing sound is heard.
    EXPECT_EQ(h.online_sounds(), Said{}) << c.message;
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

  // The catalogue request comes first, then the download's GET and the HEAD that asks for the
  // size.
  ASSERT_EQ(h.hp.http.requests.size(), 3u);
  EXPECT_EQ(h.hp.http.requests[1].method, "GET");
  EXPECT_EQ(h.hp.http.requests[1].url, url("/official/castle.env"));
  EXPECT_EQ(h.hp.http.requests[2].method, "HEAD");
  EXPECT_EQ(h.hp.http.requests[2].url, url("/official/castle.env"));
  const int64_t start = h.hp.http.requests[1].at_ms;
  const auto beeps = h.beeps();
  // Gaps are at most 85 + 156 + 20 = 261 ms, so a transfer of 2000 ms has room for at least seven
  // beeps.
  ASSERT_GE(beeps.size(), 7u);
  // The first gap is measured from the GET, so the first beep must keep the same limits as the
  // later ones.
  int64_t previous = start;
  for (const auto& beep : beeps) {
    // Halfway, at 1000 ms, this gives 50 percent, so a pan of -20 and a frequency of 8000 * 85 /
    // 100 = 6800.
    const int64_t percent = (beep.started_at - start) / 20;
    EXPECT_EQ(beep.pan, percent - 70) << "at " << beep.started_at - start << " ms";
    EXPECT_EQ(beep.volume_mb, -2000);
    EXPECT_EQ(beep.frequency, 8000 * (percent + 35) / 100);
    // 20 to 85 ms plus 20000 / 128 for the 20000 bytes of each 20 ms poll, on the poll's beat.
    EXPECT_GE(beep.started_at - previous, 20 + 156);
    EXPECT_LE(beep.started_at - previous, 85 + 156 + 20);
    previous = beep.started_at;
  }
  // A pan below -40 means less than 30 percent and one above 10 means more than 80, so the beeps
  // span the transfer.
  EXPECT_LT(beeps.front().pan, -40);
  EXPECT_GT(beeps.back().pan, 10);

  // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of body.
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
  // At 649 ms the latest poll is the one at 640 ms, with 640 * 4096 = 2,621,440 bytes. The 9 ms of
  // slack keep the keys clear of the next poll at 660.
  follow(h, {{std::string(kDownloading), 1, 649,
              [&] {
                // Pressed together, the four keys are all answered from the same poll's figures.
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
  // With no size known, Space speaks the megabytes instead of a percentage, and the remaining
  // amount is spoken as unknown.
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
  // An unknown size counts as 0 percent: the pan stays at 0 - 70 and the frequency at 2800.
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
  // The load menu opens this package later and reads its mode, so filler that only looks like a
  // package would not do.
  const std::string fresh = real_package(h, 60'000);
  h.serve_castle({.body = fresh, .bytes_per_ms = 100});
  h.choose_castle();
  bool part_while_running = false;
  std::string package_while_running;
  // At 100 bytes a millisecond the transfer takes over 600 ms, so 200 ms is well inside it.
  follow(h, {{std::string(kDownloading), 1, 200,
              [&] {
                // The two files are the part file and the claim. New bytes go to the part file, so
                // castle.env still has its old content at this point.
                part_while_running = h.work_files().size() == 2;
                package_while_running = read_file(h.package());
                taps(h, {keys::Escape});
              }},
             {"Main Menu", 2, 0, [&] { h.choose_castle(); }},
             {with_enter("File downloaded"), 1, 0,
              [&] {
                // Enter ends the message, L and Enter open the load menu, Down speaks the
                // package's line and Escape goes back.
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
  // The transfer takes 1000 ms, so the close request arrives while it is running.
  follow(h, {{std::string(kDownloading), 1, 300, [&] { h.window().request_close(); }}});
  EXPECT_EQ(h.run(ToMainMenu{}), 0);
  // The program ends straight from the download, without speaking a message or returning to the
  // main menu.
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
  // The lost and the stalled transfer both stop after 1000 of 4000 bytes but give different
  // reasons. The HTML page arrives complete with a good status, yet lacks the package magic. The
  // truncated body does begin with the magic, so only the length announced by the HEAD shows that
  // bytes are missing.
  const Case cases[] = {
      {{.status = 404, .body = "no such file"}, "the server answered 404"},
      {{.body = body, .bytes_per_ms = 100, .lose_after = 1000}, "the connection was lost"},
      {{.body = body, .bytes_per_ms = 100, .stall_after = 1000}, "no data for 30 seconds"},
      {{.body = "<html>Moved elsewhere</html>"}, std::string(kNotAPackage)},
      // No size of its own and fewer bytes than the HEAD announced.
      {{.body = body.substr(0, 2000), .announce_length = false, .head_length = 4000},
       "the connection was lost"},
      {{.failure = "the server cannot be reached"}, "the server cannot be reached"},
  };
  for (const Case& c : cases) {
    Online h;
    write_file(h.package(), std::string_view("the older package"));
    // An answer that is only a failure has an empty body, so castle is listed with 0 bytes and can
    // still be chosen.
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

TEST(Download, TheSizeQueryDoesNotHoldUpTheTransfer) {
  Online h;
  // The HEAD takes 10 s; the transfer itself 2 s.
  h.serve_castle({.body = package_like(2'000'000), .head_delay_ms = 10'000, .bytes_per_ms = 1000});
  h.choose_castle();
  int64_t done_at = -1;
  follow(h, {{with_enter("File downloaded"), 1, 0,
              [&] {
                done_at = h.ctx.now();
                taps(h, {keys::Enter});
              }},
             {"Main Menu", 2, 0, [&] { taps(h, {keys::Escape}); }}});
  EXPECT_EQ(h.run(ToMainMenu{}), 0);
  ASSERT_EQ(h.hp.http.requests.size(), 3u);
  const int64_t start = h.hp.http.requests[1].at_ms;
  // Beeping at once, done when the bytes are in; the transfer's own size gave the percent.
  ASSERT_FALSE(h.beeps().empty());
  // The longest first gap is 261 ms, so a beep within 300 ms cannot have waited for the HEAD.
  EXPECT_LT(h.beeps().front().started_at - start, 300);
  // A pan above 0 needs more than 70 percent, which could not be known without a size.
  EXPECT_GT(h.beeps().back().pan, 0);
  // The 2000 ms of transfer plus some slack for polling, far below the 10 s of the HEAD.
  EXPECT_LT(done_at - start, 2100);
  EXPECT_TRUE(read_file(h.package()) == package_like(2'000'000));
}

TEST(Waits, CatalogueAndRunReportTickAndEscapeEndsThem) {
  Online h;
  // Neither the run report nor the catalogue ever answers.
  h.hp.http.answer(url("/game_center.php"), {.delay_ms = 10'000'000});
  h.hp.http.answer(url("/envslist.php"), {.delay_ms = 10'000'000});
  std::vector<int64_t> menus;
  int64_t asked_at = -1;
  // Escape 800 ms into the start-up's wait; "Get environments", then Escape 1700 ms into its
  // wait.
  h.window().press_at(800, keys::Escape);
  h.window().release_at(830, keys::Escape);
  follow(h, {{"Main Menu", 1, 0,
              [&] {
                menus.push_back(h.ctx.now());
                taps(h, {keys::G, keys::Enter});
                asked_at = h.ctx.now();
                // Counted from the moment the menu keys were queued, since the catalogue request
                // follows them directly.
                h.window().press_at(asked_at + 1700, keys::Escape);
                h.window().release_at(asked_at + 1730, keys::Escape);
              }},
             {"Main Menu", 2, 0, [&] {
                menus.push_back(h.ctx.now());
                taps(h, {keys::Escape});
              }}});
  EXPECT_EQ(run_ambiora(h.ctx, ""), 0);

  ASSERT_EQ(menus.size(), 2u);
  EXPECT_GE(menus[0], 800);
  EXPECT_LT(menus[0], 900);
  EXPECT_GE(menus[1] - asked_at, 1700);
  EXPECT_LT(menus[1] - asked_at, 1800);
  // A soft tick every half second of each wait, from its first half second on.
  ASSERT_EQ(h.hp.http.requests.size(), 2u);
  const int64_t report_at = h.hp.http.requests[0].at_ms;
  const int64_t catalogue_at = h.hp.http.requests[1].at_ms;
  // The first wait is cut at 800 ms and leaves room for one tick; the second, cut at 1700 ms, has
  // ticks at 500, 1000 and 1500.
  const std::vector<int64_t> expected = {report_at + 500, catalogue_at + 500, catalogue_at + 1000,
                                         catalogue_at + 1500};
  std::vector<int64_t> heard = h.ticks();
  ASSERT_EQ(heard.size(), expected.size());
  for (size_t i = 0; i < heard.size(); ++i) {
    EXPECT_GE(heard[i], expected[i]) << i;
    EXPECT_LE(heard[i], expected[i] + 20) << i;
  }
  EXPECT_EQ(h.online_sounds(), Said{});
}

TEST(RunReport, AnswerLateAnswerAndNoneWithinTwoSeconds) {
  struct Case {
    const char* name;
    ScriptedAnswer answer;
    std::string first, later;  // the run count at the first and at a later main menu
  };
  // An answer after 5000 ms misses the first menu but is still taken in, so the later menu speaks
  // 34. With no answer or a failed request the count stays empty, while an error page counts as 0.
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
                  // End goes to the last entry and Up to the one before it, which speaks the run
                  // count.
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
    // This holds even when the service never answers, since the wait for the report is limited.
    EXPECT_LE(menu_at - report.at_ms, kRunReportWaitMs) << c.name;
    Said lines;
    for (const std::string& text : h.spoken())
      if (text.starts_with("Ambiora has been ran")) lines.push_back(text);
    EXPECT_EQ(lines, (Said{"Ambiora has been ran a total of " + c.first + " times!",
                           "Ambiora has been ran a total of " + c.later + " times!"}))
        << c.name;
  }
}

TEST(RunReport, AProgramIdOfMoreThanLettersAndDigitsAddsNoFormField) {
  Online h;
  write_file(h.ctx.data_folder / "ambiora.ini",
             std::string_view("\xEF\xBB\xBF\r\nServiceHost = 127.0.0.1:8443\r\n"
                              "ProgramId = Mine&gamename=Theirs\r\n"));
  h.hp.http.answer(url("/game_center.php"), {.body = "3"});
  taps(h, {keys::Escape});
  EXPECT_EQ(run_ambiora(h.ctx, ""), 0);
  ASSERT_GE(h.hp.http.requests.size(), 1u);
  EXPECT_EQ(h.hp.http.requests[0].body, "gamename=Ambiora");
}

#ifndef _WIN32  // another holder of a lock is made with flock()
TEST(Startup, RemovesWhatKilledProgramsLeftButNotWhatRunningOnesHold) {
  Harness h;
  const fs::path env = h.dir / "env", cave = h.dir / "content" / "cave", data = h.ctx.data_folder;
  const std::vector<fs::path> abandoned = {
      env / "a.env.part",                      // the older fixed name
      env / "b.env.4242-0badcafe.part",        // a download's or a compile's own
      env / "c.env.lock",                      // a claim
      data / "ambiora.ini.new",                // the settings' older fixed name
      data / "ambiora.ini.4242-0badcafe.new",  // a settings save's own
      cave / "hash.new",
      cave / "hash.4242-0badcafe.new",
      cave / "level2.txt.4242-0badcafe.new",  // the wizard's
  };
  const std::vector<fs::path> kept = {
      env / "kept.env",
      cave / "notes.new",  // an author's own file
      cave / "environment.txt",
  };
  // Still written by a program that runs: their locks are held.
  const std::vector<fs::path> held = {env / "d.env.77-0badcafe.part",
                                      cave / "hash.77-0badcafe.new"};
  for (const auto& list : {abandoned, kept, held})
    for (const fs::path& file : list) write_file(file, std::string_view("some bytes"));
  // The descriptors must stay open until the program has finished, because closing one drops its
  // lock.
  std::vector<UniqueFd> holders;
  for (const fs::path& file : held) {
    holders.emplace_back(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    // A flock() lock belongs to the open file description, so a lock held through this descriptor
    // also blocks an attempt made in the same process through another one.
    ASSERT_EQ(::flock(holders.back().get(), LOCK_EX), 0);
  }
  taps(h, {keys::Escape});
  EXPECT_EQ(run_ambiora(h.ctx, ""), 0);
  for (const fs::path& file : abandoned) EXPECT_FALSE(fs::exists(file)) << file;
  for (const fs::path& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
  for (const fs::path& file : held) EXPECT_TRUE(fs::exists(file)) << file;
}

#endif

TEST(NoService, EntriesSaySoNothingIsSentAndTheCaBundleReachesTheClient) {
  Harness h;
  // The test rests on the plain harness having no service set; the settings file below sets only
  // the certificate bundle.
  ASSERT_TRUE(h.ctx.config.service_host.empty());
  write_file(h.ctx.data_folder / "ambiora.ini",
             std::string_view("\xEF\xBB\xBF\r\nCABundle = certs/ca.pem\r\n"));
  write_file(h.dir / "env" / "cut.env.part", std::string_view("left by a crash"));
  write_file(h.dir / "env" / "kept.env", std::string_view("a package"));
  const std::string message = with_enter(kNoServiceSet);
  // Both entries speak the same message, and the second Enter of each group ends it and brings
  // back the main menu.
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
  // The upload entry must not open a page in the browser either.
  EXPECT_TRUE(h.hp.shell.opened_urls.empty());
  EXPECT_EQ(h.hp.http.options().ca_bundle, "certs/ca.pem");
  EXPECT_FALSE(fs::exists(h.dir / "env" / "cut.env.part"));
  EXPECT_TRUE(fs::exists(h.dir / "env" / "kept.env"));
}

}  // namespace
}  // namespace ambiora
