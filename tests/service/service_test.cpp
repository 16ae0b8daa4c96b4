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
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "https_client.h"
#include "package_bytes.h"
#include "service_process.h"

namespace ambiora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HttpAnswer;
using testing::HttpsClient;
using testing::package_bytes;
using testing::ServiceProcess;
using testing::TestCa;

const std::string kGame = "ABCdef0123456789ABCdef0123456789ABCD";  // 36 letters and digits

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every name in dir, sorted.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  std::string text;
  char pair[3];
  for (unsigned i = 0; i < size; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    text += pair;
  }
  return text;
}

// The uploads table as "name size sha256 published" lines.
std::vector<std::string> upload_rows(const fs::path& db_path) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT name, size, sha256, published FROM uploads ORDER BY id", -1,
                       &stmt, nullptr);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int column = 0; column < 4; ++column) {
        row += (column ? " " : "") +
               std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
      }
      rows.push_back(row);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return rows;
}

class ServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ca_root_ = fs::temp_directory_path() / ("ambiora-ca-" + std::to_string(::getpid()));
    ca_ = TestCa::make(ca_root_);
  }
  static void TearDownTestSuite() { fs::remove_all(ca_root_); }

  void SetUp() override {
    ASSERT_TRUE(ca_) << "make_test_ca.sh failed";
    char root[] = "/tmp/ambiora-service-test-XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    root_ = root;
    packages_ = root_ / "packages";
    incoming_ = root_ / "incoming";
    fs::create_directories(packages_);
    fs::create_directories(incoming_);
    castle_ = package_bytes(
        {{"environment.txt", std::string(100, 'x')}, {"wind.ogg", std::string(2000, 'w')}});
    write_file(packages_ / "castle.env", castle_);
  }

  void TearDown() override {
    client_.reset();
    service_.reset();
    fs::remove_all(root_);
  }

  // Starts (or starts again) the service on this test's folders and database.
  void start(std::vector<std::string> extra = {}, bool plain = false) {
    client_.reset();
    service_.reset();
    std::vector<std::string> args = {"--packages", packages_.string(),
                                     "--incoming", incoming_.string(),
                                     "--db",       (root_ / "service.db").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string error;
    service_ = ServiceProcess::start(args, plain ? nullptr : &*ca_, error);
    ASSERT_TRUE(service_) << error;
    client_ = new_client();
  }

  std::unique_ptr<HttpsClient> new_client() const {
    return std::make_unique<HttpsClient>(
        service_->base_url(),
        service_->base_url().starts_with("https") ? ca_->ca_pem().string() : std::string());
  }

  HttpsClient& client() { return *client_; }
  std::string report(const std::string& body) {
    return client().post("/game_center.php", body).body;
  }

  static inline fs::path ca_root_;
  static inline std::optional<TestCa> ca_;
  fs::path root_, packages_, incoming_;
  std::string castle_;
  std::unique_ptr<ServiceProcess> service_;
  std::unique_ptr<HttpsClient> client_;
};

TEST_F(ServiceTest, CatalogueListsThePackagesFolderInNameOrder) {
  write_file(packages_ / "b.env", std::string(10, 'b'));
  write_file(packages_ / "caf\xc3\xa9.env", "abc");
  // Left out: not packages, names the program would refuse or fetch wrongly, not files.
  for (const char* name : {"notes.txt", ".env", "a\\b.env", "x..y.env", "tab\tname.env",
                           "x.envy.env", "a++b.env", "bad\xff.env", ".upload-Ab12Cd.part"}) {
    write_file(packages_ / name, "left out");
  }
  fs::create_directory(packages_ / "folder.env");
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
}

TEST_F(ServiceTest, DownloadsServeOnlyPackagesOfTheFolder) {
  write_file(root_ / "secret.env", "outside the packages folder");
  write_file(packages_ / "notes.txt", "not a package");
  fs::create_directory(packages_ / "folder.env");
  ASSERT_EQ(::mkfifo((packages_ / "pipe.env").c_str(), 0644), 0);
  start();

  const std::string size = std::to_string(castle_.size());
  const std::string last = std::to_string(castle_.size() - 1);
  struct Case {
    std::string method, path, range;
    long status;
    std::string body;           // checked for 200 and 206
    std::string content_range;  // checked for 206
  };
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
    HttpAnswer answer = c.method == "HEAD"   ? client().head(c.path)
                        : c.method == "POST" ? client().post(c.path, "")
                                             : client().get(c.path, c.range);
    ASSERT_EQ(answer.error, CURLE_OK) << curl_easy_strerror(answer.error);
    EXPECT_EQ(answer.status, c.status);
    if (c.status == 200) EXPECT_EQ(answer.headers.at("content-length"), size);
    if (c.status == 200 || c.status == 206) EXPECT_EQ(answer.body, c.body);
    if (c.status == 206 || c.status == 416) {
      EXPECT_EQ(answer.headers["content-range"], c.content_range);
    }
  }
}

}  // namespace
}  // namespace ambiora
