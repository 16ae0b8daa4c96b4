/*
 * Takes one package from a request body to its final name in a folder. receive_upload admits the
 * client at the gate and feeds the body in chunks to the multipart parser, whose callbacks drive a
 * Receiver that hashes and writes a temporary file. Only a form that arrived whole goes on to the
 * layout check, the sync, the link and the record. A Receiver belongs to one upload, while the
 * gate is shared by all in progress and keeps its counts under one mutex. Destructors remove what
 * is left of the temporary file and give the counts back, however the upload ends.
 */
#include "service/upload.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "package/layout_check.h"
#include "service/guarded_server.h"
#include "service/multipart.h"
#include "service/package_names.h"

namespace ambiora {
namespace {

// on_part builds names from this pair and is_upload_temp_name recognises them by it, so files left
// under a former pair would no longer be found as stale.
constexpr std::string_view kTempPrefix = ".upload-";
constexpr std::string_view kTempSuffix = ".part";
constexpr uint64_t kMaxFormFields = 64 * 1024;  // bytes of form fields other than the file
constexpr size_t kReadChunk = 64 * 1024;
constexpr uint64_t kFloorCheckEvery = 1 << 20;  // bytes written between looks at the free space

// write may take fewer bytes than offered, so the rest is offered again. On false, part of the
// data may already be in the file.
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

// Writes the high half of each byte first: 0x3C gives 3 and then 12, so "3c".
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
  Receiver(const UploadSettings& settings, UploadGate& gate, uint64_t expected)
      : settings_(settings), gate_(gate), expected_(expected) {}
  // Each field tells how far the upload came, so this undoes just what was done. The file goes
  // before its gate entry: the other way round, a start() in between would count it as part of the
  // folder.
  ~Receiver() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
    if (!temp_name_.empty()) gate_.finish(temp_name_);
    EVP_MD_CTX_free(sha_);
  }

  // A part with an empty file name counts as a plain field, so a form sent with no file chosen
  // ends as NoFile. False tells the parser to stop.
  bool on_part(const FormPart& part) {
    in_file_ = !part.filename.empty();
    if (!in_file_) return true;
    if (seen_file_) return refuse(UploadOutcome::SecondFile);
    seen_file_ = true;
    result_.name = part.filename;
    // Must stay ahead of the lines below, which join the name to a folder.
    if (!is_package_file_name(part.filename)) return refuse(UploadOutcome::BadName);
    // Known before a byte is written, so that no upload is stored only to be refused.
    if (!settings_.publish &&
        ::faccessat(AT_FDCWD, (settings_.incoming_dir / part.filename).c_str(), F_OK,
                    AT_SYMLINK_NOFOLLOW) == 0) {
      return refuse(UploadOutcome::AlreadyWaiting);
    }

    // The temporary file is made in the folder it is meant for because a hard link cannot cross
    // file systems.
    const auto& dir = settings_.target_dir();
    std::string path = dir / (std::string(kTempPrefix) + "XXXXXX" + std::string(kTempSuffix));
    // mkostemps writes the chosen characters over the X's in path, and needs the suffix length to
    // find them.
    fd_ = ::mkostemps(path.data(), int(kTempSuffix.size()), O_CLOEXEC);
    if (fd_ < 0) return refuse(UploadOutcome::Failed, "cannot create a file in " + dir.string());
    temp_path_ = path;
    temp_name_ = std::filesystem::path(path).filename();
    // Held while the upload is in progress: another service sharing the folder, starting
    // meanwhile, sees the file is not stale.
    ::flock(fd_, LOCK_EX);
    // The file exists by now, so start() is given its name to leave it out of its scan.
    if (!gate_.start(temp_name_, expected_)) return refuse(UploadOutcome::NoRoom);
    // mkostemps makes the file private; a package is for everyone to read.
    if (::fchmod(fd_, 0644) != 0) return refuse(UploadOutcome::Failed, std::strerror(errno));
    sha_ = EVP_MD_CTX_new();
    if (!sha_ || EVP_DigestInit_ex(sha_, EVP_sha256(), nullptr) != 1) {
      return refuse(UploadOutcome::Failed, "no SHA-256");
    }
    return true;
  }

