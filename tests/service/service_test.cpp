// ambiora-service itself, over HTTPS on 127.0.0.1 with a throw-away CA and certificate checks
// on: every endpoint and its refusals, concurrent run reports, kills and restarts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "https_client.h"
#include "package_bytes.h"
#include "raw_http.h"
#include "service_fixture.h"
#include "service_process.h"

namespace ambiora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HttpAnswer;
using testing::HttpsClient;
using testing::kGame;
using testing::names_in;
using testing::package_bytes;
using testing::RawConnection;
using testing::read_file;
using testing::ServiceTest;
using testing::sha256_hex;
using testing::upload_rows;
using testing::write_file;

// Each entry is the file name, "++", the size in decimal and a closing backslash. The order goes
// by bytes: "caf\xc3\xa9.env" comes before "castle.env" because 'f' is below 's' at the first
// difference.
TEST_F(ServiceTest, CatalogueListsThePackagesFolderInNameOrder) {
  write_file(packages_ / "b.env", std::string(10, 'b'));
  write_file(packages_ / "caf\xc3\xa9.env", "abc");
  // Left out: not packages, names the program would refuse or fetch wrongly, not files.
  for (const char* name : {"notes.txt", ".env", "a\\b.env", "x..y.env", "tab\tname.env",
                           "x.envy.env", "a++b.env", "bad\xff.env", ".upload-Ab12Cd.part"}) {
    write_file(packages_ / name, "left out");
  }
  // A folder and a pipe with package-like names show that the name alone is not enough to be
  // listed.
  fs::create_directory(packages_ / "folder.env");
  // Opening a pipe for reading normally blocks until something writes to it, and nothing does
  // here, so a service that opened it blindly could hang on the request.
  ASSERT_EQ(::mkfifo((packages_ / "pipe.env").c_str(), 0644), 0);
  start();

  const std::string expected =
      "b.env++10\\caf\xc3\xa9.env++3\\castle.env++" + std::to_string(castle_.size()) + "\\";
  const HttpAnswer posted = client().post("/envslist.php", "");
  EXPECT_EQ(posted.status, 200);
  EXPECT_EQ(posted.body, expected);
  EXPECT_EQ(client().get("/envslist.php").body, expected);

  // The next answer follows the folder.
  fs::remove(packages_ / "b.env");
  write_file(packages_ / "d.env", std::string(2048, 'd'));
  EXPECT_EQ(
      client().post("/envslist.php", "").body,
      "caf\xc3\xa9.env++3\\castle.env++" + std::to_string(castle_.size()) + "\\d.env++2048\\");
  // A package written in place, and one taken away by renaming it out of the folder.
  std::ofstream(packages_ / "d.env", std::ios::binary | std::ios::app) << std::string(100, 'd');
  fs::rename(packages_ / "caf\xc3\xa9.env", root_ / "away.env");
  // The 2048 bytes plus the 100 appended make 2148. Appending does not alter the folder's own
  // modification time, so a listing that trusted only that time would still show the old size.
  EXPECT_EQ(client().post("/envslist.php", "").body,
            "castle.env++" + std::to_string(castle_.size()) + "\\d.env++2148\\");
}

