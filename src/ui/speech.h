#pragma once
// Everything Ambiora says goes through speak: to the screen reader (library mode) or into the
// window's text field that the user's screen reader reads (text mode). Each call interrupts the
// one before. When AMBIORA_SPEECH_LOG names a file, every text is also appended to it as a line.
// In library mode every text also goes to the braille display, as a screen reader's library
// would send it there; in text mode the user's screen reader brailles the text field itself.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace ambiora {

// Where speech goes: the screen reader through its library, or the window's text field that the
// user's screen reader reads. The numbers are the settings file's UseTolk values.
enum class SpeechMode : int64_t { Text = 0, ScreenReader = 1 };

class Speech {
 public:
  explicit Speech(Platform& platform);
  ~Speech();
  Speech(const Speech&) = delete;
  Speech& operator=(const Speech&) = delete;

  void speak(std::string_view text, SpeechMode mode);
  // The game's Control key: one silence, only once the library was loaded.
  void silence();
  bool loaded() const { return reader_loaded_; }
  // The last text said that was not empty (what the repeat key says again).
  const std::string& last_text() const { return last_text_; }
  // Whether library mode also writes to the braille display (on unless the player turns it off).
  void set_braille(bool on);
  bool braille() const { return braille_on_; }

 private:
  void to_braille(std::string_view text, SpeechMode mode);

  Platform& platform_;
  bool reader_loaded_ = false;
  std::string last_text_;
  bool braille_on_ = true;
  bool braille_held_ = false;  // the display shows one of our texts
  std::FILE* log_ = nullptr;
};

}  // namespace ambiora
