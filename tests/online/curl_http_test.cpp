// The real HTTPS client against the local scripted server, certificate checks on.
#include "platform/http/curl_http.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <thread>

#include "local_server.h"
#include "online/catalogue.h"
#include "online/content_length.h"
#include "platform/files.h"

namespace ambiora {
namespace {

using namespace std::chrono_literals;

// 5,243,003 bytes. The extra 123 bytes keep the size from being a multiple of a power-of-two
// buffer such as 16 KiB, so the last piece is a partial one and a lost tail would show in the
// comparisons.
constexpr int64_t kBigSize = 5 * 1024 * 1024 + 123;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The server and its folder are made once for the suite, since starting them is slow. The client
// and the open files belong to the fixture object, which the test framework makes anew for each
// test, so options changed in one test don't reach the next.
class CurlHttpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ambiora-online-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so the pattern is the folder's real name
    // only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = new std::filesystem::path(pattern);
    std::filesystem::create_directory(*folder_ / "files");
    std::string big(kBigSize, '\0');
    // A fixed seed gives the same bytes in each run. Varied bytes also reveal a block that was
    // repeated or written at the wrong place, which a file of zeros would hide.
    std::mt19937 random(12);
    for (char& c : big) c = char(random());
    std::ofstream(*folder_ / "files" / "big.env", std::ios::binary) << big;
    server_ = new testing::LocalServer(*folder_ / "files");
  }
  static void TearDownTestSuite() {
    // The server goes first, because it serves files from the folder that is removed next.
    delete server_;
    std::filesystem::remove_all(*folder_);
    delete folder_;
  }

  void SetUp() override {
    HttpOptions options;
    options.ca_bundle = server().ca_bundle().string();
    // These limits are short to keep the tests quick, and the tests depend on them: "no data for 2
    // seconds" is the 2000 ms of the low speed time, and the silent download ends through the 3000
    // ms for connecting.
    options.connect_timeout_ms = 3000;
    options.low_speed_time_ms = 2000;
    http.set_options(options);
  }

