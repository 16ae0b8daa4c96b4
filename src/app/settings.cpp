#include "app/settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "app/context.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace ambiora {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kFileName = "ambiora.ini";
// Nothing sensible is this big; a larger file is damage and is not read.
constexpr std::uintmax_t kMaxFileSize = 1 << 20;

std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool same_word(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A settings value as a 0/1 switch; nullopt when it holds no number at all.
std::optional<bool> read_switch(std::string_view value) {
  value = trim(value);
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) value.remove_prefix(1);
  if (value.empty() || !std::isdigit(static_cast<unsigned char>(value.front())))
    return std::nullopt;
  bool nonzero = false;
  for (char c : value) {
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    if (c != '0') nonzero = true;
  }
  return nonzero;
}

// A settings value as a whole number within lo..hi; nullopt when it is anything else.
std::optional<int64_t> read_number(std::string_view value, int64_t lo, int64_t hi) {
  value = trim(value);
  int64_t number = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() || number < lo || number > hi)
    return std::nullopt;
  return number;
}

constexpr std::string_view kPanMode = "Stereo pan";
constexpr std::string_view kHrtfPrefix = "HRTF:";

struct Loaded {
  bool exists = false;
  std::optional<std::string> bytes;  // nullopt when the file exists but cannot be read
  int error = 0;                     // why it cannot be read, when it cannot
  std::string foreign;               // why the bytes cannot be settings of ours, if they cannot
};

Loaded load_file(const std::filesystem::path& path) {
  Loaded loaded;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return loaded;
  loaded.exists = true;
  loaded.error = EIO;
  if (!std::filesystem::is_regular_file(status)) {
    loaded.error = EISDIR;
    return loaded;
  }
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    loaded.error = ec.value();
    return loaded;
  }
  if (size > kMaxFileSize) {
    loaded.foreign = "it is larger than 1 MiB";
    return loaded;
  }
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    loaded.error = errno != 0 ? errno : EACCES;
    return loaded;
  }
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) return loaded;
  loaded.error = 0;
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
    loaded.foreign = "it is written in UTF-16";
  else if (bytes.find('\0') != std::string::npos)
    loaded.foreign = "it holds binary data";
  else
    loaded.bytes = std::move(bytes);
  return loaded;
}

// Renames a file that cannot be ours out of the way, under a name no other file has, and says so
// on standard error. False (and the file left where it is) when that cannot be done.
bool set_aside(const std::filesystem::path& path, const std::string& why) {
  for (int n = 0; n < 1000; ++n) {
    std::filesystem::path aside = path;
    aside += n == 0 ? std::string(".unreadable") : ".unreadable." + std::to_string(n);
    // A second name first, so that nothing already there is replaced.
    if (int error = add_name(path, aside); error != 0) {
      if (error == EEXIST) continue;
      break;
    }
    remove_file(path);
    sync_folder(path.parent_path());
    std::fprintf(stderr,
                 "ambiora: the settings file %s cannot be read as settings (%s); it has been kept "
                 "as %s and the settings start afresh.\n",
                 utf8_of(path).c_str(), why.c_str(), utf8_of(aside).c_str());
    return true;
  }
  std::fprintf(stderr,
               "ambiora: the settings file %s cannot be read as settings (%s) and cannot be "
               "renamed; it is left as it is and no settings are saved to it.\n",
               utf8_of(path).c_str(), why.c_str());
  return false;
}

// The file a rewrite replaces: for a settings file that is a symbolic link, the file behind it.
std::filesystem::path rewrite_target(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(path, ec)) return path;
  auto target = std::filesystem::canonical(path, ec);
  return ec ? path : target;
}

}  // namespace

SettingsFile SettingsFile::parse(std::string_view bytes) {
  SettingsFile file;
  file.read_ = !bytes.empty();
  if (bytes.substr(0, kBom.size()) == kBom) {
    file.prefix_ = kBom;
    bytes.remove_prefix(kBom.size());
  }
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    end = end == std::string_view::npos ? bytes.size() : end + 1;
    Line entry;
    entry.raw = bytes.substr(0, end);
    bytes.remove_prefix(end);
    std::string_view raw = entry.raw;
    if (!raw.empty() && raw.back() == '\n') raw.remove_suffix(1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    // A zero byte means damage: keep what stands before it.
    raw = raw.substr(0, raw.find('\0'));
    std::string_view line = trim(raw);
    size_t equals = line.find('=');
    if (!line.empty() && line.front() != '[' && line.front() != ';' &&
        equals != std::string_view::npos && !trim(line.substr(0, equals)).empty()) {
      entry.key = trim(line.substr(0, equals));
      entry.value = trim(line.substr(equals + 1));
    }
    file.lines_.push_back(std::move(entry));
  }
  return file;
}

std::string SettingsFile::format() const {
  std::string out = read_ ? prefix_ : std::string(kBom) + "\r\n";
  for (const Line& line : lines_) out += line.raw;
  return out;
}

std::optional<std::string> SettingsFile::get(std::string_view key) const {
  for (const Line& line : lines_)
    if (!line.key.empty() && same_word(line.key, key)) return line.value;
  return std::nullopt;
}

void SettingsFile::set(std::string_view key, std::string_view value) {
  // Line breaks would split the value into lines of their own.
  std::string clean;
  for (char c : value)
    if (c != '\r' && c != '\n' && c != '\0') clean += c;
  for (Line& line : lines_) {
    if (!line.key.empty() && same_word(line.key, key)) {
      const std::string_view ending = line.raw.ends_with("\r\n") ? "\r\n"
                                      : line.raw.ends_with('\n') ? "\n"
                                                                 : "";
      line.value = clean;
      line.raw = line.key + " = " + clean + std::string(ending);
      return;
    }
  }
  // A last line without its line break gets one, so the new line stands on its own.
  if (!lines_.empty() && !lines_.back().raw.ends_with('\n')) lines_.back().raw += "\r\n";
  lines_.push_back({std::string(key), clean, std::string(key) + " = " + clean + "\r\n"});
}

