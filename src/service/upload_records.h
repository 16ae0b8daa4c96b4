#pragma once
// The record of good uploads in SQLite: name, size, SHA-256, time, and whether it was
// published at once.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace ambiora {

class Database;

struct UploadRecord {
  std::string name;
  uint64_t size = 0;
  std::string sha256;       // 64 lower-case hexadecimal characters
  std::string received_at;  // UTC, ISO 8601
  bool published = false;
};

class UploadRecords {
 public:
  static std::unique_ptr<UploadRecords> open(const std::string& db_path, std::string& error);
  ~UploadRecords();
  // Commits one record; false when the database failed.
  bool add(const UploadRecord& record);

 private:
  UploadRecords() = default;
  std::mutex mutex_;
  std::unique_ptr<Database> db_;
};

// Now, as UTC in ISO 8601 ("2024-05-01T12:00:00Z").
std::string utc_timestamp();

}  // namespace ambiora
