// ambiora-service against clients that try to take its memory, its workers, its disk or its
// records: each attack bounded in time and bytes, with the service's peak resident size checked
// where memory is the point, and an honest client served all the while.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "raw_http.h"
#include "service_fixture.h"

namespace ambiora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HttpAnswer;
using testing::kGame;
using testing::names_in;
using testing::package_bytes;
using testing::peak_resident_bytes;
using testing::RawConnection;
using testing::read_file;
using testing::ServiceTest;
using testing::status_of;

// Far below what any of the attacks took before they were refused, well above what the service
// needs to serve them; a sanitizer build keeps much more memory of its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kMemoryBound = 160ull << 20;
#else
constexpr uint64_t kMemoryBound = 48ull << 20;
#endif

std::string gzip_of_zeros(size_t bytes) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
  const std::string zeros(1 << 20, '\0');
  std::string out;
  char buffer[1 << 16];
  for (size_t left = bytes; left > 0 || z.avail_in > 0;) {
    if (z.avail_in == 0) {
      const size_t n = std::min(left, zeros.size());
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
      z.avail_in = uInt(n);
      left -= n;
    }
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  for (int rc = Z_OK; rc != Z_STREAM_END;) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = deflate(&z, Z_FINISH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  deflateEnd(&z);
  return out;
}

std::string form(const std::string& boundary, const std::string& file_name,
                 const std::string& content) {
  return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"package\"; filename=\"" +
         file_name + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n--" +
         boundary + "--\r\n";
}

std::string upload_head(const std::string& boundary, const std::string& framing) {
  return "POST /uploadenv.php HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; "
         "boundary=" +
         boundary + "\r\n" + framing + "\r\n";
}

class AttackTest : public ServiceTest {
 protected:
  // One request on a connection of its own from source; the answer's status, 0 for none.
  int ask(const std::string& request, const std::string& source = "127.0.0.1") {
    RawConnection c(service_->port(), source);
    c.send(request);
    return status_of(c.answer(10s));
  }
  int report_from(const std::string& source) {
    const std::string body = "gamename=" + kGame;
    return ask("POST /game_center.php HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body,
               source);
  }
  uint64_t peak() const {
    const uint64_t bytes = peak_resident_bytes(service_->pid());
    std::printf("peak resident size of the service: %.1f MiB\n", double(bytes) / (1 << 20));
    return bytes;
  }
};

TEST_F(AttackTest, BodiesThatWouldBeInflatedOrReadForeverAreRefusedBeforeTheBody) {
  start({}, true);
  const std::string bomb = gzip_of_zeros(60 << 20);  // 60 KiB that inflate to 60 MiB
  const std::string report = "gamename=" + kGame;
  struct Case {
    std::string what, head;
    int status;
  };
  const std::string length = "Content-Length: " + std::to_string(bomb.size()) + "\r\n";
  const std::vector<Case> cases = {
      {"gzip run report", "POST /game_center.php HTTP/1.1\r\nContent-Encoding: gzip\r\n" + length,
       415},
      {"deflate upload",
       "POST /uploadenv.php HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=b\r\n"
       "Content-Encoding: deflate\r\n" +
           length,
       415},
      {"identity is an encoding too",
       "POST /game_center.php HTTP/1.1\r\nContent-Encoding: identity\r\n" + length, 415},
      {"no length", "POST /game_center.php HTTP/1.1\r\n", 411},
      {"no length on PUT", "PUT /game_center.php HTTP/1.1\r\n", 411},
      {"two lengths", "POST /game_center.php HTTP/1.1\r\n" + length + "Content-Length: 9\r\n", 400},
      {"a length list", "POST /game_center.php HTTP/1.1\r\nContent-Length: 9, 9\r\n", 400},
      {"length and chunks",
       "POST /game_center.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n" + length, 400},
      {"gzip transfer", "POST /game_center.php HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n",
       501},
      {"chunked run report", "POST /game_center.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n",
       411},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawConnection connection(service_->port());
    connection.send(c.head + "Host: x\r\n\r\n");
    // The answer comes before a byte of the body; the body that follows goes nowhere.
    const std::string answer = connection.answer(10s);
    EXPECT_EQ(status_of(answer), c.status) << answer;
    for (int i = 0; i < 30 && connection.send(bomb); ++i) {
    }
  }
  // The same length twice is one length.
  EXPECT_EQ(ask("POST /game_center.php HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                std::to_string(report.size()) +
                "\r\nContent-Length: " + std::to_string(report.size()) + "\r\n\r\n" + report),
            200);
  EXPECT_LT(peak(), kMemoryBound);
  EXPECT_EQ(client().post("/game_center.php", report).body, "2");
}

TEST_F(AttackTest, NothingAfterAClosedFormIsKept) {
  start({}, true);
  const std::string package = package_bytes({{"environment.txt", std::string(500, 'f')}});
  const std::string chunk(1 << 20, '-');
  // With a length: the form is closed, then 200 MiB of something else up to that length. The
  // package is taken, and what followed its form is read and dropped.
  {
    const std::string closed = form("XyZ", "after.env", package);
    const uint64_t filler = 200ull << 20;
    RawConnection c(service_->port());
    c.send(
        upload_head("XyZ", "Content-Length: " + std::to_string(closed.size() + filler) + "\r\n") +
        closed);
    for (uint64_t sent = 0; sent < filler && c.send(chunk); sent += chunk.size()) {
    }
    const std::string answer = c.answer(20s);
    EXPECT_EQ(status_of(answer), 200) << answer;
  }
  // Chunked, so that no length refuses it first: the form closes, then more than the upload
  // limit follows, every byte of it counted.
  {
    const std::string closed = form("XyZ", "chunked.env", package);
    RawConnection c(service_->port());
    auto chunk_of = [](const std::string& data) {
      char size[32];
      std::snprintf(size, sizeof size, "%zx\r\n", data.size());
      return size + data + "\r\n";
    };
    c.send(upload_head("XyZ", "Transfer-Encoding: chunked\r\n") + chunk_of(closed));
    const std::string more = chunk_of(chunk);
    for (int i = 0; i < 300 && c.send(more); ++i) {
    }
    const std::string answer = c.answer(20s);
    EXPECT_EQ(status_of(answer), 413) << answer;
  }
  EXPECT_LT(peak(), kMemoryBound);
  EXPECT_EQ(names_in(incoming_), std::vector<std::string>{"after.env"});
  EXPECT_EQ(read_file(incoming_ / "after.env"), package);
}

TEST_F(AttackTest, SlowTransfersRunOutOfTimeAndSteadyOnesDoNot) {
  start({"--request-timeout", "2", "--min-rate", "64K"}, true);
  const std::string package = package_bytes({{"environment.txt", std::string(3 << 20, 's')}});
  const std::string body = form("b0", "steady.env", package);
  const std::string head =
      upload_head("b0", "Content-Length: " + std::to_string(body.size()) + "\r\n");
  // A trickle that claims 3 MiB: a byte every 200 ms, closed within the time-out and a moment.
  std::thread trickle([&] {
    RawConnection c(service_->port(), "127.0.0.2");
    c.send(head);
    const auto began = std::chrono::steady_clock::now();
    bool closed = false;
    for (size_t i = 0; i < body.size() && !closed; ++i) {
      c.send(body.substr(i, 1));
      closed = c.closed_within(200ms);
    }
    EXPECT_TRUE(closed);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
  });
  // 3 MiB at about 1 MiB a second: longer than the time-out, faster than the minimum rate.
  RawConnection steady(service_->port(), "127.0.0.3");
  steady.send(head);
  for (size_t at = 0; at < body.size(); at += 64 * 1024) {
    steady.send(body.substr(at, 64 * 1024));
    std::this_thread::sleep_for(60ms);
  }
  const std::string answer = steady.answer(10s);
  EXPECT_EQ(status_of(answer), 200) << answer;
  trickle.join();
  EXPECT_EQ(names_in(incoming_), std::vector<std::string>{"steady.env"});
}

TEST_F(AttackTest, OneAddressCannotTakeEveryWorkerOrConnection) {
  start({"--threads", "8", "--client-connections", "4", "--max-connections", "300",
         "--request-timeout", "3"},
        true);
  // 64 connections from one address, each starting a request head and then sending nothing:
  // only 4 are kept, which leaves workers for everyone else.
  std::vector<std::unique_ptr<RawConnection>> hog;
  for (int i = 0; i < 64; ++i) {
    hog.push_back(std::make_unique<RawConnection>(service_->port(), "127.0.0.2"));
    hog.back()->send("POST /game_center.php HTTP/1.1\r\nHost: x\r\n");
  }
  int kept = 0;
  for (auto& c : hog) kept += c->closed_within(50ms) ? 0 : 1;
  EXPECT_EQ(kept, 4);
  EXPECT_EQ(report_from("127.0.0.9"), 200);

  // 400 idle connections, 4 from each of 100 addresses, over a total of 300: the ones idle for
  // longest make room for newcomers, and the service still answers at once.
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int a = 0; a < 100; ++a) {
    for (int i = 0; i < 4; ++i) {
      idle.push_back(
          std::make_unique<RawConnection>(service_->port(), "127.0.1." + std::to_string(a + 1)));
    }
  }
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(report_from("127.0.0.10"), 200);
  EXPECT_EQ(report_from("127.0.0.11"), 200);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
  EXPECT_LT(peak(), kMemoryBound);
}

