#include "ui/speech.h"

#include <algorithm>

#include "platform/file_io.h"

namespace ambiora {

Speech::Speech(Platform& platform) : platform_(platform) {
  // A log of everything said, one line per text, for tests and for sighted authors: the same
  // bytes on every system (a line feed ends each line).
  if (const auto path = path_from_environment("AMBIORA_SPEECH_LOG"); !path.empty())
    log_ = open_stdio_file(path, "ab");
}

Speech::~Speech() {
  if (log_) std::fclose(log_);
}

void Speech::add_listener(SpeechListener& listener) {
  listeners_.push_back(&listener);
}

void Speech::remove_listener(SpeechListener& listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), &listener), listeners_.end());
}

void Speech::speak(std::string_view text, SpeechMode mode) {
  if (log_) {
    std::fwrite(text.data(), 1, text.size(), log_);
    std::fputc('\n', log_);
    std::fflush(log_);
  }
  for (SpeechListener* listener : listeners_) listener->on_text(text);
  last_text_ = text;
  // A switch of mode within a pass: what was said before it goes out where it was meant to.
  if (pending_any_ && mode != pending_mode_) send(pending_mode_, pending_interrupt_);
  pending_mode_ = mode;
  pending_any_ = true;
  if (text.empty()) {
    pending_interrupt_ = true;
    return;
  }
  if (!pending_.empty()) pending_ += kJoin;
  pending_ += text;
}

void Speech::end_pass(uint64_t presses) {
  const bool pressed = presses != presses_at_last_;
  if (check_reader() && !pending_any_ && !last_utterance_.empty()) {
    // The service gave up on the last utterance: it was never heard, so the field says it.
    to_text_field(last_utterance_);
  }
  if (!pending_any_) return;
  presses_at_last_ = presses;
  send(pending_mode_, pending_interrupt_ || pressed || !said_anything_);
}

void Speech::send(SpeechMode mode, bool interrupt) {
  const std::string utterance = std::move(pending_);
  pending_.clear();
  pending_any_ = false;
  pending_interrupt_ = false;
  said_anything_ = true;
  last_utterance_ = utterance;
  if (!utterance.empty()) last_words_ = utterance;
  for (SpeechListener* listener : listeners_) listener->on_utterance(utterance, interrupt);
  Window& window = platform_.window;
  // Braille goes on when the speech service fails: a player who reads braille alone (no speech,
  // no screen reader) still reads everything.
  to_braille(utterance, mode != SpeechMode::Text);
  if (mode == SpeechMode::Text || fell_back_) {
    to_text_field(utterance);
    return;
  }
  if (window.has_text_field()) window.destroy_text_field();
  to_reader(utterance, interrupt);
}

void Speech::to_reader(std::string_view utterance, bool interrupt) {
  if (!reader_loaded_) {
    platform_.reader.load();
    reader_loaded_ = true;
  }
  if (interrupt) {
    // Some screen readers keep talking after one silence; the repeated call settles them.
    for (int i = 0; i <= 10; ++i) platform_.reader.silence();
    platform_.reader.output(utterance, true);
  } else {
    // Said after what is being said: nothing the user has not heard yet is cut off.
    platform_.reader.output(utterance, false);
  }
}

void Speech::to_braille(std::string_view utterance, bool library_mode) {
  if (braille_on_ && library_mode) {
    // An utterance that only cuts off speech leaves the display as it is.
    if (utterance.empty()) return;
    platform_.braille.show(utterance);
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

void Speech::to_text_field(std::string_view utterance) {
  Window& window = platform_.window;
  if (!window.has_text_field()) window.create_text_field();
  window.set_text_field(utterance);
  window.focus_text_field();
}

bool Speech::check_reader() {
  if (fell_back_ || !reader_loaded_) return false;
  const std::string reason = platform_.reader.unavailable_reason();
  if (reason.empty()) return false;
  fell_back_ = true;
  std::fprintf(stderr,
               "Ambiora: %s. Everything is said in the window's text field for your screen "
               "reader instead, for this run.\n",
               reason.c_str());
  std::fflush(stderr);
  return true;
}

void Speech::silence() {
  // What this pass said before the key is dropped too: the user asked for quiet.
  pending_.clear();
  pending_any_ = false;
  pending_interrupt_ = false;
  if (reader_loaded_) platform_.reader.silence();
}

}  // namespace ambiora