  bool on_data(const char* data, size_t size) {
    if (!in_file_) {
      other_bytes_ += size;
      return other_bytes_ <= kMaxFormFields || refuse(UploadOutcome::NoFile);
    }
    // Size and quota are settled before the write, so the chunk that goes over never reaches the
    // disk. With a limit of 100, chunks of 60 and 50 make 110, and the second is refused
    // unwritten.
    result_.size += size;
    if (result_.size > settings_.max_upload) return refuse(UploadOutcome::TooLarge);
    if (!gate_.grow(temp_name_, result_.size)) return refuse(UploadOutcome::NoRoom);
    if (EVP_DigestUpdate(sha_, data, size) != 1 || !write_all(fd_, data, size)) {
      // A file system that filled up meanwhile is the same as a quota reached.
      const int error = errno;
      if (error == ENOSPC || error == EDQUOT) return refuse(UploadOutcome::NoRoom);
      return refuse(UploadOutcome::Failed, std::strerror(error));
    }
    return true;
  }

  bool refused() const { return refused_; }

  // To be called once, after the body has arrived whole or a callback has refused. The order of
  // the steps matters: contents are checked and synced before the file gets its name, and the name
  // is synced before the record is added.
  UploadResult finish(UploadRecords& records) {
    if (refused_) return result_;
    if (!seen_file_) return outcome(UploadOutcome::NoFile);
    // The body is in; checking and syncing a large file takes a while of its own.
    GuardedServer::restart_deadline();
    switch (check_package_layout_fd(fd_, nullptr, settings_.max_entries)) {
      case PackageLayout::Good:
        break;
      case PackageLayout::TooManyEntries:
        return outcome(UploadOutcome::TooManyEntries);
      default:
        return outcome(UploadOutcome::NotPackage);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned digest_size = 0;
    // Synced before the link, so that after a crash the final name does not stand for data that
    // was never stored.
    if (EVP_DigestFinal_ex(sha_, digest, &digest_size) != 1 || ::fsync(fd_) != 0) {
      return failed("cannot sync the upload: " + std::string(std::strerror(errno)));
    }
    result_.sha256 = hex(digest, digest_size);
    ::close(fd_);
    // Keeps the destructor from closing the number again, which another thread may have been given
    // by then.
    fd_ = -1;

    // Into place: link fails when the name exists, so neither a published package nor one
    // waiting for review is ever replaced.
    const auto& dir = settings_.target_dir();
    const std::filesystem::path final_path = dir / result_.name;
    if (::link(temp_path_.c_str(), final_path.c_str()) != 0) {
      if (errno != EEXIST)
        return failed("cannot link the upload: " + std::string(std::strerror(errno)));
      return outcome(settings_.publish ? UploadOutcome::AlreadyPublished
                                       : UploadOutcome::AlreadyWaiting);
    }
    ::unlink(temp_path_.c_str());
    // Tells the destructor that no file is left to remove. temp_name_ stays set, since the gate
    // entry is still to be given back.
    temp_path_.clear();

    UploadRecord record{result_.name, result_.size, result_.sha256, utc_timestamp(),
                        settings_.publish};
    std::string error;
    if (!sync_dir(dir)) error = "cannot sync " + dir.string();
    if (error.empty() && !records.add(record, error))
      error = "the record was not committed: " + error;
    if (!error.empty()) {
      // Without its record the file would be unaccounted for: take it back.
      ::unlink(final_path.c_str());
      return failed(error);
    }
    return outcome(settings_.publish ? UploadOutcome::Published : UploadOutcome::Received);
  }

 private:
  // For the callbacks: the refusal sticks, and the false it returns can be passed straight on to
  // the parser. outcome() and failed() serve finish(), where no more data comes.
  bool refuse(UploadOutcome why, std::string error = {}) {
    refused_ = true;
    result_.outcome = why;
    result_.error = std::move(error);
    return false;
  }
  UploadResult outcome(UploadOutcome what) {
    result_.outcome = what;
    return result_;
  }
  UploadResult failed(std::string error) {
    result_.error = std::move(error);
    return outcome(UploadOutcome::Failed);
  }

  const UploadSettings& settings_;
  UploadGate& gate_;
  const uint64_t expected_;
  UploadResult result_;
  bool in_file_ = false;
  bool seen_file_ = false;
  bool refused_ = false;
  uint64_t other_bytes_ = 0;
  int fd_ = -1;
  std::string temp_path_;
  std::string temp_name_;
  EVP_MD_CTX* sha_ = nullptr;
};

}  // namespace

