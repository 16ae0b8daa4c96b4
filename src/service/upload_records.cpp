/*
 * Wraps one record store so that several threads can add upload records through it.
 */
#include "service/upload_records.h"

namespace ambiora {

std::unique_ptr<UploadRecords> UploadRecords::open(const std::string& db, std::string& error) {
  std::unique_ptr<UploadRecords> records(new UploadRecords());
  records->store_ = open_record_store(db, error);
  if (!records->store_) return nullptr;
  return records;
}

bool UploadRecords::add(const UploadRecord& record, std::string& error) {
  // Also covers last_error(), so the message read belongs to this call's failure.
  std::lock_guard lock(mutex_);
  if (store_->add_upload(record)) return true;
  error = store_->last_error();
  return false;
}

}  // namespace ambiora
