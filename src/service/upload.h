#pragma once
// Uploads of packages (POST /uploadenv.php, multipart). The file is streamed into a temporary
// file as it arrives (hashed and counted on the way, never held in memory), checked, synced,
// and only then renamed to its name: the incoming folder, or the packages folder with
// --publish-uploads. Temporary files are named ".upload-XXXXXX.part" in the folder they are
// meant for: no package name has that form, so the catalogue, the downloads and publishing
// never take one, and those left by a killed service are removed at the next start.
#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "service/upload_records.h"

namespace ambiora {

struct UploadSettings {
  std::filesystem::path incoming_dir;
  std::filesystem::path packages_dir;
  uint64_t max_upload = 0;
  bool publish = false;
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
  AlreadyPublished,  // --publish-uploads, and that name is published already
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
};

// True for the names of upload temporary files.
bool is_upload_temp_name(std::string_view name);
// Removes the upload temporary files in dir; how many were removed.
int remove_stale_uploads(const std::filesystem::path& dir);

// Reads the request body through reader and stores the package; the caller answers.
UploadResult receive_upload(const httplib::Request& req, const httplib::ContentReader& reader,
                            const UploadSettings& settings, UploadRecords& records);

}  // namespace ambiora
