#include "online/download_screen.h"

#include <cerrno>
#include <deque>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "online/content_length.h"
#include "online/online_session.h"
#include "online/service_address.h"
#include "online/spoken_figures.h"
#include "package/compile.h"
#include "package/layout_check.h"
#include "platform/files.h"
#include "ui/key_help.h"
#include "ui/text_entry.h"

namespace ambiora {
namespace {

namespace fs = std::filesystem;

// Why a finished transfer cannot become the package; empty when it can. Everything is read
// through the descriptor that was written, never through a name.
std::string whole_package_failure(int fd, int64_t bytes, int64_t expected) {
  if (expected > 0 && bytes != expected) return std::string(kHttpConnectionLost);
  switch (check_package_layout_fd(fd)) {
    case PackageLayout::Good:
      return {};
    case PackageLayout::NoMagic:
      return std::string(kNotAPackage);
    case PackageLayout::NoEntries:
      return std::string(kPackageEmpty);
    case PackageLayout::EntryPastEnd:
      return std::string(kPackageCutShort);
    case PackageLayout::TooManyEntries:  // no limit is asked for here
    case PackageLayout::Unreadable:
      break;
  }
  return "the file cannot be read back";
}

std::string unwritable(std::string_view shown, FileStatus status) {
  if (status.error == EWOULDBLOCK) return "another program is writing " + std::string(shown);
  return std::string(shown) + " cannot be written (" + status.reason() + ")";
}

// The transfer rate over about the last kRateWindowMs: the bytes since the latest poll that is
// at least that old (or the oldest one kept), over the time since.
class RateWindow {
 public:
  void add(int64_t now, int64_t bytes) {
    samples_.push_back({now, bytes});
    while (samples_.size() >= 2 && now - samples_[1].at >= kRateWindowMs) samples_.pop_front();
  }
  int64_t kbps() const {
    if (samples_.size() < 2) return 0;
    return spoken_rate_kbps(samples_.back().bytes - samples_.front().bytes,
                            samples_.back().at - samples_.front().at);
  }

 private:
  struct Sample {
    int64_t at;
    int64_t bytes;
  };
  std::deque<Sample> samples_;
};

// The transfer, from the claim on the name to the package in its place. Failed, with failure
// saying why, when it did not end there. Everything it holds (the claim, the part file) is let
// go before the outcome is said, so that no other program meets a claim while this one waits
// for Enter.
DownloadEnd transfer_package(OnlineSession& ctx, const std::string& name, std::string& failure) {
  auto fail = [&failure](std::string_view reason) {
    failure = reason;
    return DownloadEnd::Failed;
  };
  HttpClient& http = ctx.platform.http;
  const std::string url = package_url(ctx.service_host(), name);
  const std::string file_name = name + ".env";
  const std::string shown = "env/" + file_name;
  const fs::path env = ctx.work_dir / "env";
  // Made at start-up; made again should it have gone since.
  std::error_code ec;
  fs::create_directories(env, ec);

  // One program at a time writes a package: a download or a compile of the same name elsewhere
  // makes this one stop before it starts.
  FileStatus status;
  const NameClaim claim = NameClaim::take(env / (file_name + ".lock"), &status);
  if (!claim) return fail(unwritable(shown, status));
  remove_abandoned(env, [&file_name](std::string_view entry) {
    return entry.starts_with(file_name + ".") && is_package_work_file(entry) &&
           !entry.ends_with(".lock");
  });
  const UniqueFd folder = open_folder(env);
  TempFile part;
  if (folder) part = TempFile::create(folder.get(), file_name, ".part", 0644, &status);
  if (!folder || !part) return fail(unwritable(shown, folder ? status : FileStatus{errno}));

  std::unique_ptr<HttpDownload> download = http.start_download(url, part.fd());
  // The size a HEAD announces, asked beside the transfer: it matters only when the answer
  // itself announces none.
  std::unique_ptr<HttpRequest> size_query = http.start_head(url, kSizeQueryLimitMs);
  int64_t head_total = 0;
  ctx.speak(kDownloading);

  Keyboard& kb = ctx.keyboard;
  int64_t last_poll = ctx.now();
  int64_t last_beep = last_poll;
  int64_t bytes = 0;
  int64_t total = 0;
  int64_t delta = 0;  // bytes that arrived between the last two polls
  RateWindow rate;
  rate.add(last_poll, 0);
  for (;;) {
    ctx.pump();
    const int64_t now = ctx.now();
    if (now - last_poll >= kDownloadPollMs) {
      last_poll = now;
      if (size_query) {
        if (const HttpResponse* answer = size_query->result()) {
          if (answer->completed() && answer->status >= 200 && answer->status <= 299)
            head_total = content_length(answer->headers);
          size_query.reset();
        }
      }
      const DownloadProgress p = download->progress();
      total = p.content_length >= 0 ? p.content_length : head_total;
      // With no size of its own, a finished answer is measured against the HEAD's, once that
      // is in.
      const bool awaiting_size = p.content_length < 0 && size_query;
      if (p.state == DownloadState::Finished && !awaiting_size) {
        download.reset();
        failure = whole_package_failure(part.fd(), p.bytes, total);
        if (!failure.empty()) return DownloadEnd::Failed;
        status = part.publish(file_name);
        return status ? DownloadEnd::Saved : fail(unwritable(shown, status));
      }
      if (p.state != DownloadState::Running && p.state != DownloadState::Finished) {
        download.reset();
        return fail(p.failure.empty() ? kHttpConnectionLost : p.failure);
      }
      delta = p.bytes - bytes;
      bytes = p.bytes;
      rate.add(now, bytes);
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
      ctx.speak("Transfer rate: " + std::to_string(rate.kbps()) + " KBPS");
  }
}

}  // namespace

DownloadEnd download_package(OnlineSession& ctx, const std::string& name) {
  std::string failure;
  const DownloadEnd end = transfer_package(ctx, name, failure);
  if (end == DownloadEnd::Saved) notify(ctx, "File downloaded");
  if (end == DownloadEnd::Failed) notify(ctx, "The download of " + name + " failed: " + failure);
  return end;
}

void remove_abandoned_downloads(const fs::path& env_folder) {
  remove_abandoned(env_folder, is_package_work_file);
}

}  // namespace ambiora