// Looking up a new client creates its entry with 0. If the limit is itself 0, that entry is erased
// again, so refused clients do not pile up in the map.
bool UploadGate::enter(const std::string& client) {
  std::lock_guard lock(mutex_);
  size_t& count = per_client_[client];
  if (count >= settings_.per_client) {
    if (count == 0) per_client_.erase(client);
    return false;
  }
  ++count;
  return true;
}

// An entry goes when its count reaches 0, so the map holds only clients with uploads in progress.
void UploadGate::leave(const std::string& client) {
  std::lock_guard lock(mutex_);
  if (auto it = per_client_.find(client); it != per_client_.end() && --it->second == 0) {
    per_client_.erase(it);
  }
}

// Compares in two steps because the numbers are unsigned: with 100 bytes free and 150 wanted, the
// difference would wrap to a huge value. With 30 wanted and a floor of 80, 70 would remain and the
// answer is false. If the file system cannot be asked, there is no room.
bool UploadGate::above_floor(uint64_t more) const {
  struct statvfs st {};
  if (::statvfs(settings_.target_dir().c_str(), &st) != 0) return false;
  const uint64_t free_bytes = uint64_t(st.f_bavail) * uint64_t(st.f_frsize);
  return free_bytes >= more && free_bytes - more >= settings_.min_free;
}

