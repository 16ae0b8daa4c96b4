// The compile without the program around it, so that build tools link only the package code.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>
#include <span>
#include <vector>

#include "package/compile.h"
#include "platform/file_io.h"

namespace ambiora {

namespace {

// Files of 16 bytes or less are never enciphered, so a package leaves them out.
constexpr uint64_t kSmallestPacked = 17;
constexpr std::string_view kPartSuffix = ".part";

enum class Read { Done, Skipped, Failed };

// Reads a folder entry whole: only a regular file that sits in the folder itself. A symbolic
// link (which could lead to a private file anywhere), a device, a pipe or a folder is skipped,
// and so is a file swapped for one of these between the listing and the read. Failed (errno in
// error) when a regular file cannot be read.
Read read_entry(int folder_fd, const std::string& name, std::vector<uint8_t>& into,
                uint64_t smallest, int* error) {
  UniqueFd fd(open_for_reading_in(folder_fd, name, false));
  if (!fd) {
    *error = errno;
    return errno == ELOOP || errno == ENXIO || errno == EISDIR ? Read::Skipped : Read::Failed;
  }
  const std::optional<uint64_t> size = regular_file_size(fd.get());
  if (!size) {
    *error = errno;
    return Read::Failed;
  }
  if (*size < smallest) return Read::Skipped;
  try {
    into.resize(size_t(*size));
  } catch (const std::bad_alloc&) {
    *error = ENOMEM;
    return Read::Failed;
  }
  size_t got = 0;
  while (got < into.size()) {
    const int64_t n = read_some(fd.get(), std::span(into).subspan(got));
    if (n < 0) {
      *error = errno;
      return Read::Failed;
    }
    if (n == 0) break;
    got += size_t(n);
  }
  // A file that shrank while it was read packs what it holds now.
  into.resize(got);
  return into.size() >= smallest ? Read::Done : Read::Skipped;
}

// The names directly in an open folder, sorted, so that compiling the same folder twice gives
// the same package.
std::vector<std::string> sorted_names(int folder_fd) {
  std::vector<std::string> names = folder_entry_names(folder_fd);
  // What this program or another writes there meanwhile is no part of the environment.
  std::erase_if(names, [](const std::string& name) { return is_temp_name(name, ".new"); });
  std::sort(names.begin(), names.end());
  return names;
}

CompileResult failed(CompileResult result, CompileFailure failure, FileStatus status) {
  result.failure = failure;
  result.status = status;
  return result;
}

}  // namespace

bool is_package_work_file(std::string_view name) {
  if (name.ends_with(".env.lock") || name.ends_with(".env.part")) return true;
  if (!is_temp_name(name, kPartSuffix)) return false;
  name.remove_suffix(kPartSuffix.size());
  return name.substr(0, name.rfind('.')).ends_with(".env");
}

CompileResult compile_folder(const std::filesystem::path& source, const std::filesystem::path& out,
                             const PackageKey& key, const std::function<void(bool packed)>& tick) {
  const auto began = std::chrono::steady_clock::now();
  CompileResult result;
  auto finish = [&](CompileResult r) {
    r.elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - began)
                       .count();
    return r;
  };

  // One program at a time writes a package; the other hears that it is busy.
  FileStatus status;
  std::filesystem::path claim_path = out;
  claim_path += ".lock";
  const NameClaim claim = NameClaim::take(claim_path, &status);
  if (!claim)
    return finish(failed(
        result,
        status.error == EWOULDBLOCK ? CompileFailure::Busy : CompileFailure::PackageUnwritable,
        status));
  // What a compile or a download of this package left when it was killed.
  const std::string out_name = utf8_of(out.filename());
  remove_abandoned(out.parent_path(), [&out_name](std::string_view name) {
    return name.starts_with(out_name + ".") && is_package_work_file(name) &&
           !name.ends_with(".lock");
  });

  const UniqueFd folder = open_folder(source, false);
  if (!folder && errno != ENOENT)
    return finish(failed(result, CompileFailure::SourceUnreadable, {errno}));

  std::vector<uint8_t> content;
  int error = 0;
  if (folder) {
    // The hash file ties the package to the definition file it was built from: a package must
    // never carry one that describes another.
    const Read definition = read_entry(folder.get(), "environment.txt", content, 0, &error);
    if (definition == Read::Failed && error != ENOENT)
      return finish(failed(result, CompileFailure::SourceUnreadable, {error}));
    if (definition == Read::Done) {
      status = replace_file_in(folder.get(), "hash", sha3_256_hex(content));
      if (!status) return finish(failed(result, CompileFailure::HashUnwritable, status));
    }
  }

  PackageWriter writer(key);
  if (!writer.create(utf8_of(out)))
    return finish(failed(result, CompileFailure::PackageUnwritable, writer.status()));
  for (const std::string& name : folder ? sorted_names(folder.get()) : std::vector<std::string>{}) {
    bool packed = false;
    const Read read = read_entry(folder.get(), name, content, kSmallestPacked, &error);
    // A file that cannot be read is not added (it went between the listing and the read).
    if (read == Read::Done) {
      const uint64_t size = content.size();
      if (writer.add_in_place(name, content)) {
        packed = true;
        ++result.files;
        result.total += size;
      } else if (!writer.status()) {
        return finish(failed(result, CompileFailure::PackageUnwritable, writer.status()));
      }
    }
    if (tick) tick(packed);
  }
  if (!writer.close())
    return finish(failed(result, CompileFailure::PackageUnwritable, writer.status()));
  result.package_size = writer.size();
  return finish(result);
}

std::string compile_failure_text(const CompileResult& result, std::string_view source_shown,
                                 std::string_view package_shown) {
  const std::string reason = " (" + result.status.reason() + ")";
  switch (result.failure) {
    case CompileFailure::None:
      return {};
    case CompileFailure::Busy:
      return "another program is writing " + std::string(package_shown);
    case CompileFailure::SourceUnreadable:
      return std::string(source_shown) + " cannot be read" + reason;
    case CompileFailure::HashUnwritable:
      return std::string(source_shown) + "/hash cannot be written" + reason;
    case CompileFailure::PackageUnwritable:
      return std::string(package_shown) + " cannot be written" + reason;
  }
  return {};
}

}  // namespace ambiora
