#pragma once
// The download of one package from the service: a spoken, keyboard-driven wait with a progress
// beep. The transfer goes to env/NAME.env.part; only a complete package (a 2xx answer with every
// announced byte, starting with a package magic) is synced and renamed over env/NAME.env, so an
// older package of that name survives a cancel, a failure or a crash.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ambiora {

class Context;

inline constexpr int64_t kDownloadPollMs = 20;
inline constexpr std::string_view kDownloading =
    "Downloading. Press space For percent, Or a number key For additional info.";
// Why a complete answer is not saved when it does not start with a package magic.
inline constexpr std::string_view kNotAPackage = "the answer is not an environment package";
// The longest the size query (a HEAD, sent once the transfer has started) may take.
inline constexpr int64_t kSizeQueryLimitMs = 10'000;

enum class DownloadEnd { Saved, Cancelled, Failed };

// Downloads the catalogue's package name into env/name.env. Every 20 ms the progress is polled
// and a beep ("dlprogress.ogg") may sound: pan percent - 70, volume -20, pitch percent + 35, at
// most every 20..85 ms (drawn anew at each poll) plus 1 ms for every 128 bytes of the last poll.
// Space speaks the percent (or, with no announced size, the megabytes so far), 1 the megabytes
// so far, 2 the megabytes remaining, 3 the rate; Escape cancels silently. A saved package is
// announced with "File downloaded", a failure with "The download of NAME failed: " and why.
DownloadEnd download_package(Context& ctx, const std::string& name);

// Removes what downloads cut short by a crash left in env_folder: files named *.env.part.
void remove_partial_downloads(const std::filesystem::path& env_folder);

}  // namespace ambiora