// The files planted here do exist, so a 404 for one of them shows a refusal and not merely a
// missing file.
TEST_F(ServiceTest, DownloadsServeOnlyPackagesOfTheFolder) {
  write_file(root_ / "secret.env", "outside the packages folder");
  write_file(packages_ / "notes.txt", "not a package");
  fs::create_directory(packages_ / "folder.env");
  ASSERT_EQ(::mkfifo((packages_ / "pipe.env").c_str(), 0644), 0);
  start();

  const std::string size = std::to_string(castle_.size());
  const std::string last = std::to_string(castle_.size() - 1);
  // An empty range means a request without a range. What a case expects in body is compared for
  // 200 and 206 only, so the refusals leave it empty.
  struct Case {
    std::string method, path, range;
    long status;
    std::string body;           // checked for 200 and 206
    std::string content_range;  // checked for 206
  };
  // Both ends of a byte range are included, so "4-21" is 21 - 4 + 1 = 18 bytes, while "-100" means
  // the last 100. The numbers need a castle_ longer than 2100 bytes, for the open range to start
  // inside it, and shorter than 99990, for the far range to miss it entirely.
  const std::vector<Case> cases = {
      {"GET", "/official/castle.env", "", 200, castle_, ""},
      {"HEAD", "/official/castle.env", "", 200, "", ""},
      {"GET", "/official/castle.env", "4-21", 206, castle_.substr(4, 18), "bytes 4-21/" + size},
      {"GET", "/official/castle.env", "2100-", 206, castle_.substr(2100),
       "bytes 2100-" + last + "/" + size},
      {"GET", "/official/castle.env", "-100", 206, castle_.substr(castle_.size() - 100),
       "bytes " + std::to_string(castle_.size() - 100) + "-" + last + "/" + size},
      // Past the end: cut back, or refused when nothing of it is in the file.
      {"GET", "/official/castle.env", "2000-99999", 206, castle_.substr(2000),
       "bytes 2000-" + last + "/" + size},
      {"GET", "/official/castle.env", "-99999", 206, castle_, "bytes 0-" + last + "/" + size},
      {"GET", "/official/castle.env", "99990-99999", 416, "", "bytes */" + size},
      {"GET", "/official/castle.env", "0-1,5-6", 200, castle_, ""},  // the whole file
      {"GET", "/official/missing.env", "", 404, "", ""},
      {"GET", "/official/..%2Fsecret.env", "", 404, "", ""},
      {"GET", "/official/%2E%2E/secret.env", "", 404, "", ""},
      {"GET", "/official/notes.txt", "", 404, "", ""},
      {"GET", "/official/folder.env", "", 404, "", ""},
      {"GET", "/official/pipe.env", "", 404, "", ""},
      {"GET", "/official/", "", 404, "", ""},
      {"GET", "/castle.env", "", 404, "", ""},
      {"POST", "/official/castle.env", "", 404, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path + " " + c.range);
    // The range is passed on for GET alone; the HEAD and POST cases leave it empty.
    HttpAnswer answer = c.method == "HEAD"   ? client().head(c.path)
                        : c.method == "POST" ? client().post(c.path, "")
                                             : client().get(c.path, c.range);
    // Without a completed transfer the status and headers mean nothing, so the test stops here
    // with curl's reason.
    ASSERT_EQ(answer.error, CURLE_OK) << curl_easy_strerror(answer.error);
    EXPECT_EQ(answer.status, c.status);
    // This covers HEAD too, which must announce the full size although its body is empty, and the
    // two-part range, which is answered with the whole file.
    if (c.status == 200) {
      EXPECT_EQ(answer.headers["content-length"], size);
    }
    if (c.status == 200 || c.status == 206) {
      EXPECT_EQ(answer.body, c.body);
    }
    if (c.status == 206 || c.status == 416) {
      EXPECT_EQ(answer.headers["content-range"], c.content_range);
    }
  }
}

TEST_F(ServiceTest, RunReportsCountDurablyAndRefuseMalformedBodies) {
  start();
  // Malformed: answered "0" and counted nowhere.
  for (const std::string& body : std::vector<std::string>{
           "", "gamename=", "gamename=abc-123", "name=" + kGame, "gamename=" + kGame + "&x=1",
           "gamename=" + std::string(65, 'a'), "gamename=caf\xc3\xa9", "gamename=" + kGame + "\n",
           " gamename=" + kGame}) {
    // Names the body in any failure below, since the loop sends them all through the same two
    // checks.
    SCOPED_TRACE(body);
    const HttpAnswer answer = client().post("/game_center.php", body);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, "0");
  }
  // The first good report getting "1" proves that none of the bodies above was counted, though
  // several contain the same game name. Each name has its own total, so "other" starts at 1 after
  // this one has reached 2.
  EXPECT_EQ(report("gamename=" + kGame), "1");
  EXPECT_EQ(report("gamename=" + kGame), "2");
  EXPECT_EQ(report("gamename=other"), "1");
  EXPECT_EQ(client().get("/game_center.php").status, 404);

  // A clean stop, then a kill: neither loses an answered count.
  EXPECT_EQ(service_->stop(), 0);
  EXPECT_NE(service_->log().find("stopped"), std::string::npos) << service_->log();
  start();
  // The total goes on from 2 after the restart, so it was read back from storage and not started
  // afresh.
  EXPECT_EQ(report("gamename=" + kGame), "3");
  // A killed process gets no chance to save anything on its way out, so the 3 just answered must
  // already have been stored for the next answer to be 4.
  service_->kill_now();
  start();
  EXPECT_EQ(report("gamename=" + kGame), "4");
}

