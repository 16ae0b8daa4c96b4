#pragma once
// The service's test fixture: ambiora-service on this test's own packages folder, incoming
// folder and SQLite database, over HTTPS with a throw-away CA (or plain HTTP), restarted at will.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "https_client.h"
#include "package_bytes.h"
#include "service_process.h"

namespace ambiora::testing {

namespace fs = std::filesystem;

inline const std::string kGame = "ABCdef0123456789ABCdef0123456789ABCD";  // 36 letters and digits

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every name in dir, sorted.
inline std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string sha256_hex(const std::string& bytes) {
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
inline std::vector<std::string> upload_rows(const fs::path& db_path) {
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
    db_ = (root_ / "service.db").string();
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
    std::vector<std::string> args = {
        "--packages", packages_.string(), "--incoming", incoming_.string(), "--db", db_};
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
  std::string db_;  // the service's --db
  std::string castle_;
  std::unique_ptr<ServiceProcess> service_;
  std::unique_ptr<HttpsClient> client_;
};

}  // namespace ambiora::testing
