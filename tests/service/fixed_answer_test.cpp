// Fixed answers given by the connection layer against the same answer given through httplib's
// routing: two servers in this process, one with the fixed answer, one with httplib handlers as
// the service had them, fed the same bytes. Every byte of what comes back, and whether the
// connection stays open, must agree. httplib's logger, which it calls for each answer it writes,
// shows which requests the connection layer answered itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "raw_http.h"
#include "service/catalogue.h"
#include "service/guarded_server.h"

namespace ambiora {
namespace {

using namespace std::chrono_literals;
using testing::RawConnection;

constexpr const char* kType = "text/plain; charset=utf-8";

// What both servers answer /list with; nullptr: the folder could not be read (500).
class Body {
 public:
  void set(std::shared_ptr<const std::string> body) {
    std::lock_guard lock(mutex_);
    body_ = std::move(body);
  }
  std::shared_ptr<const std::string> get() {
    std::lock_guard lock(mutex_);
    return body_;
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<const std::string> body_;
};

class RunningServer {
 public:
  RunningServer(Body& body, bool fixed) : server_(nullptr, ConnectionLimits{}) {
    server_.set_keep_alive_timeout(5);
    server_.set_keep_alive_max_count(3);
    server_.set_logger([this](const httplib::Request&, const httplib::Response&) { ++logged_; });
    if (fixed) {
      server_.set_fixed_answer("/list", kType, [&body] { return body.get(); });
    } else {
      auto handler = [&body](const httplib::Request&, httplib::Response& res) {
        if (auto text = body.get()) {
          res.set_content(*text, kType);
        } else {
          res.status = 500;
        }
      };
      server_.Get("/list", handler);
      server_.Post("/list", handler);
    }
    port_ = server_.bind("127.0.0.1", 0);
    thread_ = std::thread([this] { server_.serve(); });
    while (!server_.serving()) std::this_thread::sleep_for(1ms);
  }
  ~RunningServer() {
    server_.stop_gracefully();
    thread_.join();
  }

  int port() const { return port_; }
  int logged() const { return logged_; }

 private:
  GuardedServer server_;
  std::atomic<int> logged_{0};
  int port_ = 0;
  std::thread thread_;
};

struct Exchange {
  std::string answer;
  bool closed = false;
  int through_httplib = 0;  // answers httplib wrote
};

// Sends the request and a last one that asks for the connection to end (when the connection
// is still open for it), and takes everything until the server closes.
Exchange exchange(RunningServer& server, const std::string& request) {
  const int logged = server.logged();
  RawConnection connection(server.port());
  connection.send(request + "GET /last HTTP/1.1\r\nConnection: close\r\n\r\n");
  Exchange result;
  result.closed = connection.closed_within(5s, &result.answer);
  result.through_httplib = server.logged() - logged;
  return result;
}

class FixedAnswerTest : public ::testing::Test {
 protected:
  FixedAnswerTest() { body_.set(std::make_shared<const std::string>("a.env++5\\b.env++300\\")); }

  // Both servers' exchanges; the number of requests the connection layer answered itself.
  int compare(const std::string& request) {
    const Exchange expected = exchange(reference_, request);
    const Exchange got = exchange(fixed_, request);
    EXPECT_EQ(got.answer, expected.answer);
    EXPECT_TRUE(expected.closed);
    EXPECT_EQ(got.closed, expected.closed);
    return expected.through_httplib - got.through_httplib;
  }

