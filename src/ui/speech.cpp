#include "ui/speech.h"

#include <cstdlib>

namespace ambiora {

Speech::Speech(Platform& platform) : platform_(platform) {
  // A log of everything said, for tests and for sighted authors.
  if (const char* path = std::getenv("AMBIORA_SPEECH_LOG"); path && *path)
    log_ = std::fopen(path, "a");
}

Speech::~Speech() {
  if (log_) std::fclose(log_);
}

void Speech::speak(std::string_view text, SpeechMode mode) {
  if (!text.empty()) last_text_.assign(text);
  to_braille(text, mode);
  if (log_) {
    std::fwrite(text.data(), 1, text.size(), log_);
    std::fputc('\n', log_);
    std::fflush(log_);
  }
  Window& window = platform_.window;
  if (mode != SpeechMode::Text) {
    if (window.has_text_field()) window.destroy_text_field();
    if (!reader_loaded_) {
      platform_.reader.load();
      reader_loaded_ = true;
    }
    // Some screen readers keep talking after one silence; the repeated call settles them.
    for (int i = 0; i <= 10; ++i) platform_.reader.silence();
    platform_.reader.output(text, true);
  } else {
    if (!window.has_text_field()) window.create_text_field();
    window.set_text_field(text);
    window.focus_text_field();
  }
}

void Speech::to_braille(std::string_view text, SpeechMode mode) {
  if (braille_on_ && mode != SpeechMode::Text) {
    // An empty text only interrupts the speech; the display keeps the text it shows.
    if (text.empty()) return;
    platform_.braille.show(text);
    braille_held_ = true;
  } else if (braille_held_) {
    platform_.braille.release();
    braille_held_ = false;
  }
}

void Speech::set_braille(bool on) {
  braille_on_ = on;
  if (!on && braille_held_) {
    platform_.braille.release();
    braille_held_ = false;
  }
}

void Speech::silence() {
  if (reader_loaded_) platform_.reader.silence();
}

}  // namespace ambiora
