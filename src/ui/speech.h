#pragma once
// Everything Ambiora says goes through speak: to the screen reader (library mode) or into the
// window's text field that the user's screen reader reads (text mode). Each call interrupts the
// one before. When AMBIORA_SPEECH_LOG names a file, every text is also appended to it as a line.
#include <cstdint>
#include <cstdio>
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

 private:
  Platform& platform_;
  bool reader_loaded_ = false;
  std::FILE* log_ = nullptr;
};

}  // namespace ambiora
