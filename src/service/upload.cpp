/*
 * Takes one multipart upload from the request stream to a stored, recorded package. receive_upload
 * hands the reader's callbacks to a Receiver, which opens a temporary file at the file part, then
 * hashes and writes each chunk. Once reading ends, finish checks the layout, syncs the file, gives
 * it its final name and adds the record. A refusal in a callback stops the reading and is
 * remembered for finish, and the Receiver's destructor removes a temporary file that never got its
 * final name.
 */
#include "service/upload.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "package/layout_check.h"
#include "service/package_names.h"

namespace ambiora {
namespace {

constexpr std::string_view kTempPrefix = ".upload-";
constexpr std::string_view kTempSuffix = ".part";
constexpr uint64_t kMaxFormFields = 64 * 1024;  // bytes of form fields other than the file

// write may take fewer bytes than asked, so the loop goes on from where it stopped; an interrupted
// call is repeated.
bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// A rename or link inside dir lasts only once dir itself is synced.
bool sync_dir(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Two digits per byte, high half first: 0xA5 gives "a5".
std::string hex(const unsigned char* bytes, unsigned size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// One upload in progress: the multipart parts arrive through on_part and on_data.
class Receiver {
 public:
  Receiver(const UploadSettings& settings) : settings_(settings) {}
  // Cleans up after every early return: finish resets fd_ and temp_path_ once the file is closed
  // and in place, so whatever is still set here belongs to an unfinished upload.
  ~Receiver() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
    EVP_MD_CTX_free(sha_);
  }

  bool on_part(const httplib::MultipartFormData& part) {
    // A part without a file name is an ordinary form field; on_data only counts its bytes.
    in_file_ = !part.filename.empty();
    if (!in_file_) return true;
    if (seen_file_) return refuse(UploadOutcome::SecondFile);
    seen_file_ = true;
    result_.name = part.filename;
    // Must come before the name is used: finish appends it to the folder to form the final path.
    if (!is_package_file_name(part.filename)) return refuse(UploadOutcome::BadName);

    // The temporary file is made in the destination folder because link and rename work only
    // within one file system.
    const auto& dir = settings_.publish ? settings_.packages_dir : settings_.incoming_dir;
    std::string path = (dir / (std::string(kTempPrefix) + "XXXXXX" + std::string(kTempSuffix)));
    // Fills in the XXXXXX inside path itself, which is why path is not const; the suffix length, 5
    // for ".part", tells it where they end.
    fd_ = ::mkostemps(path.data(), int(kTempSuffix.size()), O_CLOEXEC);
    if (fd_ < 0) return refuse(UploadOutcome::Failed);
    temp_path_ = path;
    // mkostemps makes the file private; a package is for everyone to read.
    if (::fchmod(fd_, 0644) != 0) return refuse(UploadOutcome::Failed);
    sha_ = EVP_MD_CTX_new();
    if (!sha_ || EVP_DigestInit_ex(sha_, EVP_sha256(), nullptr) != 1) {
      return refuse(UploadOutcome::Failed);
    }
    return true;
  }

  bool on_data(const char* data, size_t size) {
    if (!in_file_) {
      other_bytes_ += size;
      return other_bytes_ <= kMaxFormFields || refuse(UploadOutcome::NoFile);
    }
    // Counted before writing, so the chunk that crosses the limit never reaches the disk. A file
    // of exactly max_upload bytes passes.
    result_.size += size;
    if (result_.size > settings_.max_upload) return refuse(UploadOutcome::TooLarge);
    if (EVP_DigestUpdate(sha_, data, size) != 1 || !write_all(fd_, data, size)) {
      return refuse(UploadOutcome::Failed);
    }
    return true;
  }

  UploadResult finish(bool body_read, UploadRecords& records) {
    // Comes first, since a refusal also makes the reader fail and would otherwise be answered as
    // Incomplete.
    if (refused_) return result_;
    if (!body_read) return outcome(UploadOutcome::Incomplete);
    if (!seen_file_) return outcome(UploadOutcome::NoFile);
    // fd_ is open here: a file part whose temporary file could not be opened has set refused_.
    if (check_package_layout_fd(fd_) != PackageLayout::Good) {
      return outcome(UploadOutcome::NotPackage);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned digest_size = 0;
    // The contents are synced before the final name exists, so a crash cannot leave that name on a
    // half-written file.
    if (EVP_DigestFinal_ex(sha_, digest, &digest_size) != 1 || ::fsync(fd_) != 0) {
      return outcome(UploadOutcome::Failed);
    }
    result_.sha256 = hex(digest, digest_size);
    ::close(fd_);
    fd_ = -1;

    // Into place: a published package is never replaced (link fails when the name exists);
    // a package waiting in the incoming folder is replaced by a newer upload of that name.
    const auto& dir = settings_.publish ? settings_.packages_dir : settings_.incoming_dir;
    const std::filesystem::path final_path = dir / result_.name;
    if (settings_.publish) {
      if (::link(temp_path_.c_str(), final_path.c_str()) != 0) {
        return outcome(errno == EEXIST ? UploadOutcome::AlreadyPublished : UploadOutcome::Failed);
      }
    } else if (::rename(temp_path_.c_str(), final_path.c_str()) != 0) {
      return outcome(UploadOutcome::Failed);
    }
    ::unlink(temp_path_.c_str());  // the link's other name; nothing after a rename
    temp_path_.clear();

    UploadRecord record{result_.name, result_.size, result_.sha256, utc_timestamp(),
                        settings_.publish};
    if (!sync_dir(dir) || !records.add(record)) {
      // Without its record the file would be unaccounted for: take it back.
      ::unlink(final_path.c_str());
      return outcome(UploadOutcome::Failed);
    }
    return outcome(settings_.publish ? UploadOutcome::Published : UploadOutcome::Received);
  }

 private:
  // Returns false so that a callback can pass it straight on, which stops the reader.
  bool refuse(UploadOutcome why) {
    refused_ = true;
    result_.outcome = why;
    return false;
  }
  UploadResult outcome(UploadOutcome what) {
    result_.outcome = what;
    return result_;
  }

  // Only a reference: the settings must outlive the Receiver, as they do in receive_upload.
  const UploadSettings& settings_;
  UploadResult result_;
  bool in_file_ = false;
  bool seen_file_ = false;
  bool refused_ = false;
  uint64_t other_bytes_ = 0;
  int fd_ = -1;
  std::string temp_path_;
  EVP_MD_CTX* sha_ = nullptr;
};

}  // namespace

bool is_upload_temp_name(std::string_view name) {
  return name.starts_with(kTempPrefix) && name.ends_with(kTempSuffix);
}

// Goes by name alone, so it must not run while an upload is in progress in dir, or it would delete
// that upload's file. Answers 0 also when dir cannot be opened.
int remove_stale_uploads(const std::filesystem::path& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(d)) {
    if (is_upload_temp_name(entry->d_name) && ::unlinkat(::dirfd(d), entry->d_name, 0) == 0) {
      ++removed;
    }
  }
  ::closedir(d);
  if (removed > 0) sync_dir(dir);
  return removed;
}

UploadResult receive_upload(const httplib::Request& req, const httplib::ContentReader& reader,
                            const UploadSettings& settings, UploadRecords& records) {
  if (!req.is_multipart_form_data()) return UploadResult::of(UploadOutcome::NotForm);
  Receiver receiver(settings);
  const bool body_read =
      reader([&](const httplib::MultipartFormData& part) { return receiver.on_part(part); },
             [&](const char* data, size_t size) { return receiver.on_data(data, size); });
  return receiver.finish(body_read, records);
}

}  // namespace ambiora