  static testing::LocalServer& server() { return *server_; }
  static std::filesystem::path out(std::string_view name) { return *folder_ / name; }
  static std::string big() { return read_file(*folder_ / "files" / "big.env"); }
  // The file out(name), emptied and open for writing while the test runs.
  int out_fd(std::string_view name) {
    // The caller gets only the number; files_ keeps the descriptor open until the fixture goes,
    // which is after the downloads local to the test body are destroyed. A path that cannot be
    // opened is not reported here.
    files_.emplace_back(::open(out(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    return files_.back().get();
  }

  // Polls like the download loop (every 20 ms) until the download has ended.
  static DownloadProgress wait(HttpDownload& download) {
    // Past the deadline the last progress is returned still as Running, so a download that hangs
    // fails the caller's check of the state instead of blocking the whole run.
    auto deadline = std::chrono::steady_clock::now() + 60s;
    DownloadProgress p = download.progress();
    while (p.state == DownloadState::Running && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
      p = download.progress();
    }
    return p;
  }

  CurlHttp http;

 private:
  std::vector<UniqueFd> files_;
  static inline std::filesystem::path* folder_ = nullptr;
  static inline testing::LocalServer* server_ = nullptr;
};

TEST_F(CurlHttpTest, PostGivesTheBodyAndSendsTheUserAgent) {
  HttpResponse catalogue = http.post(server().url("/envslist.php"), "");
  ASSERT_TRUE(catalogue.completed()) << catalogue.error;
  EXPECT_EQ(catalogue.status, 200);
  EXPECT_EQ(parse_catalogue(catalogue.body).size(), 2u);

  // The echo answers with the user agent on the first line and the posted body after it, so one
  // comparison checks both.
  HttpResponse echo = http.post(server().url("/echo"), "gamename=abc123");
  EXPECT_EQ(echo.body, "Mozilla/5.0 Gecko/41.0 Firefox/41.0\ngamename=abc123");

  HttpResponse missing = http.post(server().url("/nothing"), "");
  // An answer of 404 still counts as completed for a post, and its body is kept. A download treats
  // the same status as a failure, as ErrorAnswerFailsAndWritesNothing shows.
  EXPECT_TRUE(missing.completed());
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "no such page");

  HttpOptions small = http.options();
  // The same page that was read above is longer than 10 bytes. Over the limit the body is dropped
  // entirely, not cut to its first 10 bytes.
  small.max_body_bytes = 10;
  http.set_options(small);
  HttpResponse large = http.post(server().url("/envslist.php"), "");
  EXPECT_EQ(large.error, "the answer is too large");
  EXPECT_EQ(large.body, "");
}

TEST_F(CurlHttpTest, HeadGivesTheFinalAnswersHeaderBlock) {
  for (std::string_view path : {"/official/big.env", "/redirect/big.env"}) {
    HttpResponse answer = http.head(server().url(path));
    ASSERT_TRUE(answer.completed()) << path << ": " << answer.error;
    EXPECT_EQ(answer.status, 200);
    // rfind with position 0 can match only at the start, so this asks whether the block begins
    // with the final answer's status line.
    EXPECT_EQ(answer.headers.rfind("HTTP/1.1 200", 0), 0u) << answer.headers;
    // The redirect's own "Content-Length: 0" is not in the block.
    EXPECT_EQ(content_length(answer.headers), kBigSize) << answer.headers;
    EXPECT_EQ(answer.body, "");
  }
}

TEST_F(CurlHttpTest, DownloadMatchesByteForByteAlsoAfterARedirect) {
  for (std::string_view path : {"/official/big.env", "/redirect/big.env"}) {
    // out_fd empties big.part again in the second round, so the bytes compared there cannot be
    // left over from the first.
    auto download = http.start_download(server().url(path), out_fd("big.part"));
    DownloadProgress p = wait(*download);
    ASSERT_EQ(p.state, DownloadState::Finished) << path << ": " << p.failure;
    EXPECT_EQ(p.status, 200);
    EXPECT_EQ(p.bytes, kBigSize);
    EXPECT_EQ(p.content_length, kBigSize);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two binary strings of five
    // megabytes.
    EXPECT_TRUE(read_file(out("big.part")) == big()) << path;
  }
}

TEST_F(CurlHttpTest, ErrorAnswerFailsAndWritesNothing) {
  // out_fd empties this file before the request starts. The empty file checked at the end
  // therefore means that the text of the 404 page was not written to it.
  std::ofstream(out("missing.part")) << "older bytes";
  auto download =
      http.start_download(server().url("/official/missing.env"), out_fd("missing.part"));
  DownloadProgress p = wait(*download);
  EXPECT_EQ(p.state, DownloadState::Failed);
  EXPECT_EQ(p.failure, "the server answered 404");
  EXPECT_EQ(p.status, 404);
  EXPECT_EQ(p.bytes, 0);
  EXPECT_EQ(read_file(out("missing.part")), "");

  // The folder does not exist, so open gives -1 and the download starts with an invalid
  // descriptor. The server's answer is good here; it is the writing that fails, with EBADF.
  auto nowhere = http.start_download(server().url("/official/big.env"), out_fd("no/such/folder"));
  p = wait(*nowhere);
  EXPECT_EQ(p.state, DownloadState::Failed);
  EXPECT_EQ(p.failure, http_unwritable_text(EBADF));
}

TEST_F(CurlHttpTest, StallFailsAfterTheLowSpeedTime) {
  auto download = http.start_download(server().url("/stall"), out_fd("stall.part"));
  DownloadProgress p = wait(*download);
  EXPECT_EQ(p.state, DownloadState::Failed);
  EXPECT_EQ(p.failure, "no data for 2 seconds");
  // The 65,536 bytes that came before the stall stay counted after the failure, out of the
  // 1,048,576 announced.
  EXPECT_EQ(p.bytes, 64 * 1024);
  EXPECT_EQ(p.content_length, 1 << 20);
}

TEST_F(CurlHttpTest, ADripOfAByteASecondIsNoStall) {
  // A byte every 1.5 s: never 2 s without data, though fewer than one byte a second.
  auto download = http.start_download(server().url("/drip"), out_fd("drip.part"));
  // Six seconds is three times the stall limit. At one byte per 1.5 s about four arrive in that
  // time, so asking for three leaves room for a slow start.
  std::this_thread::sleep_for(6s);
  DownloadProgress p = download->progress();
  EXPECT_EQ(p.state, DownloadState::Running) << p.failure;
  EXPECT_GE(p.bytes, 3);
  download->abort();
}

TEST_F(CurlHttpTest, SilentHostEndsAtTheLimitOrTheConnectTimeOut) {
  // The limit of 1000 ms for the whole request is shorter than the 3000 ms for connecting, so it
  // ends the request first. No status line came, hence status 0.
  HttpResponse answer = http.post(server().silent_url("/game_center.php"), "gamename=x", 1000);
  EXPECT_EQ(answer.status, 0);
  EXPECT_EQ(answer.error, "no answer within 1 second");

  // No overall limit is given here. The host accepts the connection but never completes the TLS
  // handshake, which libcurl counts as part of connecting, so the connect time-out ends it.
  auto download = http.start_download(server().silent_url("/official/big.env"), out_fd("s.part"));
  DownloadProgress p = wait(*download);
  EXPECT_EQ(p.state, DownloadState::Failed);
  EXPECT_EQ(p.failure, "the server did not answer");
}

TEST_F(CurlHttpTest, UntrustedOrPlainAddressesAreRefused) {
  struct Case {
    std::string url;
    std::string ca_bundle;
    std::string error;
  };
  const Case cases[] = {
      {server().other_url("/envslist.php"), server().ca_bundle().string(),
       "the server's certificate is not trusted"},
      // The system's store does not know the test CA either.
      {server().url("/envslist.php"), "", "the server's certificate is not trusted"},
      {server().url("/envslist.php"), out("no-such-ca.pem").string(),
       "the certificate bundle cannot be read"},
      {"http" + server().url("/envslist.php").substr(5), server().ca_bundle().string(),
       "only https addresses are allowed"},
      {server().url("/to-http"), server().ca_bundle().string(), "only https addresses are allowed"},
      // Certificates of the trusted CA that still do not do: each refusal says why.
      {server().wrong_name_url("/envslist.php"), server().ca_bundle().string(),
       "the certificate is not valid for 127.0.0.1"},
      {server().expired_url("/envslist.php"), server().ca_bundle().string(),
       "the server's certificate has expired"},
  };
  for (const Case& c : cases) {
    HttpOptions options = http.options();
    // The options still hold the bundle of the case before, so it is set in each round, also when
    // empty, which means the system's store.
    options.ca_bundle = c.ca_bundle;
    http.set_options(options);
    HttpResponse answer = http.post(c.url, "");
    EXPECT_EQ(answer.error, c.error) << c.url;
    EXPECT_EQ(answer.body, "") << c.url;
    // A post and a download must refuse the same address with the same words.
    auto download = http.start_download(c.url, out_fd("refused.part"));
    DownloadProgress p = wait(*download);
    EXPECT_EQ(p.state, DownloadState::Failed) << c.url;
    EXPECT_EQ(p.failure, c.error) << c.url;
  }
}

TEST_F(CurlHttpTest, AbortStopsAtOnceThenAnotherDownloadWorks) {
  auto slow = http.start_download(server().url("/slow"), out_fd("slow.part"));
  // Waits for the first bytes so that the abort meets a transfer under way. The check of the state
  // ends the loop if the download fails before any byte came.
  while (slow->progress().bytes == 0 && slow->progress().state == DownloadState::Running)
    std::this_thread::sleep_for(10ms);
  slow->abort();
  // Read right after abort() without polling: the state must already be Aborted when the call
  // returns.
  DownloadProgress p = slow->progress();
  EXPECT_EQ(p.state, DownloadState::Aborted) << p.failure;
  EXPECT_GT(p.bytes, 0);
  EXPECT_EQ(p.content_length, 100 << 20);
  // Stopped and closed: nothing more arrives, and the file holds what was counted.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(slow->progress().bytes, p.bytes);
  // The count and the file must agree, so bytes received but not written may not be counted.
  EXPECT_EQ(int64_t(read_file(out("slow.part")).size()), p.bytes);

  auto next = http.start_download(server().url("/official/big.env"), out_fd("next.part"));
  ASSERT_EQ(wait(*next).state, DownloadState::Finished);
  next->abort();  // too late: it stays finished
  EXPECT_EQ(next->progress().state, DownloadState::Finished);
  EXPECT_TRUE(read_file(out("next.part")) == big());
}

TEST_F(CurlHttpTest, BackgroundPostAnswersWithoutBlocking) {
  auto request = http.start_post(server().url("/echo"), "gamename=later");
  // Started while the echo is still pending: both run at once, and a host that never answers must
  // not hold up the other request.
  auto silent = http.start_post(server().silent_url("/game_center.php"), "gamename=x", 1000);
  auto deadline = std::chrono::steady_clock::now() + 30s;
  // result() is null until the request has ended, whether with an answer or an error, so the loop
  // waits for both pointers.
  while ((!request->result() || !silent->result()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  ASSERT_NE(request->result(), nullptr);
  EXPECT_EQ(request->result()->body, "Mozilla/5.0 Gecko/41.0 Firefox/41.0\ngamename=later");
  ASSERT_NE(silent->result(), nullptr);
  EXPECT_EQ(silent->result()->error, "no answer within 1 second");
}

}  // namespace
}  // namespace ambiora