// Over TLS, the handshake and keep-alive: connections that send a request now and then, and
// connections that never say anything, hold no worker between requests.
TEST_F(AttackTest, KeepAliveAndSilentConnectionsHoldNoWorker) {
  start({"--threads", "4", "--client-connections", "1000"});
  std::atomic<bool> done{false};
  std::vector<std::thread> keep_alive;
  for (int t = 0; t < 64; ++t) {
    keep_alive.emplace_back([&] {
      auto client = new_client();
      while (!done) {
        client->post("/envslist.php", "");
        for (int i = 0; i < 10 && !done; ++i) std::this_thread::sleep_for(100ms);
      }
    });
  }
  std::vector<std::unique_ptr<RawConnection>> silent;
  for (int i = 0; i < 400; ++i) {
    silent.push_back(std::make_unique<RawConnection>(service_->port()));
  }
  std::this_thread::sleep_for(300ms);
  for (int probe = 0; probe < 3; ++probe) {
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(report("gamename=" + kGame), std::to_string(probe + 1));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
  }
  done = true;
  for (auto& thread : keep_alive) thread.join();
  EXPECT_LT(peak(), kMemoryBound);
}

TEST_F(AttackTest, UploadsInProgressAreLimitedPerClient) {
  start({"--client-uploads", "1"}, true);
  const std::string package = package_bytes({{"environment.txt", std::string(500, 'u')}});
  const std::string body = form("b1", "second.env", package);
  const std::string head =
      upload_head("b1", "Content-Length: " + std::to_string(body.size()) + "\r\n");
  // One upload from 127.0.0.2 in progress, its body half sent.
  RawConnection first(service_->port(), "127.0.0.2");
  first.send(head + body.substr(0, body.size() / 2));
  // In progress once its file is being written (the service has counted it by then).
  auto writing = [&] {
    const auto names = names_in(incoming_);
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& name) { return name.starts_with(".upload-"); });
  };
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!writing() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(writing());
  EXPECT_EQ(ask(head + body, "127.0.0.2"), 429);
  EXPECT_EQ(ask(head + body, "127.0.0.3"), 200);  // another client
  first.send(body.substr(body.size() / 2));
  EXPECT_EQ(status_of(first.answer(10s)), 409);  // second.env is waiting for review now
}