TEST_F(ServiceTest, ConcurrentRunReportsAreNeverLost) {
  start();
  constexpr int kThreads = 8;
  constexpr int kReports = 500;
  // One inner list per thread, all made before the threads start. Each thread appends to its own
  // list and the outer one never changes size, so no lock is needed.
  std::vector<std::vector<long>> answers(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop changes it while the threads run; the rest is taken by
    // reference and outlives them, as they are joined below.
    threads.emplace_back([&, t] {
      auto client = new_client();  // one keep-alive connection per thread
      for (int i = 0; i < kReports; ++i) {
        const HttpAnswer answer = client->post("/game_center.php", "gamename=" + kGame);
        // A failed report becomes -1, which sorts to the front and breaks the comparison with 1
        // further down.
        answers[t].push_back(answer.status == 200 ? std::stol(answer.body) : -1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Each report got its own total: together exactly 1 to 4000.
  std::vector<long> all;
  for (const auto& some : answers) all.insert(all.end(), some.begin(), some.end());
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), size_t(kThreads * kReports));
  // A total given twice or left out shifts the sorted list: if two reports both got 7, all[7]
  // would be 7 where 8 is expected.
  for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], long(i + 1));

  // Every answered count is in the database, even when the service is killed.
  service_->kill_now();
  start();
  // 8 threads times 500 reports are 4000, so the next one is 4001.
  EXPECT_EQ(report("gamename=" + kGame), std::to_string(kThreads * kReports + 1));
}

// The label's "for" must match the input's id for the two to be tied together, and the field is
// called "package", the name the stalled upload below sends too. The service starts without
// --max-upload here, so 256 MiB is the limit shown by default.
TEST_F(ServiceTest, UploadFormIsPlainAccessibleHtml) {
  start();
  HttpAnswer page = client().get("/uploadenv.php");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.headers["content-type"], "text/html; charset=utf-8");
  for (const char* part :
       {"<html lang=\"en\">", "<title>Upload an environment</title>",
        "<h1>Upload an environment</h1>", "enctype=\"multipart/form-data\"",
        "<label for=\"package\">", "<input type=\"file\" id=\"package\" name=\"package\"",
        "<button type=\"submit\">Upload</button>", "256 MiB"}) {
    EXPECT_NE(page.body.find(part), std::string::npos) << part;
  }
}

