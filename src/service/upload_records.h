#pragma once
// The record of good uploads (name, size, SHA-256, time, and whether it was published at once),
// on a database connection of its own, shared by the threads that receive uploads.
#include <memory>
#include <mutex>
#include <string>

#include "service/record_store.h"

namespace ambiora {

class UploadRecords {
 public:
  static std::unique_ptr<UploadRecords> open(const std::string& db, std::string& error);
  // Commits one record; false (and error set) when the database failed.
  bool add(const UploadRecord& record, std::string& error);

 private:
  UploadRecords() = default;
  std::mutex mutex_;
  std::unique_ptr<RecordStore> store_;
};

}  // namespace ambiora
