#pragma once
// Everything Ambiora says goes through speak: to the screen reader (library mode) or into the
// window's text field that the user's screen reader reads (text mode). Each call interrupts the
// one before. When AMBIORA_SPEECH_LOG names a file, every text is also appended to it as a line.
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/platform.h"

namespace ambiora {

class Speech {
 public:
  explicit Speech(Platform& platform);
  ~Speech();
  Speech(const Speech&) = delete;
  Speech& operator=(const Speech&) = delete;

  // usetolk non-zero: library mode; 0: text mode.
  void speak(std::string_view text, int64_t use_screen_reader);
  // The game's Control key: one silence, only once the library was loaded.
  void silence();
  bool loaded() const { return reader_loaded_; }

 private:
  Platform& platform_;
  bool reader_loaded_ = false;
  std::FILE* log_ = nullptr;
};

}  // namespace ambiora
