#include "service/package_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "service/guarded_server.h"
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

}  // namespace

void serve_package(const std::filesystem::path& packages_dir, std::string_view name,
                   httplib::Response& res) {
  res.status = 404;
  if (!is_package_file_name(name)) return;
  // O_NONBLOCK: a FIFO with a package's name must not hold the worker; it is refused below.
  const std::filesystem::path path = packages_dir / std::string(name);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  auto file = std::make_shared<OpenFile>(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const auto size = size_t(st.st_size);

  res.status = -1;  // httplib chooses 200, or 206 for a range
  GuardedServer::allow_transfer(size);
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