TEST_F(AttackTest, TheUploadFolderHasAQuotaAndRunReportsGoOn) {
  const std::string small = package_bytes({{"environment.txt", std::string(2000, 'q')}});
  const std::string big = package_bytes({{"environment.txt", std::string(40000, 'Q')}});
  struct Case {
    std::vector<std::string> options;
    std::vector<std::pair<std::string, std::string>> uploads;  // the last one is refused
  };
  const std::vector<Case> cases = {
      {{"--upload-files", "2"}, {{"a.env", small}, {"b.env", small}, {"c.env", small}}},
      {{"--upload-quota", "30K"}, {{"a.env", small}, {"b.env", big}}},
      // A floor of free space that no disk here has: nothing is taken, runs are still counted.
      {{"--min-free", "1048576G"}, {{"a.env", small}}},
  };
  int runs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front());
    fs::remove_all(incoming_);
    fs::create_directories(incoming_);
    start(c.options);
    for (size_t i = 0; i < c.uploads.size(); ++i) {
      const HttpAnswer answer =
          client().upload("/uploadenv.php", c.uploads[i].first, c.uploads[i].second);
      const bool last = i + 1 == c.uploads.size();
      EXPECT_EQ(answer.status, last ? 507 : 200) << c.uploads[i].first;
      if (last) EXPECT_NE(answer.body.find("no room for uploads"), std::string::npos);
    }
    EXPECT_EQ(names_in(incoming_).size(), c.uploads.size() - 1);
    EXPECT_EQ(report("gamename=" + kGame), std::to_string(++runs));
  }
}

