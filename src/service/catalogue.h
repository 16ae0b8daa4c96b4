#pragma once
// The catalogue text: one entry per package in the packages folder, name "++" size in bytes, each
// ended by a backslash, in name order.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ambiora {

// Lists the folder afresh, so that a package added or removed shows in the next answer. Only
// regular files with a package file name (package_names.h) are listed. nullopt when the folder
// cannot be read.
std::optional<std::string> build_catalogue(const std::filesystem::path& packages_dir);

// The catalogue, built again only when the folder has changed. Listing the folder costs a
// system call per package, which caps a busy service at a few hundred answers a second; the
// kernel tells of every change instead (inotify: a file created, removed, renamed, written or
// changed), and the next answer is built afresh. A change that inotify cannot see (the target
// of a symbolic link elsewhere, a network file system) shows within max_age.
class CatalogueCache {
 public:
  explicit CatalogueCache(std::filesystem::path packages_dir,
                          std::chrono::milliseconds max_age = std::chrono::seconds(1));
  ~CatalogueCache();
  CatalogueCache(const CatalogueCache&) = delete;
  CatalogueCache& operator=(const CatalogueCache&) = delete;

  // nullptr when the folder cannot be read. The same pointer while the text stays the same.
  // While nothing has changed it takes no lock: many threads may ask at once.
  std::shared_ptr<const std::string> get();

 private:
  bool changes_pending() const;
  bool folder_changed();
  std::shared_ptr<const std::string> rebuild();  // with mutex_ held

  using Clock = std::chrono::steady_clock;
  const std::filesystem::path dir_;
  const std::chrono::milliseconds max_age_;
  int inotify_fd_ = -1;  // -1: no notification, build every time
  std::mutex mutex_;     // held by the one rebuild at a time
  std::atomic<std::shared_ptr<const std::string>> text_;
  std::atomic<Clock::rep> built_{0};
  // True while a rebuild may have drained notifications that its text does not show yet.
  std::atomic<bool> rebuilding_{false};
};

}  // namespace ambiora