  Body body_;
  RunningServer reference_{body_, false};
  RunningServer fixed_{body_, true};
};

TEST_F(FixedAnswerTest, SameBytesAsHttplibForEveryRequest) {
  const std::string get = "GET /list HTTP/1.1\r\nHost: h\r\n\r\n";
  struct Case {
    std::string request;
    int fixed;  // requests answered by the connection layer
  };
  const std::vector<Case> cases = {
      {get, 1},
      {"HEAD /list HTTP/1.1\r\n\r\n", 1},
      // As the program asks for the catalogue.
      {"POST /list HTTP/1.1\r\nHost: h\r\nUser-Agent: a\r\nAccept: */*\r\nContent-Length: 0\r\n"
       "Content-Type: application/x-www-form-urlencoded\r\n\r\n",
       1},
      {"GET /list HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 1},
      {"GET /list HTTP/1.1\r\nConnection: close\r\n\r\n", 1},
      {"GET /list HTTP/1.1\r\nconnection:  close \t\r\n\r\n", 1},
      {"GET /list HTTP/1.1\r\nConnection: Close\r\n\r\n", 1},  // httplib keeps it open
      {"GET /list HTTP/1.1\r\nConnection: keep-alive\r\n\r\n", 1},
      // Pipelined; the third request is the last one a connection may carry.
      {get + "HEAD /list HTTP/1.1\r\n\r\n" + get, 3},
      {get + "GET /list?x=1 HTTP/1.1\r\n\r\n", 1},
      // Left to httplib, which answers them as it always has.
      {"GET /list HTTP/1.0\r\n\r\n", 0},
      {"GET /list HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", 0},
      {"GET /list HTTP/1.1\r\nRange: bytes=0-3\r\n\r\n", 0},
      {"GET /list HTTP/1.1\r\nAccept-Encoding: gzip\r\n\r\n", 0},
      {"GET /list HTTP/1.1\r\nExpect: 100-continue\r\n\r\n", 0},
      {"GET /list?x=1 HTTP/1.1\r\n\r\n", 0},
      {"GET /l%69st HTTP/1.1\r\n\r\n", 0},
      {"GET /list#part HTTP/1.1\r\n\r\n", 0},
      {"GET  /list HTTP/1.1\r\n\r\n", 0},
      {"POST /list HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", 0},
      {"POST /list HTTP/1.1\r\n\r\n", 0},  // no length: refused
      {"GET /list HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 0},
      {"GET /list HTTP/1.1\r\nConnection: %63lose\r\n\r\n", 0},  // httplib decodes it
      {"GET /list HTTP/1.1\r\nConnection: close\r\nConnection: keep-alive\r\n\r\n", 0},
      {"GET /list HTTP/1.1\r\nConnection:\r\n\r\n", 0},
      {"GET /list HTTP/1.1\r\nRange : bytes=0-3\r\n\r\n", 0},
      {"GET /list HTTP/1.1\r\nX-Long: " + std::string(9000, 'l') + "\r\n\r\n", 0},
      {"GET /list HTTP/1.1\nHost: h\n\n", 0},
      {"PUT /list HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 0},
      {"GET /lis HTTP/1.1\r\n\r\n", 0},
  };
  exchange(fixed_, get);  // renders the answer
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 120));
    EXPECT_EQ(compare(c.request), c.fixed);
  }
}

// The answer follows the body: a new body is rendered once and then sent as rendered; a missing
// one is a 500; the old one back is rendered again.
TEST_F(FixedAnswerTest, RenderedAgainWhenTheBodyChanges) {
  const std::string get = "GET /list HTTP/1.1\r\n\r\n";
  const auto first = std::make_shared<const std::string>("first");
  const std::vector<std::shared_ptr<const std::string>> bodies = {
      std::make_shared<const std::string>(std::string(20000, 'x')), nullptr,
      std::make_shared<const std::string>(""), first, first};
  for (const auto& body : bodies) {
    body_.set(body);
    for (int i = 0; i < 3; ++i) {
      const Exchange expected = exchange(reference_, get);
      const Exchange got = exchange(fixed_, get);
      EXPECT_EQ(got.answer, expected.answer);
      EXPECT_NE(expected.answer.find(body ? "200 OK" : "500 Internal"), std::string::npos);
      // After the first request of a body, only the last request goes through httplib.
      if (i > 0) {
        EXPECT_EQ(got.through_httplib, 1);
      }
    }
  }
}

// The catalogue cache takes no lock while nothing changes, yet a package added shows in the very
// next answer, however many threads ask at the same time.
TEST(CatalogueCache, ChangesShowAtOnceWhileOthersAsk) {
  namespace fs = std::filesystem;
  const fs::path root =
      fs::temp_directory_path() / ("catalogue-busy-" + std::to_string(::getpid()));
  const fs::path dir = root / "packages";
  fs::remove_all(root);
  fs::create_directories(dir);
  CatalogueCache cache(dir, std::chrono::hours(1));
  std::atomic<bool> done{false};
  std::vector<std::thread> askers;
  for (int i = 0; i < 4; ++i) {
    askers.emplace_back([&] {
      while (!done) cache.get();
    });
  }
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "p" + std::to_string(1000 + i) + ".env";
    // Written beside the folder and moved in: one notification, which an asker may take.
    std::ofstream(root / name) << "x";
    fs::rename(root / name, dir / name);
    expected += name + "++1\\";
    const auto text = cache.get();
    ASSERT_TRUE(text);
    ASSERT_EQ(*text, expected) << "after " << name;
  }
  done = true;
  for (auto& asker : askers) asker.join();
  fs::remove_all(root);
}

}  // namespace
}  // namespace ambiora
