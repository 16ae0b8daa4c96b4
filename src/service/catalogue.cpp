#include "service/catalogue.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "service/package_files.h"
#include "service/package_names.h"
#include "service/upload.h"

namespace ambiora {

std::optional<std::string> build_catalogue(const std::filesystem::path& packages_dir) {
  DIR* dir = ::opendir(packages_dir.c_str());
  if (!dir) return std::nullopt;
  const int dir_fd = ::dirfd(dir);
  std::vector<std::pair<std::string, uint64_t>> entries;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (!is_package_file_name(name)) continue;
    // A symbolic link the operator placed is followed, as the download does, when it stays
    // inside the folder.
    const bool maybe_link = entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
    if (maybe_link && !stays_inside(packages_dir, name)) continue;
    struct stat st {};
    if (::fstatat(dir_fd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    entries.emplace_back(std::string(name), uint64_t(st.st_size));
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end());

  std::string text;
  for (const auto& [name, size] : entries) {
    text += name;
    text += "++";
    text += std::to_string(size);
    text += '\\';
  }
  return text;
}

CatalogueCache::CatalogueCache(std::filesystem::path packages_dir,
                               std::chrono::milliseconds max_age)
    : dir_(std::move(packages_dir)), max_age_(max_age) {
  inotify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  const uint32_t events = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                          IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
  if (inotify_fd_ >= 0 && ::inotify_add_watch(inotify_fd_, dir_.c_str(), events) < 0) {
    ::close(inotify_fd_);
    inotify_fd_ = -1;
  }
}

CatalogueCache::~CatalogueCache() {
  if (inotify_fd_ >= 0) ::close(inotify_fd_);
}

// Drains the pending notifications; true when there were any (an overflow is one too) but for
// the writes of an upload in progress, whose temporary file is never listed.
bool CatalogueCache::folder_changed() {
  if (inotify_fd_ < 0) return true;
  alignas(inotify_event) char buffer[16384];
  bool changed = false;
  for (;;) {
    const ssize_t n = ::read(inotify_fd_, buffer, sizeof buffer);
    if (n > 0) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len == 0 || !is_upload_temp_name(event->name)) changed = true;
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return changed;
  }
}

std::shared_ptr<const std::string> CatalogueCache::get() {
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  // Drained before the listing: a change during the listing is still pending afterwards.
  if (folder_changed() || !text_ || now - built_ >= max_age_) {
    auto text = build_catalogue(dir_);
    text_ = text ? std::make_shared<const std::string>(std::move(*text)) : nullptr;
    built_ = now;
  }
  return text_;
}

}  // namespace ambiora
