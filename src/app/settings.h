#pragma once
// The settings file ambiora.ini in the per-user data folder: UTF-8 with a byte-order mark, an
// empty line, then "Key = value" lines ending in CR LF. Keys are matched without regard to case;
// group lines ([name]) and comment lines (;...) are kept but carry no meaning for us.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"
#include "app/preferences.h"
#include "platform/files.h"
#include "ui/speech.h"

namespace ambiora {

class Context;

// The settings file's text for a spatial mode, and the mode of such a text.
std::string spatial_mode_text(std::string_view hrtf);
std::string hrtf_of_spatial_mode(std::string_view text);

class SettingsFile {
 public:
  // Reads whatever can be read; a damaged line is kept as it stands and otherwise ignored.
  static SettingsFile parse(std::string_view bytes);
  // The whole file: every line that was read, byte for byte, with the lines set() changed or
  // added. A file started afresh begins with a byte-order mark and an empty line; added lines
  // end in CR LF.
  std::string format() const;

  // The value of the first line with this key (any case), or nullopt.
  std::optional<std::string> get(std::string_view key) const;
  // Replaces the value of the first line with this key, or appends a line.
  void set(std::string_view key, std::string_view value);

 private:
  struct Line {
    std::string key;    // empty for lines that are not values (groups, comments, damage)
    std::string value;  // the value (trimmed)
    std::string raw;    // the line as it stands in the file, with its line ending
  };
  bool read_ = false;   // parsed from a file that held something
  std::string prefix_;  // the byte-order mark, when the file had one
  std::vector<Line> lines_;
};

// $XDG_CONFIG_HOME/ambiora, or ~/.config/ambiora when it is not set.
std::filesystem::path default_data_folder();
std::filesystem::path settings_path(const Context& ctx);
// Returns UseTolk (1 when the file or the key is missing or unreadable) and reads the
// implementation settings (Builder, ServiceHost, CABundle, ProgramId, SoundMemoryMB) into config. A
// missing file is created empty where that is possible. A file that cannot be ours (larger than
// 1 MiB, binary, UTF-16) is renamed aside to ambiora.ini.unreadable (or .unreadable.N), with a
// line on standard error, so that nothing in it is ever overwritten.
// With preferences given, the player's choices are read into it too (values out of range are
// brought into it; a key that is missing or holds no number keeps the value given).
SpeechMode read_settings(const std::filesystem::path& file, AppConfig& config,
                         Preferences* preferences = nullptr);
// Writes UseTolk (and the player's choices, when given), keeping every other line of the file
// byte for byte and its permissions (a file that cannot be ours is set aside first). Says why
// not when the file cannot be written, or exists but cannot be read.
FileStatus write_settings(const std::filesystem::path& file, SpeechMode mode,
                          const Preferences* preferences = nullptr);

// The same for the context's data folder; the HTTP client then trusts the CA bundle named there.
void load_settings(Context& ctx);
FileStatus save_settings(Context& ctx);

}  // namespace ambiora
