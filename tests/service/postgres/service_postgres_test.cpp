// ambiora-service on PostgreSQL: a throw-away cluster made by the test, one service and then
// two services sharing it and one packages folder behind nginx as a load balancer, with 200
// clients reporting runs while one service is killed.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "nginx_server.h"
#include "service_fixture.h"

namespace ambiora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HttpAnswer;
using testing::HttpsClient;
using testing::kGame;
using testing::names_in;
using testing::package_bytes;
using testing::ServiceProcess;

std::string run_script(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  if (::pclose(pipe) != 0) return {};
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

class PostgresCluster {
 public:
  PostgresCluster() {
    char dir[] = "/tmp/ambiora-postgres-XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    uri_ = run_script(script("start"));
  }
  ~PostgresCluster() {
    if (!uri_.empty()) stop();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  const std::string& uri() const { return uri_; }
  bool stop() { return !uri_.empty() && std::system(script("stop").c_str()) == 0; }
  bool restart() { return std::system(script("restart").c_str()) == 0; }

  // The single value a query answers, as text; empty on failure.
  std::string query(const std::string& sql) const {
    PGconn* conn = PQconnectdb(uri_.c_str());
    std::string value;
    if (PQstatus(conn) == CONNECTION_OK) {
      PGresult* result = PQexec(conn, sql.c_str());
      if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1) {
        value = PQgetvalue(result, 0, 0);
      }
      PQclear(result);
    }
    PQfinish(conn);
    return value;
  }

 private:
  std::string script(const char* command) const {
    return std::string("'") + AMBIORA_POSTGRES_CLUSTER + "' " + command + " '" + dir_.string() +
           "'";
  }
  fs::path dir_;
  std::string uri_;
};

std::string balancer_url(const testing::NginxServer& nginx) {
  return "http://127.0.0.1:" + std::to_string(nginx.port());
}

// nginx in front of the services, spreading requests over them, plain HTTP on 127.0.0.1.
std::unique_ptr<testing::NginxServer> start_balancer(const fs::path& dir,
                                                     const std::vector<int>& upstream_ports,
                                                     std::string& error) {
  std::string servers;
  for (int port : upstream_ports)
    servers += "    server 127.0.0.1:" + std::to_string(port) + " max_fails=1 fail_timeout=30s;\n";
  auto nginx = testing::NginxServer::start(
      dir,
      [&](int port) {
        return "  access_log off;\n"
               "  upstream ambiora {\n" +
               servers +
               "    keepalive 64;\n  }\n"
               "  server {\n"
               "    listen 127.0.0.1:" +
               std::to_string(port) +
               ";\n"
               "    location / {\n"
               "      proxy_pass http://ambiora;\n"
               "      proxy_http_version 1.1;\n"
               "      proxy_set_header Connection \"\";\n"
               "      proxy_set_header X-Real-IP $remote_addr;\n"
               "      proxy_request_buffering off;\n"
               "    }\n"
               "  }\n";
      },
      error);
  // Ready once it answers (with anything: a service behind it may still be starting).
  for (int i = 0; i < 100 && nginx; ++i) {
    HttpsClient probe(balancer_url(*nginx), "");
    if (probe.post("/envslist.php", "").status != 0) break;
    std::this_thread::sleep_for(50ms);
  }
  return nginx;
}

class PostgresServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(cluster_.uri().empty()) << "no PostgreSQL cluster could be made";
    char root[] = "/tmp/ambiora-service-pg-XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    root_ = root;
    fs::create_directories(root_ / "packages");
    fs::create_directories(root_ / "incoming");
  }
  void TearDown() override { fs::remove_all(root_); }

  std::unique_ptr<ServiceProcess> start_service(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--packages", (root_ / "packages").string(),
                                     "--incoming", (root_ / "incoming").string(),
                                     "--db",       cluster_.uri()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string error;
    auto service = ServiceProcess::start(args, nullptr, error);
    EXPECT_TRUE(service) << error;
    return service;
  }

  PostgresCluster cluster_;
  fs::path root_;
};

