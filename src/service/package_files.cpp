#include "service/package_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "service/package_names.h"

namespace ambiora {
namespace {

constexpr size_t kChunk = 256 * 1024;

struct OpenFile {
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  ~OpenFile() { ::close(fd); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  const int fd;
  std::vector<char> buffer;
};

enum class RangeFit { Whole, Part, Unsatisfiable };

// Fits a single range (first, last; -1 where the request left one out) to the file: the last
// byte is cut back to the end of the file, "-N" takes the last N bytes. httplib would announce
// a range past the end as it was asked and then send less.
RangeFit fit_range(const httplib::Ranges& ranges, uint64_t size, httplib::Range& fitted) {
  if (ranges.size() != 1) return RangeFit::Whole;
  const auto [first, last] = ranges.front();
  if (first < 0) {  // a suffix: the last `last` bytes
    if (last <= 0 || size == 0) return RangeFit::Unsatisfiable;
    fitted = {ssize_t(size - std::min<uint64_t>(size, uint64_t(last))), ssize_t(size - 1)};
    return RangeFit::Part;
  }
  if (uint64_t(first) >= size) return RangeFit::Unsatisfiable;
  const uint64_t end = last < 0 ? size - 1 : std::min<uint64_t>(uint64_t(last), size - 1);
  fitted = {first, ssize_t(end)};
  return RangeFit::Part;
}

}  // namespace

bool stays_inside(const std::filesystem::path& dir, std::string_view name) {
  const std::filesystem::path path = dir / std::string(name);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISLNK(st.st_mode)) return true;
  char target[PATH_MAX];
  char folder[PATH_MAX];
  if (!::realpath(path.c_str(), target) || !::realpath(dir.c_str(), folder)) return false;
  const std::string_view t(target), f(folder);
  return t.size() > f.size() + 1 && t.starts_with(f) && (t[f.size()] == '/' || f == "/");
}

void serve_package(const std::filesystem::path& packages_dir, std::string_view name,
                   const httplib::Request& req, httplib::Response& res) {
  res.status = 404;
  if (!is_package_file_name(name)) return;
  // O_NONBLOCK: a FIFO with a package's name must not hold the worker; it is refused below.
  const std::filesystem::path path = packages_dir / std::string(name);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  // A symbolic link the operator placed: served only when it leads to a file in the folder.
  if (fd < 0 && errno == ELOOP && stays_inside(packages_dir, name)) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  }
  if (fd < 0) return;
  auto file = std::make_shared<OpenFile>(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const auto size = size_t(st.st_size);

  // httplib cuts the answer to req.ranges when it writes it, so the fitted range goes there.
  // The request object is httplib's own, not const; handlers only see it through const.
  auto& ranges = const_cast<httplib::Request&>(req).ranges;
  httplib::Range fitted;
  switch (fit_range(ranges, size, fitted)) {
    case RangeFit::Whole:
      ranges.clear();
      break;
    case RangeFit::Part:
      ranges = {fitted};
      break;
    case RangeFit::Unsatisfiable:
      ranges.clear();
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(size));
      return;
  }
  res.status = -1;  // httplib chooses 200, or 206 for a range
  res.set_content_provider(
      size, "application/octet-stream",
      [file](size_t offset, size_t length, httplib::DataSink& sink) {
        if (file->buffer.empty()) file->buffer.resize(kChunk);
        const size_t want = std::min(length, kChunk);
        ssize_t got;
        do {
          got = ::pread(file->fd, file->buffer.data(), want, off_t(offset));
        } while (got < 0 && errno == EINTR);
        // A file cut short while it is sent ends the answer early rather than padding it.
        if (got <= 0) return false;
        return sink.write(file->buffer.data(), size_t(got));
      },
      [file](bool) {});
}

}  // namespace ambiora