TEST_F(ServiceTest, UploadsAreCheckedThenKeptInTheIncomingFolder) {
  // A low limit lets the oversized uploads stay small enough to build in memory.
  start({"--max-upload", "64K"});
  const std::string forest = package_bytes({{"environment.txt", std::string(500, 'f')}});
  // The text alone is 70 * 1024 = 71680 bytes, a little over the limit of 65536; the next one, at
  // 2 MiB, is far over it.
  const std::string big = package_bytes({{"environment.txt", std::string(70 * 1024, 'b')}});
  const std::string huge = package_bytes({{"environment.txt", std::string(2 << 20, 'h')}});
  struct Case {
    std::string file_name, content;
    long status;
    std::string sentence;
  };
  // The bad names all carry the valid forest package, so the name is the only ground for refusing
  // them. The bad contents have acceptable names for the same reason, and "cut.env" lacks just its
  // last byte. The good upload comes last, after every refusal.
  const std::vector<Case> cases = {
      {"../x.env", forest, 400, "must be a plain file name ending in .env"},
      {"sub/x.env", forest, 400, "must be a plain file name ending in .env"},
      {"x.txt", forest, 400, "must be a plain file name ending in .env"},
      {"a++b.env", forest, 400, "must be a plain file name ending in .env"},
      {"text.env", "hello, world", 400, "is not an environment package"},
      {"cut.env", forest.substr(0, forest.size() - 1), 400, "is not an environment package"},
      {"empty.env", "", 400, "is not an environment package"},
      {"big.env", big, 413, "larger than the limit of 64 KiB"},
      {"huge.env", huge, 413, "larger than the limit of 64 KiB"},  // refused by its length
      {"forest.env", forest, 200,
       "forest.env (" + std::to_string(forest.size()) + " bytes) was received"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_name);
    const HttpAnswer answer = client().upload("/uploadenv.php", c.file_name, c.content);
    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_NE(answer.body.find(c.sentence), std::string::npos) << answer.body;
    // Refusals are HTML pages with a title as well, not bare status codes.
    EXPECT_NE(answer.body.find("<title>"), std::string::npos);
  }
  // This body names a package but carries no file, so it is refused even though forest.env is
  // already waiting.
  EXPECT_EQ(client().post("/uploadenv.php", "package=forest.env").status, 400);

  // Only the good upload was kept, whole, and recorded; nothing half-written anywhere.
  EXPECT_EQ(names_in(incoming_), std::vector<std::string>{"forest.env"});
  EXPECT_EQ(names_in(packages_), std::vector<std::string>{"castle.env"});
  EXPECT_EQ(read_file(incoming_ / "forest.env"), forest);
  // The single row holds name, size and SHA-256 of what was sent, so the refused uploads left no
  // record either.
  EXPECT_EQ(upload_rows(root_ / "service.db"),
            std::vector<std::string>{"forest.env " + std::to_string(forest.size()) + " " +
                                     sha256_hex(forest) + " 0"});
  // Waiting for the operator is not published.
  EXPECT_EQ(client().get("/official/forest.env").status, 404);

  // What the operator looks at is what gets published: another upload of that name is refused,
  // and the one waiting stays as it was, with its one record.
  const std::string forest2 = package_bytes({{"environment.txt", std::string(600, 'g')}});
  const HttpAnswer again = client().upload("/uploadenv.php", "forest.env", forest2);
  EXPECT_EQ(again.status, 409);
  EXPECT_NE(again.body.find("already waiting for the operator"), std::string::npos) << again.body;
  EXPECT_EQ(read_file(incoming_ / "forest.env"), forest);
  EXPECT_EQ(upload_rows(root_ / "service.db").size(), 1u);
  // Also shows that the refused second upload left no temporary file beside the first.
  EXPECT_EQ(names_in(incoming_), std::vector<std::string>{"forest.env"});
}

TEST_F(ServiceTest, PublishedUploadsAreInTheCatalogueAndNeverReplaced) {
  start({"--publish-uploads"});
  const std::string mill = package_bytes({{"environment.txt", std::string(300, 'm')}});
  EXPECT_EQ(client().upload("/uploadenv.php", "mill.env", mill).status, 200);
  // The upload is listed and can be downloaded at once, with no restart in between.
  EXPECT_EQ(client().post("/envslist.php", "").body,
            "castle.env++" + std::to_string(castle_.size()) + "\\mill.env++" +
                std::to_string(mill.size()) + "\\");
  EXPECT_EQ(client().get("/official/mill.env").body, mill);

  const std::string other = package_bytes({{"environment.txt", std::string(400, 'o')}});
  // One name was uploaded a moment ago and the other was in the folder before the service started;
  // both are protected alike.
  for (const char* name : {"mill.env", "castle.env"}) {
    const HttpAnswer answer = client().upload("/uploadenv.php", name, other);
    EXPECT_EQ(answer.status, 409) << name;
    EXPECT_NE(answer.body.find("already published"), std::string::npos) << answer.body;
  }
  // The status alone would not reveal a file that was overwritten and then reported as a conflict,
  // so the contents are compared too.
  EXPECT_EQ(client().get("/official/mill.env").body, mill);
  EXPECT_EQ(client().get("/official/castle.env").body, castle_);
  EXPECT_EQ(names_in(packages_), (std::vector<std::string>{"castle.env", "mill.env"}));
  EXPECT_TRUE(names_in(incoming_).empty());
}