TEST_F(PostgresServiceTest, CountsAndUploadsLiveInPostgres) {
  auto service = start_service();
  ASSERT_TRUE(service);
  HttpsClient client(service->base_url(), "");
  EXPECT_EQ(client.post("/game_center.php", "gamename=" + kGame).body, "1");
  EXPECT_EQ(client.post("/game_center.php", "gamename=" + kGame).body, "2");
  const std::string forest = package_bytes({{"environment.txt", std::string(500, 'f')}});
  EXPECT_EQ(client.upload("/uploadenv.php", "forest.env", forest).status, 200);
  EXPECT_EQ(cluster_.query("SELECT name || ' ' || size || ' ' || published FROM uploads"),
            "forest.env " + std::to_string(forest.size()) + " 0");
  EXPECT_EQ(cluster_.query("SELECT runs FROM run_counts WHERE game = '" + kGame + "'"), "2");

  // Killed, then started again on the same database: nothing answered is lost.
  service->kill_now();
  service = start_service();
  ASSERT_TRUE(service);
  HttpsClient again(service->base_url(), "");
  EXPECT_EQ(again.post("/game_center.php", "gamename=" + kGame).body, "3");

  // The database goes away: nothing is answered as counted, and the log says why; once it is
  // back, counting goes on where it was.
  ASSERT_TRUE(cluster_.stop());
  const HttpAnswer down = again.post("/game_center.php", "gamename=" + kGame);
  EXPECT_EQ(down.status, 503);
  EXPECT_EQ(down.body, "");
  const std::string log = service->log();
  const size_t said = log.find("a run report could not be committed: ");
  ASSERT_NE(said, std::string::npos) << log;
  EXPECT_GT(log.find('\n', said) - said,
            std::string("a run report could not be committed: ").size())
      << log;
  ASSERT_TRUE(cluster_.restart());
  EXPECT_EQ(again.post("/game_center.php", "gamename=" + kGame).body, "4");
}

// Reports from `clients` threads, `each` reports a thread, through url; every answered total.
std::vector<long> burst(const std::string& url, int clients, int each,
                        const std::function<void(int answered)>& on_progress = {}) {
  std::vector<std::vector<long>> answers(static_cast<size_t>(clients));
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < clients; ++t) {
    threads.emplace_back([&, t] {
      HttpsClient client(url, "");
      for (int i = 0; i < each; ++i) {
        const HttpAnswer answer = client.post("/game_center.php", "gamename=" + kGame);
        if (answer.status == 200) {
          answers[size_t(t)].push_back(std::stol(answer.body));
          const int now = ++answered;
          if (on_progress) on_progress(now);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  std::vector<long> all;
  for (const auto& some : answers) all.insert(all.end(), some.begin(), some.end());
  std::sort(all.begin(), all.end());
  return all;
}

TEST_F(PostgresServiceTest, TwoServicesBehindNginxLoseNoReportAndNeverRepeatATotal) {
  // 200 clients and the connections behind them need more descriptors than a shell's default.
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);

  const std::vector<std::string> behind_proxy = {"--trusted-proxy", "127.0.0.1"};
  auto first = start_service(behind_proxy);
  auto second = start_service(behind_proxy);
  ASSERT_TRUE(first && second);
  std::string error;
  auto nginx = start_balancer(root_ / "nginx", {first->port(), second->port()}, error);
  ASSERT_TRUE(nginx) << error;
  const std::string url = balancer_url(*nginx);

  // 20,000 reports from 200 clients: each answered, each total once, all of them counted.
  constexpr int kClients = 200;
  constexpr int kEach = 100;
  const std::vector<long> calm = burst(url, kClients, kEach);
  ASSERT_EQ(calm.size(), size_t(kClients * kEach)) << nginx->log();
  for (size_t i = 0; i < calm.size(); ++i) ASSERT_EQ(calm[i], long(i + 1));
  EXPECT_EQ(cluster_.query("SELECT runs FROM run_counts"), std::to_string(kClients * kEach));

  // The same again, and one service is killed a quarter of the way in: what was answered is
  // counted, no total is answered twice, and the other service answers the rest.
  std::once_flag killed;
  const std::vector<long> rough = burst(url, kClients, kEach, [&](int answered) {
    if (answered >= kClients * kEach / 4) std::call_once(killed, [&] { first->kill_now(); });
  });
  EXPECT_TRUE(std::adjacent_find(rough.begin(), rough.end()) == rough.end());
  ASSERT_FALSE(rough.empty());
  EXPECT_GT(rough.front(), long(kClients * kEach));
  const long counted = std::stol(cluster_.query("SELECT runs FROM run_counts"));
  EXPECT_GE(counted, long(kClients * kEach) + long(rough.size()));
  EXPECT_LE(rough.back(), counted);
  // Most reports went through the service that was left.
  EXPECT_GT(rough.size(), size_t(kClients * kEach * 9 / 10)) << nginx->log();
  EXPECT_TRUE(names_in(root_ / "incoming").empty());
}

}  // namespace
}  // namespace ambiora
