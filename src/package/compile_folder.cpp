// The compile without the program around it, so that build tools link only the package code.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <new>
#include <vector>

#include "package/compile.h"
#include "platform/replace_file.h"

namespace ambiora {

namespace {

// Files of 16 bytes or less are never enciphered, so a package leaves them out.
constexpr uint64_t kSmallestPacked = 17;

bool read_whole(const std::filesystem::path& file, std::vector<uint8_t>& into) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  in.seekg(0, std::ios::beg);
  into.resize(size_t(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(into.data()), size)) return false;
  return true;
}

// Reads a folder entry to pack: only a regular file that sits in the folder itself. A symbolic
// link (which could lead to a private file anywhere), a device, a pipe or a folder is left out,
// and so is a file swapped for one of these between the listing and the read.
bool read_packable(const std::filesystem::path& file, std::vector<uint8_t>& into) {
  File in = File::open_read(file, File::Links::Refuse);
  const std::optional<uint64_t> size = in.regular_size();
  bool ok = size && *size >= kSmallestPacked;
  if (ok) {
    try {
      into.resize(size_t(*size));
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  size_t got = 0;
  while (ok && got < into.size()) {
    const int64_t n = in.read(std::span(into).subspan(got));
    if (n <= 0) break;
    got += size_t(n);
  }
  // A file that shrank while it was read packs what it holds now.
  if (ok) into.resize(got);
  return ok;
}

}  // namespace

CompileResult compile_folder(const std::filesystem::path& source, const std::filesystem::path& out,
                             const PackageKey& key, const std::function<void(bool packed)>& tick) {
  const auto began = std::chrono::steady_clock::now();
  CompileResult result;
  std::vector<uint8_t> content;

  // The hash file ties the package to the definition file it was built from.
  if (read_whole(source / "environment.txt", content))
    replace_file(source / "hash", sha3_256_hex(content));

  PackageWriter writer(key);
  result.created = writer.create(out.string());

  // Sorted by name, so that compiling the same folder twice gives the same package.
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(source, error), end; !error && it != end;
       it.increment(error))
    files.push_back(it->path());
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return a.filename().string() < b.filename().string();
  });

  for (const auto& file : files) {
    bool packed = false;
    std::error_code status_error;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file, status_error)) &&
        read_packable(file, content) && content.size() >= kSmallestPacked) {
      const uint64_t size = content.size();
      if (result.created && writer.add_in_place(file.filename().string(), content)) {
        packed = true;
        ++result.files;
        result.total += size;
      }
    }
    if (tick) tick(packed);
  }
  if (result.created) {
    writer.close();
    result.package_size = writer.size();
  }
  result.elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - began)
                          .count();
  return result;
}

}  // namespace ambiora
