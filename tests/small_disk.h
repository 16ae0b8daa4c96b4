#pragma once
// A small disk of a test's own: a tmpfs of a few hundred KiB mounted on a folder, which fills up
// as a real disk does (a write that does not fit fails with ENOSPC). Mounting needs the right to
// (root, or CAP_SYS_ADMIN); where it is refused, unavailable() says why and the test skips.
//
// The mount is made in a mount namespace of the calling thread's own, which the threads it starts
// afterwards share: no other program sees it, and it goes with the process however that ends,
// killed included. It is also unmounted when this object goes. Linux only. Shared by the unit,
// scenario and online tests.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace ambiora::testing {

class SmallDisk {
 public:
  // Mounts a tmpfs of size bytes on folder (made when missing); what the folder held is hidden
  // until the disk goes.
  SmallDisk(const std::filesystem::path& folder, size_t bytes) : folder_(folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (::unshare(CLONE_NEWNS) != 0) {
      unavailable_ = refused("a mount namespace of its own");
      return;
    }
    // Mounts made here must not reach the system's namespace through shared mounts.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      unavailable_ = refused("private mounts");
      return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("ambiora-test", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) !=
        0) {
      unavailable_ = refused("a tmpfs");
      return;
    }
    mounted_ = true;
  }
  ~SmallDisk() {
    // Detached, so that a descriptor still open does not keep it.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // Why no disk could be mounted; empty when it is there.
  const std::string& unavailable() const { return unavailable_; }

  // Fills the disk with the file "filler" until at most leave_free bytes are free (the file
  // system counts whole pages). False when it did not fill up.
  bool fill(size_t leave_free = 0) const {
    const std::string path = (folder_ / "filler").string();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::vector<char> block(4096, 'f');
    bool full = false;
    while (!full) {
      const ssize_t n = ::write(fd, block.data(), block.size());
      full = n < 0 && errno == ENOSPC;
      if (n < 0 && !full) break;
    }
    struct stat st {};
    if (full && leave_free > 0)
      full = ::fstat(fd, &st) == 0 && ::ftruncate(fd, st.st_size - off_t(leave_free)) == 0;
    ::close(fd);
    return full && free_bytes() <= leave_free + 4096;
  }

  size_t free_bytes() const {
    struct statvfs vfs {};
    if (::statvfs(folder_.c_str(), &vfs) != 0) return 0;
    return size_t(vfs.f_bavail) * vfs.f_frsize;
  }

 private:
  std::string refused(const char* what) const {
    return std::string("cannot mount a small disk here (") + what + ": " + std::strerror(errno) +
           "; it needs root or CAP_SYS_ADMIN)";
  }

  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string unavailable_;
};

}  // namespace ambiora::testing
