#include "online/download_screen.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <system_error>
#include <utility>

#include "app/context.h"
#include "online/content_length.h"
#include "online/service_address.h"
#include "online/spoken_figures.h"
#include "package/layout_check.h"
#include "platform/posix/replace_file.h"
#include "ui/key_help.h"
#include "ui/text_entry.h"

namespace ambiora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPartSuffix = ".part";

// The file a transfer writes to, beside the package it may become. Unless kept, it is removed.
class PartFile {
 public:
  explicit PartFile(fs::path package) : package_(std::move(package)), part_(package_) {
    part_ += kPartSuffix;
  }
  ~PartFile() { discard(); }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  const fs::path& path() const { return part_; }

  void discard() {
    if (settled_) return;
    settled_ = true;
    std::error_code ec;
    fs::remove(part_, ec);
  }

  // Checks that the finished transfer is a package, makes it durable and renames it over the
  // package. Empty when that worked; otherwise why not, and the part file is removed.
  std::string keep() {
    int fd = ::open(part_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(kHttpFileUnwritable);
    PackageLayout layout = check_package_layout_fd(fd);
    if (layout == PackageLayout::NoMagic || layout == PackageLayout::Unreadable) {
      ::close(fd);
      return fail(layout == PackageLayout::NoMagic ? kNotAPackage : kHttpFileUnwritable);
    }
    settled_ = true;
    if (!commit_replacement(fd, part_, package_)) return std::string(kHttpFileUnwritable);
    return {};
  }

 private:
  std::string fail(std::string_view reason) {
    discard();
    return std::string(reason);
  }

  fs::path package_;
  fs::path part_;
  bool settled_ = false;
};

DownloadEnd failed(Context& ctx, const std::string& name, std::string_view reason) {
  notify(ctx, "The download of " + name + " failed: " + std::string(reason));
  return DownloadEnd::Failed;
}

}  // namespace

DownloadEnd download_package(Context& ctx, const std::string& name) {
  HttpClient& http = ctx.platform.http;
  const std::string url = package_url(ctx.config.service_host, name);
  // Made at start-up; made again should it have gone since.
  std::error_code ec;
  fs::create_directories(ctx.work_dir / "env", ec);
  PartFile file(ctx.work_dir / "env" / (name + ".env"));
  std::unique_ptr<HttpDownload> download = http.start_download(url, file.path());
  // The size is asked while the transfer already runs in the background, so that the second
  // round trip costs no time.
  const int64_t total = content_length(http.head(url, kSizeQueryLimitMs).headers);
  ctx.speak(kDownloading);

  Keyboard& kb = ctx.keyboard;
  int64_t last_poll = ctx.now();
  int64_t last_beep = last_poll;
  int64_t poll_gap = 0;  // between the last two polls
  int64_t bytes = 0;
  int64_t delta = 0;  // bytes that arrived between the last two polls
  for (;;) {
    ctx.pump();
    const int64_t now = ctx.now();
    if (now - last_poll >= kDownloadPollMs) {
      poll_gap = now - last_poll;
      last_poll = now;
      DownloadProgress p = download->progress();
      if (p.state == DownloadState::Finished) {
        download.reset();
        std::string failure = file.keep();
        if (!failure.empty()) return failed(ctx, name, failure);
        notify(ctx, "File downloaded");
        return DownloadEnd::Saved;
      }
      if (p.state != DownloadState::Running) {
        download.reset();
        file.discard();
        return failed(ctx, name, p.failure.empty() ? kHttpConnectionLost : p.failure);
      }
      delta = p.bytes - bytes;
      bytes = p.bytes;
      const int64_t percent = progress_percent(bytes, total);
      if (now - last_beep >= ctx.random(20, 85) + delta / 128) {
        ctx.pools.play(kInterfacePool, {.file = "dlprogress.ogg",
                                        .pan = float(percent - 70),
                                        .volume = -20,
                                        .pitch = float(percent + 35)});
        last_beep = now;
      }
    }
    if (!ctx.platform.window.foreground()) continue;
    kb.snapshot();
    // Enter does nothing here, but asking for it takes the release of the Enter that chose the
    // package; unseen, it would swallow the next press (the one that confirms the end).
    kb.key_once(keys::Enter);
    if (kb.key_once(keys::Escape)) {
      download->abort();
      download.reset();
      file.discard();
      return DownloadEnd::Cancelled;
    }
    if (kb.key_once(keys::F2)) say_again(ctx);
    if (kb.key_once(keys::F1)) {
      // The transfer goes on meanwhile; only its beeps wait.
      std::vector<std::string> help{"Space: says how much has arrived, in percent.",
                                    "1: says how many megabytes have arrived.",
                                    "2: says how many megabytes remain.",
                                    "3: says the transfer rate.", "Escape: cancels the download."};
      for (std::string& key : shared_key_help()) help.push_back(std::move(key));
      show_key_help(ctx, "Download keys. Arrows read them; Escape goes back.", help);
      ctx.speak(kDownloading);
    }
    auto arrived = [&] { return "downloaded: " + std::to_string(spoken_megabytes(bytes)) + " MB"; };
    if (kb.key_once(keys::Space))
      ctx.speak(total > 0 ? std::to_string(spoken_percent(bytes, total)) + " percent." : arrived());
    if (kb.key_once(keys::Digit1)) ctx.speak(arrived());
    if (kb.key_once(keys::Digit1 + 1))
      ctx.speak(total > 0 ? "Remaining: " + std::to_string(spoken_megabytes(total - bytes)) + " MB"
                          : std::string("Remaining: unknown"));
    if (kb.key_once(keys::Digit1 + 2))
      ctx.speak("Transfer rate: " + std::to_string(spoken_rate_kbps(delta, poll_gap)) + " KBPS");
  }
}

void remove_partial_downloads(const fs::path& env_folder) {
  std::error_code ec;
  for (fs::directory_iterator it(env_folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file_name = it->path().filename().string();
    std::error_code kind;
    if (file_name.ends_with(".env.part") && it->is_regular_file(kind)) {
      std::error_code removed;
      fs::remove(it->path(), removed);
    }
  }
}

}  // namespace ambiora
