#include "app/settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "app/context.h"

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

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxFileSize) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes beside the file and renames, so a full disk or a crash never leaves half a file.
bool write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::path temp = path;
  temp += ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.flush();
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) std::filesystem::remove(temp, ec);
  return !ec;
}

}  // namespace

SettingsFile SettingsFile::parse(std::string_view bytes) {
  SettingsFile file;
  if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    std::string_view raw = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    // A zero byte means damage: keep what stands before it.
    raw = raw.substr(0, raw.find('\0'));
    std::string_view line = trim(raw);
    if (line.empty()) continue;
    size_t equals = line.find('=');
    bool value = line.front() != '[' && line.front() != ';' && equals != std::string_view::npos &&
                 !trim(line.substr(0, equals)).empty();
    if (value)
      file.lines_.push_back(
          {std::string(trim(line.substr(0, equals))), std::string(trim(line.substr(equals + 1)))});
    else
      file.lines_.push_back({"", std::string(line)});
  }
  return file;
}

std::string SettingsFile::format() const {
  std::string out(kBom);
  out += "\r\n";
  for (const Line& line : lines_) {
    if (line.key.empty())
      out += line.value;
    else
      out += line.key + " = " + line.value;
    out += "\r\n";
  }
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
      line.value = clean;
      return;
    }
  }
  lines_.push_back({std::string(key), clean});
}

std::filesystem::path default_data_folder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  if (config && *config) {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home && *home ? home : ".") / ".config";
  }
  return base / "ambiora";
}

std::filesystem::path settings_path(const Context& ctx) {
  return ctx.data_folder / kFileName;
}

SpeechMode read_settings(const std::filesystem::path& path, AppConfig& config) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    // An empty settings file; this fails quietly while the data folder does not exist yet.
    std::ofstream(path, std::ios::binary);
    return SpeechMode::ScreenReader;
  }
  std::optional<std::string> bytes = read_file(path);
  if (!bytes) return SpeechMode::ScreenReader;
  SettingsFile file = SettingsFile::parse(*bytes);
  SpeechMode mode = SpeechMode::ScreenReader;
  if (auto value = file.get("UseTolk"))
    if (auto on = read_switch(*value)) mode = *on ? SpeechMode::ScreenReader : SpeechMode::Text;
  if (auto value = file.get("Builder"); value && !value->empty()) config.builder = *value;
  if (auto value = file.get("ServiceHost"); value && !value->empty()) config.service_host = *value;
  if (auto value = file.get("CABundle")) config.ca_bundle = *value;
  if (auto value = file.get("ProgramId"); value && !value->empty()) config.program_id = *value;
  if (auto value = file.get("SoundMemoryMB"))
    if (auto mb = read_number(*value, 16, int64_t(1) << 20)) config.sound_memory_mb = *mb;
  return mode;
}

bool write_settings(const std::filesystem::path& path, SpeechMode mode) {
  SettingsFile file;
  if (auto bytes = read_file(path)) file = SettingsFile::parse(*bytes);
  file.set("UseTolk", std::to_string(int64_t(mode)));
  return write_file(path, file.format());
}

void load_settings(Context& ctx) {
  ctx.speech_mode = read_settings(settings_path(ctx), ctx.config);
  HttpOptions options = ctx.platform.http.options();
  options.ca_bundle = ctx.config.ca_bundle;
  ctx.platform.http.set_options(options);
}

bool save_settings(Context& ctx) {
  return write_settings(settings_path(ctx), ctx.speech_mode);
}

}  // namespace ambiora