// An upload whose body stops half-way (the sender keeps the connection open and waits), for a
// kill in the middle of it.
class StalledUpload {
 public:
  // Starts sending at once on a thread of its own, so that the test can watch and kill the service
  // meanwhile.
  StalledUpload(const std::string& url, const std::string& ca, size_t sent_before_stall)
      : stall_at_(sent_before_stall) {
    // The two strings are copied because the caller may pass temporaries that are gone before the
    // thread reads them. The thread also holds this, so the object must stay in place until the
    // destructor has joined it.
    thread_ = std::thread([this, url, ca] {
      CURL* curl = curl_easy_init();
      curl_mime* mime = curl_mime_init(curl);
      curl_mimepart* part = curl_mime_addpart(mime);
      curl_mime_name(part, "package");
      curl_mime_filename(part, "stalled.env");
      // Four times as much is announced as is ever sent: with a stall at 1 MiB the service is told
      // to expect 4 MiB, and so keeps waiting for the rest.
      curl_mime_data_cb(part, curl_off_t(stall_at_ * 4), &StalledUpload::read, nullptr, nullptr,
                        this);
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
      curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
      // libcurl must not use signals for its time-outs when it runs on one of several threads.
      curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
      // The result is ignored, as this transfer is meant to fail: the service is killed or the
      // callback aborts.
      curl_easy_perform(curl);
      curl_mime_free(mime);
      curl_easy_cleanup(curl);
    });
  }
  ~StalledUpload() {
    {
      // The flag is set under the lock so that the reader cannot check it, miss the change and
      // then sleep through the notification.
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    wake_.notify_all();
    // Waits for the transfer to end, which the wake-up above brings about; destroying a thread
    // that is still joinable would terminate the program.
    thread_.join();
  }

 private:
  // libcurl calls this on the upload thread whenever it wants more data. The calls go through
  // three stages: the start of a package, then filler, then a wait once stall_at_ bytes have been
  // handed over.
  static size_t read(char* buffer, size_t size, size_t count, void* self_pointer) {
    auto* self = static_cast<StalledUpload*>(self_pointer);
    if (self->sent_ == 0) {
      // Starts like a package, so that nothing but the kill stops it.
      const std::string head = package_bytes({{"environment.txt", ""}});
      std::memcpy(buffer, head.data(), std::min(head.size(), size * count));
    } else if (self->sent_ >= self->stall_at_) {
      std::unique_lock lock(self->mutex_);
      // Holds the transfer open without sending until the destructor releases it. The 30 seconds
      // bound the wait if that never happens, and the abort then ends the transfer instead of
      // completing the body.
      self->wake_.wait_for(lock, 30s, [&] { return self->released_; });
      return CURL_READFUNC_ABORT;
    } else {
      std::memset(buffer, 'p', size * count);
    }
    // Cut so that sent_ lands exactly on stall_at_. It cannot be 0 for a stall point above 0,
    // which matters because libcurl takes 0 as the end of the data.
    const size_t n = std::min(size * count, self->stall_at_ - self->sent_);
    self->sent_ += n;
    return n;
  }

  const size_t stall_at_;
  // Touched by the callback alone, on the upload thread, so it needs no lock.
  size_t sent_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  // Guarded by mutex_, since the destructor sets it on one thread while the callback reads it on
  // another.
  bool released_ = false;
  std::thread thread_;
};

TEST_F(ServiceTest, KillDuringUploadLeavesNothingHalfWritten) {
  for (const bool publish : {false, true}) {
    SCOPED_TRACE(publish ? "publishing" : "incoming");
    start(publish ? std::vector<std::string>{"--publish-uploads"} : std::vector<std::string>{});
    // Both rounds share one database and report twice each, so the totals run 1 and 2 in the first
    // round, then 3 and 4 in the second.
    EXPECT_EQ(report("gamename=" + kGame), publish ? "3" : "1");
    // The unfinished file is looked for in the folder where the finished one would end up, which
    // depends on whether uploads are published.
    const fs::path target = publish ? packages_ : incoming_;
    {
      // The inner block makes the sender's destructor run only after the kill, so the upload is
      // still open at that moment.
      StalledUpload upload(service_->base_url() + "/uploadenv.php", ca_->ca_pem().string(),
                           1 << 20);
      // Wait until the service is writing the upload, then kill it.
      const auto until = std::chrono::steady_clock::now() + 20s;
      bool writing = false;
      while (!writing && std::chrono::steady_clock::now() < until) {
        for (const auto& name : names_in(target)) {
          // The size must be above 0: a file that was just created would not show that part of the
          // body had reached the disk.
          writing |= name.starts_with(".upload-") && fs::file_size(target / name) > 0;
        }
        std::this_thread::sleep_for(10ms);
      }
      // Without this the kill could come before the upload began, and the checks below would pass
      // without testing anything. Leaving here still runs the sender's destructor, which ends its
      // thread.
      ASSERT_TRUE(writing) << service_->log();
      service_->kill_now();
    }
    // The unfinished file never had a package's name...
    for (const auto& dir : {incoming_, packages_}) {
      for (const auto& name : names_in(dir)) {
        // A leftover is allowed at this point, since a killed process cannot tidy up, but only
        // under its temporary name.
        EXPECT_TRUE(name == "castle.env" || name.starts_with(".upload-")) << name;
      }
    }
    // ...and is gone once the service runs again on the same database.
    start(publish ? std::vector<std::string>{"--publish-uploads"} : std::vector<std::string>{});
    // The start itself has to clear the leftovers, as no request has been made to the new process
    // yet.
    EXPECT_TRUE(names_in(incoming_).empty());
    EXPECT_EQ(names_in(packages_), std::vector<std::string>{"castle.env"});
    EXPECT_EQ(report("gamename=" + kGame), publish ? "4" : "2");
    EXPECT_EQ(client().post("/envslist.php", "").body,
              "castle.env++" + std::to_string(castle_.size()) + "\\");
  }
}

TEST_F(ServiceTest, SlowClientsCannotHoldTheServer) {
  // Two workers only, both taken by clients that send a request head one byte at a time, each
  // byte well within the read time-out: only the deadline on the whole head frees them.
  start({"--threads", "2", "--request-timeout", "2"}, true);
  // Both are atomic because the slow clients' threads and the test's own thread use them at the
  // same time.
  std::atomic<bool> done{false};
  std::atomic<int> closed_by_server{0};
  std::vector<std::thread> slow;
  for (int i = 0; i < 2; ++i) {
    slow.emplace_back([&] {
      RawConnection connection(service_->port());
      // The long header makes the head over 200 bytes; at up to 300 ms a byte it would take more
      // than 60 seconds, far beyond the deadline of 2.
      const std::string head =
          "POST /game_center.php HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(200, 's') +
          "\r\n\r\n";
      for (char c : head) {
        // Lets the threads finish soon when the service never closes the connection, so that the
        // joins below do not wait for the whole head.
        if (done) return;
        connection.send(std::string(1, c));
        // This is also what paces the client: it waits up to 300 ms for a close before the next
        // byte goes out.
        if (connection.closed_within(300ms)) {
          ++closed_by_server;
          return;
        }
      }
    });
  }
  // Gives both slow clients time to connect and take the two workers before the ordinary report
  // asks for one.
  std::this_thread::sleep_for(500ms);
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(report("gamename=" + kGame), "1");
  // The limit is generous for a loaded machine, yet well below the minute the slow heads would
  // need if nothing cut them off.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 20s);
  // The two heads began a moment apart, so their deadlines may fall on different ticks.
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  while (closed_by_server < 2 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(10ms);
  }
  // Must come before the joins, or a client that was never cut off would go on sending its head.
  done = true;
  for (auto& thread : slow) thread.join();
  EXPECT_EQ(closed_by_server, 2);
}

TEST_F(ServiceTest, OversizedRequestHeadsAreRefused) {
  start({}, true);
  // Adds filler lines until the head reaches the wanted size, so it may overshoot by part of one
  // line, then finishes with a valid report. Apart from its size the request is in order, so size
  // is the only ground for refusing it.
  auto head_with = [](size_t header_bytes) {
    std::string head = "POST /game_center.php HTTP/1.1\r\nHost: x\r\n";
    for (size_t i = 0; head.size() < header_bytes; ++i) {
      head += "X-Filler-" + std::to_string(i) + ": " + std::string(60, 'f') + "\r\n";
    }
    const std::string body = "gamename=" + kGame;
    // Asking for the connection to be closed lets the test read until the close and so collect the
    // whole answer.
    return head + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  };
  {
    RawConnection fine(service_->port());
    // 16 KiB of headers must still be accepted, which keeps the limit from being set too low for
    // ordinary clients.
    fine.send(head_with(16 * 1024));
    std::string answer;
    EXPECT_TRUE(fine.closed_within(10s, &answer));
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
  }
  RawConnection flood(service_->port());
  // 1 MiB is 64 times the size accepted above, so the test does not depend on exactly where the
  // limit lies.
  flood.send(head_with(1 << 20));
  std::string answer;
  EXPECT_TRUE(flood.closed_within(10s, &answer));
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 400")) << answer;
  // Only the first report was counted.
  EXPECT_EQ(report("gamename=" + kGame), "2");
}

}  // namespace
}  // namespace ambiora