// Scans the folder anew, so files added or removed by others are noticed here. With a quota of 10
// files, 7 in the folder and 2 being written leave room for this one; 8 and 2 do not.
bool UploadGate::start(const std::string& temp_name, uint64_t expected) {
  std::lock_guard lock(mutex_);
  // What the folder holds, but for the files this service is still writing (counted by what
  // they have written so far).
  uint64_t bytes = 0;
  uint64_t files = 0;
  if (DIR* d = ::opendir(settings_.target_dir().c_str())) {
    while (const dirent* entry = ::readdir(d)) {
      struct stat st {};
      if (writing_.contains(entry->d_name) || temp_name == entry->d_name ||
          ::fstatat(::dirfd(d), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISREG(st.st_mode)) {
        continue;
      }
      bytes += uint64_t(st.st_size);
      ++files;
    }
    ::closedir(d);
  }
  folder_bytes_ = bytes;
  if (files + writing_.size() + 1 > settings_.quota_files ||
      bytes + writing_bytes_ + expected > settings_.quota_bytes || !above_floor(expected)) {
    return false;
  }
  // Nothing is reserved for expected: the entry begins at 0, and grow() checks again as the bytes
  // come.
  writing_[temp_name] = 0;
  return true;
}

// written is the file's total so far, not the size of the last chunk. A refused growth stays in
// both the entry and the sum, so finish() still takes back the right amount.
bool UploadGate::grow(const std::string& temp_name, uint64_t written) {
  std::lock_guard lock(mutex_);
  const auto it = writing_.find(temp_name);
  if (it == writing_.end()) return false;
  const uint64_t before = it->second;
  writing_bytes_ += written - before;
  it->second = written;
  if (folder_bytes_ + writing_bytes_ > settings_.quota_bytes) return false;
  // Asks the file system only when a multiple of 1048576 is crossed: going from 1040000 to 1060000
  // asks, going on to 1100000 does not.
  return written / kFloorCheckEvery == before / kFloorCheckEvery || above_floor(0);
}

// An unknown name is passed over, which happens when start() refused the file. A stored package is
// counted as folder content from the next start() on.
void UploadGate::finish(const std::string& temp_name) {
  std::lock_guard lock(mutex_);
  if (auto it = writing_.find(temp_name); it != writing_.end()) {
    writing_bytes_ -= it->second;
    writing_.erase(it);
  }
}

bool is_upload_temp_name(std::string_view name) {
  return name.starts_with(kTempPrefix) && name.ends_with(kTempSuffix);
}

// Relies on the lock that on_part takes: a process that dies loses its locks, so its files can be
// locked here and removed. A folder that cannot be opened gives 0.
int remove_stale_uploads(const std::filesystem::path& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(d)) {
    if (!is_upload_temp_name(entry->d_name)) continue;
    // With O_NOFOLLOW a symbolic link fails to open and is left where it is.
    const int fd = ::openat(::dirfd(d), entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // A file still locked is an upload in progress in another service.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(::dirfd(d), entry->d_name, 0) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  ::closedir(d);
  if (removed > 0) sync_dir(dir);
  return removed;
}

UploadResult receive_upload(const httplib::Request& req, RequestBody& body,
                            const std::string& client, const UploadSettings& settings,
                            UploadGate& gate, UploadRecords& records) {
  // Tested before the gate, so a request that is no form takes none of the client's places.
  const auto boundary = form_boundary(req.get_header_value("Content-Type"));
  if (!boundary) return UploadResult::of(UploadOutcome::NotForm);
  if (!gate.enter(client)) return UploadResult::of(UploadOutcome::Busy);
  // Declared before the receiver and so destroyed after it: the client's place is freed only once
  // the temporary file is dealt with.
  struct Leave {
    UploadGate& gate;
    const std::string& client;
    ~Leave() { gate.leave(client); }
  } leave{gate, client};

  // The form's length, when it was given, is what the file will at least nearly take.
  uint64_t expected = 0;
  const std::string length = req.get_header_value("Content-Length");
  std::from_chars(length.data(), length.data() + length.size(), expected);
  // The length covers the whole form, so it can exceed the largest file allowed: with a limit of
  // 100, a form of 104 is expected to bring 100. Without a length, expected stays 0.
  expected = std::min(expected, settings.max_upload);

  Receiver receiver(settings, gate, expected);
  MultipartParser parser(
      *boundary, [&](const FormPart& part) { return receiver.on_part(part); },
      [&](const char* data, size_t size) { return receiver.on_data(data, size); });
  auto buffer = std::make_unique<char[]>(kReadChunk);
  for (;;) {
    const size_t got = body.read(buffer.get(), kReadChunk);
    // A read of 0 may mean the end or a failure; body.state() tells them apart below.
    if (got == 0) break;
    if (!parser.feed(buffer.get(), got)) break;
  }
  // Must come before the state is looked at: a refusal stops the reading early, and the unfinished
  // body would hide the real reason behind Incomplete.
  if (receiver.refused()) return receiver.finish(records);
  switch (body.state()) {
    case RequestBody::State::Done:
      break;
    case RequestBody::State::TooLarge:
      return UploadResult::of(UploadOutcome::TooLarge);
    default:
      return UploadResult::of(UploadOutcome::Incomplete);
  }
  // The body can reach its stated length and still break off inside the form.
  if (!parser.complete()) return UploadResult::of(UploadOutcome::Incomplete);
  return receiver.finish(records);
}

}  // namespace ambiora
