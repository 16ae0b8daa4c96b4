/*
 * Stores a row for each finished upload in SQLite and supplies the time stamp that goes into it.
 * Calls to add take turns on one connection under mutex_.
 */
#include "service/upload_records.h"

#include <ctime>

#include "service/database.h"

namespace ambiora {

std::unique_ptr<UploadRecords> UploadRecords::open(const std::string& db_path, std::string& error) {
  std::unique_ptr<UploadRecords> records(new UploadRecords());
  records->db_ = Database::open(db_path, error);
  if (!records->db_) return nullptr;
  return records;
}

// Defined here because the header only declares Database, and unique_ptr needs the full type to
// delete it.
UploadRecords::~UploadRecords() = default;

// The first failing step skips the rest. No transaction is opened here, so SQLite commits the
// insert by itself.
bool UploadRecords::add(const UploadRecord& record) {
  std::lock_guard lock(mutex_);
  Statement insert(*db_,
                   "INSERT INTO uploads(name, size, sha256, received_at, published) "
                   "VALUES(?1, ?2, ?3, ?4, ?5)");
  return insert.valid() && insert.bind(1, record.name) && insert.bind(2, int64_t(record.size)) &&
         insert.bind(3, record.sha256) && insert.bind(4, record.received_at) &&
         insert.bind(5, int64_t(record.published ? 1 : 0)) && insert.step() == SQLITE_DONE;
}

std::string utc_timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

}  // namespace ambiora
