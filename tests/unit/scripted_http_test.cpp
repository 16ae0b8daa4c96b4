/*
 * Drives the scripted HTTP client against a virtual clock: a test registers an answer for an
 * address, starts a request, moves the clock and looks at what has arrived by then. Nothing waits
 * in real time, so byte counts and timeouts can be checked to the exact millisecond. An answer has
 * to be registered before the request that is meant to get it. Downloads write to real files in a
 * temporary folder, so the reported progress can be compared with the bytes on disk.
 */
#include "platform/headless/scripted_http.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "../temp_folder.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/headless/headless_platform.h"

namespace ambiora {
namespace {

// The clock is declared before the client because members are built in that order and the client
// is constructed from it.
class ScriptedHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = testing_support::make_temp_folder("ambiora-http-");
    ASSERT_FALSE(folder.empty());
    HttpOptions options;
    // These two limits decide the expected texts below: 1000 ms gives "no data for 1 second" and
    // 5000 ms gives "no answer within 5 seconds".
    options.low_speed_time_ms = 1000;
    options.time_limit_ms = 5000;
    http.set_options(options);
  }
  void TearDown() override { ambiora::remove_tree(folder); }
  std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Byte i is 7i + 3 modulo 256, so it starts 3, 10, 17 and repeats only after 256 bytes. Data
  // that is shifted by less than that no longer compares equal.
  static std::string pattern_bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char(i * 7 + 3);
    return s;
  }

  // A file to download into, open for writing while the test runs.
  int out(const std::filesystem::path& path) {
    // The download gets just the descriptor number, so the owner is kept in the fixture and the
    // descriptor stays open until the test ends.
    files.emplace_back(open_for_writing(path));
    return files.back().get();
  }

  std::filesystem::path folder;
  std::vector<UniqueFd> files;
  VirtualClock clock;
  ScriptedHttp http{clock};
};

TEST_F(ScriptedHttpTest, DownloadArrivesAtItsRateInVirtualTime) {
  const std::string body = pattern_bytes(1000);
  // The first byte is due after 5 ms and then 10 arrive each millisecond: at 55 ms that makes (55
  // - 5) * 10 = 500, and all 1000 are there at 105 ms.
  http.answer("https://h/f", {.body = body, .delay_ms = 5, .bytes_per_ms = 10});
  auto download = http.start_download("https://h/f", out(folder / "f"));
  DownloadProgress p = download->progress();
  // Until the delay has passed the status is 0 and the length -1, which mean not known yet.
  EXPECT_EQ(p.state, DownloadState::Running);
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.content_length, -1);
  clock.advance(55);
  p = download->progress();
  EXPECT_EQ(p.bytes, 500);
  EXPECT_EQ(p.status, 200);
  EXPECT_EQ(p.content_length, 1000);
  EXPECT_EQ(read(folder / "f"), body.substr(0, 500));
  clock.advance(50);
  p = download->progress();
  EXPECT_EQ(p.state, DownloadState::Finished);
  EXPECT_EQ(p.bytes, 1000);
  EXPECT_EQ(read(folder / "f"), body);
  ASSERT_EQ(http.requests.size(), 1u);
  EXPECT_EQ(http.requests[0].method, "GET");
}

TEST_F(ScriptedHttpTest, DownloadFailures) {
  const std::string body = pattern_bytes(1000);
  struct Case {
    ScriptedAnswer answer;
    int64_t run_ms;
    int64_t bytes;
    std::string failure;
  };
  // An error page is not written to the file, hence 0 bytes for the 404. In the third row 400
  // bytes arrive where 1000 were announced, and a body that ends early counts as a lost
  // connection, not as a finished download.
  const Case cases[] = {
      {{.status = 404, .body = "not found"}, 10, 0, "the server answered 404"},
      {{.body = body, .bytes_per_ms = 10, .lose_after = 300}, 1000, 300, "the connection was lost"},
      {{.body = body.substr(0, 400), .content_length = 1000}, 10, 400, "the connection was lost"},
      {{.failure = "the server cannot be reached", .delay_ms = 20},
       20,
       0,
       "the server cannot be reached"},
  };
  for (const Case& c : cases) {
    http.answer("https://h/f", c.answer);
    auto download = http.start_download("https://h/f", out(folder / "f"));
    clock.advance(c.run_ms);
    DownloadProgress p = download->progress();
    EXPECT_EQ(p.state, DownloadState::Failed) << c.failure;
    EXPECT_EQ(p.failure, c.failure);
    EXPECT_EQ(p.bytes, c.bytes) << c.failure;
    // What arrived before the failure stays in the file. The last row expects an empty file after
    // one that left 400 bytes, so it also relies on each open starting from nothing.
    EXPECT_EQ(int64_t(read(folder / "f").size()), c.bytes) << c.failure;
  }
}