std::string spatial_mode_text(std::string_view hrtf) {
  if (hrtf.empty()) return std::string(kPanMode);
  return std::string(kHrtfPrefix) + " " + std::string(hrtf);
}

std::string hrtf_of_spatial_mode(std::string_view text) {
  text = trim(text);
  if (text.size() < kHrtfPrefix.size() ||
      !same_word(text.substr(0, kHrtfPrefix.size()), kHrtfPrefix))
    return {};
  return std::string(trim(text.substr(kHrtfPrefix.size())));
}

std::filesystem::path default_data_folder() {
  return roaming_data_folder() / "ambiora";
}

std::filesystem::path settings_path(const Context& ctx) {
  return ctx.data_folder / kFileName;
}

SpeechMode read_settings(const std::filesystem::path& path, AppConfig& config,
                         Preferences* preferences) {
  Loaded loaded = load_file(path);
  if (!loaded.foreign.empty() && set_aside(path, loaded.foreign)) loaded = Loaded{};
  if (!loaded.exists) {
    // An empty settings file; this fails quietly while the data folder does not exist yet. It
    // is made only where no file is, so that one another program just saved stays whole.
    create_new_file(path, 0644);
    return SpeechMode::ScreenReader;
  }
  if (!loaded.bytes) return SpeechMode::ScreenReader;
  SettingsFile file = SettingsFile::parse(*loaded.bytes);
  SpeechMode mode = SpeechMode::ScreenReader;
  if (auto value = file.get("UseTolk"))
    if (auto on = read_switch(*value)) mode = *on ? SpeechMode::ScreenReader : SpeechMode::Text;
  if (auto value = file.get("Builder"); value && !value->empty()) config.builder = *value;
  if (auto value = file.get("ServiceHost"); value && !value->empty()) config.service_host = *value;
  if (auto value = file.get("CABundle")) config.ca_bundle = *value;
  if (auto value = file.get("ProgramId"); value && !value->empty()) {
    // The service counts runs under this name; only letters and digits can be one.
    if (std::all_of(value->begin(), value->end(), [](char c) {
          return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        }))
      config.program_id = *value;
    else
      std::fprintf(stderr,
                   "ambiora: ProgramId in %s holds more than letters and digits; runs are "
                   "reported as %s.\n",
                   utf8_of(path).c_str(), config.program_id.c_str());
  }
  if (auto value = file.get("SoundMemoryMB"))
    if (auto mb = read_number(*value, 16, int64_t(1) << 20)) config.sound_memory_mb = *mb;
  if (preferences) {
    auto volume = [&](std::string_view key, int& db) {
      if (auto value = file.get(key))
        if (auto number = read_number(*value, INT32_MIN, INT32_MAX))
          db = int(std::clamp<int64_t>(*number, Preferences::kQuietestDb, Preferences::kLoudestDb));
    };
    volume("EnvironmentVolume", preferences->environment_volume_db);
    volume("InterfaceVolume", preferences->interface_volume_db);
    if (auto value = file.get("SpatialMode")) preferences->hrtf = hrtf_of_spatial_mode(*value);
    if (auto value = file.get("Braille"))
      if (auto on = read_switch(*value)) preferences->braille = *on;
  }
  return mode;
}

FileStatus write_settings(const std::filesystem::path& path, SpeechMode mode,
                          const Preferences* preferences) {
  const std::filesystem::path target = rewrite_target(path);
  Loaded loaded = load_file(target);
  if (!loaded.foreign.empty()) {
    if (!set_aside(target, loaded.foreign)) return {EACCES};
    loaded = Loaded{};
  }
  // A file that is there but cannot be read is never replaced by one that lacks its lines.
  if (loaded.exists && !loaded.bytes) return {loaded.error != 0 ? loaded.error : EIO};
  SettingsFile file;
  if (loaded.bytes) file = SettingsFile::parse(*loaded.bytes);
  file.set("UseTolk", std::to_string(int64_t(mode)));
  if (preferences) {
    // A choice still at its default is written only where the file already names it, so that
    // a file stays as small as the player's changes.
    const Preferences defaults;
    auto put = [&](std::string_view key, const std::string& value, bool is_default) {
      if (!is_default || file.get(key)) file.set(key, value);
    };
    const Preferences& p = *preferences;
    put("EnvironmentVolume", std::to_string(p.environment_volume_db),
        p.environment_volume_db == defaults.environment_volume_db);
    put("InterfaceVolume", std::to_string(p.interface_volume_db),
        p.interface_volume_db == defaults.interface_volume_db);
    put("SpatialMode", spatial_mode_text(p.hrtf), p.hrtf == defaults.hrtf);
    put("Braille", p.braille ? "1" : "0", p.braille == defaults.braille);
  }
  return replace_file(target, file.format());
}

void load_settings(Context& ctx) {
  ctx.speech_mode = read_settings(settings_path(ctx), ctx.config, &ctx.preferences);
  HttpOptions options = ctx.platform.http.options();
  options.ca_bundle = ctx.config.ca_bundle;
  ctx.platform.http.set_options(options);
}

FileStatus save_settings(Context& ctx) {
  return write_settings(settings_path(ctx), ctx.speech_mode, &ctx.preferences);
}

}  // namespace ambiora
