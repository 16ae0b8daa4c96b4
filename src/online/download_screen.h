#pragma once
// The download of one package from the service: a spoken, keyboard-driven wait with a progress
// beep. The transfer goes to a part file of this program's own beside env/NAME.env; only a whole
// package (a 2xx answer with every announced byte, whose entries all lie within the file) is
// made durable and renamed over env/NAME.env, so an older package of that name survives a
// cancel, a failure, a crash and another program downloading or compiling the same name.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ambiora {

class OnlineSession;

inline constexpr int64_t kDownloadPollMs = 20;
// The key 3 speaks the rate of about this much time back.
inline constexpr int64_t kRateWindowMs = 1000;
inline constexpr std::string_view kDownloading =
    "Downloading. Press space For percent, Or a number key For additional info.";
// Why a complete answer is not saved when it is not a whole package.
inline constexpr std::string_view kNotAPackage = "the answer is not an environment package";
inline constexpr std::string_view kPackageEmpty = "the package is empty";
inline constexpr std::string_view kPackageCutShort = "the package is cut short";
// The longest the size query (a HEAD, sent beside the transfer) may take.
inline constexpr int64_t kSizeQueryLimitMs = 10'000;

enum class DownloadEnd { Saved, Cancelled, Failed };

// Downloads the catalogue's package name into env/name.env. Every 20 ms the progress is polled
// and a beep ("dlprogress.ogg") may sound: pan percent - 70, volume -20, pitch percent + 35, at
// most every 20..85 ms (drawn anew at each poll) plus 1 ms for every 128 bytes of the last poll.
// The size is the one the answer announces, or else the one a HEAD announces. Space speaks the
// percent (or, with no known size, the megabytes so far), 1 the megabytes so far, 2 the
// megabytes remaining, 3 the rate over the last second; Escape cancels silently. A saved
// package is announced with "File downloaded", a failure with "The download of NAME failed: "
// and why.
DownloadEnd download_package(OnlineSession& ctx, const std::string& name);

// Removes from env_folder what downloads and compiles cut short by a crash or a kill left (part
// files and claims), leaving alone those another running program still holds.
void remove_abandoned_downloads(const std::filesystem::path& env_folder);

}  // namespace ambiora