TEST_F(AttackTest, PackagesWithTooManyEntriesAreRefusedQuickly) {
  start({"--max-upload", "4M"});
  auto empty_entries = [](size_t count) {
    std::vector<std::pair<std::string, std::string>> entries(count, {"e", ""});
    return package_bytes(entries);
  };
  const HttpAnswer many = client().upload("/uploadenv.php", "many.env", empty_entries(65537));
  EXPECT_EQ(many.status, 400);
  EXPECT_NE(many.body.find("at most 65536 files"), std::string::npos) << many.body;
  EXPECT_EQ(client().upload("/uploadenv.php", "full.env", empty_entries(65536)).status, 200);
  EXPECT_EQ(names_in(incoming_), std::vector<std::string>{"full.env"});
}

TEST_F(AttackTest, TheRunCounterTakesOnlyKnownOrBoundedNames) {
  start({"--max-programs", "3"});
  for (const char* game : {"one", "two", "three"})
    EXPECT_EQ(report(std::string("gamename=") + game), "1");
  const HttpAnswer fourth = client().post("/game_center.php", "gamename=four");
  EXPECT_EQ(fourth.status, 403);
  EXPECT_EQ(fourth.body, "0");
  EXPECT_EQ(report("gamename=two"), "2");  // the known ones are still counted

  start({"--program-id", kGame});
  EXPECT_EQ(client().post("/game_center.php", "gamename=one").status, 403);
  EXPECT_EQ(report("gamename=" + kGame), "1");
  EXPECT_EQ(report("gamename=" + kGame), "2");
}

TEST_F(AttackTest, NamesThatReadAsAnotherOrAsAnOptionAreRefused) {
  start();
  const std::string package = package_bytes({{"environment.txt", std::string(300, 'n')}});
  const std::vector<std::pair<std::string, long>> cases = {
      {std::string(251, 'a') + ".env", 200},   // 255 bytes
      {std::string(252, 'a') + ".env", 400},   // 256 bytes
      {"evil\xe2\x80\xaevne.env", 400},        // a right-to-left override
      {"\xe2\x81\xa6x\xe2\x81\xa9.env", 400},  // an isolate
      {"-rf.env", 400},
      {"..env", 400},
      {"a..env", 400},
      {"ok-name.env", 200},
  };
  for (const auto& [name, status] : cases) {
    EXPECT_EQ(client().upload("/uploadenv.php", name, package).status, status) << name;
  }
  EXPECT_EQ(names_in(incoming_).size(), 2u);
}

TEST_F(AttackTest, SymbolicLinksAreServedOnlyInsideThePackagesFolder) {
  fs::create_directories(packages_ / "sub");
  testing::write_file(packages_ / "sub" / "inner.env", "inside");
  testing::write_file(root_ / "secret.env", "outside");
  fs::create_symlink("sub/inner.env", packages_ / "relative.env");
  fs::create_symlink(packages_ / "castle.env", packages_ / "absolute.env");
  fs::create_symlink(root_ / "secret.env", packages_ / "escape.env");
  fs::create_symlink("../secret.env", packages_ / "climb.env");
  start();
  const std::string listed = client().post("/envslist.php", "").body;
  for (const char* name : {"relative.env", "absolute.env"}) {
    EXPECT_NE(listed.find(name), std::string::npos) << listed;
  }
  for (const char* name : {"escape.env", "climb.env"}) {
    EXPECT_EQ(listed.find(name), std::string::npos) << listed;
    EXPECT_EQ(client().get(std::string("/official/") + name).status, 404) << name;
  }
  EXPECT_EQ(client().get("/official/relative.env").body, "inside");
  EXPECT_EQ(client().get("/official/absolute.env").body, castle_);
}

}  // namespace
}  // namespace ambiora