TEST_F(ScriptedHttpTest, StallFailsAfterTheLowSpeedTime) {
  http.answer("https://h/f", {.body = pattern_bytes(1000), .bytes_per_ms = 10, .stall_after = 300});
  auto download = http.start_download("https://h/f", out(folder / "f"));
  // The limit runs from the last byte, not from the start: 1029 ms is still running and 1030 ms is
  // the first moment of failure.
  clock.advance(30 + 999);  // the 300th byte came at 30 ms
  EXPECT_EQ(download->progress().state, DownloadState::Running);
  EXPECT_EQ(download->progress().bytes, 300);
  clock.advance(1);
  DownloadProgress p = download->progress();
  EXPECT_EQ(p.state, DownloadState::Failed);
  EXPECT_EQ(p.failure, "no data for 1 second");
}

TEST_F(ScriptedHttpTest, AbortThenAnotherDownload) {
  const std::string body = pattern_bytes(1000);
  http.answer("https://h/a", {.body = body, .bytes_per_ms = 1});
  http.answer("https://h/b", {.body = body, .bytes_per_ms = 100});
  auto first = http.start_download("https://h/a", out(folder / "a"));
  clock.advance(10);
  EXPECT_EQ(first->progress().bytes, 10);
  first->abort();
  // At 1 byte per millisecond another 100 bytes would be due here; the count and the file must
  // stay at 10.
  clock.advance(100);
  EXPECT_EQ(first->progress().state, DownloadState::Aborted);
  EXPECT_EQ(first->progress().bytes, 10);
  EXPECT_EQ(read(folder / "a").size(), 10u);

  auto second = http.start_download("https://h/b", out(folder / "b"));
  clock.advance(10);
  EXPECT_EQ(second->progress().state, DownloadState::Finished);
  EXPECT_EQ(read(folder / "b"), body);
  second->abort();  // too late: it stays finished
  EXPECT_EQ(second->progress().state, DownloadState::Finished);
}

TEST_F(ScriptedHttpTest, SynchronousExchangesTakeVirtualTimeUpToTheirLimit) {
  http.answer("https://h/count", {.body = "12345", .delay_ms = 300});
  // No advance is needed here: the synchronous call moves the clock itself, by the 300 ms the
  // answer takes.
  HttpResponse answer = http.post("https://h/count", "gamename=x", 2000);
  EXPECT_TRUE(answer.completed());
  EXPECT_EQ(answer.body, "12345");
  EXPECT_EQ(clock.now_ms(), 300);

  http.answer("https://h/count", {.body = "12345", .delay_ms = 60'000});
  // The limit passed in wins over the 5 s in the options, and the clock moves by that limit, not
  // by the whole delay: 300 + 2000 = 2300.
  answer = http.post("https://h/count", "gamename=x", 2000);
  EXPECT_EQ(answer.error, "no answer within 2 seconds");
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.body, "");
  EXPECT_EQ(clock.now_ms(), 2300);

  // An address without a registered answer gives a completed exchange with status 404, not a
  // connection error.
  HttpResponse missing = http.head("https://h/none");
  EXPECT_TRUE(missing.completed());
  EXPECT_EQ(missing.status, 404);

  // The exchange that timed out is recorded too, which is why the HEAD request has index 2.
  ASSERT_EQ(http.requests.size(), 3u);
  EXPECT_EQ(http.requests[0].method, "POST");
  EXPECT_EQ(http.requests[0].body, "gamename=x");
  EXPECT_EQ(http.requests[2].method, "HEAD");
}

TEST_F(ScriptedHttpTest, HeadGivesTheHeaderBlock) {
  http.answer("https://h/f", {.body = std::string(70, 'x'), .header_lines = {"X-Note: 1"}});
  EXPECT_EQ(http.head("https://h/f").headers,
            "HTTP/1.1 200\r\nContent-Length: 70\r\nX-Note: 1\r\n\r\n");
  // The new answer replaces the old one whole, so the extra header line is gone as well as the
  // length.
  http.answer("https://h/f", {.body = "x", .announce_length = false});
  EXPECT_EQ(http.head("https://h/f").headers, "HTTP/1.1 200\r\n\r\n");
}

TEST_F(ScriptedHttpTest, BackgroundPostAnswersWhenItsTimeComes) {
  http.answer("https://h/count", {.body = "77", .delay_ms = 3000});
  auto request = http.start_post("https://h/count", "gamename=x");
  clock.advance(2999);
  // A null result means the answer is still pending; it appears at 3000 ms exactly.
  EXPECT_EQ(request->result(), nullptr);
  clock.advance(1);
  ASSERT_NE(request->result(), nullptr);
  EXPECT_EQ(request->result()->body, "77");

  http.answer("https://h/count", {.body = "77", .delay_ms = 60'000});
  auto late = http.start_post("https://h/count", "gamename=x");  // the options' 5 s limit
  clock.advance(5000);
  ASSERT_NE(late->result(), nullptr);
  EXPECT_EQ(late->result()->error, "no answer within 5 seconds");
}

TEST_F(ScriptedHttpTest, TextBodyAboveTheLimitFails) {
  HttpOptions options = http.options();
  // The limit is one byte below the body's length. The body is then dropped whole, not cut to four
  // bytes.
  options.max_body_bytes = 4;
  http.set_options(options);
  http.answer("https://h/t", {.body = "12345"});
  HttpResponse answer = http.post("https://h/t", "");
  EXPECT_EQ(answer.error, "the answer is too large");
  EXPECT_EQ(answer.body, "");
}

}  // namespace
}  // namespace ambiora
