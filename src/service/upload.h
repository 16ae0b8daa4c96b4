#pragma once
// Uploads of packages (POST /uploadenv.php, multipart). The body is read off the connection as
// it arrives (request_body.h, multipart.h): the file is hashed, counted and written to a
// temporary file on the way, never held in memory; then checked, synced, and only then linked
// to its name in the incoming folder (or the packages folder with --publish-uploads), which
// never replaces a file of that name. Temporary files are named ".upload-XXXXXX.part" in the
// folder they are meant for: no package name has that form, so the catalogue, the downloads
// and publishing never take one, and those left by a killed service are removed at the next
// start.
#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "service/request_body.h"
#include "service/upload_records.h"

namespace ambiora {

struct UploadSettings {
  std::filesystem::path incoming_dir;
  std::filesystem::path packages_dir;
  uint64_t max_upload = 0;
  bool publish = false;
  uint64_t max_entries = 65536;
  // The folder uploads go to: bytes and files it may hold, and the free space below which
  // uploads stop.
  uint64_t quota_bytes = UINT64_MAX;
  uint64_t quota_files = UINT64_MAX;
  uint64_t min_free = 0;
  size_t per_client = 2;  // uploads in progress from one client
  const std::filesystem::path& target_dir() const { return publish ? packages_dir : incoming_dir; }
};

enum class UploadOutcome {
  Received,          // in the incoming folder
  Published,         // in the packages folder
  NotForm,           // not a multipart form
  NoFile,            // no file in the form
  SecondFile,        // more than one file
  BadName,           // not a plain name ending in ".env"
  TooLarge,          // over --max-upload
  NotPackage,        // not a well-formed package
  TooManyEntries,    // a package with more entries than --max-entries
  AlreadyPublished,  // --publish-uploads, and that name is published already
  AlreadyWaiting,    // a package of that name waits for review in the incoming folder
  Busy,              // this client has as many uploads in progress as it may
  NoRoom,            // the upload folder's quota, or the free space floor, is reached
  Incomplete,        // the body ended early or was malformed
  Failed,            // the server could not store it
};

struct UploadResult {
  static UploadResult of(UploadOutcome what) {
    UploadResult result;
    result.outcome = what;
    return result;
  }
  UploadOutcome outcome = UploadOutcome::Failed;
  std::string name;  // the file name sent, when one was
  uint64_t size = 0;
  std::string sha256;
  std::string error;  // for Failed: what went wrong, for the log
};

// What the uploads in progress share: how many each client has, and the bytes each has written
// so far, which count against the quota along with what the folder held at the last look.
class UploadGate {
 public:
  explicit UploadGate(const UploadSettings& settings) : settings_(settings) {}
  // Admits one more upload from client; false when it has as many in progress as it may.
  bool enter(const std::string& client);
  void leave(const std::string& client);

  // A new file in the folder, expected to grow to at least `expected` bytes: false when the
  // folder has no room for it (quota of files or bytes, or the free space floor).
  bool start(const std::string& temp_name, uint64_t expected);
  // The file has `written` bytes now: false when that is past the quota or the floor.
  bool grow(const std::string& temp_name, uint64_t written);
  void finish(const std::string& temp_name);

 private:
  bool above_floor(uint64_t more) const;

  const UploadSettings& settings_;
  std::mutex mutex_;
  std::map<std::string, size_t> per_client_;
  std::map<std::string, uint64_t> writing_;  // temporary file name: bytes written
  uint64_t writing_bytes_ = 0;               // their sum
  uint64_t folder_bytes_ = 0;                // what else the folder held at the last start()
};

// True for the names of upload temporary files.
bool is_upload_temp_name(std::string_view name);
// Removes the upload temporary files in dir; how many were removed.
int remove_stale_uploads(const std::filesystem::path& dir);

// Reads the request body and stores the package; the caller answers. client names the sender
// for the per-client limit.
UploadResult receive_upload(const httplib::Request& req, RequestBody& body,
                            const std::string& client, const UploadSettings& settings,
                            UploadGate& gate, UploadRecords& records);

}  // namespace ambiora
