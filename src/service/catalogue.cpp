#include "service/catalogue.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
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

bool CatalogueCache::changes_pending() const {
  int bytes = 0;
  return inotify_fd_ < 0 || ::ioctl(inotify_fd_, FIONREAD, &bytes) != 0 || bytes > 0;
}

std::shared_ptr<const std::string> CatalogueCache::get() {
  // Nothing pending and no rebuild draining notifications: the text shows every change made
  // before this call. A rebuild marks itself before it drains them, so a change that it has
  // drained but not yet listed sends the others to the lock, to wait for its text.
  if (!changes_pending() && !rebuilding_) {
    auto text = text_.load();
    if (text) {
      const auto built = Clock::time_point(Clock::duration(built_.load()));
      if (Clock::now() - built < max_age_) return text;
      // Only changes that inotify cannot see are looked for: one thread lists the folder, the
      // others go on with the text they have.
      std::unique_lock lock(mutex_, std::try_to_lock);
      return lock ? rebuild() : text;
    }
  }
  std::lock_guard lock(mutex_);
  return rebuild();
}

std::shared_ptr<const std::string> CatalogueCache::rebuild() {
  const auto now = Clock::now();
  auto text = text_.load();
  bool list = !text || now - Clock::time_point(Clock::duration(built_.load())) >= max_age_;
  if (changes_pending()) {
    rebuilding_ = true;
    // Drained before the listing: a change during the listing is still pending afterwards.
    if (folder_changed()) list = true;
  }
  if (list) {
    auto listed = build_catalogue(dir_);
    // The same text keeps its pointer, so that what is made from it need not be made again.
    if (!listed) {
      text = nullptr;
    } else if (!text || *text != *listed) {
      text = std::make_shared<const std::string>(std::move(*listed));
    }
    text_.store(text);
    built_.store(now.time_since_epoch().count());
  }
  rebuilding_ = false;
  return text;
}

}  // namespace ambiora
